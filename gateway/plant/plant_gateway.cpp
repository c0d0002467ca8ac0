#include "gateway/plant/plant_gateway.h"

#include "gateway/faces/plant_faces.h"
#include "gateway/lend/lend_face.h"
#include "gateway/line/line_worker.h"
#include "gateway/mqtt/discovery_cleanup.h"
#include "gateway/mqtt/mqtt_sets.h"
#include "gateway/mqtt/mqtt_wing.h"
#include "gateway/plant/history_wing.h"
#include "gateway/plant/plant_bus.h"
#include "gateway/plant/plant_lines.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// How often the main thread looks at the broker's events, the stop flag and the lines.
constexpr int TickMs = 20;

// The run: the lines (PlantLines) and the wings that listen to what they learn on the bus:
// MQTT (MqttWing, MqttSets), the faces (health, metrics, Modbus), the change history and the
// lending face; systemd through the hooks.
class PlantGateway
{
public:
    PlantGateway(MessagePublisher &publisher, const GatewaySetup &setup, const PlantHooks &hooks)
        : publisher_(publisher)
        , setup_(setup)
        , hooks_(hooks)
        , queue_(publisher, setup.options.qos, setup.options.queueLimit, hooks.log)
        , mqtt_(queue_, bus_, setup.options)
        , faces_(
              bus_, [this] { return BrokerNow(); }, hooks.log)
        , history_(bus_, hooks.log)
        , sets_(publisher, queue_, bus_, setup.allowSet, hooks.log,
                [this](int line, LineJob job) { lines_.Enqueue(line, std::move(job)); })
        , lines_(bus_, hooks.log, hooks.frames)
    {
    }

    std::optional<GatewayStats> Run(QString *error);

private:
    bool Running() const
    {
        return !(hooks_.stop && hooks_.stop->load()) && queue_.Refusal().isEmpty();
    }
    void Log(const QString &line) const
    {
        if (hooks_.log)
            hooks_.log(line);
    }
    void Declare(const std::vector<LineSetup> &lines);
    void StartLine(const LineSetup &line, int index);
    bool ConnectBroker(QString *error);
    void Tick();
    void CheckDiscovery();
    void HandleReceived();
    void Reload();
    GatewayStats Finish();
    bool StartLending(QString *error);
    BrokerSnapshot BrokerNow() const;

    MessagePublisher &publisher_;
    GatewaySetup setup_;
    const PlantHooks &hooks_;
    PlantBus bus_; // first made, last gone: every wing listens to it
    DeliveryQueue queue_;
    MqttWing mqtt_;
    PlantFaces faces_;
    HistoryWing history_;
    MqttSets sets_;
    PlantLines lines_;
    std::unique_ptr<LendFace> lend_;
    bool discoveryChecked_ = false;
    std::vector<OutgoingMessage> received_; // on our subscriptions, not yet handled
    bool readyTold_ = false;
    QEventLoop loop_;
};

// Every wing learns the lines of now, in their order.
void PlantGateway::Declare(const std::vector<LineSetup> &lines)
{
    mqtt_.DeclareLines(lines);
    faces_.DeclareLines(lines);
    history_.DeclareLines(lines);
    sets_.DeclareLines(lines);
}

void PlantGateway::StartLine(const LineSetup &line, int index)
{
    mqtt_.LineStarted(line);
    lines_.Start(line, index);
}

std::optional<GatewayStats> PlantGateway::Run(QString *error)
{
    if (!faces_.Listen(setup_, error) || !history_.Start(setup_.historyDb, error) ||
        !StartLending(error))
        return std::nullopt;
    Declare(setup_.lines);
    for (std::size_t index = 0; index < setup_.lines.size(); ++index)
        StartLine(setup_.lines[index], static_cast<int>(index));
    // One line named by --port: a port that cannot be opened is a mistake to say at once.
    const bool oneLine = setup_.lines.size() == 1 && setup_.lines.front().name.empty();
    if (oneLine) {
        QString why;
        if (!lines_.WaitForFirstOpen(0, &why)) {
            GatewayStats stats;
            stats.portFailure = why;
            lines_.Clear();
            return stats;
        }
    }
    if (!ConnectBroker(error))
        return std::nullopt;
    discoveryChecked_ = setup_.options.discoveryPrefix.empty();
    CheckDiscovery(); // before the first round, when the broker is there
    sets_.Subscribe();
    lines_.GoAll();

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &bus_, [this] { Tick(); });
    tick.start(TickMs);
    if (Running())
        loop_.exec();
    tick.stop();
    if (hooks_.service.stopping)
        hooks_.service.stopping();
    return Finish();
}

// The broker with our will; the first positions should not be made for nobody: it gets a
// moment to answer.
bool PlantGateway::ConnectBroker(QString *error)
{
    BrokerSettings broker = setup_.broker;
    broker.will = {mqtt_.GatewayStatusTopic(), QByteArrayLiteral("offline"), 1, true};
    std::string why;
    if (!publisher_.Start(broker, &why)) {
        if (error)
            *error =
                QStringLiteral("cannot start the MQTT client: %1").arg(QString::fromStdString(why));
        lines_.Clear();
        return false;
    }
    mqtt_.Online();
    const auto connectBy = Clock::now() + std::chrono::milliseconds(setup_.options.connectWaitMs);
    while (!queue_.Connected() && Running() && Clock::now() < connectBy) {
        publisher_.WaitForEvents(50);
        queue_.Pump();
    }
    if (!queue_.Connected() && Running())
        Log(QStringLiteral("polling without the broker for now; %1")
                .arg(setup_.options.qos > 0 ? QStringLiteral("positions wait in the queue")
                                            : QStringLiteral("positions are lost until it is "
                                                             "reached")));
    return true;
}

