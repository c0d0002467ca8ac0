#include "gateway/line/poller.h"

#include "link/exchange_result.h"
#include "link/port_failure.h"
#include "link/reply_window.h"
#include "params/device_parameters.h"
#include "service/device_connection.h"
#include "service/display_parameters.h"
#include "service/unit_identity.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The port itself failed in the last exchange (adapter pulled, peer gone), not the unit: no
// unit on this line can answer now.
bool PortFailed(const ExchangeResult &exchange)
{
    const LinkStatus status =
        exchange.sendStatus != 0 ? exchange.sendStatus : exchange.receiveStatus;
    return (status & LinkBit::PortIoError) != 0;
}

// What the position text and unit depend on.
// What changes the text of a position; the Res code alone does not.
bool SameDisplay(const UnitDisplay &a, const UnitDisplay &b)
{
    return a.type == b.type && a.unit == b.unit && a.decimals == b.decimals &&
           a.modulo360 == b.modulo360 && a.resolutionUm == b.resolutionUm;
}

constexpr std::int32_t LineBaudRate = 9600;

} // namespace

GatewayPoller::GatewayPoller(DeviceConnection &connection, LineOutput &output,
                             const GatewayOptions &options, int line, Log log,
                             const std::atomic<bool> *stop)
    : connection_(connection)
    , output_(output)
    , options_(options)
    , line_(line)
    , log_(std::move(log))
    , stop_(stop)
    // As the link is set up, before any probe shortens it.
    , fullReplyBudgetMs_(std::max(connection.Link.ReplyBudgetMs(), options.probeBudgetMs))
{
    for (std::uint8_t address : options.addresses) {
        units_.emplace_back();
        units_.back().address = address;
    }
}

std::int64_t GatewayPoller::NowMs() const
{
    return connection_.Link.Driver().NowMs();
}

bool GatewayPoller::Open(const std::string &port, QString *why)
{
    linePath_ = port;
    DeviceLink &link = connection_.Link;
    if (link.OpenLine(linePath_, LineBaudRate) == 0) {
        output_.Line({line_, LineReport::Open, {}, {}, QDateTime::currentDateTimeUtc()});
        return true;
    }
    const QString reason = PortOpenFailureReason(linePath_, link.Driver().LastOpenError());
    link.ClosePort();
    if (why)
        *why = reason;
    lineLost_ = true;
    lastReopenFailure_ = reason;
    nextReopenMs_ = NowMs() + options_.reopenMs;
    output_.Line({line_, LineReport::Lost, reason, {}, QDateTime::currentDateTimeUtc()});
    return false;
}

bool GatewayPoller::Round(const std::function<bool()> &betweenPolls)
{
    if (lineLost_ && !ReopenLine()) {
        output_.RoundDone(line_);
        return false;
    }
    bool polled = false;
    for (Unit &unit : units_) {
        if (Stopped() || lineLost_)
            break;
        if (unit.failing && NowMs() < unit.nextTryMs)
            continue;
        if (polled && betweenPolls && !betweenPolls())
            break;
        Poll(unit);
        polled = true;
    }
    output_.RoundDone(line_);
    TrimConnectionMemory();
    return polled;
}

std::chrono::milliseconds GatewayPoller::DueIn() const
{
    std::int64_t due = lineLost_ ? nextReopenMs_ : std::numeric_limits<std::int64_t>::max();
    if (!lineLost_)
        for (const Unit &unit : units_)
            due = std::min(due, unit.nextTryMs);
    return std::chrono::milliseconds(std::max<std::int64_t>(0, due - NowMs()));
}

void GatewayPoller::Renew(std::uint8_t address)
{
    for (Unit &unit : units_) {
        if (unit.address == address) {
            unit.known = false;
            unit.drift.reset(); // what the gateway set is no change at the unit
        }
    }
}

void GatewayPoller::Streamed(std::uint8_t address, std::int64_t count)
{
    for (Unit &unit : units_) {
        if (unit.address != address || !unit.known)
            continue;
        unit.hasPosition = true;
        unit.count = count;
        unit.readAt = QDateTime::currentDateTimeUtc();
        Tell(unit, true);
    }
}

void GatewayPoller::Say(const QString &line) const
{
    if (log_)
        log_(line);
}

void GatewayPoller::Poll(Unit &unit)
{
    // A failing unit gets one question, as short as its answers allow, so a silent one does
    // not hold up the others; one never heard gets one question with the full reply time.
    std::optional<ReplyWindow> window;
    DeviceLink &link = connection_.Link;
    if (unit.failing)
        window.emplace(link, 1, unit.probeBudgetMs);
    else if (!unit.answered)
        window.emplace(link, 1, link.ReplyBudgetMs());
    if (!Prepare(unit, window ? &*window : nullptr))
        return;
    if (window)
        window->Restore();
    const ParameterReply position = connection_.Parameters.ReadPosition(unit.address);
    if (!position)
        return Failed(unit, position.exchange, QStringLiteral("TPOS"));
    const QDateTime receivedAt = QDateTime::currentDateTimeUtc();
    unit.slowestAnswerMs = std::max(unit.slowestAnswerMs, position.exchange.responseMs);
    const auto count = static_cast<std::int64_t>(position.value);
    unit.hasPosition = true;
    unit.count = count;
    unit.readAt = receivedAt;
    if (unit.failing)
        Say(QStringLiteral("address %1 answers again").arg(unit.address));
    unit.answered = true;
    unit.failing = false;
    Tell(unit, true, position.exchange.responseMs);
}

