/*
 * Runs the gateway: it polls the units on one line in rounds and publishes positions, unit
 * information, errors and its own status to an MQTT broker. RunGateway starts the publisher, then
 * repeats Gateway::Round, which reads the units that are due and puts messages into the
 * DeliveryQueue. The queue learns of connections and deliveries only when Pump takes the
 * publisher's events, so waits for events are followed by a Pump. At the end the queue is drained,
 * an offline status is sent and the publisher is stopped. ParseBrokerUrl stands apart and shares
 * no state with the run.
 */
#include "service/line_gateway.h"

#include "link/reply_window.h"
#include "service/display_parameters.h"

#include "params/code_tables.h"
#include "params/row_rules.h"
#include "position/device_connection.h"
#include "position/record_position.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// A JSON string literal, quotes and escapes included.
QByteArray JsonString(const QString &text)
{
    // QJsonDocument takes an array or an object at the top, so the text goes in as a one-element
    // array and the brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Leaves the object open: callers append fields that begin with a comma, then the closing brace.
// Building the text by hand keeps time and address in front, where QJsonObject would sort the
// keys.
QByteArray TimeAndAddress(const QDateTime &time, std::uint8_t address)
{
    return "{\"time\":" + JsonString(time.toUTC().toString(Qt::ISODateWithMs)) +
           ",\"address\":" + QByteArray::number(address);
}

QByteArray InfoJson(const QDateTime &time, std::uint8_t address,
                    const DeviceParameterRecord &record)
{
    const char *type = DeviceTypeMnemonic(record.Type);
    return TimeAndAddress(time, address) +
           ",\"type\":" + JsonString(QString::fromLatin1(type ? type : "")) +
           ",\"typeCode\":" + QByteArray::number(record.Type) +
           ",\"version\":" + JsonString(QString::fromStdString(record.SoftwareVersion)) +
           ",\"unit\":" + JsonString(QString::fromLatin1(PositionUnitName(record))) + "}";
}

QByteArray ErrorJson(const QDateTime &time, std::uint8_t address, const QString &error)
{
    return TimeAndAddress(time, address) + ",\"error\":" + JsonString(error) + "}";
}

// What went wrong in the client's last exchange, in words for the error topic.
QString FailureText(const ParameterClient &client, const QString &what)
{
    return ExchangeFailureText(client.LastExchange(), what);
}

// What the gateway remembers of one unit between rounds. Between polls a failing unit is not
// `known`, because Failed() changes both together and a successful position read clears `failing`.
// A new unit is neither, so its first poll reads its information with the link's usual reply time.
struct UnitState
{
    std::uint8_t address = 0;
    bool known = false; // its info was read since it last failed
    DeviceParameterRecord record;
    bool failing = false;
    QString error;
    Clock::time_point nextTry{};
};

// The link's attempts and reply budget, put back however a poll ends.
class Gateway
{
public:
    // Connection and options are held by reference and must outlive the gateway. The queue takes
    // QoS, limit and log here once; changing them in the options later does not reach it.
    Gateway(DeviceConnection &connection, MessagePublisher &publisher,
            const GatewayOptions &options)
        : connection_(connection)
        , options_(options)
        , queue_(publisher, options.qos, options.queueLimit, options.log)
    {
        for (std::uint8_t address : options.addresses)
            units_.push_back({address, false, {}, false, {}, {}});
    }

    DeliveryQueue &Queue() { return queue_; }
    GatewayStats &Stats() { return stats_; }

    // One round: every unit that is due, once.
    bool Round()
    {
        // Stays false when the units are all failing and not yet due, when there are none, or when
        // the stop came first.
        bool polled = false;
        for (UnitState &unit : units_) {
            if (Stopped())
                break;
            if (unit.failing && Clock::now() < unit.nextTry)
                continue;
            Poll(unit);
            polled = true;
            // Pumping after a poll lets deliveries and a lost broker be noticed during a long
            // round, not just between rounds.
            queue_.Pump();
        }
        ++stats_.rounds;
        TrimConnectionMemory();
        return polled;
    }

    // When the next failing unit is due (only asked when none was polled).
    Clock::time_point EarliestRetry() const
    {
        // A unit that has not failed still holds the clock's epoch and would pull the result into
        // the past. With no units the result is the largest time point, and the run simply waits
        // for the stop.
        Clock::time_point earliest = Clock::time_point::max();
        for (const UnitState &unit : units_)
            earliest = std::min(earliest, unit.nextTry);
        return earliest;
    }

    bool Stopped() const { return options_.stop && options_.stop->load(); }

private:
    std::string Topic(std::uint8_t address, const char *leaf) const
    {
        return options_.prefix + '/' + std::to_string(address) + '/' + leaf;
    }

    void Log(const QString &line) const
    {
        if (options_.log)
            options_.log(line);
    }

    void Poll(UnitState &unit)
    {
        ParameterClient &client = connection_.Parameters;
        DeviceLink &link = connection_.Link;
        // A failing unit gets one short question: a silent unit must not hold up the others.
        std::optional<ReplyWindow> probe;
        // One attempt with the probe budget, for example 100 ms. A failing unit is not `known`, so
        // this shortens the type question below.
        if (unit.failing)
            probe.emplace(link, 1, options_.probeBudgetMs);
        const std::uint8_t address = unit.address;
        if (!unit.known) {
            if (!client.DeviceTypeCommand(address, false))
                return Failed(unit, QStringLiteral("the device type"));
            // The unit has answered, so the longer series of reads gets the link's usual attempts
            // and reply time back; under the probe budget a slower reply would count as a new
            // failure.
            if (probe)
                probe->Restore();
            if (const QString failed = ReadDisplayParameters(client, address); !failed.isEmpty())
                return Failed(unit, failed);
            if (!client.ReadSoftwareVersion(address))
                return Failed(unit, QStringLiteral("the software version"));
            // The record has to be copied: all units are read through the same client, and the
            // next one's values replace these.
            unit.record = client.DeviceParameters;
            unit.known = true;
            queue_.SetState(Topic(address, "info"),
                            InfoJson(QDateTime::currentDateTimeUtc(), address, unit.record));
        }
        if (!client.ReadPosition(address))
            return Failed(unit, QStringLiteral("TPOS"));
        const QDateTime receivedAt = QDateTime::currentDateTimeUtc();
        // Taken from the client, not from `unit.record`, whose position dates from the time the
        // unit's information was read.
        const double count = client.DeviceParameters.Position;
        queue_.Send(Topic(address, "position"),
                    PositionJson(receivedAt, address, unit.record, count));
        ++stats_.positions;
        // Only a position ends the failure. A unit that answers for its type but not for TPOS
        // stays failing and causes no second error message.
        if (unit.failing) {
            unit.failing = false;
            unit.error.clear();
            Log(QStringLiteral("address %1 answers again").arg(address));
        }
    }

    void Failed(UnitState &unit, const QString &what)
    {
        // Worded before anything else, since the text describes the client's last exchange and a
        // later request would replace it.
        const QString error = FailureText(connection_.Parameters, what);
        unit.known = false; // it may come back as another unit, or set up anew
        // Counted from the end of the failed attempt: with a retry time of 1000 ms and a probe
        // budget of 100 ms, a silent unit takes about 100 ms out of 1100 ms at most.
        unit.nextTry = Clock::now() + std::chrono::milliseconds(options_.retryMs);
        // One message when it stops answering; the retries that fail too say nothing new.
        if (!unit.failing) {
            queue_.Send(Topic(unit.address, "error"),
                        ErrorJson(QDateTime::currentDateTimeUtc(), unit.address, error));
            ++stats_.errors;
            Log(QStringLiteral("address %1: %2; asking again every %3 ms")
                    .arg(unit.address)
                    .arg(error)
                    .arg(options_.retryMs));
        }
        unit.failing = true;
        unit.error = error;
    }

    // A gateway runs for months: the logs and the response times a window keeps for its
    // operator must not grow without end here.
    void TrimConnectionMemory()
    {
        constexpr int MaxLines = 1000;
        // Checked once a round, so a log may pass the limit by what one round adds; it is then
        // emptied completely.
        if (connection_.StatusLog.Lines().size() > MaxLines)
            connection_.StatusLog.Clear();
        if (connection_.MessageTrace.Lines().size() > MaxLines)
            connection_.MessageTrace.Clear();
        std::vector<int> &times = connection_.Link.Statistics().responseMs;
        // Halving makes the move to the front rare: 100001 times become 50001, and about 50000
        // more fit before the next cut.
        if (times.size() > 100000)
            times.erase(times.begin(), times.begin() + times.size() / 2);
    }

    DeviceConnection &connection_;
    const GatewayOptions &options_;
    DeliveryQueue queue_;
    std::vector<UnitState> units_;
    GatewayStats stats_;
};

bool ShowsDegrees(const DeviceParameterRecord &record)
{
    // As the numeric display decides: only the incremental rotary types fold into a turn.
    return record.Unit == 0 && record.Modulo360 == 1 &&
           (record.Type == E_Incr || record.Type == E_1Vpp);
}

} // namespace

