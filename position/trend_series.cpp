/*
 * Stores time-ordered points in a ring and reduces a time range to the lowest and highest point of
 * each plot column. Append writes a point and updates the summary of its run of 32, both placed by
 * one running count. The bisections rely on Append never letting times go backwards, and Nearest
 * and MinMaxColumns start from them. MinMaxColumns takes a run's summary where the whole run fits
 * one column and reads single points elsewhere.
 */
#include "position/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

TrendUnit TrendUnitNamed(std::string_view name)
{
    if (name == "mm")
        return TrendUnit::Millimetre;
    if (name == "in")
        return TrendUnit::Inch;
    if (name == "deg")
        return TrendUnit::Degree;
    return TrendUnit::None;
}

const char *TrendUnitName(TrendUnit unit)
{
    switch (unit) {
    case TrendUnit::Millimetre:
        return "mm";
    case TrendUnit::Inch:
        return "in";
    case TrendUnit::Degree:
        return "deg";
    case TrendUnit::None:
        break;
    }
    return "";
}

TrendSeries::TrendSeries(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1))
{
}

void TrendSeries::Append(TrendPoint point)
{
    if (size_ > 0)
        point.timeMs = std::max(point.timeMs, Back().timeMs);
    // RunOf takes a remainder by the ring's size, so the ring must exist before its first use.
    // Capacity 100 gives 100 / 32 + 2 = 5 runs, just enough when the oldest point is the last of
    // its run: 1 + 3 * 32 + 3 points.
    if (runs_.empty())
        runs_.resize(capacity_ / RunLength + 2);
    const std::uint64_t number = appended_++;
    Run &run = RunOf(number);
    const auto offset = static_cast<std::uint8_t>(number % RunLength);
    // The slot may still hold a run from an earlier lap of the ring, so the first point of a run
    // resets it.
    if (offset == 0)
        run = Run{point.timeMs};
    run.lastMs = point.timeMs;
    if (!std::isnan(point.value)) {
        if (run.lowestAt == NoPoint) {
            run.lowest = run.highest = point.value;
            run.lowestAt = run.highestAt = offset;
        } else if (point.value < run.lowest) {
            run.lowest = point.value;
            run.lowestAt = offset;
        } else if (point.value > run.highest) {
            run.highest = point.value;
            run.highestAt = offset;
        }
    }
    if (size_ < capacity_) {
        // Grown by doubling, never past the capacity: an unused trend costs nothing, a full one
        // exactly its capacity.
        if (points_.size() == points_.capacity())
            points_.reserve(std::min(capacity_, std::max<std::size_t>(1024, 2 * points_.size())));
        points_.push_back(point);
        ++size_;
        return;
    }
    // While the ring fills, head_ stays 0 and points land in order; once full, the newest point
    // takes the oldest one's slot and the slot after it becomes the oldest.
    points_[head_] = point;
    head_ = Physical(1);
}

void TrendSeries::Clear()
{
    points_.clear();
    head_ = 0;
    size_ = 0;
    // After 70 points this gives 96, a multiple of 32, so the next point has offset 0 and Append
    // resets its run, leaving no extremes of cleared points in it.
    appended_ = (appended_ + RunLength - 1) / RunLength * RunLength; // a fresh run next
}

