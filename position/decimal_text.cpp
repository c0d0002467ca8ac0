#include "position/decimal_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

std::int64_t RoundHalfAwayFromZero(std::int64_t numerator, std::int64_t denominator)
{
    std::int64_t quotient = numerator / denominator; // truncates toward zero
    const std::int64_t remainder = numerator % denominator;
    const std::int64_t twiceRemainder = remainder < 0 ? -2 * remainder : 2 * remainder;
    if (twiceRemainder >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

std::int64_t PowerOfTen(int exponent)
{
    std::int64_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

std::string FixedPointText(std::int64_t scaled, int decimals, const std::string &separator)
{
    // The sign goes with the rounded number, so a negative value that rounds to zero reads
    // "0.00": the list and the graph then never hold a signed zero.
    const std::uint64_t magnitude =
        scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);

    // Digits right-aligned behind enough zeros for one digit before the separator.
    std::array<char, 48> padded{};
    padded.fill('0');
    char *end = padded.data() + padded.size();
    char digits[24];
    char *digitsEnd = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const std::size_t digitCount = static_cast<std::size_t>(digitsEnd - digits);
    std::copy(digits, digitsEnd, end - digitCount);
    const std::size_t width = std::max(digitCount, static_cast<std::size_t>(decimals) + 1);
    const std::string_view number(end - width, width);

    std::string text;
    text.reserve(width + separator.size() + 1);
    if (scaled < 0)
        text += '-';
    text += number.substr(0, width - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        text += separator;
        text += number.substr(width - static_cast<std::size_t>(decimals));
    }
    return text;
}
