#pragma once
#include "link/device_frame.h"
#include "link/exchange_result.h"
#include "link/link_status.h"

#include <cstdint>

class TextLog;

// What the parameter client, the cyclic acquisition and the bus scan need of a line: its
// exchanges, each returning its whole result, and the logs they write to. Two lines serve it:
// a serial port of our own (DeviceLink), and a line lent by the gateway that owns the port
// (LentLine), where each exchange runs whole between two of the gateway's polls. Every job
// works the same on either, and words a failure the same way.
class ExchangeLine
{
public:
    virtual ~ExchangeLine() = default;

    // The command transaction: up to Attempts() tries, each waiting up to ReplyBudgetMs().
    virtual ExchangeResult ExecuteCommand(std::uint8_t address, const CommandCode &command,
                                          const FrameData &data) = 0;
    // One frame of the stream the last request started, read without sending anything.
    virtual ExchangeResult ReceiveStreamFrame(bool replyToo = false) = 0;
    // Writes a request without purging the input: what the unit streamed stays to be read.
    virtual ExchangeResult SendKeepingInput(std::uint8_t address, const CommandCode &command,
                                            const FrameData &data) = 0;
    // Reads up to 14 bytes within the reply budget, sending and judging nothing.
    virtual ExchangeResult Listen() = 0;
    virtual LinkStatus PurgePort() = 0;

    virtual void setAttempts(int attempts) = 0;
    virtual int Attempts() const = 0;
    virtual void setReplyBudgetMs(int budgetMs) = 0;
    virtual int ReplyBudgetMs() const = 0;
    // While a budget shorter than a byte's read time-out is in force, each one-byte read waits
    // briefly so the budget is looked at often; off again with 0.
    virtual void setBriefReads(int budgetMs) = 0;

    // The line's clock in ms (a scripted port's is simulated).
    virtual std::int64_t NowMs() = 0;

    virtual TextLog &StatusLog() = 0;
    virtual TextLog &MessageTrace() = 0;

    // Several exchanges that nothing may come between (a stream from its start to its STOP, a
    // scan's listening): a line of our own has nothing to hold back; a lent line asks the
    // gateway to poll nothing meanwhile.
    virtual void HoldLine(bool hold) { static_cast<void>(hold); }
};
