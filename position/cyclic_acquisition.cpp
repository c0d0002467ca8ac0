/*
 * Runs a unit's self-timed position stream over one shared link: a start command, then one receive
 * per call, then a stop. The line hold ties the calls together: a successful start leaves the line
 * held, and it is the stop that releases it, so each successful start needs a stop. Replies and
 * stream frames share the same input, so the stop has to tell them apart by their command byte.
 */
#include "position/cyclic_acquisition.h"

#include "link/device_link.h"
#include "params/command_codes.h"
#include "params/parameter_client.h"

#include <algorithm>

CycleTimeChoice ChooseCycleTime(std::int32_t requestedMs)
{
    if (requestedMs < ShortestCycleMs)
        return {ShortestCycleMs, true};
    if (requestedMs > LongestCycleMs)
        return {LongestCycleMs, true};
    // Rounds down, so 4999 becomes 4996. Both limits are multiples of 4, so the result cannot
    // leave the range.
    if (requestedMs % 4 != 0)
        return {requestedMs - requestedMs % 4, true};
    return {requestedMs, false};
}

CyclicAcquisition::CyclicAcquisition(ParameterClient &client)
    : client_(client)
{
}

ParameterReply CyclicAcquisition::StartCyclicTransmission(std::uint8_t address,
                                                          std::int32_t cycleMs)
{
    // From the start to the STOP nothing else may come onto the line: a lent line's gateway
    // polls nothing meanwhile.
    client_.Link().HoldLine(true);
    ParameterReply started = client_.RunEchoedSet(CommandEntry("STAR"), false, address,
                                                  ValueToData(cycleMs), "Setting Cyclic Time\t");
    // With no stream running, no stop need follow, so the hold must end here.
    if (!started.ok)
        client_.Link().HoldLine(false);
    return started;
}

StreamStop CyclicAcquisition::StopCyclicTransmission(std::uint8_t address,
                                                     const StreamFramesWhileStopping *keep)
{
    static constexpr const char *label = "Stop Cyclic Time\t";
    const CommandCodeEntry &stop = CommandEntry("STOP");
    constexpr FrameData noData{0, 0, 0, 0};
    if (!keep) {
        const bool stopped = client_.RunReported(stop, false, address, noData, label).ok;
        client_.Link().HoldLine(false);
        return {stopped, false};
    }

    ExchangeLine &link = client_.Link();
    StreamStop result;
    // A 1000 ms cycle gives 1100 ms, long enough for one more frame to show itself.
    const int quietBudgetMs = std::min(keep->cycleMs + 100, 1500);
    const int savedBudgetMs = link.ReplyBudgetMs();
    for (int send = 0; send < CommandAttempts && !result.streamEnded; ++send) {
        // A failed send still uses up one of the attempts.
        if (link.SendKeepingInput(address, RequestCommand(stop, false), noData).sendStatus != 0)
            continue;
        // Once STOP has been answered, a resend only has to prove silence, so it starts with the
        // quiet budget.
        link.setReplyBudgetMs(result.stopped ? quietBudgetMs : ReplyTimeBudgetMs);
        // Frames of the stream may come first; the STOP's reply ends the wait for it. A bound,
        // so a unit that streams on and on cannot hold the stop for ever.
        for (int frame = 0; frame < 64; ++frame) {
            const ExchangeResult received = link.ReceiveStreamFrame(true);
            // Silence before any answer, or broken bytes after it, leaves streamEnded false, and
            // STOP is sent again while attempts remain.
            if (received.receiveStatus != 0) {
                // Silence after the STOP was answered: the stream has ended.
                result.streamEnded = result.stopped && received.bytesReceived == 0;
                break;
            }
            if (!received.accepted)
                continue;
            if (received.reply[FrameByte::Command] == 0x00) {
                keep->onPosition(DataToValue(FrameDataOf(received.reply)));
            } else {
                result.stopped = true;
                link.setReplyBudgetMs(quietBudgetMs);
            }
        }
        link.setReplyBudgetMs(savedBudgetMs);
    }
    // The report depends on the answer alone; the caller learns from streamEnded whether the
    // stream went quiet.
    if (result.stopped)
        client_.ReportSuccess(label);
    else
        client_.ReportFailure(CommunicationErrorText, label);
    link.HoldLine(false);
    return result;
}

CyclicReceipt CyclicAcquisition::ReceiveCyclicFrame()
{
    const ExchangeResult frame = client_.Link().ReceiveStreamFrame();
    // A plain timeout also lands here, with portFailed false.
    if (frame.receiveStatus != 0)
        return {CyclicFrame::None, 0, (frame.receiveStatus & LinkBit::PortIoError) != 0};
    if (!frame.accepted)
        return {CyclicFrame::Rejected};
    return {CyclicFrame::Position, DataToValue(FrameDataOf(frame.reply))};
}
