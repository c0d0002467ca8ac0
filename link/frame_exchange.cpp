/*
 * Runs one request and one reply over the active driver, using the shared buffers TxFrame and
 * RxFrame. SendFrame clears both, purges the port, then builds and writes the request;
 * ReceiveFrame fills RxFrame byte by byte and checks it. ReceiveFrame does not clear RxFrame
 * itself, so it relies on a SendFrame before it to leave zeros behind a short reply. Both return 0
 * or a set of LinkBit flags.
 */
#include "frame_exchange.h"

#include "serial_driver.h"
#include "serial_port.h"

int ReceiveCounter = 0;

LinkStatus SendFrame(std::uint8_t address, const CommandCode &command, const FrameData &data)
{
    SerialDriver &driver = ActiveDriver();
    driver.Sleep(PauseBeforeSendMs);
    TxFrame.fill(0);
    RxFrame.fill(0);
    // Throw away whatever an earlier exchange left, so it is not read as this reply.
    LinkStatus status = PurgePort();

    TxFrame = BuildFrame(address, command, data, FrameByte::RequestAck);
    ComputeChecksum(FrameSelector::Request);

    std::uint32_t written = 0;
    if (!driver.Write(TxFrame.data(), FrameLength, written))
        status |= LinkBit::PortIoError;
    // A write the system calls successful counts as complete; the count matters only once
    // something has already failed.
    if (status != 0 && written != FrameLength)
        status |= LinkBit::FrameLengthError;
    if (status != 0)
        status |= LinkBit::SendFailed;
    return status;
}

LinkStatus ReceiveFrame()
{
    SerialDriver &driver = ActiveDriver();
    LinkStatus status = 0;
    ReceiveCounter = 0;
    bool portUsable = true;
    const std::int64_t start = driver.NowMs();
    std::int64_t elapsed = 0;

    // The budget is checked before each read, never during one.
    while (ReceiveCounter < FrameLength && portUsable && elapsed < ReplyTimeBudgetMs) {
        std::uint8_t byte = 0;
        std::uint32_t count = 0;
        if (!driver.ReadByte(byte, count))
            portUsable = false;
        // Taken after the read, so a read begun at 499 ms may end past 500; its byte is still
        // stored, and only then does the loop stop.
        elapsed = driver.NowMs() - start;
        if (count == 1)
            RxFrame[ReceiveCounter++] = byte;
        else if (count == 0)
            driver.Sleep(PauseAfterEmptyReadMs);
        else
            portUsable = false;
    }

    if (!portUsable)
        status |= LinkBit::PortIoError;
    if (ReceiveCounter != FrameLength)
        status |= LinkBit::FrameLengthError;
    // The content is judged only when all 14 bytes came without a port error; several of the bits
    // below can be set together.
    if (status == 0) {
        ComputeChecksum(FrameSelector::Reply);
        if (RxFrame[FrameByte::Sof] != FrameByte::StartOfFrame)
            status |= LinkBit::StartByteError;
        if (RxFrame[FrameByte::Ack] != FrameByte::ReplyAck)
            status |= LinkBit::AckByteError;
        // The low byte travels first: a sum of 0x1234 must arrive as 0x34, then 0x12.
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

int DiscardUntilQuiet(int quietMs, int maxMs)
{
    SerialDriver &driver = ActiveDriver();
    const PortTimeouts saved = LineTimeouts;
    PortTimeouts quiet = saved;
    // With no per-byte share, a read's total time-out is quietMs alone, so one empty read means
    // the line was quiet that long.
    quiet.readTotalMultiplier = 0;
    quiet.readTotalConstant = static_cast<std::uint32_t>(quietMs);
    if (!driver.WriteTimeouts(quiet))
        return 0;
    int discarded = 0;
    const std::int64_t start = driver.NowMs();
    std::uint8_t byte = 0;
    std::uint32_t count = 0;
    // Each byte that arrives starts a new quiet wait; maxMs is looked at only between reads.
    while (driver.NowMs() - start < maxMs && driver.ReadByte(byte, count) && count == 1)
        ++discarded;
    driver.WriteTimeouts(saved);
    return discarded;
}
