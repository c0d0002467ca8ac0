#include "gateway/faces/gateway_metrics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <charconv>

namespace {

const char *const Prefix = "px550_gateway_";

// Shortest text that reads back as the same double, never in the locale's notation.
QByteArray Number(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return QByteArray(text, int(result.ptr - text));
}

QByteArray EscapedLabelValue(const QString &value)
{
    QByteArray escaped;
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// One family's samples, written after its HELP and TYPE lines so that they stay together.
class Family
{
public:
    Family(QByteArray &out, const char *name, const char *type, const char *help)
        : out_(out)
        , name_(QByteArray(Prefix) + name)
    {
        out_ += "# HELP " + name_ + ' ' + help + '\n';
        out_ += "# TYPE " + name_ + ' ' + type + '\n';
    }

    // labels: already rendered `key="value"` pairs, joined by commas; "" for none.
    void Sample(const QByteArray &labels, const QByteArray &value, const char *suffix = "")
    {
        out_ += name_ + suffix;
        if (!labels.isEmpty())
            out_ += '{' + labels + '}';
        out_ += ' ' + value + '\n';
    }

private:
    QByteArray &out_;
    QByteArray name_;
};

QByteArray Label(const char *key, const QString &value)
{
    return QByteArray(key) + "=\"" + EscapedLabelValue(value) + '"';
}

double AgeSeconds(const QDateTime &from, const QDateTime &now)
{
    return std::max<qint64>(0, from.msecsTo(now)) / 1000.0;
}

} // namespace

void GatewayMetrics::SetLine(int line, const QString &name, const QString &port,
                             const std::vector<std::uint8_t> &addresses)
{
    LineEntry &entry = lines_[line];
    // Another name or port is another line to whoever watches it: its counts start afresh.
    if (entry.name != name || entry.port != port) {
        entry = LineEntry{};
        entry.name = name;
        entry.port = port;
    }
    std::map<std::uint8_t, Unit> units;
    for (const std::uint8_t address : addresses) {
        const auto known = entry.units.find(address);
        units[address] = known != entry.units.end() ? known->second : Unit{};
    }
    entry.units = std::move(units);
}

void GatewayMetrics::RemoveLine(int line)
{
    lines_.erase(line);
}

void GatewayMetrics::Reading(const UnitReading &reading)
{
    const auto line = lines_.find(reading.line);
    if (line == lines_.end())
        return;
    const auto unit = line->second.units.find(reading.address);
    if (unit == line->second.units.end())
        return;
    LineEntry &entry = line->second;
    Unit &counts = unit->second;
    ++entry.polls;
    counts.online = reading.online;
    if (!reading.answered) {
        ++entry.failures;
        return;
    }
    counts.lastAnswer = reading.readAt.isValid() ? reading.readAt : QDateTime::currentDateTimeUtc();
    if (reading.responseMs < 0)
        return;
    ++counts.responses;
    counts.responseMsSum += reading.responseMs;
    for (std::size_t i = 0; i < ResponseBucketsMs.size(); ++i) {
        if (reading.responseMs <= ResponseBucketsMs[i]) {
            ++counts.buckets[i];
            break;
        }
    }
}

void GatewayMetrics::Line(const LineReport &report)
{
    const auto line = lines_.find(report.line);
    if (line == lines_.end())
        return;
    LineEntry &entry = line->second;
    switch (report.state) {
    case LineReport::Open:
        entry.state = LineState::Open;
        entry.why.clear();
        break;
    case LineReport::Lost:
        // A lost line is reported again at each failed reopening: one event until it opens.
        if (entry.state != LineState::Lost)
            ++entry.lostEvents;
        entry.state = LineState::Lost;
        entry.why = report.why;
        break;
    case LineReport::Stopped:
        entry.state = LineState::Stopped;
        entry.why.clear();
        break;
    }
}

void GatewayMetrics::Lent(int line, bool lent)
{
    const auto entry = lines_.find(line);
    if (entry != lines_.end())
        entry->second.lent = lent;
}

void GatewayMetrics::Round(int line)
{
    ++totals_.rounds;
    if (const auto entry = lines_.find(line); entry != lines_.end())
        ++entry->second.rounds;
}

void GatewayMetrics::PositionSent(int)
{
    ++totals_.positions;
}

void GatewayMetrics::ErrorSent(int)
{
    ++totals_.errors;
}

QString GatewayMetrics::StatusLine(bool brokerConnected) const
{
    int units = 0;
    int online = 0;
    long long rounds = 0;
    QStringList lost;
    for (const auto &[index, entry] : lines_) {
        units += static_cast<int>(entry.units.size());
        if (entry.state == LineState::Open)
            for (const auto &[address, unit] : entry.units)
                online += unit.online ? 1 : 0;
        rounds += entry.rounds;
        if (entry.state == LineState::Lost)
            lost << entry.Label();
    }
    QString text = QStringLiteral("%1 units, %2 online; broker %3; %4 rounds")
                       .arg(units)
                       .arg(online)
                       .arg(brokerConnected ? QStringLiteral("connected") : QStringLiteral("away"))
                       .arg(rounds);
    if (!lost.isEmpty())
        text += QStringLiteral("; lost: %1").arg(lost.join(QStringLiteral(", ")));
    return text;
}

namespace {

QByteArray Flag(bool on)
{
    return QByteArray(on ? "1" : "0");
}

QByteArray UnitLabels(const QString &line, std::uint8_t address)
{
    return Label("line", line) + ',' + Label("address", QString::number(address));
}

} // namespace

QByteArray GatewayMetrics::Exposition(const BrokerSnapshot &broker, const QDateTime &now) const
{
    QByteArray out;
    LineFamilies(out);
    UnitFamilies(out, now);
    BrokerFamilies(out, broker);
    return out;
}

void GatewayMetrics::LineFamilies(QByteArray &out) const
{
    const auto perLine = [&](const char *name, const char *type, const char *help, auto value) {
        Family family(out, name, type, help);
        for (const auto &[index, entry] : lines_)
            family.Sample(Label("line", entry.Label()), value(entry));
    };
    {
        Family family(out, "line_info", "gauge", "The gateway's lines and the ports they are on.");
        for (const auto &[index, entry] : lines_)
            family.Sample(Label("line", entry.Label()) + ',' + Label("port", entry.port), "1");
    }
    perLine("line_open", "gauge", "1 while the line's port is open and polled.",
            [&](const LineEntry &entry) { return Flag(entry.state == LineState::Open); });
    perLine("line_lent", "gauge", "1 while the line is lent to a client.",
            [&](const LineEntry &entry) { return Flag(entry.lent); });
    perLine("polls_total", "counter", "Polls of the line's units, answered or not.",
            [](const LineEntry &entry) { return QByteArray::number(entry.polls); });
    perLine("poll_failures_total", "counter", "Polls of the line's units that had no answer.",
            [](const LineEntry &entry) { return QByteArray::number(entry.failures); });
    perLine("line_lost_total", "counter", "Times the line's port was lost or could not be opened.",
            [](const LineEntry &entry) { return QByteArray::number(entry.lostEvents); });
}

void GatewayMetrics::UnitFamilies(QByteArray &out, const QDateTime &now) const
{
    {
        Family family(out, "unit_response_seconds", "histogram",
                      "Time from a poll's question to the unit's answer.");
        for (const auto &[index, entry] : lines_) {
            for (const auto &[address, unit] : entry.units) {
                const QByteArray labels = UnitLabels(entry.Label(), address);
                long long cumulative = 0;
                for (std::size_t i = 0; i < ResponseBucketsMs.size(); ++i) {
                    cumulative += unit.buckets[i];
                    family.Sample(labels + ",le=\"" + Number(ResponseBucketsMs[i] / 1000.0) + '"',
                                  QByteArray::number(cumulative), "_bucket");
                }
                family.Sample(labels + ",le=\"+Inf\"", QByteArray::number(unit.responses),
                              "_bucket");
                family.Sample(labels, Number(unit.responseMsSum / 1000.0), "_sum");
                family.Sample(labels, QByteArray::number(unit.responses), "_count");
            }
        }
    }
    {
        // A unit that never answered has no age rather than a made-up one.
        Family family(out, "unit_last_answer_age_seconds", "gauge",
                      "Seconds since the unit last answered; absent while it never has.");
        for (const auto &[index, entry] : lines_)
            for (const auto &[address, unit] : entry.units)
                if (unit.lastAnswer.isValid())
                    family.Sample(UnitLabels(entry.Label(), address),
                                  Number(AgeSeconds(unit.lastAnswer, now)));
    }
    Family family(out, "unit_available", "gauge",
                  "1 while the unit counts as available (its line open and answering).");
    for (const auto &[index, entry] : lines_)
        for (const auto &[address, unit] : entry.units)
            family.Sample(UnitLabels(entry.Label(), address),
                          Flag(entry.state == LineState::Open && unit.online));
}

void GatewayMetrics::BrokerFamilies(QByteArray &out, const BrokerSnapshot &broker) const
{
    const auto single = [&](const char *name, const char *type, const char *help,
                            const QByteArray &value) {
        Family(out, name, type, help).Sample("", value);
    };
    single("broker_connected", "gauge", "1 while the MQTT broker is connected.",
           Flag(broker.connected));
    single("broker_connects_total", "counter", "Connections the broker accepted.",
           QByteArray::number(broker.connects));
    single("broker_messages_sent_total", "counter", "Messages handed to the MQTT client.",
           QByteArray::number(broker.sent));
    single("broker_messages_delivered_total", "counter",
           "Messages the broker acknowledged (QoS 1) or that were written (QoS 0).",
           QByteArray::number(broker.delivered));
    single("broker_messages_dropped_total", "counter",
           "Messages lost while the broker was away (a full queue, or QoS 0).",
           QByteArray::number(broker.dropped));
    single("broker_queue_messages", "gauge", "Messages waiting for the broker.",
           QByteArray::number(qulonglong(broker.queued)));
    single("broker_in_flight_messages", "gauge", "Messages sent and not yet acknowledged.",
           QByteArray::number(qulonglong(broker.inFlight)));
}

GatewayMetrics::Health GatewayMetrics::HealthSummary(const BrokerSnapshot &broker,
                                                     const QDateTime &now) const
{
    QJsonArray problems;
    QJsonArray lines;
    for (const auto &[index, entry] : lines_) {
        const QString who = entry.name.isEmpty()
                                ? QStringLiteral("line %1").arg(entry.port)
                                : QStringLiteral("line %1 (%2)").arg(entry.name, entry.port);
        QString state;
        switch (entry.state) {
        case LineState::Starting:
            state = QStringLiteral("starting");
            problems.append(who + QStringLiteral(" is not open yet"));
            break;
        case LineState::Open:
            state = QStringLiteral("open");
            break;
        case LineState::Lost:
            state = QStringLiteral("lost");
            problems.append(entry.why.isEmpty() ? who + QStringLiteral(" is lost")
                                                : who + QStringLiteral(" is lost: ") + entry.why);
            break;
        case LineState::Stopped:
            state = QStringLiteral("stopped");
            problems.append(who + QStringLiteral(" is stopped"));
            break;
        }
        QJsonArray units;
        for (const auto &[address, unit] : entry.units) {
            QJsonObject object{
                {QStringLiteral("address"), int(address)},
                {QStringLiteral("available"), entry.state == LineState::Open && unit.online}};
            if (unit.lastAnswer.isValid())
                object.insert(QStringLiteral("lastAnswerAgeSeconds"),
                              AgeSeconds(unit.lastAnswer, now));
            units.append(object);
        }
        QJsonObject object{{QStringLiteral("line"), entry.Label()},
                           {QStringLiteral("port"), entry.port},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("lent"), entry.lent},
                           {QStringLiteral("units"), units}};
        if (!entry.why.isEmpty())
            object.insert(QStringLiteral("why"), entry.why);
        lines.append(object);
    }
    if (!broker.connected)
        problems.append(QStringLiteral("the MQTT broker is not connected"));

    const bool ok = problems.isEmpty();
    const QJsonObject summary{
        {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("failing")},
        {QStringLiteral("problems"), problems},
        {QStringLiteral("broker"), QJsonObject{{QStringLiteral("connected"), broker.connected},
                                               {QStringLiteral("queued"), qint64(broker.queued)}}},
        {QStringLiteral("lines"), lines}};
    return {ok, QJsonDocument(summary).toJson(QJsonDocument::Compact)};
}
