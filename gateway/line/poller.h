#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_output.h"
#include "link/exchange_result.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DeviceConnection;
class ReplyWindow;

// Asks the units of one line for their positions round-robin over the connection's
// transaction and tells the line's output what it learns: each poll's reading, a unit known
// (type, display, version) or failed, its drift from its reference profile, the line opened or
// lost. A unit that stops answering is probed with back-off, each probe waiting as long as the
// unit has been seen to need (the whole reply time once a shorter wait failed); a port that
// fails is a lost line: every unit is met anew once the port, opened again and again, is back.
// Its clock is the link driver's, so a test's simulated time drives it.
class GatewayPoller
{
public:
    using Log = std::function<void(const QString &line)>;

    // `line`: the line's index in what it tells. `stop`, once true, ends a round early.
    GatewayPoller(DeviceConnection &connection, LineOutput &output, const GatewayOptions &options,
                  int line = 0, Log log = {}, const std::atomic<bool> *stop = nullptr);

    // Opens the line at `port`; one that cannot be opened is a lost line from the start
    // (`why` says why), opened again and again.
    bool Open(const std::string &port, QString *why);
    // One round: every unit that is due, once; while the line is lost, another try to open
    // it. False when nothing was asked. Between two polls `betweenPolls` runs (a lent line's
    // exchanges, so that one waits for a poll at most, not a round); false ends the round there.
    bool Round(const std::function<bool()> &betweenPolls = {});
    // How long until something is due again, after a round that asked nothing.
    std::chrono::milliseconds DueIn() const;
    // The unit was changed from outside the polls (a set): its type and display are read
    // again at its next poll.
    void Renew(std::uint8_t address);
    // A position the unit streamed to a client the line is lent to: told as a poll's.
    void Streamed(std::uint8_t address, std::int64_t count);
    bool LineLost() const { return lineLost_; }

private:
    struct Unit
    {
        std::uint8_t address = 0;
        bool answered = false; // since the gateway (or the line) started
        bool known = false;    // its type, display settings and version read since it failed
        UnitDescription described;
        bool failing = false;
        int backoffMs = 0;
        int slowestAnswerMs = 0;  // its slowest position reply so far: what a probe must wait for
        int probeBudgetMs = 0;    // the next probe's reply time while it fails
        bool hasPosition = false; // the last position read
        std::int64_t count = 0;
        QDateTime readAt;
        std::int64_t nextTryMs = 0;
        std::int64_t nextRefreshMs = 0;
        // Its differences from its reference profile at the last look; none before the first,
        // or after a set the gateway made (that is no change at the unit).
        std::optional<std::vector<ProfileDifference>> drift;
        std::int64_t nextDriftCheckMs = 0;
    };

    std::int64_t NowMs() const;
    void Say(const QString &line) const;
    bool Stopped() const { return stop_ && stop_->load(); }
    void Poll(Unit &unit);
    bool Prepare(Unit &unit, ReplyWindow *window);
    std::optional<UnitDisplay> ReadDisplay(Unit &unit, UnitDisplay known, ReplyWindow *window);
    bool Identify(Unit &unit, ReplyWindow *window);
    bool Refresh(Unit &unit);
    const ReferenceProfile *ReferenceOf(const Unit &unit) const;
    bool CheckDrift(Unit &unit, const ReferenceProfile &reference);
    void Tell(const Unit &unit, bool answered, int responseMs = -1);
    void TellKnown(const Unit &unit);
    void Failed(Unit &unit, const ExchangeResult &exchange, const QString &what);
    int FirstProbeBudgetMs(const Unit &unit) const;
    void LoseLine(const QString &why);
    bool ReopenLine();
    void TrimConnectionMemory();

    DeviceConnection &connection_;
    LineOutput &output_;
    const GatewayOptions &options_;
    const int line_;
    const Log log_;
    const std::atomic<bool> *stop_;
    std::vector<Unit> units_;
    std::string linePath_;
    const int fullReplyBudgetMs_; // a transaction's whole wait for a reply
    bool lineLost_ = false;
    QString lastReopenFailure_;
    std::int64_t nextReopenMs_ = 0;
};
