// Types 0 and 2: the count is in micrometres, quantised to the resolution step where the table
// has one.
#include "tests/position/cross_check.h"
#include "tests/position/exact_reference.h"
#include "tests/position/position_examples.h"

namespace {

constexpr auto ShowAndLog = PositionOutcome::ShowAndLog;

TEST(MicrometreTable, WorkedExamples)
{
    ExpectExamples(
        {
            // Step 250: truncation toward zero, exact multiples kept.
            {Linear(0, 0, 250), 250, "0.25"},
            {Linear(0, 0, 250), 249, "0.00"},
            {Linear(0, 0, 250), 499, "0.25"},
            {Linear(0, 0, 250), 500, "0.50"},
            {Linear(0, 2, 250), -260, "-0.25"},
            {Linear(0, 2, 250), -240, "0.00"},
            // No step at 10: rounding alone, halves away from zero, no "-0.00".
            {Linear(0, 0, 10), 15, "0.02"},
            {Linear(0, 0, 10), -15, "-0.02"},
            {Linear(0, 0, 10), 14, "0.01"},
            {Linear(0, 0, 10), -3, "0.00"},
            {Linear(0, 0, 1000), 1500, "2"},
            {Linear(0, 0, 1000), -1500, "-2"},
            {Linear(0, 0, 1000), 1499, "1"},
            {Linear(0, 2, 1, ","), 1234567, "1234,567"},
            {Linear(0, 2, 1, ","), -99999999, "-99999,999"},
            {Linear(0, 0, 25), 37, "0.025"},
            {Linear(0, 0, 500), -999, "-0.5"},
            // Inches: still quantised in micrometres, one decimal more than millimetres.
            {Linear(1, 2, 25), 37, "0.0010"},
            {Linear(1, 0, 1000), 1270, "0.1"}, // 0.05 inch exactly: a half
            {Linear(1, 0, 1000), -1270, "-0.1"},
            {Linear(1, 0, 1000), 1269, "0.0"},
            {Linear(1, 0, 50, ","), 25400, "1,000"},
            {Linear(1, 0, 250), 25400, "0.994"}, // quantised to 25250 first
            {Linear(1, 0, 20), 39, "0.001"},
            // Unknown resolutions take the "other" row: 3 and 4 decimals, no step.
            {Linear(0, 0, 3), 7, "0.007"},
            {Linear(1, 0, 3), 7, "0.0003"},
            {Linear(0, 2, 0), -99999999, "-99999.999"},
        },
        ShowAndLog);
}

// The conversion table written out again, apart from the program's own: resolution, step (0 for
// none), decimals in millimetres (q × 0.001) and in inches (q / 25400).
struct Row
{
    std::int32_t resolutionUm;
    std::int32_t step;
    int mmDecimals;
    int inchDecimals;
};
const Row kRows[] = {
    {1, 0, 3, 4},   {2, 2, 3, 4},     {5, 5, 3, 4},     {10, 0, 2, 3},
    {20, 20, 2, 3}, {25, 25, 3, 4},   {40, 40, 2, 3},   {50, 50, 2, 3},
    {100, 0, 1, 2}, {250, 250, 2, 3}, {500, 500, 1, 2}, {1000, 0, 0, 1},
};
const Row kOtherRow = {0, 0, 3, 4};
const std::vector<std::int32_t> kOtherResolutions = {0, 3, 15, 999, -10, 2147483647};

const Row &RowOf(std::int32_t resolutionUm)
{
    for (const Row &row : kRows)
        if (row.resolutionUm == resolutionUm)
            return row;
    return kOtherRow;
}

std::string Reference(std::int64_t count, const PositionSelectors &selectors)
{
    const Row &row = RowOf(selectors.resolutionUm);
    Rational q = Whole(count);
    if (row.step != 0)
        q = Whole(row.step) * Whole(TruncateTowardZero(q / Whole(row.step)));
    if (selectors.unit == 0)
        return RoundedDecimalText(q * Decimal("0.001"), row.mmDecimals, selectors.decimalSeparator);
    return RoundedDecimalText(q / Decimal("25400"), row.inchDecimals, selectors.decimalSeparator);
}

TEST(MicrometreTable, EveryRowMatchesExactReference)
{
    for (std::int32_t unit : {0, 1}) {
        for (const Row &row : kRows) {
            ExpectMatchesReference(
                "unit " + std::to_string(unit) + " resolution " + std::to_string(row.resolutionUm),
                Variants(unit, {0, 2}, {row.resolutionUm}, {0}, {0}), ShowAndLog, Reference);
        }
        ExpectMatchesReference("unit " + std::to_string(unit) + " other resolution",
                               Variants(unit, {0, 2}, kOtherResolutions, {0}, {0}), ShowAndLog,
                               Reference);
    }
}

} // namespace
