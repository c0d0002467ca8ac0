// The transaction half of DeviceLink: a staged request, its reply, three attempts.
#include "link/device_link.h"

#include "link/text_log.h"

#include <QTime>

// Only references are kept, so the driver and both logs must stay alive as long as the link is
// used.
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

void DeviceLink::CountReceiveFailure(const ExchangeResult &exchange)
{
    // Silence counts as a timeout only if the port itself reported no error; a port error with
    // zero bytes goes to frameErrors. A bad checksum raises both frameErrors and checksumErrors,
    // so the two must not be added together.
    if (exchange.bytesReceived == 0 && !(exchange.receiveStatus & LinkBit::PortIoError)) {
        ++statistics_.timeouts;
        return;
    }
    ++statistics_.frameErrors;
    if (exchange.receiveStatus & LinkBit::ChecksumError)
        ++statistics_.checksumErrors;
}

void DeviceLink::TraceFrame(const char *prefix, const DeviceFrame &frame)
{
    if (!traceEnabled_)
        return;
    // The timestamp goes in front of the finished line, so it moves all columns right by the same
    // 13 characters.
    QString line = QString::fromStdString(FrameTraceLine(prefix, frame));
    if (traceTimestamps_)
        line.prepend(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")));
    messageTrace_.Append(line);
}

bool DeviceLink::AcceptReply(ExchangeResult &exchange, std::uint8_t commandByte,
                             std::uint8_t otherCommandByte)
{
    // Tracing comes before the tests, so rejected replies show up in the trace too.
    TraceFrame("Rx: ", exchange.reply);
    const std::uint8_t command = exchange.reply[FrameByte::Command];
    exchange.wrongAddress = exchange.reply[FrameByte::Address] != request_.address;
    // Two command bytes are allowed for streams, where a position or a reply may arrive. A caller
    // expecting just one passes it twice.
    exchange.wrongCommand = command != commandByte && command != otherCommandByte;
    // Both faults are reported separately, so a reply wrong in address and command leaves two
    // lines.
    if (exchange.wrongAddress)
        statusLog_.Append(QStringLiteral("Address Error"));
    if (exchange.wrongCommand)
        statusLog_.Append(QStringLiteral("Command bytes Error"));
    exchange.accepted = !exchange.wrongAddress && !exchange.wrongCommand;
    return exchange.accepted;
}

ExchangeResult DeviceLink::SendRequest(const CommandRequestRecord &request, bool purge)
{
    // AcceptReply compares later frames with this copy, also those read by ReceiveStreamFrame long
    // after the send. It is replaced even when the send then fails.
    request_ = request;
    ExchangeResult exchange;
    exchange.request = BuildFrame(request.address, request.command, request.data);
    exchange.sendStatus = SendFrame(exchange.request, purge);
    if (exchange.sendStatus != 0) {
        // Written whether or not the monitor is shown; never to the status log.
        messageTrace_.Append(QStringLiteral("  "));
        messageTrace_.Append(QStringLiteral("Transmission error"));
        return exchange;
    }
    if (traceEnabled_)
        messageTrace_.Append(QStringLiteral("  "));
    TraceFrame("Tx: ", exchange.request);
    return exchange;
}

ExchangeResult DeviceLink::ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                          const FrameData &data)
{
    // Counted once per call, while attempts grows with every try: success on the third try adds 1
    // here and 3 there.
    ++statistics_.transactions;
    ExchangeResult exchange;
    // The attempts send the same bytes, so a reply accepted after a retry may well be the late
    // answer to an earlier one: its time counts from the first request written.
    std::int64_t firstSentAt = -1;
    for (int attempt = 0; attempt < attempts_; ++attempt) {
        ++statistics_.attempts;
        // Each try starts from a fresh result, so nothing of a failed one leaks into the next.
        // Purging first drops leftover input that could be taken for this reply.
        exchange = SendRequest({address, command, data}, true);
        if (exchange.sendStatus != 0) {
            ++statistics_.sendErrors;
            continue;
        }
        // A failed send does not start the clock. With the first request written at 1000 ms and a
        // reply accepted on the second try at 1620 ms, responseMs is 620.
        if (firstSentAt < 0)
            firstSentAt = driver_.NowMs();
        ReceiveFrame(exchange);
        if (exchange.receiveStatus != 0) {
            CountReceiveFailure(exchange);
            AppendReceiveErrors(exchange.receiveStatus);
            continue;
        }
        const auto commandByte = static_cast<std::uint8_t>(command[0]);
        if (AcceptReply(exchange, commandByte, commandByte)) {
            exchange.responseMs = static_cast<int>(driver_.NowMs() - firstSentAt);
            statistics_.responseMs.push_back(exchange.responseMs);
            return exchange;
        }
        // A valid frame from the wrong unit or for the wrong command uses up a try like any other
        // failure. When the tries run out, the caller gets the last result with accepted still
        // false.
        ++statistics_.rejectedReplies;
    }
    return exchange;
}

ExchangeResult DeviceLink::ReceiveStreamFrame(bool replyToo)
{
    // The unit marks the frames of its stream with a zero first command byte.
    constexpr std::uint8_t PositionCommandByte = 0x00;
    ExchangeResult exchange;
    ReceiveFrame(exchange);
    // Silence only leaves its status behind: with no bytes read there is no broken frame to skip,
    // so no input is discarded.
    if (exchange.receiveStatus != 0) {
        AppendReceiveErrors(exchange.receiveStatus);
        // Bytes that arrived but do not form a frame mean the stream is out of step.
        if (exchange.bytesReceived > 0)
            DiscardUntilQuiet(StreamResyncQuietMs, StreamResyncMaxMs);
        return exchange;
    }
    // Without replyToo both allowed bytes are zero and only positions pass. With it, after a
    // request starting with 'S', frames with 0x00 or 0x53 pass.
    const auto replyByte =
        replyToo ? static_cast<std::uint8_t>(request_.command[0]) : PositionCommandByte;
    // The verdict travels in exchange.accepted, so the return value is not needed.
    AcceptReply(exchange, PositionCommandByte, replyByte);
    return exchange;
}

ExchangeResult DeviceLink::Listen()
{
    ExchangeResult exchange;
    ReceiveFrame(exchange);
    // A shorter read is not traced, because the reply would not hold 14 received bytes. A full one
    // is traced even if its receive status is not zero.
    if (exchange.bytesReceived == FrameLength)
        TraceFrame("Rx: ", exchange.reply);
    return exchange;
}

ExchangeResult DeviceLink::SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                            const FrameData &data)
{
    // Returns right after the write, without reading a reply or touching the statistics. The
    // answer may sit behind queued stream frames, and ReceiveStreamFrame with replyToo accepts
    // both kinds.
    return SendRequest({address, command, data}, false);
}
