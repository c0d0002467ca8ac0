#include "position/position_format.h"

#include "position/decimal_text.h"
#include "position/inch_fraction.h"
#include "position/numeric_tables.h"

namespace {

constexpr std::int64_t kCountLimit = 99999999; // both limits themselves are shown

PositionText Unchanged()
{
    return {PositionOutcome::Unchanged, {}, std::nullopt};
}

} // namespace

double ScaledNumber::Value() const
{
    return static_cast<double>(scaled) / static_cast<double>(PowerOfTen(decimals));
}

PositionText ConvertPosition(std::int64_t count, const PositionSelectors &selectors)
{
    if (count > kCountLimit)
        return {PositionOutcome::ShowOnly, "- - - overflow - - -", std::nullopt};
    if (count < -kCountLimit)
        return {PositionOutcome::ShowOnly, "- - - underflow - - -", std::nullopt};
    if (selectors.type < 0 || selectors.type > 6)
        return Unchanged();

    switch (selectors.unit) {
    case 0:
    case 1: {
        const ScaledNumber number = NumericPositionNumber(count, selectors);
        return {PositionOutcome::ShowAndLog,
                FixedPointText(number.scaled, number.decimals, selectors.decimalSeparator), number};
    }
    case 2: {
        PositionSelectors inches = selectors;
        inches.unit = 1;
        return {PositionOutcome::ShowOnly, InchFractionText(count, selectors),
                NumericPositionNumber(count, inches)};
    }
    default:
        return Unchanged();
    }
}
