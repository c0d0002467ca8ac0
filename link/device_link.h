#pragma once
#include "link/device_frame.h"
#include "link/exchange_line.h"
#include "link/exchange_result.h"
#include "link/link_status.h"
#include "link/serial_driver.h"

#include <functional>
#include <string>
#include <vector>

class TextLog;

// Port names sorted case-insensitively as text ("COM10" before "COM2").
void SortPortNames(std::vector<std::string> &names);

// What a link's transactions met, for a tool's summary.
struct LinkStatistics
{
    int transactions = 0;
    int attempts = 0;
    int timeouts = 0;        // nothing at all arrived within the budget
    int frameErrors = 0;     // bytes arrived but did not form a valid frame (checksum included)
    int checksumErrors = 0;  // of which the checksum was wrong
    int rejectedReplies = 0; // a valid frame from another address or for another command
    int sendErrors = 0;
    // Per accepted reply: request written -> reply complete; after a retry, from the first
    // request of the transaction (the reply may answer it late).
    std::vector<int> responseMs;
};

constexpr int CommandAttempts = 3;
constexpr int ReplyTimeBudgetMs = 500;
constexpr int PauseBeforeSendMs = 10;
constexpr int PauseAfterEmptyReadMs = 2;
constexpr std::uint32_t PortQueueBytes = 8192;
constexpr int StreamResyncQuietMs = 5; // about five byte times at 9600 baud
constexpr int StreamResyncMaxMs = 200; // a line that never goes quiet must not stall the program

// What crossed the line, for a trace outside the logs: every request written and every reply
// of 14 bytes read (also one that fails the frame tests).
enum class FrameDirection { Sent, Received };
using FrameObserver = std::function<void(FrameDirection, const DeviceFrame &)>;
// Bytes a receive read that formed no valid frame (cut short, or a whole frame that failed the
// frame tests), with the receive status that says what was wrong; for a trace of a bad line.
using DamagedReplyObserver =
    std::function<void(const std::uint8_t *bytes, int count, LinkStatus status)>;

// One serial port and the exchanges on it. Each exchange hands back its whole result as a
// value; the port state and the request in flight are the link's own. Frame texts go to the
// message trace while tracing is on, fault texts to the status log. Each connection has its own
// link; nothing is shared.
class DeviceLink : public ExchangeLine
{
public:
    // The driver serves this link alone; the link and the logs outlive neither.
    DeviceLink(SerialDriver &driver, TextLog &statusLog, TextLog &messageTrace);
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    SerialDriver &Driver() { return driver_; }
    TextLog &StatusLog() override { return statusLog_; }
    TextLog &MessageTrace() override { return messageTrace_; }
    std::int64_t NowMs() override;

    // --- the port (Closed or Open) ---
    bool PortIsOpen() const { return portIsOpen_; }
    const std::string &PortName() const { return portName_; } // as chosen; any length
    const PortTimeouts &LineTimeouts() const { return lineTimeouts_; }

    // Port names sorted case-insensitively as text ("COM10" before "COM2").
    const std::vector<std::string> &ListSerialPorts();
    LinkStatus OpenPort();           // 0, PortAlreadyOpen or OpenFailed
    LinkStatus ClosePort();          // 0 or CloseFailed
    LinkStatus PurgePort() override; // 0 or PurgeFailed
    LinkStatus ConfigurePort();      // 0 or ConfigureFailed
    LinkStatus SetPortTimeouts();    // 0 or TimeoutsFailed
    LinkStatus ReadPortState();      // 0 or ReadStateFailed
    LinkStatus WritePortState();     // 0 or WriteStateFailed
    LinkStatus SelectPort(const std::string &name);
    LinkStatus SetBaudRate(std::int32_t baudRate);
    LinkStatus SetByteSize(std::uint8_t dataBits);
    LinkStatus SetParity(std::uint8_t parityCode);
    LinkStatus SetStopBits(std::uint8_t stopBitsCode);
    // START's steps: select `name`, open, the baud rate, 8 data bits, no parity, one stop bit.
    // Every step runs, even after an earlier one failed; one bit word judges them all.
    LinkStatus OpenLine(const std::string &name, std::int32_t baudRate);

