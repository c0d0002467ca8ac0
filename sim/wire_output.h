#pragma once
#include "sim/sim_clock.h"

#include <cstdint>
#include <deque>
#include <optional>

// Bytes on their way to the line. Unpaced, every byte is due at once and a frame goes out in one
// write. Paced, the line carries one byte per ByteTime: a byte is written when its wire time
// has passed, frames queue behind each other, and all deadlines are absolute.
class WireOutput
{
public:
    // Far more than a reader that keeps up ever leaves queued; beyond it frames are dropped.
    static constexpr std::size_t Capacity = 4096;

    explicit WireOutput(bool paced)
        : paced_(paced)
    {
    }

    // Queues bytes that may start on the line at `earliest`. False when the queue is full.
    bool Enqueue(const std::uint8_t *bytes, std::size_t count, SimTime earliest);
    // When the next byte falls due; none while nothing waits or the port refuses more.
    std::optional<SimTime> NextDue() const;
    bool WaitingForPort() const { return blocked_; }
    void PortWritable() { blocked_ = false; }
    // Writes every byte that is due; false on a port error.
    bool WriteDue(int fd, SimTime now);

private:
    struct Pending
    {
        std::uint8_t byte;
        SimTime due;
    };
    bool paced_;
    bool blocked_ = false;
    std::deque<Pending> queue_;
    SimTime lineFree_{};
};
