// The frame half of DeviceLink: one request out, one reply in, byte by byte within the budget.
#include "link/device_link.h"

LinkStatus DeviceLink::SendFrame(const DeviceFrame &request, bool purge)
{
    driver_.Sleep(PauseBeforeSendMs);
    // Throw away whatever an earlier exchange left, so it is not read as this reply.
    LinkStatus status = purge ? PurgePort() : 0;

    std::uint32_t written = 0;
    if (!driver_.Write(request.data(), FrameLength, written))
        status |= LinkBit::PortIoError;
    // A write the system calls successful counts as complete; the count matters only once
    // something has already failed.
    if (status != 0 && written != FrameLength)
        status |= LinkBit::FrameLengthError;
    if (status != 0)
        status |= LinkBit::SendFailed;
    else if (frameObserver_)
        frameObserver_(FrameDirection::Sent, request);
    return status;
}

void DeviceLink::ReceiveFrame(ExchangeResult &exchange)
{
    DeviceFrame &reply = exchange.reply;
    int &received = exchange.bytesReceived;
    LinkStatus status = 0;
    reply.fill(0);
    received = 0;
    bool portUsable = true;
    const std::int64_t start = driver_.NowMs();
    std::int64_t elapsed = 0;

    // The budget is checked before each read, never during one.
    while (received < FrameLength && portUsable && elapsed < replyBudgetMs_) {
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        if (!driver_.ReadByte(byte, count))
            portUsable = false;
        elapsed = driver_.NowMs() - start;
        if (count == 1)
            reply[received++] = byte;
        else if (count == 0)
            driver_.Sleep(PauseAfterEmptyReadMs);
        else
            portUsable = false;
    }

    if (!portUsable)
        status |= LinkBit::PortIoError;
    if (received != FrameLength)
        status |= LinkBit::FrameLengthError;
    if (status == 0) {
        if (frameObserver_)
            frameObserver_(FrameDirection::Received, reply);
        const std::uint16_t checksum = FrameChecksum(reply);
        if (reply[FrameByte::Sof] != FrameByte::StartOfFrame)
            status |= LinkBit::StartByteError;
        if (reply[FrameByte::Ack] != FrameByte::ReplyAck)
            status |= LinkBit::AckByteError;
        if (reply[FrameByte::ChecksumLow] != (checksum & 0xFF) ||
            reply[FrameByte::ChecksumHigh] != (checksum >> 8))
            status |= LinkBit::ChecksumError;
        if (reply[FrameByte::Eof] != FrameByte::EndOfFrame)
            status |= LinkBit::EndByteError;
    }
    if (status != 0)
        status |= LinkBit::ReceiveFailed;
    exchange.receiveStatus = status;
    if (status != 0 && received > 0 && damagedReplyObserver_)
        damagedReplyObserver_(reply.data(), received, status);
}

int DeviceLink::DiscardUntilQuiet(int quietMs, int maxMs)
{
    const PortTimeouts saved = lineTimeouts_;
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
