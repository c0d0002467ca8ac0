// Types 1 and 3: the unit already counts in steps of the resolution's last decimal place.
#include "tests/position/cross_check.h"
#include "tests/position/exact_reference.h"
#include "tests/position/position_examples.h"

namespace {

constexpr auto ShowAndLog = PositionOutcome::ShowAndLog;

// The resolution only selects the scale; the count is not multiplied by it. At 10, a count of 345
// is 3.45 mm, and 345 / 2540 = 0.1358 is rounded to 0.136 inch.
TEST(CountStepTable, WorkedExamples)
{
    ExpectExamples(
        {
            {Linear(0, 3, 10), 345, "3.45"},
            {Linear(1, 3, 10), 345, "0.136"},
            {Linear(0, 1, 25), -1, "-0.001"},
            {Linear(1, 1, 25), 12700, "0.5000"},
            {Linear(0, 1, 250, ","), -12345, "-123,45"},
            {Linear(0, 1, 500), 5, "0.5"},
            {Linear(1, 1, 500), 5, "0.02"},
            {Linear(1, 3, 100), -127, "-0.50"},
            {Linear(0, 3, 1000), -99999999, "-99999999"},
            {Linear(1, 1, 1000), 127, "5.0"},
            {Linear(1, 1, 1000, ","), 1, "0,0"},
            {Linear(1, 1, 1000), -1, "0.0"}, // -0.039 rounds to zero: no sign
            {Linear(1, 3, 1000), 3937, "155.0"},
            // Unknown resolutions: thousandths of a millimetre.
            {Linear(0, 1, 7), 1234, "1.234"},
            {Linear(1, 1, 7), 1234, "0.0486"},
        },
        ShowAndLog);
}

// The conversion table written out again, apart from the program's own: the resolutions of a row,
// then millimetres (count × factor) and inches (count / divisor), each with its decimals.
struct Row
{
    std::vector<std::int32_t> resolutionsUm;
    // Kept as text, so that the reference calculates with exact decimal fractions and not with
    // rounded floating-point values.
    const char *mmFactor;
    int mmDecimals;
    // Counts per inch, that is 25.4 divided by the millimetre factor: 25.4 / 0.01 = 2540. Inches
    // are shown with one decimal more than millimetres in each row.
    const char *inchDivisor;
    int inchDecimals;
};
// Rows are grouped by the decimals the resolution needs in millimetres: 25 is 0.025 and needs
// three, 250 is 0.25 and needs two, 500 is 0.5 and needs one.
const std::vector<Row> kRows = {
    {{1, 2, 5, 25}, "0.001", 3, "25400", 4},
    {{10, 20, 40, 50, 250}, "0.01", 2, "2540", 3},
    {{100, 500}, "0.1", 1, "254", 2},
    {{1000}, "1", 0, "25.4", 1},
};
// The resolutions here are samples, among them zero, a negative one and the largest 32-bit value.
// RowOf returns this row for whatever `kRows` does not list, with the same conversion as the first
// row.
const Row kOtherRow = {{0, 3, 15, 999, -10, 2147483647}, "0.001", 3, "25400", 4};

const Row &RowOf(std::int32_t resolutionUm)
{
    for (const Row &row : kRows)
        for (std::int32_t listed : row.resolutionsUm)
            if (listed == resolutionUm)
                return row;
    return kOtherRow;
}

std::string Reference(std::int64_t count, const PositionSelectors &selectors)
{
    const Row &row = RowOf(selectors.resolutionUm);
    if (selectors.unit == 0)
        return RoundedDecimalText(Whole(count) * Decimal(row.mmFactor), row.mmDecimals,
                                  selectors.decimalSeparator);
    return RoundedDecimalText(Whole(count) / Decimal(row.inchDivisor), row.inchDecimals,
                              selectors.decimalSeparator);
}

TEST(CountStepTable, EveryRowMatchesExactReference)
{
    for (std::int32_t unit : {0, 1}) {
        // The rows are named one by one to take in `kOtherRow`, so a row added to `kRows` must be
        // added here too or it is not checked.
        for (const Row *row : {&kRows[0], &kRows[1], &kRows[2], &kRows[3], &kOtherRow}) {
            ExpectMatchesReference("unit " + std::to_string(unit) + " row of resolution " +
                                       std::to_string(row->resolutionsUm.front()),
                                   Variants(unit, {1, 3}, row->resolutionsUm, {0}, {0}), ShowAndLog,
                                   Reference);
        }
    }
}

} // namespace