    // --- the exchanges ---
    // The command transaction: up to Attempts() tries, each waiting 10 ms, purging the port,
    // writing the request and waiting up to ReplyBudgetMs() for the reply. A reply is accepted
    // when it comes from `address` with the request's first command character; otherwise
    // "Address Error" and/or "Command bytes Error". The result is that of the last attempt.
    ExchangeResult ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                  const FrameData &data) override;
    // One frame of the stream that the last request started, read without sending anything.
    // It is accepted when it comes from that request's address with a zero first command byte
    // (a position) or, with `replyToo`, that request's own first command byte (its reply, when
    // the request went out while the stream ran). Faults go to the status log as in a
    // transaction; after bytes that do not form a frame the input is thrown away up to the
    // next quiet gap, so the next receive starts on a frame boundary.
    ExchangeResult ReceiveStreamFrame(bool replyToo = false) override;
    // Waits 10 ms and writes a request without purging the port: whatever the unit streamed
    // stays to be read (stopping a stream without losing its frames). It becomes the last
    // request.
    ExchangeResult SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                    const FrameData &data) override;
    // Reads up to 14 bytes within the reply budget, sending nothing and judging nothing (no
    // status-log lines, nothing thrown away): for a listener that sorts out for itself what
    // the bytes carry, a frame that may have begun in the last read included. Whole frames are
    // traced.
    ExchangeResult Listen() override;

    const LinkStatistics &Statistics() const { return statistics_; }
    LinkStatistics &Statistics() { return statistics_; }

    // --- settings ---
    // Frames go to the message trace only while tracing is on (the monitor is shown).
    void setTraceEnabled(bool enabled) { traceEnabled_ = enabled; }
    bool TraceEnabled() const { return traceEnabled_; }
    // Each frame line of the trace starts with the local time "hh:mm:ss.zzz " (off: the lines
    // are exactly the monitor's columns).
    void setTraceTimestamps(bool enabled) { traceTimestamps_ = enabled; }
    bool TraceTimestamps() const { return traceTimestamps_; }
    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }
    void setDamagedReplyObserver(DamagedReplyObserver observer)
    {
        damagedReplyObserver_ = std::move(observer);
    }
    // The window's three attempts and 500 ms; a bus scan asks each address once, briefly.
    void setAttempts(int attempts) override { attempts_ = attempts; }
    int Attempts() const override { return attempts_; }
    void setReplyBudgetMs(int budgetMs) override { replyBudgetMs_ = budgetMs; }
    int ReplyBudgetMs() const override { return replyBudgetMs_; }
    void setBriefReads(int budgetMs) override;

private:
    // The request of the exchange in flight, or of the last one.
    struct CommandRequestRecord
    {
        std::uint8_t address = 0;
        CommandCode command{'\0', '\0', '\0', '\0'};
        FrameData data{0, 0, 0, 0};
    };

    // Stages `request`, waits 10 ms, purges the port (unless told not to) and writes it;
    // traces it, or "Transmission error" when the send failed.
    ExchangeResult SendRequest(const CommandRequestRecord &request, bool purge);
    LinkStatus SendFrame(const DeviceFrame &request, bool purge);
    // Reads up to 14 bytes one at a time within the reply budget into `exchange` and checks
    // the frame bytes.
    void ReceiveFrame(ExchangeResult &exchange);
    // Traces the reply and accepts it when it comes from the request's address with one of
    // the two command bytes; otherwise appends "Address Error" and/or "Command bytes Error".
    bool AcceptReply(ExchangeResult &exchange, std::uint8_t commandByte,
                     std::uint8_t otherCommandByte);
    // One status-log line per failed frame test of a receive status, in the fixed order.
    void AppendReceiveErrors(LinkStatus receiveStatus);
    // Throws away incoming bytes until the line has been quiet for quietMs (or maxMs have
    // passed). Returns the bytes discarded.
    int DiscardUntilQuiet(int quietMs, int maxMs);
    void TraceFrame(const char *prefix, const DeviceFrame &frame);
    void CountReceiveFailure(const ExchangeResult &exchange);
    template<typename Field, typename Value>
    LinkStatus SetLineField(Field PortSettings::*field, Value value, LinkStatus ownBit);

    SerialDriver &driver_;
    TextLog &statusLog_;
    TextLog &messageTrace_;

    bool portIsOpen_ = false;
    std::string portName_;
    std::string devicePath_; // what is handed to the driver
    PortSettings lineSettings_;
    PortTimeouts lineTimeouts_;
    std::vector<std::string> portList_;

    CommandRequestRecord request_;
    LinkStatistics statistics_;

    bool traceEnabled_ = false;
    bool traceTimestamps_ = false;
    FrameObserver frameObserver_;
    DamagedReplyObserver damagedReplyObserver_;
    int attempts_ = CommandAttempts;
    int replyBudgetMs_ = ReplyTimeBudgetMs;
    bool briefReads_ = false;
    PortTimeouts timeoutsBeforeBriefReads_;
};
