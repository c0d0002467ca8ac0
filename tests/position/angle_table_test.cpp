// Rotary encoders of types 4 and 5 in degrees with the 360 module on: one turn, 0 up to 360.
#include "tests/position/cross_check.h"
#include "tests/position/exact_reference.h"
#include "tests/position/position_examples.h"

namespace {

constexpr auto ShowAndLog = PositionOutcome::ShowAndLog;

// The angle stays within one turn for negative counts as well: -1 in tenths of a degree is 3599 of
// 3600 counts, shown as 359.9. The large counts lie many turns away: 99999999 leaves 279 after
// 277777 turns, and its negative leaves 360 - 279 = 81.
TEST(AngleTable, WorkedExamples)
{
    ExpectExamples(
        {
            {Rotary(0, 4, 1, 1), -1, "359.9"},
            {Rotary(0, 4, 0, 1), 370, "10"},
            {Rotary(0, 4, 0, 1), 360, "0"},
            {Rotary(0, 5, 0, 1), -360, "0"},
            {Rotary(0, 5, 0, 1), -361, "359"},
            {Rotary(0, 5, 0, 1), 99999999, "279"},
            {Rotary(0, 4, 0, 1), -99999999, "81"},
            {Rotary(0, 4, 2, 1), -1, "359.99"},
            {Rotary(0, 5, 2, 1, ","), 72000, "0,00"},
            {Rotary(0, 5, 3, 1, ","), 1, "0,001"},
            {Rotary(0, 4, 3, 1), -360000, "0.000"},
            {Rotary(0, 4, 3, 1), 359999, "359.999"},
            // Unknown decimals: whole degrees.
            {Rotary(0, 4, 9, 1), -1, "359"},
            {Rotary(0, 5, -3, 1), 725, "5"},
        },
        ShowAndLog);
}

// The conversion table written out again, apart from the program's own: counts per turn and the
// degree factor.
struct Row
{
    std::int32_t decimals;
    // 360 times ten to the power of `decimals`, so one count is one step of the last shown place.
    std::int64_t countsPerTurn;
    const char *degreeFactor;
    int shownDecimals;
};
const Row kRows[] = {
    {0, 360, "1", 0},
    {1, 3600, "0.1", 1},
    {2, 36000, "0.01", 2},
    {3, 360000, "0.001", 3},
};
// Used for decimals outside 0 to 3. Its own -1 is never looked up, since RowOf searches only
// `kRows`.
const Row kOtherRow = {-1, 360, "1", 0};
const std::vector<std::int32_t> kOtherDecimals = {4, -1, 300, 255};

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
    // Whole turns removed by floor division: the angle lands in [0, countsPerTurn).
    const Rational turns = Whole(count) / Whole(row.countsPerTurn);
    std::int64_t wholeTurns = TruncateTowardZero(turns);
    // Truncation rounds negative quotients up, so one more turn is taken off: for -1 of 3600 the
    // quotient becomes -1 and the rest 3599. An exact -3600 already gives -1 and is left alone, so
    // the angle is 0.
    if (wholeTurns * row.countsPerTurn > count)
        --wholeTurns;
    const Rational inTurn = Whole(count) - Whole(wholeTurns) * Whole(row.countsPerTurn);
    return RoundedDecimalText(inTurn * Decimal(row.degreeFactor), row.shownDecimals,
                              selectors.decimalSeparator);
}

TEST(AngleTable, EveryRowMatchesExactReference)
{
    for (const Row &row : kRows) {
        // The reference ignores the resolution, so running with 1 and 250 shows that it has no
        // effect on rotary types.
        ExpectMatchesReference("decimals " + std::to_string(row.decimals),
                               Variants(0, {4, 5}, {1, 250}, {row.decimals}, {1}), ShowAndLog,
                               Reference);
    }
    ExpectMatchesReference("other decimals", Variants(0, {4, 5}, {1}, kOtherDecimals, {1}),
                           ShowAndLog, Reference);
}

} // namespace
