#include "sim/virtual_unit.h"

#include "sim/sim_line.h"

#include <cstdio>

VirtualUnit::VirtualUnit(SimLine &line, SimTime now)
    : line_(line)
    , model_(now)
{
}

void VirtualUnit::ClearFaults()
{
    faults_.Clear();
    chaosBacklog_.clear();
    chaosBacklogBytes_ = 0;
}

void VirtualUnit::OnRequest(const DeviceFrame &request, SimTime firstByte, SimTime now)
{
    const CommandCode command = CommandOf(request);
    if (faults_.Silences(&command))
        return;
    std::optional<UnitModel::Answer> answer = model_.Respond(request, now);
    ChaosReplies *chaos = faults_.Chaos();
    if (!answer && !chaos)
        return;
    if (answer && answer->stream == UnitModel::StreamAction::Start)
        StartStream(answer->cycleMs, now);
    else if (answer && answer->stream == UnitModel::StreamAction::Stop)
        streaming_ = false;

    // Paced, the request itself took 14 byte times to arrive although the pty delivered it
    // at once; the reply cannot start before that.
    const SimTime due = (line_.Paced() ? firstByte + ByteTime * FrameLength : now) + replyDelay_;
    if (chaos) {
        // A chaotic unit babbles at unknown commands too; an echo stands in for their reply.
        const DeviceFrame reply = answer ? answer->reply
                                         : BuildFrame(request[FrameByte::Address], command,
                                                      FrameDataOf(request), FrameByte::ReplyAck);
        ScheduleChaos(*chaos, reply, due);
        SendDueChaos(now);
        return;
    }
    if (!faults_.Apply(answer->reply, &command))
        return;
    if (replyDelay_ > SimClock::duration::zero())
        delayedReplies_.emplace(due, answer->reply);
    else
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

void VirtualUnit::ScheduleChaos(ChaosReplies &chaos, const DeviceFrame &reply, SimTime due)
{
    for (ChaosReplies::Piece &piece : chaos.Answer(reply)) {
        // Requests faster than the late pieces drain would pile up without end.
        if (chaosBacklogBytes_ + piece.bytes.size() > MaxChaosBacklog)
            return;
        chaosBacklogBytes_ += piece.bytes.size();
        chaosBacklog_.emplace(due + piece.after, std::move(piece.bytes));
    }
}

void VirtualUnit::SendDueChaos(SimTime now)
{
    // Pieces due at the same time keep the order they were made in.
    while (!chaosBacklog_.empty() && chaosBacklog_.begin()->first <= now) {
        const auto next = chaosBacklog_.begin();
        line_.SendChaos(next->second, now);
        chaosBacklogBytes_ -= next->second.size();
        chaosBacklog_.erase(next);
    }
}

void VirtualUnit::SendDueReplies(SimTime now)
{
    while (!delayedReplies_.empty() && delayedReplies_.begin()->first <= now) {
        const auto next = delayedReplies_.begin();
        line_.SendFrame(next->second, next->first, now);
        delayedReplies_.erase(next);
    }
}

void VirtualUnit::OnTime(SimTime now)
{
    SendDueReplies(now);
    SendStreamFrames(now);
    SendDueChaos(now);
}

std::optional<SimTime> VirtualUnit::NextDeadline() const
{
    std::optional<SimTime> next;
    if (streaming_)
        next = nextStreamFrame_;
    if (!chaosBacklog_.empty() && (!next || chaosBacklog_.begin()->first < *next))
        next = chaosBacklog_.begin()->first;
    if (!delayedReplies_.empty() && (!next || delayedReplies_.begin()->first < *next))
        next = delayedReplies_.begin()->first;
    return next;
}
