/*
 * Reads the number at the start of a text and turns it into the wrapped 32-bit value of the test
 * command.
 */
#include "test_value.h"

#include <charconv>
#include <cmath>

namespace {

double LeadingReal(const QString &text)
{
    // from_chars ignores the locale but takes no plus sign, so blanks and sign are handled first.
    const QByteArray bytes = text.toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            return 0; // one sign only
    }
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc{})
        return 0;
    return negative ? -value : value;
}

} // namespace

std::int32_t TestCommandValue(const QString &text)
{
    const double hundredths = std::trunc(LeadingReal(text) * 100);
    if (!std::isfinite(hundredths))
        return 0;
    // Only the low 32 bits count; fmod keeps them exactly without an out-of-range cast.
    const auto low = static_cast<std::int64_t>(std::fmod(hundredths, 4294967296.0));
    // "30000000" gives 3000000000 hundredths, which wraps to -1294967296 and returns -129496729.
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
    return wrapped / 10;
}
