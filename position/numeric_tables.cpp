#include "position/numeric_tables.h"

#include "position/decimal_text.h"

namespace {

// A shown value is V = count × numerator / denominator with `decimals` digits.
struct Factor
{
    std::int64_t numerator;
    std::int64_t denominator;
};
struct Scale
{
    Factor factor;
    int decimals;
};

constexpr Factor kOne{1, 1};
constexpr Factor kTenth{1, 10};
constexpr Factor kHundredth{1, 100};
constexpr Factor kThousandth{1, 1000};
constexpr Factor kPer25_4{10, 254};
constexpr Factor kPer254{1, 254};
constexpr Factor kPer2540{1, 2540};
constexpr Factor kPer25400{1, 25400};

constexpr std::int32_t kNoStep = 1; // quantising to a step of one count changes nothing

// Types 0 and 2 count micrometres. The program itself truncates the count to the resolution step
// where the unit does not; the other resolutions are brought to the step by rounding alone.
struct MicrometreRow
{
    std::int32_t resolutionUm;
    std::int32_t step;
    Scale mm;
    Scale inch;
};
constexpr MicrometreRow kMicrometreTable[] = {
    {1, kNoStep, {kThousandth, 3}, {kPer25400, 4}},
    {2, 2, {kThousandth, 3}, {kPer25400, 4}},
    {5, 5, {kThousandth, 3}, {kPer25400, 4}},
    {10, kNoStep, {kThousandth, 2}, {kPer25400, 3}},
    {20, 20, {kThousandth, 2}, {kPer25400, 3}},
    {25, 25, {kThousandth, 3}, {kPer25400, 4}},
    {40, 40, {kThousandth, 2}, {kPer25400, 3}},
    {50, 50, {kThousandth, 2}, {kPer25400, 3}},
    {100, kNoStep, {kThousandth, 1}, {kPer25400, 2}},
    {250, 250, {kThousandth, 2}, {kPer25400, 3}},
    {500, 500, {kThousandth, 1}, {kPer25400, 2}},
    {1000, kNoStep, {kThousandth, 0}, {kPer25400, 1}},
};
constexpr MicrometreRow kMicrometreOther{0, kNoStep, {kThousandth, 3}, {kPer25400, 4}};

// Types 1 and 3: the unit already counts in steps of the resolution's last decimal place.
struct CountStepRow
{
    std::int32_t resolutionUm;
    Scale mm;
    Scale inch;
};
constexpr CountStepRow kCountStepTable[] = {
    // counting thousandths of a millimetre
    {1, {kThousandth, 3}, {kPer25400, 4}},
    {2, {kThousandth, 3}, {kPer25400, 4}},
    {5, {kThousandth, 3}, {kPer25400, 4}},
    {25, {kThousandth, 3}, {kPer25400, 4}},
    // hundredths
    {10, {kHundredth, 2}, {kPer2540, 3}},
    {20, {kHundredth, 2}, {kPer2540, 3}},
    {40, {kHundredth, 2}, {kPer2540, 3}},
    {50, {kHundredth, 2}, {kPer2540, 3}},
    {250, {kHundredth, 2}, {kPer2540, 3}},
    // tenths
    {100, {kTenth, 1}, {kPer254, 2}},
    {500, {kTenth, 1}, {kPer254, 2}},
    // whole millimetres
    {1000, {kOne, 0}, {kPer25_4, 1}},
};
constexpr CountStepRow kCountStepOther{0, {kThousandth, 3}, {kPer25400, 4}};

// Types 4 to 6: the count is the encoder's display value in units of its last decimal place.
struct DecimalsRow
{
    std::int32_t decimals;
    Scale mm;
    Scale inch;
};
constexpr DecimalsRow kDecimalsTable[] = {
    {0, {kOne, 0}, {kPer25_4, 1}},
    {1, {kTenth, 1}, {kPer254, 2}},
    {2, {kHundredth, 2}, {kPer2540, 3}},
    {3, {kThousandth, 3}, {kPer25400, 4}},
};
constexpr DecimalsRow kDecimalsOther = kDecimalsTable[0];

// Angle display of rotary encoders: the count folded into one turn of 360 degrees.
struct AngleRow
{
    std::int32_t decimals;
    std::int64_t countsPerTurn;
    Scale degrees;
};
constexpr AngleRow kAngleTable[] = {
    {0, 360, {kOne, 0}},
    {1, 3600, {kTenth, 1}},
    {2, 36000, {kHundredth, 2}},
    {3, 360000, {kThousandth, 3}},
};
constexpr AngleRow kAngleOther = kAngleTable[0];

template<typename Row, std::size_t N>
const Row &RowFor(const Row (&table)[N], std::int32_t Row::*key, std::int32_t value,
                  const Row &other)
{
    for (const Row &row : table) {
        if (row.*key == value)
            return row;
    }
    return other;
}

ScaledNumber Scaled(std::int64_t count, const Scale &scale)
{
    // |count| <= 99999999, numerator <= 10 and 10^decimals <= 10^4: far inside 64 bits.
    const std::int64_t shown = RoundHalfAwayFromZero(
        count * scale.factor.numerator * PowerOfTen(scale.decimals), scale.factor.denominator);
    return {shown, scale.decimals};
}

bool ShowsAngle(const PositionSelectors &selectors)
{
    return selectors.unit == 0 && selectors.modulo360 == 1 &&
           (selectors.type == 4 || selectors.type == 5);
}

} // namespace

ScaledNumber NumericPositionNumber(std::int64_t count, const PositionSelectors &selectors)
{
    const bool inches = selectors.unit == 1;
    switch (selectors.type) {
    case 0:
    case 2: {
        const MicrometreRow &row = RowFor(kMicrometreTable, &MicrometreRow::resolutionUm,
                                          selectors.resolutionUm, kMicrometreOther);
        const std::int64_t quantised = count / row.step * row.step; // toward zero
        return Scaled(quantised, inches ? row.inch : row.mm);
    }
    case 1:
    case 3: {
        const CountStepRow &row = RowFor(kCountStepTable, &CountStepRow::resolutionUm,
                                         selectors.resolutionUm, kCountStepOther);
        return Scaled(count, inches ? row.inch : row.mm);
    }
    default:
        break;
    }
    if (ShowsAngle(selectors)) {
        const AngleRow &row =
            RowFor(kAngleTable, &AngleRow::decimals, selectors.decimals, kAngleOther);
        std::int64_t inTurn = count % row.countsPerTurn; // keeps the sign of the count
        if (inTurn < 0)
            inTurn += row.countsPerTurn;
        return Scaled(inTurn, row.degrees);
    }
    const DecimalsRow &row =
        RowFor(kDecimalsTable, &DecimalsRow::decimals, selectors.decimals, kDecimalsOther);
    return Scaled(count, inches ? row.inch : row.mm);
}
