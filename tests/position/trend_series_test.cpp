// The trend's store: the ring that keeps a day of positions, and the thinning to pixel columns.
#include "position/trend_series.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

TrendPoint At(std::int64_t timeMs, double value)
{
    return {timeMs, value, static_cast<std::int32_t>(std::isnan(value) ? 0 : value * 10),
            TrendUnit::Millimetre};
}

std::vector<std::pair<std::int64_t, double>> TimesAndValues(const std::vector<TrendPoint> &points)
{
    std::vector<std::pair<std::int64_t, double>> pairs;
    for (const TrendPoint &point : points)
        pairs.emplace_back(point.timeMs, point.value);
    return pairs;
}

// 1000..1999 ms in 4 columns: a span of 999 ms, so by floor((t - 1000) * 4 / 999) the columns
// start at 1000, 1250, 1500 and 1750 (worked by hand: 999/4 = 249.75, 1998/4 = 499.5,
// 2997/4 = 749.25, each rounded up).
TrendSeries KnownSeries()
{
    TrendSeries series;
    for (const TrendPoint &point : {At(900, 100),                                       // before
                                    At(1000, 5), At(1100, 9), At(1200, 1), At(1249, 3), // col 0
                                    At(1250, 4), At(1499, 4),                           // col 1
                                    // column 2: none
                                    At(1750, NoValue), At(1900, -2), At(1999, 7), // col 3
                                    At(2000, -100)})                              // after
        series.Append(point);
    return series;
}

TEST(TrendSeries, ThinsToTheLowestAndHighestPointOfEachColumnInTheirOrder)
{
    const TrendSeries series = KnownSeries();
    using Pairs = std::vector<std::pair<std::int64_t, double>>;
    // Column 0: highest 9 at 1100 before lowest 1 at 1200. Column 1: two equal values, the
    // first is both. Column 3: the point without a value is skipped.
    EXPECT_EQ(TimesAndValues(series.MinMaxColumns(1000, 1999, 4)),
              (Pairs{{1100, 9}, {1200, 1}, {1250, 4}, {1900, -2}, {1999, 7}}));
    EXPECT_EQ(
        TimesAndValues(series.MinMaxColumns(1000, 1999, 4, true)),
        (Pairs{{900, 100}, {1100, 9}, {1200, 1}, {1250, 4}, {1900, -2}, {1999, 7}, {2000, -100}}));
    // One column: the whole range's extremes; as many columns as milliseconds: every point.
    EXPECT_EQ(TimesAndValues(series.MinMaxColumns(1000, 1999, 1)), (Pairs{{1100, 9}, {1900, -2}}));
    EXPECT_EQ(series.MinMaxColumns(0, 5000, 5001).size(), series.Size() - 1); // all but NaN
    // A range of one instant, an empty one, no columns.
    EXPECT_EQ(TimesAndValues(series.MinMaxColumns(1250, 1250, 10)), (Pairs{{1250, 4}}));
    EXPECT_TRUE(series.MinMaxColumns(1500, 1700, 10).empty());
    EXPECT_TRUE(series.MinMaxColumns(1999, 1000, 10).empty());
    EXPECT_TRUE(series.MinMaxColumns(1000, 1999, 0).empty());
}

TEST(TrendSeries, FindsRangesAndTheNearestPointWithAValue)
{
    const TrendSeries series = KnownSeries();
    EXPECT_EQ(series.LowerBound(1000), 1u);
    EXPECT_EQ(series.LowerBound(1001), 2u);
    EXPECT_EQ(series.UpperBound(1999), 10u);
    EXPECT_EQ(series.UpperBound(std::numeric_limits<std::int64_t>::max()), series.Size());
    EXPECT_EQ(series.LowerBound(5000), series.Size());
    const struct
    {
        std::int64_t time;
        std::int64_t nearest;
    } cases[] = {{0, 900}, {1149, 1100}, {1150, 1100}, {1151, 1200}, {1750, 1900}, {9999, 2000}};
    for (const auto &c : cases) {
        const auto index = series.Nearest(c.time);
        ASSERT_TRUE(index) << c.time;
        EXPECT_EQ(series.At(*index).timeMs, c.nearest) << c.time;
    }
    EXPECT_FALSE(TrendSeries().Nearest(0));
}

TEST(TrendSeries, AFullRingDropsTheOldestAndTimesNeverGoBack)
{
    TrendSeries series(4);
    for (int i = 1; i <= 6; ++i)
        series.Append(At(i * 100, i));
    ASSERT_EQ(series.Size(), 4u);
    EXPECT_EQ(series.Front().timeMs, 300);
    EXPECT_EQ(series.Back().timeMs, 600);
    EXPECT_EQ(series.LowerBound(450), 2u); // bisection across the ring's seam
    EXPECT_EQ(TimesAndValues(series.MinMaxColumns(0, 1000, 1)).front().second, 3);

    series.Append(At(550, 7)); // the clock was set back
    EXPECT_EQ(series.Back().timeMs, 600);
    EXPECT_EQ(series.Back().value, 7);
    series.Clear();
    EXPECT_TRUE(series.Empty());
    series.Append(At(10, 1)); // a cleared trend starts afresh
    EXPECT_EQ(series.Front().timeMs, 10);
}

