#include "cyclic_acquisition.h"

#include "command_transaction.h"
#include "device_parameters.h"
#include "frame_exchange.h"
#include "text_log.h"

namespace {
constexpr std::uint8_t PositionFrameCommandByte = 0x00;

void StageCyclicCommand(const char *command, std::int32_t value)
{
    CommandRequest.address = static_cast<std::uint8_t>(DeviceParameters.Address);
    CommandRequest.command = MakeCommand(command);
    CommandRequest.data = ValueToData(value);
}
} // namespace

CycleTimeChoice ChooseCycleTime(std::int32_t requestedMs)
{
    if (requestedMs < ShortestCycleMs)
        return {ShortestCycleMs, true};
    if (requestedMs > LongestCycleMs)
        return {LongestCycleMs, true};
    if (requestedMs % 4 != 0)
        return {requestedMs - requestedMs % 4, true};
    return {requestedMs, false};
}

bool StartCyclicTransmission(std::int32_t cycleMs)
{
    StageCyclicCommand("STAR", cycleMs);
    bool started = false;
    if (!ExecuteCommand())
        StatusLog().Append(QStringLiteral("Serial Communication Error"));
    else if (FrameDataOf(LastReply) != CommandRequest.data)
        StatusLog().Append(QStringLiteral("Data bytes Error"));
    else
        started = true;
    StatusLog().Append(started ? QStringLiteral("Setting Cyclic Time\t...   OK")
                               : QStringLiteral("Setting Cyclic Time\t...   FAIL"));
    return started;
}

bool StopCyclicTransmission()
{
    StageCyclicCommand("STOP", 0);
    if (ExecuteCommand()) {
        StatusLog().Append(QStringLiteral("Stop Cyclic Time\t...   OK"));
        return true;
    }
    StatusLog().Append(QStringLiteral("Serial Communication Error"));
    StatusLog().Append(QStringLiteral("Stop Cyclic Time\t...   FAIL"));
    return false;
}

CyclicFrame ReceiveCyclicFrame()
{
    LastReceiveStatus = ReceiveFrame();
    if (LastReceiveStatus != 0) {
        AppendReceiveErrors(LastReceiveStatus);
        // Bytes that arrived but do not form a frame mean the stream is out of step.
        if (ReceiveCounter > 0)
            DiscardUntilQuiet(StreamResyncQuietMs, StreamResyncMaxMs);
        return CyclicFrame::None;
    }
    LastReply = RxFrame;
    if (MonitorShown())
        MessageTrace().Append(QString::fromStdString(FrameTraceLine("Rx: ", LastReply)));

    const bool addressMatches = LastReply[FrameByte::Address] == CommandRequest.address;
    const bool isPositionFrame = LastReply[FrameByte::Command] == PositionFrameCommandByte;
    if (addressMatches && isPositionFrame) {
        DeviceParameters.Position = DataToValue(FrameDataOf(LastReply));
        return CyclicFrame::Position;
    }
    if (!addressMatches)
        StatusLog().Append(QStringLiteral("Address Error"));
    if (!isPositionFrame)
        StatusLog().Append(QStringLiteral("Command bytes Error"));
    return CyclicFrame::Rejected;
}