std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<BrokerUrl> {
        if (error)
            *error = QStringLiteral("%1: %2 (expected mqtt://HOST:PORT/PREFIX)")
                         .arg(QString::fromStdString(url), why);
        return std::nullopt;
    };
    const QString text = QString::fromStdString(url);
    const QString scheme = QStringLiteral("mqtt://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive))
        return fail(QStringLiteral("only mqtt:// is understood"));
    // The scheme goes first because it contains slashes itself; the first slash after it ends the
    // authority.
    const QString rest = text.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    QString path = slash < 0 ? QString() : rest.mid(slash + 1);
    // Secrets on a command line end up in shell histories and process lists.
    if (authority.contains(QLatin1Char('@')))
        return fail(QStringLiteral("a user name or password is not taken in the URL"));

    BrokerUrl broker;
    QString portText;
    // In brackets the colons belong to the address, so the port is looked for after the closing
    // bracket only. In [::1]:1884 the bracket is at index 4, which gives the 3 characters ::1 as
    // host and :1884 as the text after it.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("unclosed ["));
        broker.host = authority.mid(1, close - 1).toStdString();
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return fail(QStringLiteral("unexpected text after ]"));
        portText = after.mid(1);
        if (after.isEmpty())
            portText.clear();
    } else {
        // Without brackets ::1:1884 could be an address alone or an address with a port, so more
        // than one colon is refused instead of guessed at.
        if (authority.count(QLatin1Char(':')) > 1)
            return fail(QStringLiteral("an IPv6 address goes in brackets"));
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        broker.host = (colon < 0 ? authority : authority.left(colon)).toStdString();
        if (colon >= 0) {
            portText = authority.mid(colon + 1);
            if (portText.isEmpty())
                return fail(QStringLiteral("no port after :"));
        }
    }
    if (broker.host.empty())
        return fail(QStringLiteral("no host"));
    // An empty `portText` keeps the default port of BrokerUrl. Text such as 18x fails the
    // conversion, and 0 and 65536 fail the range check.
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return fail(QStringLiteral("the port must be 1..65535"));
        broker.port = port;
    }
    // Trailing slashes go before the test for empty levels, so hall// is accepted as hall while
    // hall//a is refused. A path of slashes alone becomes empty and keeps the default prefix.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.isEmpty()) {
        if (path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')))
            return fail(QStringLiteral("+ and # are wildcards, not topic text"));
        if (path.contains(QStringLiteral("//")))
            return fail(QStringLiteral("empty topic level in the prefix"));
        broker.prefix = path.toStdString();
    }
    return broker;
}

