#pragma once
#include <QString>
#include <cstdint>

// The value of the hidden test command: the text read as a decimal real (full stop as the
// separator; leading blanks, an optional sign, digits, an optional fraction and exponent, up
// to the first other character; no number gives 0), times 100, truncated toward zero, low 32
// bits, then divided by 10 toward zero. "1.23" gives 12, "-1.27" gives -12. Values beyond
// any range wrap instead of overflowing; infinity and NaN give 0.
std::int32_t TestCommandValue(const QString &text);
