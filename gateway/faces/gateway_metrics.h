#pragma once
#include "gateway/line/line_report.h"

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

// The gateway's counts for monitoring, kept on the main thread from what the lines' workers
// report, and rendered as Prometheus text and as a health summary. No network here: HttpFace
// serves what this renders.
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
        std::map<std::uint8_t, Unit> units;

        QString Label() const { return name.isEmpty() ? port : name; }
    };

    std::map<int, LineEntry> lines_;
};
