/*
 * Runs a request/reply transaction entirely through globals. The caller fills CommandRequest,
 * ExecuteCommand sends it and reads the answer, and the frame and both status words stay behind in
 * LastReply, LastSendStatus and LastReceiveStatus. The next call overwrites them, so results must
 * be read before another transaction starts.
 */
#include "command_transaction.h"

#include "frame_exchange.h"
#include "text_log.h"

CommandRequestRecord CommandRequest;
DeviceFrame LastReply{};
LinkStatus LastSendStatus = 0;
LinkStatus LastReceiveStatus = 0;

void AppendReceiveErrors(LinkStatus receiveStatus)
{
    // The operator's texts keep their historic spelling.
    static const struct {
        LinkStatus bit;
        const char *line;
    } texts[] = {
        {LinkBit::PortIoError, "Error on COM port"},
        {LinkBit::FrameLengthError, "Invalid frame length"},
        {LinkBit::StartByteError, "Start of trasmission byte Error"},
        {LinkBit::AckByteError, "Acknowledge byte Error"},
        {LinkBit::ChecksumError, "Checksum bytes Error"},
        {LinkBit::EndByteError, "End of trasmission byte Error"},
    };
    // Bits are tested independently, so a frame with both a bad checksum and a bad end byte gives
    // two lines, in table order.
    for (const auto &text : texts)
        if (receiveStatus & text.bit)
            StatusLog().Append(QString::fromLatin1(text.line));
}

// LastReply is filled before address and command are compared, so after false it may hold a
// rejected frame or one from an earlier call; use it only after true.
bool ExecuteCommand()
{
    for (int attempt = 0; attempt < CommandAttempts; ++attempt) {
        LastSendStatus =
            SendFrame(CommandRequest.address, CommandRequest.command, CommandRequest.data);
        if (LastSendStatus != 0) {
            // Written whether or not the monitor is shown; never to the status log.
            MessageTrace().Append(QStringLiteral("  "));
            MessageTrace().Append(QStringLiteral("Transmission error"));
            continue;
        }
        if (MonitorShown()) {
            MessageTrace().Append(QStringLiteral("  "));
            MessageTrace().Append(QString::fromStdString(FrameTraceLine("Tx: ", TxFrame)));
        }

        LastReceiveStatus = ReceiveFrame();
        if (LastReceiveStatus != 0) {
            AppendReceiveErrors(LastReceiveStatus);
            continue;
        }
        LastReply = RxFrame;
        if (MonitorShown())
            MessageTrace().Append(QString::fromStdString(FrameTraceLine("Rx: ", LastReply)));

        // Only the first command character takes part: a request starting with 'P' accepts any
        // reply from its address whose byte 2 is 0x50.
        const bool addressMatches = LastReply[FrameByte::Address] == CommandRequest.address;
        const bool commandMatches =
            LastReply[FrameByte::Command] == static_cast<std::uint8_t>(CommandRequest.command[0]);
        if (addressMatches && commandMatches)
            return true;
        if (!addressMatches)
            StatusLog().Append(QStringLiteral("Address Error"));
        if (!commandMatches)
            StatusLog().Append(QStringLiteral("Command bytes Error"));
    }
    return false;
}
