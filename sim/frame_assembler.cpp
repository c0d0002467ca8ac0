/*
 * Turns bytes as they arrive into checked 14-byte frames for a handler. Feed passes each byte to
 * Push, which keeps the buffer either empty or beginning with a start byte and tests it once it
 * holds a full candidate. The quiet gap counts from lastArrival_, so DropIfQuiet has to be called
 * as time passes for a stalled partial frame to go.
 */
#include "sim/frame_assembler.h"

#include <algorithm>

bool FrameIsIntact(const DeviceFrame &frame)
{
    const std::uint16_t sum = FrameChecksum(frame);
    return frame[FrameByte::Sof] == FrameByte::StartOfFrame &&
           frame[FrameByte::ChecksumHigh] == (sum >> 8) &&
           frame[FrameByte::ChecksumLow] == (sum & 0xFF) &&
           frame[FrameByte::Eof] == FrameByte::EndOfFrame;
}

void FrameAssembler::Feed(const std::uint8_t *bytes, std::size_t count, SimTime arrival,
                          const FrameHandler &onFrame)
{
    for (std::size_t i = 0; i < count; ++i)
        Push(bytes[i], arrival, onFrame);
}

void FrameAssembler::Push(std::uint8_t value, SimTime arrival, const FrameHandler &onFrame)
{
    lastArrival_ = arrival;
    if (buffer_.empty() && value != FrameByte::StartOfFrame)
        return;
    buffer_.push_back({value, arrival});
    if (buffer_.size() < static_cast<std::size_t>(FrameLength))
        return;

    DeviceFrame frame{};
    for (int i = 0; i < FrameLength; ++i)
        frame[i] = buffer_[i].value;
    if (FrameIsIntact(frame)) {
        // Read before the clear, which destroys it; the buffer is already empty when the handler
        // runs.
        const SimTime firstByte = buffer_.front().arrival;
        buffer_.clear();
        onFrame(frame, firstByte);
        return;
    }
    // Not a frame at this start byte: the real one may begin anywhere inside the candidate.
    buffer_.erase(buffer_.begin());
    // At most 13 bytes remain, so no second candidate can be complete before another byte arrives.
    DropToNextStart();
}

void FrameAssembler::DropToNextStart()
{
    const auto start = std::find_if(buffer_.begin(), buffer_.end(), [](const Byte &b) {
        return b.value == FrameByte::StartOfFrame;
    });
    buffer_.erase(buffer_.begin(), start);
}

void FrameAssembler::DropIfQuiet(SimTime now)
{
    if (!buffer_.empty() && now - lastArrival_ >= QuietGap)
        buffer_.clear();
}

std::optional<SimTime> FrameAssembler::QuietDeadline() const
{
    if (buffer_.empty())
        return std::nullopt;
    return lastArrival_ + QuietGap;
}