// Before its position: a unit not known is identified, a known one has its display read again
// every refresh, and is held against its reference when one is due. False when it failed.
bool GatewayPoller::Prepare(Unit &unit, ReplyWindow *window)
{
    if (!unit.known)
        return Identify(unit, window);
    if (options_.refreshS > 0 && NowMs() >= unit.nextRefreshMs)
        return Refresh(unit);
    if (const ReferenceProfile *reference = ReferenceOf(unit);
        reference && NowMs() >= unit.nextDriftCheckMs)
        return CheckDrift(unit, *reference);
    return true;
}

void GatewayPoller::Tell(const Unit &unit, bool answered, int responseMs)
{
    UnitReading reading;
    reading.line = line_;
    reading.address = unit.address;
    reading.answered = answered;
    reading.online = unit.answered && !unit.failing;
    reading.hasPosition = unit.hasPosition;
    reading.count = unit.count;
    reading.display = unit.known ? unit.described.display : UnitDisplay{};
    reading.readAt = unit.readAt;
    reading.responseMs = answered ? responseMs : -1;
    output_.Read(reading);
}

void GatewayPoller::TellKnown(const Unit &unit)
{
    output_.Known({line_, unit.address, unit.described, QDateTime::currentDateTimeUtc()});
}

// The type, then what the text depends on besides it, starting from `known`; the window
// (a failed unit's short budget) ends once the type has been heard.
std::optional<UnitDisplay> GatewayPoller::ReadDisplay(Unit &unit, UnitDisplay known,
                                                      ReplyWindow *window)
{
    ParameterClient &client = connection_.Parameters;
    const UnitIdentity identity = ReadUnitIdentity(client, unit.address, IdentityParts::Type);
    if (identity.failed) {
        Failed(unit, identity.failure.exchange, QStringLiteral("the device type"));
        return std::nullopt;
    }
    if (window)
        window->Restore();
    known.type = identity.deviceType;
    const DisplayReading reading = ReadDisplayParameters(client, unit.address, known);
    if (!reading.display)
        Failed(unit, reading.exchange, reading.failedCode);
    return reading.display;
}

bool GatewayPoller::Identify(Unit &unit, ReplyWindow *window)
{
    // Nothing of what it was before it failed.
    const std::optional<UnitDisplay> display = ReadDisplay(unit, UnitDisplay{}, window);
    if (!display)
        return false;
    const VersionReply version = connection_.Parameters.ReadSoftwareVersion(unit.address);
    if (!version) {
        Failed(unit, version.exchange, QStringLiteral("the software version"));
        return false;
    }
    unit.described = {*display, version.value};
    unit.known = true;
    unit.nextRefreshMs = NowMs() + options_.refreshS * 1000LL;
    unit.nextDriftCheckMs = NowMs(); // at its next poll: what changed while it was away
    TellKnown(unit);
    return true;
}

// The display may have been changed at the unit: read what the text depends on again.
bool GatewayPoller::Refresh(Unit &unit)
{
    const std::uint8_t address = unit.address;
    const std::optional<UnitDisplay> display = ReadDisplay(unit, unit.described.display, nullptr);
    if (!display)
        return false;
    unit.nextRefreshMs = NowMs() + options_.refreshS * 1000LL;
    if (SameDisplay(unit.described.display, *display))
        return true;
    const char *was = PositionUnitName(unit.described.display);
    unit.described.display = *display;
    Say(QStringLiteral("address %1: display settings changed (unit %2, was %3)")
            .arg(address)
            .arg(QString::fromLatin1(PositionUnitName(unit.described.display)),
                 QString::fromLatin1(was)));
    TellKnown(unit);
    return true;
}

const ReferenceProfile *GatewayPoller::ReferenceOf(const Unit &unit) const
{
    if (!options_.reference)
        return nullptr;
    const auto found = options_.reference->find(unit.address);
    return found == options_.reference->end() ? nullptr : &found->second;
}

