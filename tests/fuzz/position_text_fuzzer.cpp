// The count -> text conversion over any record: every selector combination, out-of-range
// units, types, decimals and resolutions included, and any 32-bit count (or any 64-bit one).
#include "params/device_parameters.h"
#include "position/position_format.h"
#include "position/unit_display.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QLocale>
#include <cmath>
#include <optional>
#include <regex>

namespace {

constexpr std::int64_t CountLimit = 99999999;

// Mostly the values the tables know and their neighbours, sometimes anything.
std::int32_t Selector(FuzzedDataProvider &in, std::int32_t low, std::int32_t high)
{
    // One draw in eight takes any 32-bit value; the others stay between low and high, which
    // callers set a little wider than the known values.
    if (in.ConsumeIntegralInRange(0, 7) == 0)
        return in.ConsumeIntegral<std::int32_t>();
    return in.ConsumeIntegralInRange(low, high);
}

// Half the draws take a listed resolution. The rest go through Selector, so that zero, negative
// and unlisted values come up as well.
std::int32_t Resolution(FuzzedDataProvider &in)
{
    static constexpr std::int32_t known[] = {1, 2, 5, 10, 20, 25, 40, 50, 100, 250, 500, 1000};
    if (in.ConsumeBool())
        return in.PickValueInArray(known);
    return Selector(in, -2, 1200);
}

// A shown number held exactly, without floating point: "-12.50" becomes negative, scaled 1250 and
// decimals 2.
struct Shown
{
    bool negative;
    __int128 scaled; // the shown number times 10^decimals, without sign
    int decimals;
};

// A Dec/Inch text read back as a number: "-?digits(.digits)?" with the "." separator.
std::optional<Shown> ReadNumber(const std::string &text)
{
    static const std::regex form(R"((-?)([0-9]+)(?:\.([0-9]+))?)");
    std::smatch match;
    if (!std::regex_match(text, match, form))
        return std::nullopt;
    // Without a decimal part the third group is empty, so "12" gives the digits 12 and no
    // decimals.
    const std::string digits = match[2].str() + match[3].str();
    // Thirty digits stay well below the 1.7 × 10^38 or so that an __int128 holds, so the loop
    // below cannot overflow.
    if (digits.size() > 30)
        return std::nullopt;
    __int128 scaled = 0;
    for (char c : digits)
        scaled = scaled * 10 + (c - '0');
    return Shown{match[1].length() > 0, scaled, static_cast<int>(match[3].length())};
}

__int128 Signed(const Shown &shown)
{
    return shown.negative ? -shown.scaled : shown.scaled;
}

// a <= b for two read-back numbers with possibly different decimals.
bool NotGreater(const Shown &a, const Shown &b)
{
    // Brings both numbers to the same decimals before comparing; at most one of the loops runs.
    // For 1.5 and 1.25, x grows from 15 to 150 and is then compared with 125.
    __int128 x = Signed(a), y = Signed(b);
    for (int i = a.decimals; i < b.decimals; ++i)
        x *= 10;
    for (int i = b.decimals; i < a.decimals; ++i)
        y *= 10;
    return x <= y;
}

// Gives 1 for n = 0, so a text without decimals is scaled by nothing.
__int128 Power10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// "W . N . D": whole inches and a reduced fraction of sixty-fourths.
bool IsInchFraction(const std::string &text)
{
    static const std::regex form(R"(-?[0-9]+ \. ([0-9]+) \. ([0-9]+))");
    std::smatch match;
    if (!std::regex_match(text, match, form))
        return false;
    const int numerator = std::stoi(match[1].str());
    const int denominator = std::stoi(match[2].str());
    // A whole number of inches has the fraction "0 . 0"; a zero numerator over any other
    // denominator is refused.
    if (numerator == 0)
        return denominator == 0;
    // A power of two has a single bit set, so d & (d - 1) is 0: 16 & 15 gives 0, while 24 & 23
    // gives 16.
    const bool powerOfTwo =
        denominator >= 2 && denominator <= 64 && (denominator & (denominator - 1)) == 0;
    // Over a power of two, an odd numerator means that the fraction is reduced: 3 over 8 passes, 6
    // over 16 does not.
    return powerOfTwo && numerator < denominator && numerator % 2 == 1;
}

std::string Negated(const std::string &text)
{
    return text[0] == '-' ? text.substr(1) : "-" + text;
}

// Looks for a nonzero digit only, so it serves both "0.00" and "0 . 0 . 0".
bool IsZeroText(const std::string &text)
{
    return text.find_first_of("123456789") == std::string::npos;
}

void CheckWholeCount(std::int32_t count, const PositionSelectors &selectors)
{
    const PositionText result = ConvertPosition(count, selectors);
    FUZZ_CHECK((result.outcome == PositionOutcome::Unchanged) == result.text.empty(),
               "outcome %d with \"%s\"", static_cast<int>(result.outcome), result.text.c_str());
    if (count > CountLimit || count < -CountLimit) {
        FUZZ_CHECK(result.outcome == PositionOutcome::ShowOnly &&
                       result.text ==
                           (count > 0 ? "- - - overflow - - -" : "- - - underflow - - -"),
                   "count %d gave \"%s\"", count, result.text.c_str());
        return;
    }
    const bool known =
        selectors.type >= 0 && selectors.type <= 6 && selectors.unit >= 0 && selectors.unit <= 2;
    if (!known) {
        FUZZ_CHECK(result.outcome == PositionOutcome::Unchanged, "unit %d type %d shown \"%s\"",
                   selectors.unit, selectors.type, result.text.c_str());
        return;
    }
    FUZZ_CHECK(result.outcome ==
                   (selectors.unit == 2 ? PositionOutcome::ShowOnly : PositionOutcome::ShowAndLog),
               "unit %d outcome %d", selectors.unit, static_cast<int>(result.outcome));

    // Never a signed zero, in either display.
    FUZZ_CHECK(!(result.text[0] == '-' && IsZeroText(result.text)), "count %d gave \"%s\"", count,
               result.text.c_str());

    if (selectors.unit == 2) {
        FUZZ_CHECK(IsInchFraction(result.text), "count %d gave \"%s\"", count, result.text.c_str());
        const std::string mirrored =
            ConvertPosition(-static_cast<std::int64_t>(count), selectors).text;
        FUZZ_CHECK(mirrored == (IsZeroText(result.text) ? result.text : Negated(result.text)),
                   "count %d gave \"%s\", its negative \"%s\"", count, result.text.c_str(),
                   mirrored.c_str());
        // Its number is the decimal inch display's.
        PositionSelectors inches = selectors;
        inches.unit = 1;
        FUZZ_CHECK(result.number && result.number == ConvertPosition(count, inches).number,
                   "count %d: the fraction's number is not the inch display's", count);
        return;
    }

    const auto shown = ReadNumber(result.text);
    FUZZ_CHECK(shown.has_value(), "count %d gave \"%s\"", count, result.text.c_str());
    FUZZ_CHECK(shown->decimals <= 4, "count %d gave \"%s\"", count, result.text.c_str());
    // The number is the text's own digits.
    FUZZ_CHECK(result.number && result.number->decimals == shown->decimals &&
                   result.number->scaled == Signed(*shown),
               "count %d gave \"%s\" but the number %lld e-%d", count, result.text.c_str(),
               result.number ? static_cast<long long>(result.number->scaled) : 0LL,
               result.number ? result.number->decimals : 0);
    const bool angle = selectors.unit == 0 && selectors.modulo360 == 1 &&
                       (selectors.type == 4 || selectors.type == 5);
    if (angle) {
        FUZZ_CHECK(!shown->negative && shown->scaled < 360 * Power10(shown->decimals),
                   "angle \"%s\" of count %d", result.text.c_str(), count);
        return;
    }
    // Every scale is at most one: the shown value never exceeds the count (plus rounding).
    FUZZ_CHECK(shown->scaled <=
                   (static_cast<__int128>(std::abs(static_cast<std::int64_t>(count))) + 1) *
                       Power10(shown->decimals),
               "count %d gave \"%s\"", count, result.text.c_str());
    // Rounding and truncation are symmetric about zero, and the display is monotonic.
    const std::string mirrored = ConvertPosition(-static_cast<std::int64_t>(count), selectors).text;
    FUZZ_CHECK(mirrored == (IsZeroText(result.text) ? result.text : Negated(result.text)),
               "count %d gave \"%s\", its negative \"%s\"", count, result.text.c_str(),
               mirrored.c_str());
    if (count < CountLimit) {
        const std::string next = ConvertPosition(count + std::int64_t{1}, selectors).text;
        const auto nextShown = ReadNumber(next);
        FUZZ_CHECK(nextShown && NotGreater(*shown, *nextShown), "count %d gave \"%s\", %d \"%s\"",
                   count, result.text.c_str(), count + 1, next.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    PositionSelectors selectors;
    selectors.unit = Selector(in, -1, 3);
    selectors.type = Selector(in, -1, 7);
    selectors.resolutionUm = Resolution(in);
    selectors.decimals = Selector(in, -1, 5);
    selectors.modulo360 = Selector(in, -1, 2);
    const int countKind = in.ConsumeIntegralInRange(0, 3);
    const std::string separator = in.ConsumeRandomLengthString(4);

    if (countKind == 0) {
        // Any 64-bit count, as a caller might pass: nothing undefined, beyond the limits only
        // the range texts and no number.
        const auto count = in.ConsumeIntegral<std::int64_t>();
        const PositionText result = ConvertPosition(count, selectors);
        if (count > CountLimit || count < -CountLimit)
            FUZZ_CHECK(result.outcome == PositionOutcome::ShowOnly && !result.number,
                       "count %lld shown \"%s\"", static_cast<long long>(count),
                       result.text.c_str());
        return 0;
    }
    const std::int32_t count = countKind == 1
                                   ? in.ConsumeIntegralInRange<std::int32_t>(-100000, 100000)
                                   : in.ConsumeIntegral<std::int32_t>();
    CheckWholeCount(count, selectors);

    // The separator only stands between the digits: any other gives the same text with it.
    if (!separator.empty()) {
        PositionSelectors other = selectors;
        other.decimalSeparator = separator;
        std::string expected = ConvertPosition(count, selectors).text;
        if (selectors.unit == 0 || selectors.unit == 1) {
            const auto dot = expected.find('.');
            if (dot != std::string::npos && expected.find("- - -") == std::string::npos)
                expected.replace(dot, 1, separator);
        }
        const std::string text = ConvertPosition(count, other).text;
        FUZZ_CHECK(text == expected, "separator \"%s\": \"%s\", expected \"%s\"", separator.c_str(),
                   text.c_str(), expected.c_str());
    }

    // A unit's display is the same conversion with the operator's separator.
    UnitDisplay record;
    record.unit = selectors.unit;
    record.type = selectors.type;
    record.resolutionUm = selectors.resolutionUm;
    record.decimals = selectors.decimals;
    record.modulo360 = selectors.modulo360;
    PositionSelectors system = selectors;
    system.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    const PositionText fromRecord = PositionTextFor(record, count);
    const PositionText direct = ConvertPosition(count, system);
    FUZZ_CHECK(fromRecord.outcome == direct.outcome && fromRecord.text == direct.text,
               "record \"%s\", selectors \"%s\"", fromRecord.text.c_str(), direct.text.c_str());
    return 0;
}
