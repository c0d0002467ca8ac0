#pragma once
// The trend's store of positions over wall-clock time, and the thinning of any part of it to
// what a plot of a given width can show.
//
// A day of a 100 ms stream is 864,000 points: they are kept in one ring of compact records
// (24 bytes each, about 21 MB for the day), the oldest dropped once it is full. A plot never
// draws them all: per pixel column it draws the lowest and the highest point that falls in it
// (in the order they came), which keeps every peak a longer line would show. Each run of 32
// points keeps its own lowest and highest, so a column of many points is mostly read by runs:
// thinning a whole day reads some 80,000 records instead of 864,000.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The unit a point's value is in, as the display showed it; None: the bare count (no device
// type known yet).
enum class TrendUnit : std::uint8_t { None, Millimetre, Inch, Degree };

TrendUnit TrendUnitNamed(std::string_view name); // "mm", "in", "deg"; anything else: None
const char *TrendUnitName(TrendUnit unit);       // "" for None

struct TrendPoint
{
    std::int64_t timeMs = 0; // wall clock, milliseconds since the epoch (UTC)
    double value = 0;        // as the display showed it; NaN when it showed no number
    std::int32_t count = 0;  // the unit's raw count
    TrendUnit unit = TrendUnit::None;

    bool operator==(const TrendPoint &) const = default;
};

class TrendSeries
{
public:
    // 2^20 points: a little over 29 h of a 100 ms stream.
    static constexpr std::size_t DefaultCapacity = std::size_t{1} << 20;

    explicit TrendSeries(std::size_t capacity = DefaultCapacity);

    // Appends a point; once full, the oldest goes. A time earlier than the last point's (the
    // clock was set back) is taken as the last point's, so times never go backwards and a
    // range is found by bisection.
    void Append(TrendPoint point);
    void Clear();

    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    bool Empty() const { return size_ == 0; }
    // The i-th point, 0 the oldest.
    const TrendPoint &At(std::size_t i) const { return points_[Physical(i)]; }
    const TrendPoint &Front() const { return At(0); }
    const TrendPoint &Back() const { return At(size_ - 1); }
    // Bytes held for the points and their runs (what is allocated, not only what is used).
    std::size_t MemoryBytes() const
    {
        return points_.capacity() * sizeof(TrendPoint) + runs_.capacity() * sizeof(Run);
    }

    // The index of the first point at or after `timeMs` (Size() when none).
    std::size_t LowerBound(std::int64_t timeMs) const;
    // The index of the first point after `timeMs` (Size() when none).
    std::size_t UpperBound(std::int64_t timeMs) const;
    // The point with a value nearest in time to `timeMs`; none when no point has a value.
    std::optional<std::size_t> Nearest(std::int64_t timeMs) const;

    // The points from `fromMs` to `toMs` (both included) thinned to `columns` pixel columns of
    // equal time: in each column its lowest and its highest point, in the order they came (one
    // when they are the same point), columns without points left out. Points without a value
    // are skipped. With `edges`, the last point before the range and the first after it are
    // added, so a line drawn through the result reaches both sides of the plot.
    std::vector<TrendPoint> MinMaxColumns(std::int64_t fromMs, std::int64_t toMs, int columns,
                                          bool edges = false) const;

private:
    // A run of RunLength points, by their number in the order appended: its lowest and its
    // highest point with a value (the first of equals), as offsets in the run.
    static constexpr std::size_t RunLength = 32;
    static constexpr std::uint8_t NoPoint = 0xff;
    // Its first and last time too, so a whole run is taken without reading its points.
    struct Run
    {
        std::int64_t firstMs = 0, lastMs = 0;
        double lowest = 0, highest = 0;
        std::uint8_t lowestAt = NoPoint, highestAt = NoPoint;
    };
    Run &RunOf(std::uint64_t number) { return runs_[(number / RunLength) % runs_.size()]; }
    const Run &RunOf(std::uint64_t number) const
    {
        return runs_[(number / RunLength) % runs_.size()];
    }
    std::uint64_t FirstNumber() const { return appended_ - size_; } // the oldest point's number

    std::size_t Physical(std::size_t i) const
    {
        const std::size_t p = head_ + i;
        return p < capacity_ ? p : p - capacity_;
    }
    std::vector<TrendPoint> points_;
    std::size_t capacity_;
    std::size_t head_ = 0; // the oldest point's slot
    std::size_t size_ = 0;
    std::uint64_t appended_ = 0; // points ever appended: the next point's number
    std::vector<Run> runs_;      // a ring too, one more than the points can span
};
