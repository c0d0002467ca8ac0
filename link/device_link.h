#pragma once
#include "link/device_frame.h"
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
    std::vector<int> responseMs; // per accepted reply: request written -> reply complete
};

// The request of the next transaction; every caller fills all of it.
struct CommandRequestRecord
{
    std::uint8_t address = 0;
    CommandCode command{'\0', '\0', '\0', '\0'};
    FrameData data{0, 0, 0, 0};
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

// One serial port and the exchanges on it: the port state, the frame buffers, the frame
// exchange and the command transaction. Frame texts go to the message trace while tracing is
// on, fault texts to the status log. Each connection has its own link; nothing is shared.
class DeviceLink
{
public:
    // The driver serves this link alone; the link and the logs outlive neither.
    DeviceLink(SerialDriver &driver, TextLog &statusLog, TextLog &messageTrace);
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    SerialDriver &Driver() { return driver_; }
    TextLog &StatusLog() { return statusLog_; }
    TextLog &MessageTrace() { return messageTrace_; }

    // --- the port (Closed or Open) ---
    bool PortIsOpen = false;
    std::string PortName;   // as the operator chose it; any length
    std::string DevicePath; // what is handed to the driver
    PortSettings LineSettings;
    PortTimeouts LineTimeouts;
    std::vector<std::string> PortList;

    // Port names sorted case-insensitively as text ("COM10" before "COM2"); kept in PortList.
    const std::vector<std::string> &ListSerialPorts();
    LinkStatus OpenPort();        // 0, PortAlreadyOpen or OpenFailed
    LinkStatus ClosePort();       // 0 or CloseFailed
    LinkStatus PurgePort();       // 0 or PurgeFailed
    LinkStatus ConfigurePort();   // 0 or ConfigureFailed
    LinkStatus SetPortTimeouts(); // 0 or TimeoutsFailed
    LinkStatus ReadPortState();   // 0 or ReadStateFailed
    LinkStatus WritePortState();  // 0 or WriteStateFailed
    LinkStatus SelectPort(const std::string &name);
    LinkStatus SetBaudRate(std::int32_t baudRate);
    LinkStatus SetByteSize(std::uint8_t dataBits);
    LinkStatus SetParity(std::uint8_t parityCode);
    LinkStatus SetStopBits(std::uint8_t stopBitsCode);
    // START's steps: select `name`, open, the baud rate, 8 data bits, no parity, one stop bit.
    // Every step runs, even after an earlier one failed; one bit word judges them all.
    LinkStatus OpenLine(const std::string &name, std::int32_t baudRate);

    // --- the frame exchange ---
    DeviceFrame TxFrame{};
    DeviceFrame RxFrame{};
    std::uint16_t RequestChecksum = 0;
    std::uint16_t ReplyChecksum = 0;
    int ReceiveCounter = 0; // reply bytes stored by the last ReceiveFrame

    // Waits 10 ms, clears both buffers, purges the port and writes the request. Without
    // `purge`, bytes already received stay (a recorder stopping a stream keeps its frames).
    LinkStatus SendFrame(std::uint8_t address, const CommandCode &command, const FrameData &data,
                         bool purge = true);
    // Reads up to 14 bytes one at a time within the reply budget and checks the frame bytes.
    LinkStatus ReceiveFrame();
    // Sums bytes 0..10 of TxFrame or RxFrame into RequestChecksum or ReplyChecksum.
    void ComputeChecksum(FrameSelector which);
    // Throws away incoming bytes until the line has been quiet for quietMs (or maxMs have
    // passed), so the next ReceiveFrame starts on a frame boundary of a stream. Returns the
    // bytes discarded.
    int DiscardUntilQuiet(int quietMs, int maxMs);

    // --- the command transaction ---
    CommandRequestRecord CommandRequest;
    DeviceFrame LastReply{};
    LinkStatus LastSendStatus = 0;
    LinkStatus LastReceiveStatus = 0;
    LinkStatistics Statistics;

    // Stages the request and runs it: up to Attempts() tries. True when a reply with the
    // request's address and first command character was accepted into LastReply.
    bool ExecuteCommand(std::uint8_t address, const CommandCode &command, const FrameData &data);
    // Runs CommandRequest as it stands.
    bool ExecuteCommand();
    // Takes RxFrame as LastReply, traces it, and accepts it when it comes from `address` with
    // `commandByte`; otherwise appends "Address Error" and/or "Command bytes Error".
    bool AcceptReply(std::uint8_t address, std::uint8_t commandByte);
    // One status-log line per failed frame test of a receive status, in the fixed order.
    void AppendReceiveErrors(LinkStatus receiveStatus);

    // --- settings ---
    // Frames go to the message trace only while tracing is on (the monitor is shown).
    void setTraceEnabled(bool enabled) { traceEnabled_ = enabled; }
    bool TraceEnabled() const { return traceEnabled_; }
    // Each frame line of the trace starts with the local time "hh:mm:ss.zzz " (off: the lines
    // are exactly the monitor's columns).
    void setTraceTimestamps(bool enabled) { traceTimestamps_ = enabled; }
    bool TraceTimestamps() const { return traceTimestamps_; }
    void setFrameObserver(FrameObserver observer) { frameObserver_ = std::move(observer); }
    // The window's three attempts and 500 ms; a bus scan asks each address once, briefly.
    void setAttempts(int attempts) { attempts_ = attempts; }
    int Attempts() const { return attempts_; }
    void setReplyBudgetMs(int budgetMs) { replyBudgetMs_ = budgetMs; }
    int ReplyBudgetMs() const { return replyBudgetMs_; }

private:
    void TraceFrame(const char *prefix, const DeviceFrame &frame);
    void CountReceiveFailure(LinkStatus receiveStatus);

    SerialDriver &driver_;
    TextLog &statusLog_;
    TextLog &messageTrace_;
    bool traceEnabled_ = false;
    bool traceTimestamps_ = false;
    FrameObserver frameObserver_;
    int attempts_ = CommandAttempts;
    int replyBudgetMs_ = ReplyTimeBudgetMs;
};