const char *PositionUnitName(const DeviceParameterRecord &record)
{
    // Keeps types outside the known range from being given a unit just because their unit code
    // happens to be 0.
    if (record.Type < M_Sens || record.Type > E_SSI)
        return "";
    switch (record.Unit) {
    case 0:
        return ShowsDegrees(record) ? "deg" : "mm";
    case 1:
        return "inch";
    case 2:
        return "ifrct";
    default:
        return "";
    }
}

QByteArray PositionJson(const QDateTime &time, std::uint8_t address,
                        const DeviceParameterRecord &record, double count)
{
    // The text is made from the full count; the "count" field below is cut to a whole number. The
    // cast there also keeps QByteArray::number from rounding a double to six digits, which would
    // turn 1234567 into 1.23457e+06.
    const PositionText shown = PositionTextFor(record, count);
    return TimeAndAddress(time, address) +
           ",\"count\":" + QByteArray::number(static_cast<qint64>(count)) +
           ",\"text\":" + JsonString(QString::fromStdString(shown.text)) +
           ",\"unit\":" + JsonString(QString::fromLatin1(PositionUnitName(record))) + "}";
}

// --- DeliveryQueue ---

DeliveryQueue::DeliveryQueue(MessagePublisher &publisher, int qos, std::size_t limit,
                             GatewayLog log)
    : publisher_(publisher)
    , qos_(qos)
    , limit_(std::max<std::size_t>(limit, 1))
    , log_(std::move(log))
{
}

