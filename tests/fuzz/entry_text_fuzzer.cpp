// The operator's entry texts: any text, in any encoding the fuzzer makes of its bytes, against
// the C library's reading of the same characters.
#include "params/entry_text.h"
#include "tests/fuzz/fuzz_check.h"

#include <QString>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The text as the C library sees it: characters outside Latin-1 cannot be digits, blanks,
// signs or letters of a number, so they become '?'. A hexadecimal "0x" is no number in the
// entries (only its "0" is); an 'x' there stops the C reading at the same place.
std::string CView(const QString &text, bool stopAtX)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        char ascii = u < 0x100 ? static_cast<char>(u) : '?';
        if (stopAtX && (ascii == 'x' || ascii == 'X'))
            ascii = '?';
        out += ascii;
    }
    return out;
}

std::int32_t ReferenceLeadingNumber(const QString &text)
{
    // Only the part before an embedded NUL is seen by strtoll, and LeadingNumber stops there too.
    const std::string c = CView(text, false);
    errno = 0;
    const long long value = std::strtoll(c.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The low 32 bits of a whole number held in a double, from its binary form.
std::uint32_t Low32Bits(double whole)
{
    const double magnitude = std::fabs(whole);
    std::uint32_t bits;
    if (magnitude < 9007199254740992.0) { // 2^53: exact in 64 bits
        bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(magnitude));
    } else {
        int exponent = 0;
        const double mantissa = std::frexp(magnitude, &exponent); // magnitude = m × 2^e
        const auto m53 = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
        const int shift = exponent - 53; // >= 1 here
        bits = shift >= 32 ? 0u : static_cast<std::uint32_t>(m53 << shift);
    }
    return whole < 0 ? 0u - bits : bits;
}

std::int32_t ReferenceTestCommandValue(const QString &text)
{
    const std::string c = CView(text, true);
    const double value = std::strtod(c.c_str(), nullptr);
    const double hundredths = std::trunc(value * 100);
    if (!std::isfinite(hundredths))
        return 0;
    return static_cast<std::int32_t>(Low32Bits(hundredths)) / 10;
}

void Check(const QString &text)
{
    const std::int32_t number = LeadingNumber(text);
    const std::int32_t expected = ReferenceLeadingNumber(text);
    FUZZ_CHECK(number == expected, "LeadingNumber(\"%s\") = %d, expected %d",
               qPrintable(text.left(80)), number, expected);
    FUZZ_CHECK(FrameAddressOf(text) == static_cast<std::uint8_t>(number & 0xFF),
               "FrameAddressOf(\"%s\") = %u", qPrintable(text.left(80)), FrameAddressOf(text));
    const std::int32_t testValue = TestCommandValue(text);
    const std::int32_t expectedTest = ReferenceTestCommandValue(text);
    FUZZ_CHECK(testValue == expectedTest, "TestCommandValue(\"%s\") = %d, expected %d",
               qPrintable(text.left(80)), testValue, expectedTest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    // The first byte picks how the rest becomes a text.
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const auto count = static_cast<qsizetype>(size - 1);
    switch (data[0] % 3) {
    case 0:
        Check(QString::fromLatin1(bytes, count));
        break;
    case 1:
        Check(QString::fromUtf8(bytes, count));
        break;
    default: {
        // UTF-16 as it comes, lone surrogates included; copied so the units are aligned.
        std::u16string units(static_cast<std::size_t>(count / 2), u'\0');
        std::memcpy(units.data(), bytes, units.size() * 2);
        Check(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
        break;
    }
    }
    return 0;
}
