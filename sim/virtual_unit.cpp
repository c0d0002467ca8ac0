#include "sim/virtual_unit.h"

#include <cstdio>

VirtualUnit::VirtualUnit(int portFd, bool paced, LineOutput &out, SimTime now)
    : portFd_(portFd)
    , paced_(paced)
    , out_(out)
    , model_(now)
    , wire_(paced)
{
}

void VirtualUnit::OnInput(const std::uint8_t *bytes, std::size_t count, SimTime now)
{
    assembler_.Feed(bytes, count, now, [&](const DeviceFrame &frame, SimTime firstByte) {
        OnFrame(frame, firstByte, now);
    });
    WriteDue(now);
}

void VirtualUnit::OnFrame(const DeviceFrame &request, SimTime firstByte, SimTime now)
{
    out_.Line("rx " + FrameHex(request));
    // Replies of other units on a shared line are no requests.
    if (request[FrameByte::Address] != model_.Address() ||
        request[FrameByte::Ack] != FrameByte::RequestAck)
        return;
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
    Send(answer->reply, paced_ ? firstByte + ByteTime * FrameLength : now, now);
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
        Send(frame, now, now);
    ++streamFrames_;
    if (noiseEvery_ > 0 && streamFrames_ % noiseEvery_ == 0)
        SendNoise(now);
    // Deadlines stay on the grid of the start; cycles missed while we were held up are skipped,
    // not sent in a burst.
    nextStreamFrame_ += streamCycle_;
    if (nextStreamFrame_ <= now)
        nextStreamFrame_ += ((now - nextStreamFrame_) / streamCycle_ + 1) * streamCycle_;
}

void VirtualUnit::SendNoise(SimTime now)
{
    if (!wire_.Enqueue(&NoiseByte, 1, now))
        return;
    char line[16];
    std::snprintf(line, sizeof line, "noise %02X", NoiseByte);
    out_.Line(line);
    WriteDue(now);
}

void VirtualUnit::Send(const DeviceFrame &frame, SimTime earliest, SimTime now)
{
    if (!wire_.Enqueue(frame.data(), frame.size(), earliest)) {
        std::fprintf(stderr, "px550-sim: nobody reads the port; frame dropped\n");
        return;
    }
    out_.Line("tx " + FrameHex(frame));
    WriteDue(now);
}

void VirtualUnit::WriteDue(SimTime now)
{
    if (!wire_.WriteDue(portFd_, now))
        portFailed_ = true;
}

bool VirtualUnit::OnTime(SimTime now)
{
    assembler_.DropIfQuiet(now);
    SendStreamFrames(now);
    WriteDue(now);
    return !portFailed_;
}

std::optional<SimTime> VirtualUnit::NextDeadline() const
{
    std::optional<SimTime> next = assembler_.QuietDeadline();
    const auto consider = [&](std::optional<SimTime> when) {
        if (when && (!next || *when < *next))
            next = when;
    };
    consider(wire_.NextDue());
    if (streaming_)
        consider(nextStreamFrame_);
    return next;
}
