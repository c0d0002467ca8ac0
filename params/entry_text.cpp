/*
 * Converts typed text to numbers, with 0 for text that does not begin with one after its blanks.
 * Whole numbers stop at the 32-bit limits, whereas the test command's decimal value wraps around
 * at 32 bits. Both parsers ignore what follows the number.
 */
#include "params/entry_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

double LeadingReal(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
        // from_chars takes a minus itself, so without this check "--5" would read as 5.
        if (first != last && (*first == '+' || *first == '-'))
            return 0; // one sign only
    }
    double value = 0;
    // A number too large for a double, such as "1e999", is an error here and gives 0; "inf" parses
    // and is caught by the caller.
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
    // "30000000" gives 3000000000 hundredths, which wraps to -1294967296 and, divided by 10, ends
    // as -129496729.
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
    return wrapped / 10;
}

std::int32_t LeadingNumber(const QString &text)
{
    // The C library's white space: blank, tab, and the four line and page breaks.
    const auto isBlank = [](QChar c) {
        const char16_t u = c.unicode();
        return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
    };
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Held in 64 bits, so the magnitude 2147483648 of the lowest value fits before the sign is
    // applied.
    constexpr std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t minimum = std::numeric_limits<std::int32_t>::min();
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        magnitude = magnitude * 10 + (text[i].unicode() - u'0');
        // Past the 32-bit range the result is pinned; stop before the sum could overflow.
        if (magnitude > maximum + 1)
            break;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > maximum)
        return std::numeric_limits<std::int32_t>::max();
    if (value < minimum)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::uint8_t FrameAddressOf(const QString &addressText)
{
    // "300" gives 44 and "-1" gives 255.
    return static_cast<std::uint8_t>(LeadingNumber(addressText) & 0xFF);
}
