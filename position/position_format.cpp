/*
 * Checks a count, then its selectors, and hands the whole count to the numeric or inch-fraction
 * formatter; a count out of range gives its text even for an unknown unit or type.
 */
#include "position/position_format.h"

#include "position/inch_fraction.h"
#include "position/numeric_tables.h"

#include <cmath>

namespace {

constexpr double kCountLimit = 99999999; // both limits themselves are shown

PositionText Unchanged()
{
    return {PositionOutcome::Unchanged, {}};
}

} // namespace

PositionText ConvertPosition(double count, const PositionSelectors &selectors)
{
    if (count > kCountLimit)
        return {PositionOutcome::ShowOnly, "- - - overflow - - -"};
    if (count < -kCountLimit)
        return {PositionOutcome::ShowOnly, "- - - underflow - - -"};
    // NaN compares false with both limits, so it gets this far and must stop before the integer
    // cast, which is undefined for it.
    if (std::isnan(count)) // never sent by a unit; show nothing rather than garbage
        return Unchanged();
    if (selectors.type < 0 || selectors.type > 6)
        return Unchanged();

    const auto wholeCount = static_cast<std::int64_t>(count); // truncates toward zero
    switch (selectors.unit) {
    case 0:
    case 1:
        return {PositionOutcome::ShowAndLog, NumericPositionText(wholeCount, selectors)};
    case 2:
        return {PositionOutcome::ShowOnly, InchFractionText(wholeCount, selectors)};
    default:
        return Unchanged();
    }
}
