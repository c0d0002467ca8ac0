// The transaction half of DeviceLink: a staged request, its reply, three attempts.
#include "link/device_link.h"

#include "link/text_log.h"

#include <QTime>

DeviceLink::DeviceLink(SerialDriver &driver, TextLog &statusLog, TextLog &messageTrace)
    : driver_(driver)
    , statusLog_(statusLog)
    , messageTrace_(messageTrace)
{
}

void DeviceLink::AppendReceiveErrors(LinkStatus receiveStatus)
{
    // The operator's texts keep their historic spelling.
    static const struct
    {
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
    for (const auto &text : texts)
        if (receiveStatus & text.bit)
            statusLog_.Append(QString::fromLatin1(text.line));
}

void DeviceLink::CountReceiveFailure(LinkStatus receiveStatus)
{
    if (ReceiveCounter == 0 && !(receiveStatus & LinkBit::PortIoError)) {
        ++Statistics.timeouts;
        return;
    }
    ++Statistics.frameErrors;
    if (receiveStatus & LinkBit::ChecksumError)
        ++Statistics.checksumErrors;
}

void DeviceLink::TraceFrame(const char *prefix, const DeviceFrame &frame)
{
    if (!traceEnabled_)
        return;
    QString line = QString::fromStdString(FrameTraceLine(prefix, frame));
    if (traceTimestamps_)
        line.prepend(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")));
    messageTrace_.Append(line);
}

bool DeviceLink::AcceptReply(std::uint8_t address, std::uint8_t commandByte)
{
    LastReply = RxFrame;
    TraceFrame("Rx: ", LastReply);
    const bool addressMatches = LastReply[FrameByte::Address] == address;
    const bool commandMatches = LastReply[FrameByte::Command] == commandByte;
    if (addressMatches && commandMatches)
        return true;
    if (!addressMatches)
        statusLog_.Append(QStringLiteral("Address Error"));
    if (!commandMatches)
        statusLog_.Append(QStringLiteral("Command bytes Error"));
    return false;
}

bool DeviceLink::ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                const FrameData &data)
{
    CommandRequest = {address, command, data};
    return ExecuteCommand();
}

bool DeviceLink::ExecuteCommand()
{
    ++Statistics.transactions;
    for (int attempt = 0; attempt < attempts_; ++attempt) {
        ++Statistics.attempts;
        LastSendStatus =
            SendFrame(CommandRequest.address, CommandRequest.command, CommandRequest.data);
        if (LastSendStatus != 0) {
            ++Statistics.sendErrors;
            // Written whether or not the monitor is shown; never to the status log.
            messageTrace_.Append(QStringLiteral("  "));
            messageTrace_.Append(QStringLiteral("Transmission error"));
            continue;
        }
        if (traceEnabled_)
            messageTrace_.Append(QStringLiteral("  "));
        TraceFrame("Tx: ", TxFrame);

        const std::int64_t sentAt = driver_.NowMs();
        LastReceiveStatus = ReceiveFrame();
        if (LastReceiveStatus != 0) {
            CountReceiveFailure(LastReceiveStatus);
            AppendReceiveErrors(LastReceiveStatus);
            continue;
        }
        if (AcceptReply(CommandRequest.address,
                        static_cast<std::uint8_t>(CommandRequest.command[0]))) {
            Statistics.responseMs.push_back(static_cast<int>(driver_.NowMs() - sentAt));
            return true;
        }
        ++Statistics.rejectedReplies;
    }
    return false;
}
