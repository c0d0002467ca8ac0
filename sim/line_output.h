#pragma once
#include <string>
#include <string_view>

// Standard output, one line at a time, each written out as soon as it is complete. When it is a
// pipe it is made non-blocking and lines wait in memory while the reader lags: a test that
// reads our output only now and then must never stall the unit on the line.
class LineOutput
{
public:
    static constexpr std::size_t MaxPending = 16u << 20;

    LineOutput();
    void Line(std::string_view text);
    bool Pending() const { return !pending_.empty(); }
    void Flush();
    // Gives a lagging reader a short while to take the last lines before the unit exits.
    void Drain(int timeoutMs);

private:
    std::string pending_;
    bool broken_ = false; // the reader is gone
    bool overflowReported_ = false;
};