std::size_t TrendSeries::LowerBound(std::int64_t timeMs) const
{
    std::size_t low = 0, high = size_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (At(middle).timeMs < timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::size_t TrendSeries::UpperBound(std::int64_t timeMs) const
{
    // The largest time has no successor to search for, and no point can lie after it.
    return timeMs == std::numeric_limits<std::int64_t>::max() ? size_ : LowerBound(timeMs + 1);
}

std::optional<std::size_t> TrendSeries::Nearest(std::int64_t timeMs) const
{
    const std::size_t split = LowerBound(timeMs);
    std::optional<std::size_t> after, before;
    for (std::size_t i = split; i < size_ && !after; ++i)
        if (!std::isnan(At(i).value))
            after = i;
    for (std::size_t i = split; i > 0 && !before; --i)
        if (!std::isnan(At(i - 1).value))
            before = i - 1;
    if (!before || !after)
        return before ? before : after;
    // A tie goes to the earlier point: for 150 between points at 100 and 200, 50 <= 50 picks the
    // one at 100.
    return timeMs - At(*before).timeMs <= At(*after).timeMs - timeMs ? before : after;
}

std::vector<TrendPoint> TrendSeries::MinMaxColumns(std::int64_t fromMs, std::int64_t toMs,
                                                   int columns, bool edges) const
{
    std::vector<TrendPoint> thinned;
    if (columns <= 0 || toMs < fromMs || size_ == 0)
        return thinned;
    const std::size_t begin = LowerBound(fromMs);
    const std::size_t end = UpperBound(toMs);
    thinned.reserve(2 * static_cast<std::size_t>(columns) + 2);

    if (edges) {
        for (std::size_t i = begin; i > 0; --i)
            if (!std::isnan(At(i - 1).value)) {
                thinned.push_back(At(i - 1));
                break;
            }
    }

    // Column c holds the times t with floor((t - from) * columns / span) == c, the last one
    // also `toMs` itself. Its end is found once per column, so a point or a run costs one
    // comparison.
    const std::int64_t span = toMs - fromMs;
    int column = 0;
    const auto columnEnd = [&](int c) {
        if (c >= columns - 1 || span == 0)
            return std::numeric_limits<std::int64_t>::max();
        const std::int64_t numerator = static_cast<std::int64_t>(c + 1) * span;
        // Rounded up: from 0 with a span of 100 and 3 columns, column 0 ends at 34, since 33 * 3 /
        // 100 is still 0 and 34 * 3 / 100 is 1.
        return fromMs + (numerator + columns - 1) / columns; // the first time of column c + 1
    };
    std::int64_t nextColumnAt = columnEnd(0);
    // Of the column being filled (end: none yet), with their values: a run's lowest point is
    // never read, only its run.
    std::size_t lowest = end, highest = end;
    double lowestValue = 0, highestValue = 0;
    const auto flush = [&] {
        if (lowest == end)
            return;
        const std::size_t first = std::min(lowest, highest), second = std::max(lowest, highest);
        thinned.push_back(At(first));
        if (second != first)
            thinned.push_back(At(second));
        lowest = highest = end;
    };
    const std::uint64_t firstNumber = FirstNumber();
    const auto startColumnOf = [&](std::int64_t timeMs) {
        if (timeMs < nextColumnAt)
            return;
        flush();
        while (timeMs >= nextColumnAt)
            nextColumnAt = columnEnd(++column);
    };
    // A summary is used only for a run lying fully between begin and end: the oldest run may count
    // points already overwritten, and the last may reach past the range or still be filling.
    for (std::size_t i = begin; i < end;) {
        // A whole run in one column: its lowest and highest stand for its points.
        if ((firstNumber + i) % RunLength == 0 && end - i >= RunLength) {
            const Run &run = RunOf(firstNumber + i);
            startColumnOf(run.firstMs);
            // A run that crosses the column's end falls through to its first point; the index is
            // then no longer at a run's start, so its other points are read singly too.
            if (run.lastMs < nextColumnAt) {
                if (run.lowestAt != NoPoint) {
                    if (lowest == end || run.lowest < lowestValue) {
                        lowest = i + run.lowestAt;
                        lowestValue = run.lowest;
                    }
                    if (highest == end || run.highest > highestValue) {
                        highest = i + run.highestAt;
                        highestValue = run.highest;
                    }
                }
                i += RunLength;
                continue;
            }
        }
        const TrendPoint &point = At(i);
        startColumnOf(point.timeMs);
        if (!std::isnan(point.value)) {
            if (lowest == end || point.value < lowestValue) {
                lowest = i;
                lowestValue = point.value;
            }
            if (highest == end || point.value > highestValue) {
                highest = i;
                highestValue = point.value;
            }
        }
        ++i;
    }
    // No later point comes to close the last filled column.
    flush();

    if (edges) {
        for (std::size_t i = end; i < size_; ++i)
            if (!std::isnan(At(i).value)) {
                thinned.push_back(At(i));
                break;
            }
    }
    return thinned;
}
