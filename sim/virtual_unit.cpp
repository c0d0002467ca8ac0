#include "sim/virtual_unit.h"

#include "sim/sim_line.h"

#include <cstdio>

VirtualUnit::VirtualUnit(SimLine &line, SimTime now)
    : line_(line)
    , model_(now)
{
}

void VirtualUnit::OnRequest(const DeviceFrame &request, SimTime firstByte, SimTime now)
{
    const CommandCode command = CommandOf(request);
    if (faults_.Silences(&command))
        return;
    std::optional<UnitModel::Answer> answer = model_.Respond(request, now);
    if (!answer)
        return;
    if (answer->stream == UnitModel::StreamAction::Start)
        StartStream(answer->cycleMs, now);
    else if (answer->stream == UnitModel::StreamAction::Stop)
        streaming_ = false;
    if (!faults_.Apply(answer->reply, &command))
        return;

    // Paced, the request itself took 14 byte times to arrive although the pty delivered it
    // at once; the reply cannot start before that.
    const SimTime due = line_.Paced() ? firstByte + ByteTime * FrameLength : now;
    line_.SendFrame(answer->reply, due, now);
}

void VirtualUnit::StartStream(std::int32_t cycleMs, SimTime now)
{
    if (cycleMs < MinimumCycleMs) {
        std::fprintf(stderr, "px550-sim: cycle time %d ms raised to %d ms\n", cycleMs,
                     MinimumCycleMs);
        cycleMs = MinimumCycleMs;
    }
    streaming_ = true;
    streamCycle_ = std::chrono::milliseconds(cycleMs);
    nextStreamFrame_ = now + streamCycle_;
    streamFrames_ = 0;
}

void VirtualUnit::SendStreamFrames(SimTime now)
{
    if (!streaming_ || now < nextStreamFrame_)
        return;
    DeviceFrame frame = model_.PositionFrame(now);
    if (faults_.Apply(frame, nullptr))
        line_.SendFrame(frame, now, now);
    ++streamFrames_;
    if (noiseEvery_ > 0 && streamFrames_ % noiseEvery_ == 0)
        line_.SendNoise(now);
    // Deadlines stay on the grid of the start; cycles missed while we were held up are skipped,
    // not sent in a burst.
    nextStreamFrame_ += streamCycle_;
    if (nextStreamFrame_ <= now)
        nextStreamFrame_ += ((now - nextStreamFrame_) / streamCycle_ + 1) * streamCycle_;
}

void VirtualUnit::OnTime(SimTime now)
{
    SendStreamFrames(now);
}

std::optional<SimTime> VirtualUnit::NextDeadline() const
{
    if (!streaming_)
        return std::nullopt;
    return nextStreamFrame_;
}
