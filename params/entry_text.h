#pragma once
#include <QString>
#include <cstdint>

// How the operator's typed texts become numbers.

// Leading-number rule of the operator's entries (as the C library's atol): leading white
// space, an optional sign, decimal digits up to the first other character; no digits give 0.
// Saturates at the 32-bit limits.
std::int32_t LeadingNumber(const QString &text);

// The frame address of the address box's text as it stands: the leading number, low 8 bits.
std::uint8_t FrameAddressOf(const QString &addressText);

// The value of the hidden test command: the text read as a decimal real (full stop as the
// separator; leading blanks, an optional sign, digits, an optional fraction and exponent, up
// to the first other character; no number gives 0), times 100, truncated toward zero, low 32
// bits, then divided by 10 toward zero. "1.23" gives 12, "-1.27" gives -12. Values beyond
// any range wrap instead of overflowing; infinity and NaN give 0.
std::int32_t TestCommandValue(const QString &text);
