// Types 4 to 6 without the angle display: the count is the encoder's display value in units of
// its last decimal place.
#include "tests/position/cross_check.h"
#include "tests/position/exact_reference.h"
#include "tests/position/position_examples.h"

namespace {

constexpr auto ShowAndLog = PositionOutcome::ShowAndLog;

TEST(DecimalsTable, WorkedExamples)
{
    ExpectExamples(
        {
            {Rotary(0, 4, 0), 99999999, "99999999"},
            {Rotary(0, 5, 1), -5, "-0.5"},
            {Rotary(0, 6, 2), 5, "0.05"},
            {Rotary(0, 4, 3, 0, ","), -1, "-0,001"},
            {Rotary(0, 6, 3), 123456789 % 100000000, "23456.789"},
            {Rotary(1, 4, 0), 127, "5.0"},
            {Rotary(1, 4, 0), 400, "15.7"},
            {Rotary(1, 5, 1, 0, ","), -1270, "-5,00"},
            {Rotary(1, 6, 2), 1, "0.000"},
            {Rotary(1, 6, 3), 99999999, "3937.0078"},
            // No angle display for the absolute encoder, nor in inches.
            {Rotary(0, 6, 0, 1), 400, "400"},
            {Rotary(1, 4, 0, 1), 400, "15.7"},
            {Rotary(0, 5, 0, 2), -400, "-400"}, // only 1 switches the angle display on
            // Unknown decimals show whole units.
            {Rotary(0, 4, 7), 12, "12"},
            {Rotary(1, 4, -1), 12, "0.5"},
            {Rotary(0, 6, 300), -12, "-12"},
        },
        ShowAndLog);
}

// The conversion table written out again, apart from the program's own: millimetres (count ×
// factor) and inches (count / divisor), each with its decimals, by the encoder's decimals.
struct Row
{
    std::int32_t decimals;
    const char *mmFactor;
    int mmDecimals;
    const char *inchDivisor;
    int inchDecimals;
};
const Row kRows[] = {
    {0, "1", 0, "25.4", 1},
    {1, "0.1", 1, "254", 2},
    {2, "0.01", 2, "2540", 3},
    {3, "0.001", 3, "25400", 4},
};
const Row kOtherRow = {-1, "1", 0, "25.4", 1};
const std::vector<std::int32_t> kOtherDecimals = {4, -1, 300, 255, -2147483647 - 1};

const Row &RowOf(std::int32_t decimals)
{
    for (const Row &row : kRows)
        if (row.decimals == decimals)
            return row;
    return kOtherRow;
}

std::string Reference(std::int64_t count, const PositionSelectors &selectors)
{
    const Row &row = RowOf(selectors.decimals);
    if (selectors.unit == 0)
        return RoundedDecimalText(Whole(count) * Decimal(row.mmFactor), row.mmDecimals,
                                  selectors.decimalSeparator);
    return RoundedDecimalText(Whole(count) / Decimal(row.inchDivisor), row.inchDecimals,
                              selectors.decimalSeparator);
}

TEST(DecimalsTable, EveryRowMatchesExactReference)
{
    for (const Row &row : kRows) {
        // In millimetres the 360 module switches types 4 and 5 to angles, never type 6.
        std::vector<PositionSelectors> millimetres =
            Variants(0, {4, 5, 6}, {1}, {row.decimals}, {0, 2});
        for (const PositionSelectors &absolute : Variants(0, {6}, {1}, {row.decimals}, {1}))
            millimetres.push_back(absolute);
        ExpectMatchesReference("unit 0 decimals " + std::to_string(row.decimals), millimetres,
                               ShowAndLog, Reference);
        ExpectMatchesReference("unit 1 decimals " + std::to_string(row.decimals),
                               Variants(1, {4, 5, 6}, {1}, {row.decimals}, {0, 1}), ShowAndLog,
                               Reference);
    }
    ExpectMatchesReference("unit 0 other decimals",
                           Variants(0, {4, 5, 6}, {1}, kOtherDecimals, {0}), ShowAndLog, Reference);
    ExpectMatchesReference("unit 1 other decimals",
                           Variants(1, {4, 5, 6}, {1}, kOtherDecimals, {0, 1}), ShowAndLog,
                           Reference);
}

} // namespace
