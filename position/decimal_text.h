#pragma once
#include <cstdint>
#include <string>

// Exact decimal helpers for the position texts: everything stays in integers.

// numerator / denominator rounded to a whole number, halves away from zero (denominator > 0).
std::int64_t RoundHalfAwayFromZero(std::int64_t numerator, std::int64_t denominator);

// 10^exponent for 0 <= exponent <= 18.
std::int64_t PowerOfTen(int exponent);

// scaled × 10^-decimals in fixed point: optional "-", at least one digit before the separator,
// exactly `decimals` (0 to 18) digits after it, no separator when decimals is 0.
std::string FixedPointText(std::int64_t scaled, int decimals, const std::string &separator);
