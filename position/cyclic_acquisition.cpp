#include "position/cyclic_acquisition.h"

#include "link/device_link.h"
#include "params/command_codes.h"
#include "params/parameter_client.h"

namespace {
// The unit marks the frames of its stream with a zero first command byte.
constexpr std::uint8_t PositionFrameCommandByte = 0x00;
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

CyclicAcquisition::CyclicAcquisition(ParameterClient &client)
    : client_(client)
{
}

bool CyclicAcquisition::StartCyclicTransmission(std::uint8_t address, std::int32_t cycleMs)
{
    return client_.RunEchoedSet(CommandEntry("STAR"), false, address, ValueToData(cycleMs),
                                "Setting Cyclic Time\t");
}

bool CyclicAcquisition::StopCyclicTransmission(std::uint8_t address)
{
    return client_.RunReported(CommandEntry("STOP"), false, address, {0, 0, 0, 0},
                               "Stop Cyclic Time\t");
}

CyclicFrame CyclicAcquisition::ReceiveCyclicFrame()
{
    DeviceLink &link = client_.Link();
    link.LastReceiveStatus = link.ReceiveFrame();
    if (link.LastReceiveStatus != 0) {
        link.AppendReceiveErrors(link.LastReceiveStatus);
        // Bytes that arrived but do not form a frame mean the stream is out of step.
        if (link.ReceiveCounter > 0)
            link.DiscardUntilQuiet(StreamResyncQuietMs, StreamResyncMaxMs);
        return CyclicFrame::None;
    }
    if (!link.AcceptReply(link.CommandRequest.address, PositionFrameCommandByte))
        return CyclicFrame::Rejected;
    client_.DeviceParameters.Position = DataToValue(FrameDataOf(link.LastReply));
    return CyclicFrame::Position;
}
