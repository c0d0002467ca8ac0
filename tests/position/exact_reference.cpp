/*
 * Does fraction arithmetic on 64-bit integers and turns the result into a truncated integer or a
 * rounded text. Every operator goes through Make, which keeps the denominator positive; the sign
 * test and the floor division rely on that. Fractions are not reduced, so terms grow with each
 * step, and the checked helpers throw when a product or sum no longer fits.
 */
#include "tests/position/exact_reference.h"

#include <cstdlib>
#include <stdexcept>

namespace {

std::int64_t CheckedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    // The builtin returns true when the exact product does not fit, where a plain signed
    // multiplication would be undefined.
    if (__builtin_mul_overflow(a, b, &product))
        throw std::overflow_error("reference arithmetic overflow");
    return product;
}

std::int64_t CheckedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw std::overflow_error("reference arithmetic overflow");
    return sum;
}

// Floor of a / b for b > 0, whatever the sign of a.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b)
{
    const std::int64_t quotient = a / b;
    // C++ division truncates toward zero, so a negative inexact quotient is one too high: -7 / 2
    // gives -3, and the floor is -4.
    return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

Rational Make(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator == 0)
        throw std::domain_error("division by zero");
    // Dividing by a negative fraction arrives here with a negative denominator; the sign moves to
    // the numerator.
    if (denominator < 0)
        return {-numerator, -denominator};
    return {numerator, denominator};
}

} // namespace

Rational Whole(std::int64_t value)
{
    return {value, 1};
}

// Gathers all digits as one integer and multiplies the scale by ten for each digit after the
// point: "25.4" becomes 254/10 and "0.064" becomes 64/1000.
Rational Decimal(const char *text)
{
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    std::int64_t digits = 0;
    std::int64_t scale = 1;
    bool afterPoint = false;
    for (; *text; ++text) {
        if (*text == '.') {
            afterPoint = true;
            continue;
        }
        digits = CheckedSum(CheckedProduct(digits, 10), *text - '0');
        if (afterPoint)
            scale = CheckedProduct(scale, 10);
    }
    return {negative ? -digits : digits, scale};
}

Rational operator+(Rational a, Rational b)
{
    return Make(CheckedSum(CheckedProduct(a.numerator, b.denominator),
                           CheckedProduct(b.numerator, a.denominator)),
                CheckedProduct(a.denominator, b.denominator));
}

Rational operator-(Rational a, Rational b)
{
    return a + Rational{-b.numerator, b.denominator};
}

Rational operator*(Rational a, Rational b)
{
    return Make(CheckedProduct(a.numerator, b.numerator),
                CheckedProduct(a.denominator, b.denominator));
}

Rational operator/(Rational a, Rational b)
{
    // Multiplies by the inverse of b, so a zero b becomes a zero denominator and Make throws.
    return Make(CheckedProduct(a.numerator, b.denominator),
                CheckedProduct(a.denominator, b.numerator));
}

bool IsNegative(Rational value)
{
    return value.numerator < 0;
}

std::int64_t TruncateTowardZero(Rational value)
{
    // Works on the magnitude because flooring a negative value would move away from zero: -5/2
    // must give -2, not -3.
    const std::int64_t magnitude = FloorDivide(std::llabs(value.numerator), value.denominator);
    return IsNegative(value) ? -magnitude : magnitude;
}

std::string RoundedDecimalText(Rational value, int decimals, const std::string &separator)
{
    std::int64_t power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    // Shifts the last wanted place to the units. For -15/1000 at two decimals this is -1500/1000,
    // and the magnitude below is (3000 + 1000) / 2000 = 2, written "-0.02".
    const Rational scaled = value * Whole(power);
    // Away from zero: floor(|x| + 1/2) on the magnitude, then the sign back.
    const std::int64_t magnitude =
        FloorDivide(CheckedSum(CheckedProduct(2, std::llabs(scaled.numerator)), scaled.denominator),
                    CheckedProduct(2, scaled.denominator));

    // A value that rounds to zero loses its sign, so -0.003 at two decimals reads "0.00".
    std::string text = (IsNegative(scaled) && magnitude != 0) ? "-" : "";
    text += std::to_string(magnitude / power);
    if (decimals > 0) {
        const std::string fraction = std::to_string(magnitude % power);
        text += separator;
        // Restores leading zeros: a remainder of 2 at two decimals becomes "02". The remainder is
        // below the power of ten, so it never has more digits than there are places.
        text += std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}
