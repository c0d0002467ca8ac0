#pragma once
#include "gateway/line/line_facts.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// What the broker connection looks like at the moment of a scrape, taken from the delivery queue.
struct BrokerSnapshot
{
    bool connected = false;
    long long connects = 0;
    long long delivered = 0;
    long long sent = 0;
    long long dropped = 0;
    std::size_t queued = 0;
    std::size_t inFlight = 0;
};

// The gateway's counts, the only place they are kept: on the main thread, from what the lines
// learn and what the MQTT wing sends, rendered as Prometheus text, as a health summary and as
// the status line systemd shows. No network here: HttpFace serves what this renders.
class GatewayMetrics
{
public:
    // (Re)declares a line; name "" for the one-line form. Counts survive a re-declaration that
    // keeps the line's name and port; a unit no longer listed is forgotten.
    void SetLine(int line, const QString &name, const QString &port,
                 const std::vector<std::uint8_t> &addresses);
    void RemoveLine(int line);
    // One poll of one unit. Readings of a line or unit not declared (any more) are ignored: a
    // removed line's last results may still be on their way.
    void Reading(const UnitReading &reading);
    void Line(const LineReport &report);
    // A line lent to a client is still open, only shown as lent.
    void Lent(int line, bool lent);
    void Round(int line);
    void PositionSent(int line);
    void ErrorSent(int line);

    // Since the start, of every line, those a reload took away too.
    struct Totals
    {
        long long rounds = 0;
        long long positions = 0; // position messages made
        long long errors = 0;    // error messages made
    };
    const Totals &Counted() const { return totals_; }
    // "3 units, 2 online; broker connected; 120 rounds[; lost: press]": the lines of now.
    QString StatusLine(bool brokerConnected) const;

    QByteArray Exposition(const BrokerSnapshot &broker, const QDateTime &now) const;

    struct Health
    {
        bool ok = false;
        QByteArray json;
    };
    // Ok when every line is open and the broker connected; the body names what is not.
    Health HealthSummary(const BrokerSnapshot &broker, const QDateTime &now) const;

    // Upper bounds of the response time buckets, in ms: a transaction on a 9600 baud line takes
    // at least ~40 ms, a unit that is slow to answer up to the 500 ms a try waits.
    static constexpr std::array<int, 9> ResponseBucketsMs{10, 25, 50, 75, 100, 150, 200, 300, 500};

private:
    enum class LineState { Starting, Open, Lost, Stopped };

    struct Unit
    {
        std::array<long long, ResponseBucketsMs.size()> buckets{}; // not cumulative
        long long responses = 0;
        long long responseMsSum = 0;
        bool online = false;
        QDateTime lastAnswer; // invalid while it never answered
    };

    struct LineEntry
    {
        QString name;
        QString port;
        LineState state = LineState::Starting;
        QString why;
        bool lent = false;
        long long polls = 0;
        long long failures = 0;
        long long lostEvents = 0;
        long long rounds = 0;
        std::map<std::uint8_t, Unit> units;

        QString Label() const { return name.isEmpty() ? port : name; }
    };

    void LineFamilies(QByteArray &out) const;
    void UnitFamilies(QByteArray &out, const QDateTime &now) const;
    void BrokerFamilies(QByteArray &out, const BrokerSnapshot &broker) const;

    std::map<int, LineEntry> lines_;
    Totals totals_;
};
