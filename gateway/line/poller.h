#pragma once
#include "gateway/line/line_output.h"
#include "gateway/config/options.h"
#include "gateway/mqtt/payloads.h"
#include "link/exchange_result.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct DeviceConnection;
class ReplyWindow;

// Asks the units for their positions round-robin over the connection's transaction and hands
// the messages and readings to the line's output: PREFIX/<address>/position for each answer;
// retained PREFIX/<address>/info, .../availability ("online", "offline") and .../error (while it
// fails; emptied when it answers again); a Home Assistant config per unit when asked.
// A unit that stops answering is probed with back-off, each probe waiting as long as the unit
// has been seen to need (the whole reply time once a shorter wait failed); a port that fails
// is a lost line:
// every unit goes offline and the port is opened again until it is back.
class GatewayPoller
{
public:
    using Clock = std::chrono::steady_clock;

    // `line`: the line's index in the readings and reports.
    GatewayPoller(DeviceConnection &connection, LineOutput &output, const GatewayOptions &options,
                  int line = 0);

    // Opens the line at `port`; one that cannot be opened is a lost line from the start
    // (`why` says why), opened again and again.
    bool Open(const std::string &port, QString *why);
    // One round: every unit that is due, once; while the line is lost, another try to open
    // it. False when nothing was asked. Between two polls `betweenPolls` runs (a lent line's
    // exchanges, so that one waits for a poll at most, not a round); false ends the round there.
    bool Round(const std::function<bool()> &betweenPolls = {});
    // When something is due again after a round that asked nothing.
    Clock::time_point NextDue() const;
    // The unit was changed from outside the polls (a set): its type and display are read
    // again at its next poll.
    void Renew(std::uint8_t address);
    // A position the unit streamed to a client the line is lent to: published as a poll's.
    void PublishStreamed(std::uint8_t address, double count);
    // At the end: every unit offline, as far as the gateway can tell.
    void SignOff();
    bool Stopped() const { return options_.stop && options_.stop->load(); }
    bool LineLost() const { return lineLost_; }

    long long Rounds() const { return rounds_; }
    long long Positions() const { return positions_; }
    long long Errors() const { return errors_; }
    // Units answering now, of all polled.
    int UnitsOnline() const;
    int UnitCount() const { return static_cast<int>(units_.size()); }

private:
    struct Unit
    {
        std::uint8_t address = 0;
        bool answered = false; // since the gateway (or the line) started
        bool known = false;    // its type, display settings and version read since it failed
        UnitDescription described;
        bool failing = false;
        bool errorShown = false; // a retained error stands at the broker
        int backoffMs = 0;
        int slowestAnswerMs = 0; // its slowest position reply so far: what a probe must wait for
        int probeBudgetMs = 0;   // the next probe's reply time while it fails
        bool published = false;  // a position was published; the last one:
        std::int64_t publishedCount = 0;
        Clock::time_point publishedAt{};
        bool hasPosition = false; // the last position read
        std::int64_t count = 0;
        QDateTime readAt;
        Clock::time_point nextTry{};
        Clock::time_point nextRefresh{};
        // Its differences from its reference profile at the last look; none before the first,
        // or after a set the gateway made (that is no change at the unit).
        std::optional<std::vector<ProfileDifference>> drift;
        Clock::time_point nextDriftCheck{};
    };

    std::string Topic(std::uint8_t address, const char *leaf) const;
    void Log(const QString &line) const;
    void Poll(Unit &unit);
    std::optional<UnitDisplay> ReadDisplay(Unit &unit, UnitDisplay known, ReplyWindow *window);
    bool Identify(Unit &unit, ReplyWindow *window);
    bool Refresh(Unit &unit);
    const ReferenceProfile *ReferenceOf(const Unit &unit) const;
    bool CheckDrift(Unit &unit, const ReferenceProfile &reference);
    void Announce(const Unit &unit);
    void Answered(Unit &unit);
    void Publish(Unit &unit, std::int64_t count, const QDateTime &at);
    void Tell(const Unit &unit, bool answered, int responseMs = -1);
    void Failed(Unit &unit, const ExchangeResult &exchange, const QString &what);
    int FirstProbeBudgetMs(const Unit &unit) const;
    void SetAvailability(const Unit &unit, bool online);
    void LoseLine(const QString &why);
    bool ReopenLine();
    void TrimConnectionMemory();

    DeviceConnection &connection_;
    LineOutput &output_;
    const GatewayOptions &options_;
    const int line_;
    std::vector<Unit> units_;
    std::string linePath_;
    const int fullReplyBudgetMs_; // a transaction's whole wait for a reply
    bool lineLost_ = false;
    QString lastReopenFailure_;
    Clock::time_point nextReopen_{};
    long long rounds_ = 0;
    long long positions_ = 0;
    long long errors_ = 0;
};