// Keeps the latest payload per topic and sends it again on every new connection. States bypass the
// queue and its limit, so a long time without the broker cannot push them out. They go out with
// QoS 1 whatever the gateway's own QoS is.
void DeliveryQueue::SetState(const std::string &topic, const QByteArray &payload)
{
    OutgoingMessage message{topic, payload, 1, true};
    const auto same = std::find_if(states_.begin(), states_.end(),
                                   [&](const OutgoingMessage &m) { return m.topic == topic; });
    if (same != states_.end())
        *same = message;
    else
        states_.push_back(message);
    if (connected_)
        Hand(message); // when refused, the next connection sends it
}

// With QoS 0 a message is handed over at once or counted as dropped; nothing is kept for later.
// With a higher QoS it joins the end of the queue, and Pump decides when it goes out.
void DeliveryQueue::Send(const std::string &topic, const QByteArray &payload)
{
    OutgoingMessage message{topic, payload, qos_, false};
    if (qos_ == 0) {
        if (!connected_ || !Hand(message))
            ++stats_.dropped;
        return;
    }
    queue_.push_back(std::move(message));
    // The newest message is kept and the oldest goes: with a limit of 3, a fourth message pushes
    // out the first. The check comes before Pump, so it also applies while connected.
    if (queue_.size() > limit_) {
        queue_.pop_front();
        // Equal counts mean that nothing was dropped since the last connection, so a long outage
        // logs this line once and not per message. Pump moves the mark when the broker is back.
        if (stats_.dropped++ == droppedAtLastReport_ && log_)
            log_(QStringLiteral("queue full (%1 messages): dropping the oldest").arg(limit_));
    }
    Pump();
}

// Gives a message to the publisher and remembers its id until the delivery is reported. An id of 0
// means it was refused: nothing is recorded, and the caller decides whether to keep the message.
bool DeliveryQueue::Hand(const OutgoingMessage &message)
{
    const int id = publisher_.Publish(message);
    if (id == 0)
        return false;
    // The QoS is kept with the id because a lost connection clears the QoS 0 entries and leaves
    // the others waiting.
    inFlight_[id] = message.qos;
    ++stats_.sent;
    return true;
}

void DeliveryQueue::SendStates()
{
    // A refusal is ignored here, since the state stays stored and goes out with the next
    // connection.
    for (const OutgoingMessage &state : states_)
        Hand(state);
}

// Takes the publisher's events first, then fills the free places in the window. This order lets a
// delivery or a new connection reported just now release queued messages in the same call.
void DeliveryQueue::Pump()
{
    for (const PublisherEvent &event : publisher_.TakeEvents()) {
        switch (event.kind) {
        case PublisherEvent::Connected: {
            connected_ = true;
            ++stats_.connects;
            QString line = QStringLiteral("connected to the broker");
            if (!queue_.empty())
                line += QStringLiteral(", sending %1 queued messages").arg(queue_.size());
            if (stats_.dropped > droppedAtLastReport_)
                line += QStringLiteral(" (%1 dropped so far)").arg(stats_.dropped);
            droppedAtLastReport_ = stats_.dropped;
            if (log_)
                log_(line);
            // States go out before the queued messages, which are handed over after the event
            // loop, so subscribers learn the status and the units before the positions.
            SendStates();
            break;
        }
        case PublisherEvent::Disconnected:
            connected_ = false;
            // A QoS 0 message not yet written is gone with the connection; QoS 1 ones are
            // the client's to send again.
            std::erase_if(inFlight_, [](const auto &entry) { return entry.second == 0; });
            if (log_)
                log_(QStringLiteral("lost the broker (%1); %2")
                         .arg(QString::fromStdString(event.text),
                              qos_ > 0 ? QStringLiteral("queuing up to %1 messages").arg(limit_)
                                       : QStringLiteral("messages are lost until it is back")));
            break;
        case PublisherEvent::ConnectFailed:
            if (log_)
                log_(QStringLiteral("broker: %1; next try in %2 s")
                         .arg(QString::fromStdString(event.text))
                         .arg(event.retryMs / 1000.0));
            break;
        case PublisherEvent::Delivered:
            // An id no longer waiting, such as one cleared by a disconnect, is not counted as
            // delivered.
            if (inFlight_.erase(event.messageId) > 0)
                ++stats_.delivered;
            break;
        }
    }
    // The window bounds what is handed over but not confirmed. A message leaves the queue only
    // once it was accepted, so a refusal keeps it in front and the order holds; the loop then ends
    // instead of trying the same message again.
    while (connected_ && !queue_.empty() && inFlight_.size() < Window) {
        if (!Hand(queue_.front()))
            break;
        queue_.pop_front();
    }
}

