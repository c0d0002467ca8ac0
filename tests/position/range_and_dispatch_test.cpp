// The range check and the choice of display that come before any table.
#include "position/position_format.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct DispatchCase
{
    std::int64_t count;
    PositionSelectors selectors;
    PositionOutcome outcome;
    const char *text;
};

constexpr auto Unchanged = PositionOutcome::Unchanged;
constexpr auto ShowOnly = PositionOutcome::ShowOnly;
constexpr auto ShowAndLog = PositionOutcome::ShowAndLog;

PositionSelectors Encoder(std::int32_t unit, std::int32_t type = 4)
{
    PositionSelectors selectors;
    selectors.unit = unit;
    selectors.type = type;
    return selectors;
}

TEST(PositionRangeAndDispatch, RangeLimitsUnknownSelectorsAndOutcomes)
{
    const DispatchCase cases[] = {
        // The limits themselves are shown; one beyond gives the range texts, logged nowhere.
        {99999999, Encoder(0), ShowAndLog, "99999999"},
        {-99999999, Encoder(0), ShowAndLog, "-99999999"},
        {100000000, Encoder(0), ShowOnly, "- - - overflow - - -"},
        {-100000000, Encoder(0), ShowOnly, "- - - underflow - - -"},
        {std::numeric_limits<std::int32_t>::max(), Encoder(1), ShowOnly, "- - - overflow - - -"},
        {std::numeric_limits<std::int32_t>::min(), Encoder(2), ShowOnly, "- - - underflow - - -"},
        // Any count a caller can pass is in one range or the other.
        {std::numeric_limits<std::int64_t>::max(), Encoder(0), ShowOnly, "- - - overflow - - -"},
        {std::numeric_limits<std::int64_t>::min(), Encoder(0), ShowOnly, "- - - underflow - - -"},
        // The range comes first, before the unit and type are looked at.
        {100000000, Encoder(5, 9), ShowOnly, "- - - overflow - - -"},
        // Unknown unit or type: nothing changes.
        {400, Encoder(5), Unchanged, ""},
        {400, Encoder(-1), Unchanged, ""},
        {400, Encoder(0, 9), Unchanged, ""},
        {400, Encoder(1, -1), Unchanged, ""},
        {400, Encoder(2, 7), Unchanged, ""},
        // Decimal and inch texts go to the list as well; the fraction text does not.
        {127, Encoder(0), ShowAndLog, "127"},
        {127, Encoder(1), ShowAndLog, "5.0"},
        {127, Encoder(2), ShowOnly, "5 . 0 . 0"},
    };
    for (const DispatchCase &c : cases) {
        const PositionText result = ConvertPosition(c.count, c.selectors);
        EXPECT_EQ(result.outcome, c.outcome)
            << "count " << c.count << " unit " << c.selectors.unit << " type " << c.selectors.type;
        EXPECT_EQ(result.text, c.text)
            << "count " << c.count << " unit " << c.selectors.unit << " type " << c.selectors.type;
    }
}

} // namespace