TEST(TrendSeries, ADayAtATenthOfASecondFitsAndThinsToTwoPointsAColumn)
{
    constexpr std::int64_t Points = 864'000;
    TrendSeries series;
    const std::int64_t start = 1'700'000'000'000;
    for (std::int64_t i = 0; i < Points; ++i)
        series.Append(At(start + i * 100, std::sin(static_cast<double>(i) / 5000.0) * 1000.0));
    series.Append({start + Points * 100, 5000, 50000, TrendUnit::Millimetre}); // one spike
    EXPECT_EQ(series.Size(), static_cast<std::size_t>(Points + 1));
    EXPECT_LE(series.MemoryBytes(), std::size_t{64} << 20);

    const auto thinned = series.MinMaxColumns(series.Front().timeMs, series.Back().timeMs, 1000);
    EXPECT_LE(thinned.size(), 2000u);
    EXPECT_EQ(thinned.back().value, 5000); // the spike in the last column survives
    double lowest = 0;
    for (const TrendPoint &point : thinned)
        lowest = std::min(lowest, point.value);
    EXPECT_NEAR(lowest, -1000, 1e-3);
}

// The thinning worked out the plain way: every point's column by its own division.
std::vector<TrendPoint> ThinnedByHand(const std::vector<TrendPoint> &points, std::int64_t from,
                                      std::int64_t to, int columns)
{
    std::vector<std::vector<TrendPoint>> byColumn(static_cast<std::size_t>(columns));
    for (const TrendPoint &point : points) {
        if (point.timeMs < from || point.timeMs > to || std::isnan(point.value))
            continue;
        const std::int64_t span = to - from;
        const std::int64_t column =
            span == 0 ? 0
                      : std::min<std::int64_t>((point.timeMs - from) * columns / span, columns - 1);
        byColumn[static_cast<std::size_t>(column)].push_back(point);
    }
    std::vector<TrendPoint> thinned;
    for (const auto &column : byColumn) {
        if (column.empty())
            continue;
        std::size_t lowest = 0, highest = 0;
        for (std::size_t i = 1; i < column.size(); ++i) {
            if (column[i].value < column[lowest].value)
                lowest = i;
            if (column[i].value > column[highest].value)
                highest = i;
        }
        thinned.push_back(column[std::min(lowest, highest)]);
        if (lowest != highest)
            thinned.push_back(column[std::max(lowest, highest)]);
    }
    return thinned;
}

TEST(TrendSeries, ThinningByRunsMatchesThinningPointByPoint)
{
    // A ring that has wrapped (its capacity no multiple of the runs), times that repeat, values
    // that repeat, and points without a value; ranges and widths of every kind.
    TrendSeries series(1000);
    std::vector<TrendPoint> kept;
    std::uint32_t noise = 7;
    std::int64_t time = 0;
    for (int i = 0; i < 2500; ++i) {
        noise = noise * 1664525u + 1013904223u;
        time += (noise >> 8) % 4; // 0 to 3 ms apart
        const double value =
            (noise >> 20) % 17 == 0 ? NoValue : static_cast<double>((noise >> 12) % 50);
        series.Append({time, value, i, TrendUnit::Inch});
        kept.push_back({time, value, i, TrendUnit::Inch});
    }
    kept.erase(kept.begin(), kept.end() - 1000);
    ASSERT_EQ(series.Front(), kept.front());
    const std::int64_t first = kept.front().timeMs, last = kept.back().timeMs;
    for (const auto &[from, to] :
         {std::pair{first, last}, std::pair{first - 50, last + 50},
          std::pair{first + 333, last - 400}, std::pair{first + 10, first + 10}})
        for (int columns : {1, 3, 7, 40, 333, 4000}) {
            SCOPED_TRACE(testing::Message() << from << ".." << to << " in " << columns);
            const auto thinned = series.MinMaxColumns(from, to, columns);
            const auto expected = ThinnedByHand(kept, from, to, columns);
            ASSERT_EQ(thinned.size(), expected.size());
            for (std::size_t i = 0; i < thinned.size(); ++i)
                EXPECT_EQ(thinned[i].count, expected[i].count) << i;
        }
}

TEST(TrendSeries, UnitsByName)
{
    for (const char *name : {"mm", "in", "deg", ""})
        EXPECT_STREQ(TrendUnitName(TrendUnitNamed(name)), name);
    EXPECT_EQ(TrendUnitNamed("ft"), TrendUnit::None);
}

} // namespace
