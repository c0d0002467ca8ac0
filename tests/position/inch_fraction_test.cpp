// The Ifrct display: whole inches and sixty-fourths, reduced, shown in the field only.
#include "tests/position/cross_check.h"
#include "tests/position/exact_reference.h"
#include "tests/position/position_examples.h"

namespace {

constexpr auto ShowOnly = PositionOutcome::ShowOnly;

// The texts read whole inches, numerator, denominator. The pair 25797 and 25796 brackets one
// sixty-fourth: divided by 25.4 they leave 15.63 and 15.59 thousandths above one inch, and times
// 0.064 that is 1.0003 and 0.9978, which truncate to 1 and 0.
TEST(InchFraction, WorkedExamples)
{
    ExpectExamples(
        {
            {Linear(2, 0, 1), 25400, "1 . 0 . 0"},
            {Linear(2, 2, 10), 76200, "3 . 0 . 0"},
            {Linear(2, 0, 10), -76200, "-3 . 0 . 0"},
            {Linear(2, 0, 1), -100, "0 . 0 . 0"}, // the fraction truncates to zero: no sign
            {Linear(2, 0, 1), -38100, "-1 . 1 . 2"},
            {Linear(2, 2, 1000), -1200, "-0 . 3 . 64"},
            {Linear(2, 0, 1), 67000, "2 . 5 . 8"},
            {Linear(2, 1, 1000), 40, "1 . 9 . 16"},
            {Linear(2, 1, 1000), -13, "-0 . 1 . 2"},
            {Linear(2, 1, 1000), 67, "2 . 5 . 8"},
            {Linear(2, 3, 1000), 1, "0 . 1 . 32"}, // 2.52 sixty-fourths
            {Linear(2, 3, 5000), 1, "0 . 1 . 32"},
            {Linear(2, 3, 50), 254, "0 . 3 . 32"}, // hundredths of an inch
            {Linear(2, 1, 250), -254, "-0 . 3 . 32"},
            {Linear(2, 1, 100), 254, "1 . 0 . 0"}, // tenths of an inch
            {Linear(2, 1, 500), 381, "1 . 1 . 2"},
            {Linear(2, 3, 300), 381, "1 . 1 . 2"},
            {Linear(2, 1, 25), 38100, "1 . 1 . 2"}, // thousandths of an inch
            {Linear(2, 1, 9), -38100, "-1 . 1 . 2"},
            {Linear(2, 1, 30), 3810, "1 . 1 . 2"},
            {Linear(2, 3, 1000), 99999999, "3937007 . 53 . 64"},
            {Linear(2, 0, 1), -99999999, "-3937 . 0 . 0"},
            {Linear(2, 0, 1), 25797, "1 . 1 . 64"}, // just past 1 1/64 inch
            {Linear(2, 0, 1), 25796, "1 . 0 . 0"},
            // Rotary encoders by decimals; the 360 module does not matter here.
            {Rotary(2, 4, 0), 127, "5 . 0 . 0"},
            {Rotary(2, 5, 1, 1), 381, "1 . 1 . 2"},
            {Rotary(2, 6, 2), 3810, "1 . 1 . 2"},
            {Rotary(2, 4, 3), 38100, "1 . 1 . 2"},
            {Rotary(2, 4, 3), -1588, "-0 . 1 . 16"},
            // Unknown decimals take the thousandths row: whole inches and a fraction below one.
            {Rotary(2, 4, 4), 38100, "1 . 1 . 2"},
            {Rotary(2, 5, -1), 38100, "1 . 1 . 2"},
            {Rotary(2, 6, 300), -25400, "-1 . 0 . 0"},
        },
        ShowOnly);
}

// The conversion table written out again, apart from the program's own: W = trunc(i × wholeFactor),
// R = i − restMultiple × W, B = trunc(R × fractionFactor), with i = count / 25.4.
struct Row
{
    // Inches per unit of i. The factors are text so that Decimal reads them exactly; 0.064 has no
    // exact binary value.
    const char *wholeFactor;
    // Units of i in one inch, the inverse of wholeFactor.
    const char *restMultiple;
    // Sixty-fourths of an inch per unit of i, which is 64 times wholeFactor.
    const char *fractionFactor;
};
constexpr Row kThousandths{"0.001", "1000", "0.064"};
constexpr Row kHundredths{"0.01", "100", "0.64"};
constexpr Row kTenths{"0.1", "10", "6.4"};
constexpr Row kInches{"1", "1", "64"};

// Chooses the row by the size of one unit of i. Types 0 and 2 ignore the resolution, types 1 and 3
// go by it, and the remaining types go by the decimals alone.
const Row &RowOf(const PositionSelectors &selectors)
{
    if (selectors.type == 0 || selectors.type == 2)
        return kThousandths;
    if (selectors.type == 1 || selectors.type == 3) {
        const std::int32_t r = selectors.resolutionUm;
        // The order of these tests matters: 25 has to be caught before the range below 100 takes
        // it, and 250 before the tenths row does. Zero and negative resolutions also land here.
        if (r < 10 || r == 25)
            return kThousandths;
        if (r < 100 || r == 250)
            return kHundredths;
        if (r >= 1000)
            return kInches;
        return kTenths;
    }
    switch (selectors.decimals) {
    case 0:
        return kInches;
    case 1:
        return kTenths;
    case 2:
        return kHundredths;
    // Takes 3 as well as unknown values such as -1 or 300.
    default:
        return kThousandths;
    }
}

std::string Reference(std::int64_t count, const PositionSelectors &selectors)
{
    const Row &row = RowOf(selectors);
    const Rational i = Whole(count) / Decimal("25.4");
    // Truncation keeps the whole part on the count's side of zero. For -38100 in the thousandths
    // row, i is -1500 and w is -1; the rest is -500, and b is -32, shown as "-1 . 1 . 2".
    const std::int64_t w = TruncateTowardZero(i * Decimal(row.wholeFactor));
    // The rest has the sign of i and is smaller than one inch, so b stays within -63 to 63.
    const Rational r = i - Decimal(row.restMultiple) * Whole(w);
    std::int64_t b = TruncateTowardZero(r * Decimal(row.fractionFactor));
    // Besides giving the fixed zero fraction, this keeps zero away from the halving loop, which
    // would never end on it. No sign is added here: -100 in the thousandths row reads "0 . 0 . 0".
    if (b == 0)
        return std::to_string(w) + " . 0 . 0";
    std::int64_t numerator = b < 0 ? -b : b;
    std::int64_t denominator = 64;
    // 64 is a power of two, so halving is all the reduction needed: 40/64 goes through 20/32 and
    // 10/16 to 5/8. With a numerator of at most 63 the denominator never falls below 2.
    while (numerator % 2 == 0) {
        numerator /= 2;
        denominator /= 2;
    }
    // A nonzero w already carries its minus, but an integer zero cannot, so "-0 . 1 . 2" needs the
    // sign added.
    const std::string sign = IsNegative(i) && w == 0 ? "-" : "";
    return sign + std::to_string(w) + " . " + std::to_string(numerator) + " . " +
           std::to_string(denominator);
}

// Pairs a failure label with selectors that all lead to the same row of the table.
struct CheckedRow
{
    const char *name;
    std::vector<PositionSelectors> variants;
};

TEST(InchFraction, EveryRowMatchesExactReference)
{
    // Spans values that would pick different rows for types 1 and 3, to show that types 0 and 2
    // ignore them.
    const std::vector<std::int32_t> anyResolution = {1, 5, 25, 250, 1000, 7, -3};
    // The resolution groups hold both sides of each range border, 9 and 10, 99 and 100, 999 and
    // 1000, and near neighbours of the two exceptions: 26 beside 25, 249 and 251 beside 250. For
    // decimals 0 to 3 the 360 module is tried both off and on, since it must not change the text.
    const CheckedRow rows[] = {
        {"types 0 and 2", Variants(2, {0, 2}, anyResolution, {0}, {0})},
        {"types 1 and 3, below 10 or 25",
         Variants(2, {1, 3}, {1, 2, 5, 9, 25, 0, -2147483647 - 1}, {0}, {0})},
        {"types 1 and 3, below 100 or 250",
         Variants(2, {1, 3}, {10, 20, 40, 50, 99, 250, 26}, {0}, {0})},
        {"types 1 and 3, 1000 or more", Variants(2, {1, 3}, {1000, 1001, 2147483647}, {0}, {0})},
        {"types 1 and 3, 100 to 999", Variants(2, {1, 3}, {100, 500, 249, 251, 999}, {0}, {0})},
        {"types 4 to 6, decimals 0", Variants(2, {4, 5, 6}, {1}, {0}, {0, 1})},
        {"types 4 to 6, decimals 1", Variants(2, {4, 5, 6}, {1}, {1}, {0, 1})},
        {"types 4 to 6, decimals 2", Variants(2, {4, 5, 6}, {1}, {2}, {0, 1})},
        {"types 4 to 6, decimals 3", Variants(2, {4, 5, 6}, {1}, {3}, {0, 1})},
        {"types 4 to 6, other decimals", Variants(2, {4, 5, 6}, {1}, {4, -1, 300, 255}, {0})},
    };
    // Each group runs through the full list of counts, so a new group adds another million
    // conversions.
    for (const CheckedRow &row : rows)
        ExpectMatchesReference(row.name, row.variants, ShowOnly, Reference);
}

} // namespace