// True once nothing is queued or unconfirmed, states included. Pump runs before the clock is
// looked at, so even a timeout of 0 makes one attempt.
bool DeliveryQueue::Drain(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (queue_.empty() && inFlight_.empty())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // Waits are cut into pieces of at most 50 ms, and the last one to the time left, so the
        // deadline is kept closely.
        publisher_.WaitForEvents(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

// --- the run ---

std::optional<GatewayStats> RunGateway(DeviceConnection &connection, MessagePublisher &publisher,
                                       BrokerSettings broker, const GatewayOptions &options,
                                       QString *error)
{
    const std::string statusTopic = options.prefix + "/status";
    // The will has to be part of the settings before Start. By the MQTT standard the broker
    // publishes it when the connection breaks without a proper goodbye, so a crash also ends in
    // "offline".
    broker.will = {statusTopic, QByteArrayLiteral("offline"), 1, true};
    std::string why;
    if (!publisher.Start(broker, &why)) {
        if (error)
            *error =
                QStringLiteral("cannot start the MQTT client: %1").arg(QString::fromStdString(why));
        return std::nullopt;
    }
    Gateway gateway(connection, publisher, options);
    DeliveryQueue &queue = gateway.Queue();
    // Stored for now, as no connection has been pumped yet. Later connections send it again and so
    // replace an "offline" the broker published from the will.
    queue.SetState(statusTopic, QByteArrayLiteral("online"));
    // The first positions should not be made for nobody: give the broker a moment.
    const auto connectBy = Clock::now() + std::chrono::milliseconds(options.connectWaitMs);
    // A missing broker only delays the start by `connectWaitMs`; polling begins all the same.
    while (!queue.Connected() && !gateway.Stopped() && Clock::now() < connectBy) {
        publisher.WaitForEvents(50);
        queue.Pump();
    }
    if (!queue.Connected() && options.log)
        options.log(QStringLiteral("polling without the broker for now; %1")
                        .arg(options.qos > 0 ? QStringLiteral("positions wait in the queue")
                                             : QStringLiteral("positions are lost until it is "
                                                              "reached")));

    while (!gateway.Stopped()) {
        const auto roundStart = Clock::now();
        const bool polled = gateway.Round();
        // Measured from the start of the round: at 1000 ms, a round of 300 ms is followed by a
        // wait of 700 ms. One of 1200 ms is followed at once by the next, and the lost time is not
        // made up.
        auto next = roundStart + std::chrono::milliseconds(options.everyMs);
        // Without this, rounds with nobody to ask would follow one another without a pause when
        // `everyMs` is 0.
        if (!polled) // every unit is failing and none is due yet
            next = std::max(next, gateway.EarliestRetry());
        // Wait for the next round, minding the broker meanwhile.
        while (!gateway.Stopped()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            if (left.count() <= 0)
                break;
            publisher.WaitForEvents(static_cast<int>(std::min<long long>(left.count(), 50)));
            queue.Pump();
        }
    }

    GatewayStats &stats = gateway.Stats();
    queue.Drain(options.drainMs);
    if (queue.Connected()) {
        // Stopping properly keeps the broker from publishing the will, so "offline" is sent here.
        // It also replaces the stored "online", so a reconnect during the last drain cannot
        // announce the gateway again.
        queue.SetState(statusTopic, QByteArrayLiteral("offline"));
        // True only if everything else in flight was confirmed within that second too.
        stats.offlineSent = queue.Drain(1000);
    }
    // Counts messages still queued and those handed over but not confirmed, as they stand before
    // the publisher is stopped.
    stats.undelivered = queue.Queued() + queue.InFlight();
    publisher.Stop();
    stats.delivery = queue.Stats();
    return stats;
}
