#pragma once
#include <cstdint>
#include <string>

// An independent exact model of the position texts, for checking the program against: plain
// fractions of 64-bit integers with every product checked for overflow, and the rounding and
// formatting written from the rules, not from the program's code.

struct Rational
{
    std::int64_t numerator = 0;
    std::int64_t denominator = 1; // always positive
};

Rational Whole(std::int64_t value);
// A decimal literal as written in the conversion tables: "25.4", "0.064", "-3".
Rational Decimal(const char *text);

Rational operator+(Rational a, Rational b);
Rational operator-(Rational a, Rational b);
Rational operator*(Rational a, Rational b);
Rational operator/(Rational a, Rational b);
bool IsNegative(Rational value);

std::int64_t TruncateTowardZero(Rational value);

// value rounded to `decimals` places, halves away from zero, written with an optional "-",
// the whole part, and (when decimals > 0) the separator and exactly `decimals` digits.
std::string RoundedDecimalText(Rational value, int decimals, const std::string &separator);
