#pragma once
#include "link/device_frame.h"
#include "sim/sim_clock.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// Finds 14-byte frames in the byte stream of the line. Bytes before a start byte 0x7C are
// dropped; a 14-byte candidate with a wrong checksum or end byte loses its first byte and the
// search goes on, so garbage, half frames and frames glued together all resynchronise. A
// partial frame is dropped once the line has been quiet for QuietGap. Never holds more than
// one frame's worth of bytes, whatever the input.
class FrameAssembler
{
public:
    static constexpr auto QuietGap = std::chrono::milliseconds(20);
    // A complete valid frame and the time its first byte arrived.
    using FrameHandler = std::function<void(const DeviceFrame &, SimTime)>;

    void Feed(const std::uint8_t *bytes, std::size_t count, SimTime arrival,
              const FrameHandler &onFrame);
    // Drops a partial frame when the line has been quiet long enough.
    void DropIfQuiet(SimTime now);
    // When a partial frame will be dropped; none while nothing is buffered.
    std::optional<SimTime> QuietDeadline() const;
    std::size_t Buffered() const { return buffer_.size(); }

private:
    struct Byte
    {
        std::uint8_t value;
        SimTime arrival;
    };
    void Push(std::uint8_t value, SimTime arrival, const FrameHandler &onFrame);
    void DropToNextStart();

    std::vector<Byte> buffer_;
    SimTime lastArrival_{};
};

// A frame whose checksum bytes and end byte are right (its start byte is 0x7C by construction).
bool FrameIsIntact(const DeviceFrame &frame);
