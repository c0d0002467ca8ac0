#include "position/inch_fraction.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace {

// i = count / 25.4 is the position in steps of 1/stepsPerInch inch; this is stepsPerInch.
std::int64_t StepsPerInch(const PositionSelectors &selectors)
{
    switch (selectors.type) {
    case 0:
    case 2:
        return 1000; // micrometres make thousandths of an inch
    case 1:
    case 3: {
        const std::int32_t resolutionUm = selectors.resolutionUm;
        if (resolutionUm < 10 || resolutionUm == 25)
            return 1000;
        if (resolutionUm < 100 || resolutionUm == 250)
            return 100;
        if (resolutionUm >= 1000)
            return 1;
        return 10;
    }
    default: {
        // Decimals outside 0..3 take the thousandths row, the one whose 0.064 the other
        // decimals use for the sixty-fourths: whole inches and fraction then agree and the
        // fraction stays below one inch.
        constexpr std::int64_t kStepsPerInchByDecimals[] = {1, 10, 100, 1000};
        const std::int32_t decimals = selectors.decimals;
        return decimals >= 0 && decimals <= 3 ? kStepsPerInchByDecimals[decimals] : 1000;
    }
    }
}

} // namespace

std::string InchFractionText(std::int64_t count, const PositionSelectors &selectors)
{
    // i = count / 25.4 = 10 × count / 254; with n = stepsPerInch, W = trunc(i / n) and
    // B = trunc((i - n × W) × 64 / n), all exact in integers.
    const std::int64_t numerator = 10 * count;
    const std::int64_t denominator = 254 * StepsPerInch(selectors);
    const std::int64_t wholeInches = numerator / denominator;       // toward zero
    const std::int64_t remainder = numerator % denominator;         // sign of the count
    const std::int64_t sixtyFourths = remainder * 64 / denominator; // toward zero, -63..63

    if (sixtyFourths == 0)
        return std::to_string(wholeInches) + " . 0 . 0";

    // Reduce B/64 by the lowest set bit of B (|B| < 64, so at most five halvings).
    const std::uint64_t magnitude = static_cast<std::uint64_t>(std::abs(sixtyFourths));
    const int halvings = std::min(std::countr_zero(magnitude), 5);
    std::string text = count < 0 && wholeInches == 0 ? "-" : "";
    text += std::to_string(wholeInches);
    text += " . ";
    text += std::to_string(magnitude >> halvings);
    text += " . ";
    text += std::to_string(64 >> halvings);
    return text;
}