GatewayStats PlantGateway::Finish()
{
    lend_.reset(); // a client's stream is stopped while its line still runs
    GatewayStats stats;
    stats.refusal = queue_.Refusal();
    lines_.StopAll(); // each signs off while the others end too
    history_.Stop();
    const GatewayMetrics::Totals &counted = faces_.Metrics().Counted();
    stats.rounds = counted.rounds;
    stats.positions = counted.positions;
    stats.errors = counted.errors;
    if (stats.refusal.isEmpty())
        queue_.Drain(setup_.options.drainMs);
    if (queue_.Connected()) {
        mqtt_.Offline();
        stats.offlineSent = queue_.Drain(1000);
    }
    stats.undelivered = queue_.Queued() + queue_.InFlight();
    publisher_.Stop();
    stats.delivery = queue_.Stats();
    lines_.Clear();
    return stats;
}

// Once, when the broker is first reached.
void PlantGateway::CheckDiscovery()
{
    if (discoveryChecked_ || !queue_.Connected())
        return;
    for (const LineSetup &line : lines_.Setups())
        for (OutgoingMessage &other : RemoveDiscoveryOfUnpolledAddresses(
                 publisher_, queue_, line.options, mqtt_.GatewayStatusTopic(), hooks_.log))
            received_.push_back(std::move(other));
    discoveryChecked_ = true;
}

void PlantGateway::HandleReceived()
{
    for (OutgoingMessage &message : queue_.TakeReceived())
        received_.push_back(std::move(message));
    for (const OutgoingMessage &message : std::exchange(received_, {}))
        emit bus_.messageIn(message);
}

void PlantGateway::Tick()
{
    queue_.Pump();
    if (!Running()) {
        loop_.quit();
        return;
    }
    CheckDiscovery();
    sets_.Subscribe();
    HandleReceived();
    if (hooks_.takeReload && hooks_.takeReload())
        Reload();
    const ServiceHooks &service = hooks_.service;
    const auto status = [this] { return faces_.Metrics().StatusLine(queue_.Connected()); };
    if (!readyTold_ && lines_.AllTried() && service.ready) { // every line tried, the broker asked
        service.ready(status());
        readyTold_ = true;
    }
    if (readyTold_ && service.alive && lines_.AllAlive())
        service.alive(status());
}

bool PlantGateway::StartLending(QString *error)
{
    if (!setup_.lend.on)
        return true;
    std::vector<LendToken> tokens;
    if (!ReadLendTokens(setup_.lendTokenFile, tokens, error))
        return false;
    lend_ = std::make_unique<LendFace>([this](const QString &name) { return lines_.Named(name); },
                                       [this](const QString &name, bool held) {
                                           const int index = lines_.IndexOf(name);
                                           if (index >= 0)
                                               emit bus_.held(index, held, name);
                                       },
                                       std::move(tokens), hooks_.log, setup_.leaseMs,
                                       history_.Recorder());
    QString why;
    if (!lend_->Listen(setup_.lend, setup_.lendCertFile, setup_.lendKeyFile, &why)) {
        if (error)
            *error = QStringLiteral("--lend: %1").arg(why);
        return false;
    }
    Log(QStringLiteral("lending the lines on %1://%2:%3/LINE (a token each)")
            .arg(setup_.lendCertFile.isEmpty() ? QStringLiteral("px550") : QStringLiteral("px550s"),
                 setup_.lend.host)
            .arg(lend_->Port()));
    return true;
}

BrokerSnapshot PlantGateway::BrokerNow() const
{
    const DeliveryStats &stats = queue_.Stats();
    return {queue_.Connected(), stats.connects,  stats.delivered,  stats.sent,
            stats.dropped,      queue_.Queued(), queue_.InFlight()};
}

// The config read again: an unchanged line never pauses, a changed one restarts alone, a
// removed one signs its units off, a new one starts. A config with an error changes nothing.
void PlantGateway::Reload()
{
    QString why;
    const std::optional<GatewaySetup> next = hooks_.reread ? hooks_.reread(&why) : std::nullopt;
    if (!next) {
        Log(QStringLiteral("reload refused, the running lines are kept: %1")
                .arg(why.isEmpty() ? QStringLiteral("no --config to read again") : why));
        return;
    }
    if (next->url.host != setup_.url.host || next->url.port != setup_.url.port ||
        next->url.prefix != setup_.url.prefix || next->modbus != setup_.modbus ||
        next->http != setup_.http || next->options.qos != setup_.options.qos)
        Log(QStringLiteral("reload: the broker, the prefix, QoS and the listeners change only "
                           "with a restart; the lines are reloaded"));
    const PlantLines::Reloaded counts = lines_.Reload(
        next->lines, [this](const LineSetup &line, int index) { StartLine(line, index); });
    setup_.lines = next->lines;
    Declare(setup_.lines);
    emit bus_.reloaded();
    Log(QStringLiteral("reloaded: %1 lines kept running, %2 restarted, %3 started, %4 removed")
            .arg(counts.kept)
            .arg(counts.restarted)
            .arg(counts.started)
            .arg(counts.removed));
}

} // namespace

std::optional<GatewayStats> RunPlantGateway(MessagePublisher &publisher, const GatewaySetup &setup,
                                            const PlantHooks &hooks, QString *error)
{
    PlantGateway gateway(publisher, setup, hooks);
    return gateway.Run(error);
}