// Reads the unit's whole configuration against its reference (a few dozen exchanges, so once
// every refresh at most), publishes the codes that differ, and tells the history what changed
// since the last look.
bool GatewayPoller::CheckDrift(Unit &unit, const ReferenceProfile &reference)
{
    UnitFailure failure;
    const std::optional<std::vector<ProfileDifference>> differences =
        DiffProfile(connection_.Parameters, unit.address, reference.profile, &failure);
    if (!differences) {
        Failed(unit, failure.exchange, QStringLiteral("the drift check"));
        return false;
    }
    // Without a refresh period: again only when the unit comes back.
    unit.nextDriftCheckMs = options_.refreshS > 0 ? NowMs() + options_.refreshS * 1000LL
                                                  : std::numeric_limits<std::int64_t>::max();
    UnitDrifted drifted{line_,
                        unit.address,
                        reference.file,
                        *differences,
                        {},
                        unit.described,
                        QDateTime::currentDateTimeUtc()};
    if (unit.drift) {
        drifted.changes = DriftChanges(*unit.drift, *differences);
        for (const DriftChange &change : drifted.changes)
            Say(QStringLiteral("address %1: %2 changed at the unit, %3 -> %4")
                    .arg(unit.address)
                    .arg(change.code, change.before, change.after));
    }
    unit.drift = *differences;
    output_.Drifted(drifted);
    return true;
}

void GatewayPoller::Failed(Unit &unit, const ExchangeResult &exchange, const QString &what)
{
    const QString error = ExchangeFailureText(exchange, what);
    if (PortFailed(exchange))
        return LoseLine(error);
    unit.known = false; // it may come back as another unit, or set up anew
    // Each probe that finds it silent too waits twice as long for the next.
    unit.backoffMs =
        unit.failing ? std::min(unit.backoffMs * 2, options_.retryMaxMs) : options_.retryMs;
    unit.nextTryMs = NowMs() + unit.backoffMs;
    // A probe that found it silent waits twice as long the next time, up to the whole reply
    // time: a unit that came back slower than it was is not missed for ever.
    unit.probeBudgetMs = unit.failing ? std::min(unit.probeBudgetMs * 2, fullReplyBudgetMs_)
                                      : FirstProbeBudgetMs(unit);
    // One message when it stops answering; the probes that fail too say nothing new.
    if (!unit.failing) {
        output_.Failed({line_, unit.address, error, QDateTime::currentDateTimeUtc()});
        Say(QStringLiteral("address %1: %2; asking again after %3 s, then less often")
                .arg(unit.address)
                .arg(error)
                .arg(options_.retryMs / 1000.0));
    }
    unit.failing = true;
    Tell(unit, false);
}

// Twice its slowest answer, not below the shortest probe; the whole reply time for a unit
// never heard.
int GatewayPoller::FirstProbeBudgetMs(const Unit &unit) const
{
    if (unit.slowestAnswerMs <= 0)
        return fullReplyBudgetMs_;
    return std::clamp(2 * unit.slowestAnswerMs, options_.probeBudgetMs, fullReplyBudgetMs_);
}

void GatewayPoller::LoseLine(const QString &why)
{
    lineLost_ = true;
    connection_.Link.ClosePort();
    const QString error = QStringLiteral("the serial line %1 is lost (%2)")
                              .arg(QString::fromStdString(linePath_), why);
    // Once it is back, each unit is met anew; its last look against its reference stays, so
    // that what was changed at it meanwhile is told, as for a unit that was silent.
    for (Unit &unit : units_) {
        Unit fresh;
        fresh.address = unit.address;
        fresh.drift = std::move(unit.drift);
        unit = std::move(fresh);
    }
    output_.Line({line_, LineReport::Lost, why, error, QDateTime::currentDateTimeUtc()});
    lastReopenFailure_.clear();
    nextReopenMs_ = NowMs() + options_.reopenMs;
    Say(QStringLiteral("%1; opening it again every %2 s")
            .arg(error)
            .arg(options_.reopenMs / 1000.0));
}

bool GatewayPoller::ReopenLine()
{
    if (NowMs() < nextReopenMs_)
        return false;
    nextReopenMs_ = NowMs() + options_.reopenMs;
    DeviceLink &link = connection_.Link;
    if (link.OpenLine(linePath_, LineBaudRate) != 0) {
        const QString why = PortOpenFailureReason(linePath_, link.Driver().LastOpenError());
        link.ClosePort();
        if (why != lastReopenFailure_) // once per reason, not every second
            Say(QStringLiteral("the serial line is not back yet: %1").arg(why));
        lastReopenFailure_ = why;
        return false;
    }
    lineLost_ = false;
    output_.Line({line_, LineReport::Open, {}, {}, QDateTime::currentDateTimeUtc()});
    Say(QStringLiteral("the serial line %1 is open again").arg(QString::fromStdString(linePath_)));
    return true;
}

// A gateway runs for months: the logs and the response times a window keeps for its operator
// must not grow without end here.
void GatewayPoller::TrimConnectionMemory()
{
    constexpr int MaxLines = 1000;
    if (connection_.StatusLog.Lines().size() > MaxLines)
        connection_.StatusLog.Clear();
    if (connection_.MessageTrace.Lines().size() > MaxLines)
        connection_.MessageTrace.Clear();
    std::vector<int> &times = connection_.Link.Statistics().responseMs;
    if (times.size() > 100000)
        times.erase(times.begin(), times.begin() + times.size() / 2);
}
