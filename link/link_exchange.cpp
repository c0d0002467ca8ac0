// The frame half of DeviceLink: one request out, one reply in, byte by byte within the budget.
#include "link/device_link.h"

LinkStatus DeviceLink::SendFrame(std::uint8_t address, const CommandCode &command,
                                 const FrameData &data, bool purge)
{
    driver_.Sleep(PauseBeforeSendMs);
    TxFrame.fill(0);
    RxFrame.fill(0);
    // Throw away whatever an earlier exchange left, so it is not read as this reply.
    LinkStatus status = purge ? PurgePort() : 0;

    TxFrame = BuildFrame(address, command, data, FrameByte::RequestAck);
    ComputeChecksum(FrameSelector::Request);

    std::uint32_t written = 0;
    if (!driver_.Write(TxFrame.data(), FrameLength, written))
        status |= LinkBit::PortIoError;
    // A write the system calls successful counts as complete; the count matters only once
    // something has already failed.
    if (status != 0 && written != FrameLength)
        status |= LinkBit::FrameLengthError;
    if (status != 0)
        status |= LinkBit::SendFailed;
    else if (frameObserver_)
        frameObserver_(FrameDirection::Sent, TxFrame);
    return status;
}

LinkStatus DeviceLink::ReceiveFrame()
{
    LinkStatus status = 0;
    ReceiveCounter = 0;
    bool portUsable = true;
    const std::int64_t start = driver_.NowMs();
    std::int64_t elapsed = 0;

    // The budget is checked before each read, never during one.
    while (ReceiveCounter < FrameLength && portUsable && elapsed < replyBudgetMs_) {
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        if (!driver_.ReadByte(byte, count))
            portUsable = false;
        elapsed = driver_.NowMs() - start;
        if (count == 1)
            RxFrame[ReceiveCounter++] = byte;
        else if (count == 0)
            driver_.Sleep(PauseAfterEmptyReadMs);
        else
            portUsable = false;
    }

    if (!portUsable)
        status |= LinkBit::PortIoError;
    if (ReceiveCounter != FrameLength)
        status |= LinkBit::FrameLengthError;
    if (status == 0) {
        if (frameObserver_)
            frameObserver_(FrameDirection::Received, RxFrame);
        ComputeChecksum(FrameSelector::Reply);
        if (RxFrame[FrameByte::Sof] != FrameByte::StartOfFrame)
            status |= LinkBit::StartByteError;
        if (RxFrame[FrameByte::Ack] != FrameByte::ReplyAck)
            status |= LinkBit::AckByteError;
        if (RxFrame[FrameByte::ChecksumLow] != (ReplyChecksum & 0xFF) ||
            RxFrame[FrameByte::ChecksumHigh] != (ReplyChecksum >> 8))
            status |= LinkBit::ChecksumError;
        if (RxFrame[FrameByte::Eof] != FrameByte::EndOfFrame)
            status |= LinkBit::EndByteError;
    }
    if (status != 0)
        status |= LinkBit::ReceiveFailed;
    return status;
}

void DeviceLink::ComputeChecksum(FrameSelector which)
{
    if (which == FrameSelector::Request)
        RequestChecksum = FrameChecksum(TxFrame);
    else
        ReplyChecksum = FrameChecksum(RxFrame);
}

int DeviceLink::DiscardUntilQuiet(int quietMs, int maxMs)
{
    const PortTimeouts saved = LineTimeouts;
    PortTimeouts quiet = saved;
    quiet.readByteMs = quietMs;
    if (!driver_.WriteTimeouts(quiet))
        return 0;
    int discarded = 0;
    const std::int64_t start = driver_.NowMs();
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    while (driver_.NowMs() - start < maxMs && driver_.ReadByte(byte, count) && count == 1)
        ++discarded;
    driver_.WriteTimeouts(saved);
    return discarded;
}
