#include "gateway/plant/plant_gateway.h"

#include "gateway/mqtt/discovery_cleanup.h"
#include "gateway/lend/lend_face.h"
#include "gateway/line/line_worker.h"
#include "gateway/faces/plant_faces.h"
#include "gateway/mqtt/unit_set.h"
#include "service/history/history_recorder.h"
#include "service/history/history_rows.h"
#include "service/device_connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A line as the change history names it: its name, or its port in the one-line form.
QString HistoryLineName(const LineSetup &setup)
{
    return QString::fromStdString(setup.name.empty() ? setup.port : setup.name);
}

// A line thread that has shown no life for this long is stuck: the watchdog is no longer fed.
// A round of silent units is many short probes, each of which shows life.
constexpr auto StuckAfter = std::chrono::seconds(10);
// How often the main thread looks at the broker's events, the stop flag and the lines.
constexpr int TickMs = 20;

class PlantGateway : public QObject
{
public:
    PlantGateway(MessagePublisher &publisher, const GatewaySetup &setup, const PlantHooks &hooks)
        : publisher_(publisher)
        , setup_(setup)
        , hooks_(hooks)
        , statusTopic_(setup.options.prefix + "/status")
        , queue_(publisher, setup.options.qos, setup.options.queueLimit, hooks.log)
        , faces_([this] { return BrokerNow(); }, hooks.log)
    {
        qRegisterMetaType<UnitReading>();
        qRegisterMetaType<LineReport>();
    }

    std::optional<GatewayStats> Run(QString *error);

private:
    struct Line
    {
        std::unique_ptr<LineWorker> worker;
        bool opened = false; // its first open was reported
        bool openFailed = false;
        QString openFailure;
    };

    bool Running() const
    {
        return !(hooks_.stop && hooks_.stop->load()) && queue_.Refusal().isEmpty();
    }
    void Log(const QString &line) const
    {
        if (hooks_.log)
            hooks_.log(line);
    }
    Line &StartLine(const LineSetup &setup, int index);
    void StopLine(Line &line);
    bool WaitForFirstOpen(Line &line);
    void Tick();
    void CheckDiscovery();
    void SubscribeToSets();
    void HandleReceived();
    void HandleSet(const OutgoingMessage &message);
    void Reload();
    QString StatusLine() const;
    bool LinesAlive() const;
    bool StartLending(QString *error);
    bool StartHistory(QString *error);
    void LineHeld(const QString &name, bool held);
    BrokerSnapshot BrokerNow() const;

    MessagePublisher &publisher_;
    GatewaySetup setup_;
    const PlantHooks &hooks_;
    const std::string statusTopic_;
    DeliveryQueue queue_;
    PlantFaces faces_;
    std::unique_ptr<LendFace> lend_;
    std::unique_ptr<HistoryRecorder> history_; // every set made through the gateway
    std::vector<std::unique_ptr<Line>> lines_;
    GatewayStats ended_; // counts of the lines a reload took away
    bool discoveryChecked_ = false;
    std::vector<OutgoingMessage> received_; // on our subscriptions, not yet handled
    std::vector<std::string> setTopics_;    // subscribed to
    long long setsSubscribedAt_ = -1;       // on that connection (the broker's count)
    bool readyTold_ = false;
    QEventLoop loop_;
};

PlantGateway::Line &PlantGateway::StartLine(const LineSetup &setup, int index)
{
    auto line = std::make_unique<Line>();
    LineSetup withHistory = setup;
    if (HistoryRecorder *history = history_.get()) {
        withHistory.options.recordChange = [history,
                                            name = HistoryLineName(setup)](HistoryEntry entry) {
            entry.line = name;
            history->Record(std::move(entry));
        };
    }
    line->worker = std::make_unique<LineWorker>(withHistory, index, hooks_.log);
    LineWorker *worker = line->worker.get();
    Line *state = line.get();
    // Queued to this thread: the worker's thread never touches the queue or the faces.
    connect(worker, &LineWorker::message, this,
            [this](const QByteArray &topic, const QByteArray &payload, bool retain) {
                if (retain)
                    queue_.SetState(topic.toStdString(), payload);
                else
                    queue_.Send(topic.toStdString(), payload);
            });
    connect(worker, &LineWorker::reading, this,
            [this](const UnitReading &reading) { faces_.Reading(reading); });
    connect(worker, &LineWorker::report, this, [this, state](const LineReport &report) {
        faces_.Report(report);
        if (state->opened)
            return;
        state->opened = true;
        state->openFailed = report.state == LineReport::Lost;
        state->openFailure = report.why;
    });
    worker->start();
    lines_.push_back(std::move(line));
    return *lines_.back();
}

// The line's thread signs its units off and ends; what it said on the way is delivered.
void PlantGateway::StopLine(Line &line)
{
    LineWorker &worker = *line.worker;
    worker.Stop();
    worker.wait();
    QCoreApplication::sendPostedEvents(this);
    ended_.rounds += worker.Rounds();
    ended_.positions += worker.Positions();
    ended_.errors += worker.Errors();
}

bool PlantGateway::WaitForFirstOpen(Line &line)
{
    while (!line.opened && line.worker->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(this);
    return line.opened && !line.openFailed;
}

std::optional<GatewayStats> PlantGateway::Run(QString *error)
{
    if (!faces_.Listen(setup_, error) || !StartHistory(error) || !StartLending(error))
        return std::nullopt;
    faces_.DeclareLines(setup_.lines);
    for (std::size_t index = 0; index < setup_.lines.size(); ++index)
        StartLine(setup_.lines[index], static_cast<int>(index));
    // One line named by --port: a port that cannot be opened is a mistake to say at once.
    const bool oneLine = setup_.lines.size() == 1 && setup_.lines.front().name.empty();
    if (oneLine && !WaitForFirstOpen(*lines_.front())) {
        GatewayStats stats;
        stats.portFailure = lines_.front()->openFailure;
        lines_.front()->worker->Stop();
        lines_.clear();
        return stats;
    }

    BrokerSettings broker = setup_.broker;
    broker.will = {statusTopic_, QByteArrayLiteral("offline"), 1, true};
    std::string why;
    if (!publisher_.Start(broker, &why)) {
        if (error)
            *error =
                QStringLiteral("cannot start the MQTT client: %1").arg(QString::fromStdString(why));
        lines_.clear();
        return std::nullopt;
    }
    queue_.SetState(statusTopic_, QByteArrayLiteral("online"));
    // The first positions should not be made for nobody: give the broker a moment.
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
    discoveryChecked_ = setup_.options.discoveryPrefix.empty();
    CheckDiscovery(); // before the first round, when the broker is there
    SubscribeToSets();
    for (const auto &line : lines_)
        line->worker->Go();

    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [this] { Tick(); });
    tick.start(TickMs);
    if (Running())
        loop_.exec();
    tick.stop();
    if (hooks_.service.stopping)
        hooks_.service.stopping();

    lend_.reset(); // a client's stream is stopped while its line still runs
    GatewayStats stats = ended_;
    stats.refusal = queue_.Refusal();
    for (const auto &line : lines_)
        line->worker->Stop(); // all at once: each signs off while the others end too
    for (const auto &line : lines_)
        StopLine(*line);
    // Rows that waited for a store that never came back end with the gateway: said, not hidden.
    if (history_) {
        history_->Flush(2000);
        if (const std::size_t waiting = history_->Waiting(); waiting > 0)
            Log(QStringLiteral("the change history never came back; rows of sets made through "
                               "the gateway that are not in it: %1")
                    .arg(waiting));
    }
    stats.rounds = ended_.rounds;
    stats.positions = ended_.positions;
    stats.errors = ended_.errors;
    if (stats.refusal.isEmpty())
        queue_.Drain(setup_.options.drainMs);
    if (queue_.Connected()) {
        queue_.SetState(statusTopic_, QByteArrayLiteral("offline"));
        stats.offlineSent = queue_.Drain(1000);
    }
    stats.undelivered = queue_.Queued() + queue_.InFlight();
    publisher_.Stop();
    stats.delivery = queue_.Stats();
    lines_.clear();
    return stats;
}

// Once, when the broker is first reached.
void PlantGateway::CheckDiscovery()
{
    if (discoveryChecked_ || !queue_.Connected())
        return;
    for (const auto &line : lines_) {
        GatewayOptions options = line->worker->Setup().options;
        options.log = hooks_.log;
        for (OutgoingMessage &other :
             RemoveDiscoveryOfUnpolledAddresses(publisher_, queue_, options, statusTopic_))
            received_.push_back(std::move(other));
    }
    discoveryChecked_ = true;
}

// Each unit's set topic, on every connection (the broker forgets a client's subscriptions), and
// again after a reload changed the lines.
void PlantGateway::SubscribeToSets()
{
    std::vector<std::string> topics;
    for (const auto &line : lines_) {
        const GatewayOptions &options = line->worker->Setup().options;
        for (std::uint8_t address : options.addresses)
            topics.push_back(options.prefix + '/' + std::to_string(address) + "/set");
    }
    const long long connects = queue_.Stats().connects;
    if (!queue_.Connected() || (topics == setTopics_ && connects == setsSubscribedAt_))
        return;
    if (connects == setsSubscribedAt_)
        publisher_.Unsubscribe(setTopics_);
    if (!publisher_.Subscribe(topics))
        return;
    setTopics_ = std::move(topics);
    setsSubscribedAt_ = connects;
}

void PlantGateway::HandleReceived()
{
    for (OutgoingMessage &message : queue_.TakeReceived())
        received_.push_back(std::move(message));
    for (const OutgoingMessage &message : std::exchange(received_, {}))
        HandleSet(message);
}

// A set request: refused at once when sets are off or it does not read, else run by its line
// between two polls; the result goes to TOPIC/result either way.
void PlantGateway::HandleSet(const OutgoingMessage &message)
{
    const std::string &topic = message.topic;
    const std::string resultTopic = topic + "/result";
    const QString topicText = QString::fromStdString(topic);
    // A command is not a state: one a broker kept would be run again on every reconnection.
    if (message.retain) {
        Log(QStringLiteral("a retained message on %1 is not run: a set is sent without the "
                           "retain flag (an empty retained message clears it)")
                .arg(topicText));
        return;
    }
    for (const auto &line : lines_) {
        LineWorker &worker = *line->worker;
        const GatewayOptions &options = worker.Setup().options;
        for (std::uint8_t address : options.addresses) {
            if (topic != options.prefix + '/' + std::to_string(address) + "/set")
                continue;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (!setup_.allowSet) {
                Log(QStringLiteral("a set on %1 is not run: sets are off (--allow-set)")
                        .arg(topicText));
                return queue_.Send(resultTopic, RefusedSetResult(address, SetsOffText(), now));
            }
            QString why;
            const std::optional<UnitSetRequest> request =
                ParseUnitSetRequest(message.payload, &why);
            if (!request) {
                Log(QStringLiteral("a set on %1 is refused: %2").arg(topicText, why));
                return queue_.Send(resultTopic, RefusedSetResult(address, why, now));
            }
            Log(QStringLiteral("a set on %1: %2")
                    .arg(topicText, QString::fromUtf8(message.payload)));
            const GatewayLog log = hooks_.log;
            HistoryRecorder *history = history_.get();
            const QString lineName = HistoryLineName(worker.Setup());
            worker.Enqueue({address, [address, request = *request, resultTopic, topicText, log,
                                      history, lineName](DeviceConnection &connection,
                                                         LineOutput &output, GatewayPoller &) {
                                const UnitSetResult ran =
                                    RunUnitSet(connection.Parameters, address, request,
                                               QDateTime::currentDateTimeUtc());
                                const QByteArray result = UnitSetResultJson(ran);
                                if (log)
                                    log(QStringLiteral("the set on %1 ran: %2")
                                            .arg(topicText, QString::fromUtf8(result)));
                                output.Send(resultTopic, result);
                                if (!history)
                                    return;
                                HistoryEntry by =
                                    NewHistoryEntry(GatewayHistoryProgram(), lineName, address);
                                by.reason = QStringLiteral("set over MQTT on %1").arg(topicText);
                                for (HistoryEntry &entry : UnitSetRows(by, ran))
                                    history->Record(std::move(entry));
                            }});
            return;
        }
    }
}

void PlantGateway::Tick()
{
    queue_.Pump();
    if (!Running()) {
        loop_.quit();
        return;
    }
    CheckDiscovery();
    SubscribeToSets();
    HandleReceived();
    if (hooks_.takeReload && hooks_.takeReload())
        Reload();
    const ServiceHooks &service = hooks_.service;
    const bool tried = std::all_of(lines_.begin(), lines_.end(),
                                   [](const auto &line) { return line->worker->Tried(); });
    if (!readyTold_ && tried && service.ready) { // every line tried, the broker asked
        service.ready(StatusLine());
        readyTold_ = true;
    }
    if (readyTold_ && service.alive && LinesAlive())
        service.alive(StatusLine());
}

bool PlantGateway::StartHistory(QString *error)
{
    const std::optional<HistoryLocation> where = ChosenHistoryLocation(setup_.historyDb, error);
    if (!where)
        return false;
    const GatewayLog log = hooks_.log;
    const auto problem = [log](const QString &why) {
        if (log)
            log(QStringLiteral("the change history cannot be written; the sets go on and their "
                               "rows wait here until it can: %1")
                    .arg(why));
    };
    const auto back = [log](const HistoryRecorder::Back &returned) {
        if (!log)
            return;
        QString text =
            QStringLiteral("the change history is written again, with the %1 rows that waited "
                           "for it")
                .arg(returned.written);
        if (returned.lost > 0)
            text += QStringLiteral("; %1 older ones were given up, more than %2 waited")
                        .arg(returned.lost)
                        .arg(HistoryRecorder::MaxWaiting);
        log(text);
    };
    history_ = std::make_unique<HistoryRecorder>(*where, problem, back);
    return true;
}

bool PlantGateway::StartLending(QString *error)
{
    if (!setup_.lend.on)
        return true;
    std::vector<LendToken> tokens;
    if (!ReadLendTokens(setup_.lendTokenFile, tokens, error))
        return false;
    lend_ = std::make_unique<LendFace>(
        [this](const QString &name) -> LineWorker * {
            for (const auto &line : lines_)
                if (line && QString::fromStdString(line->worker->Setup().name) == name)
                    return line->worker.get();
            return nullptr;
        },
        [this](const QString &name, bool held) { LineHeld(name, held); }, std::move(tokens),
        hooks_.log, setup_.leaseMs, history_.get());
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

// A line a client holds is "lent" on its status topic and in /healthz until it is given back.
void PlantGateway::LineHeld(const QString &name, bool held)
{
    for (const auto &line : lines_) {
        const LineSetup &setup = line->worker->Setup();
        if (QString::fromStdString(setup.name) != name)
            continue;
        faces_.Lent(line->worker->Index(), held);
        queue_.SetState(setup.options.prefix + "/status",
                        held ? QByteArrayLiteral("lent") : QByteArrayLiteral("online"));
    }
}

BrokerSnapshot PlantGateway::BrokerNow() const
{
    const DeliveryStats &stats = queue_.Stats();
    return {queue_.Connected(), stats.connects,  stats.delivered,  stats.sent,
            stats.dropped,      queue_.Queued(), queue_.InFlight()};
}

bool PlantGateway::LinesAlive() const
{
    const auto now = Clock::now();
    return std::all_of(lines_.begin(), lines_.end(), [&](const auto &line) {
        return line->worker->isRunning() && now - line->worker->LastAlive() < StuckAfter;
    });
}

// "3 units, 2 online; broker connected; 120 rounds": what `systemctl status` shows.
QString PlantGateway::StatusLine() const
{
    int units = 0;
    int online = 0;
    long long rounds = 0;
    QStringList lost;
    for (const auto &line : lines_) {
        const LineWorker &worker = *line->worker;
        units += static_cast<int>(worker.Setup().options.addresses.size());
        online += worker.UnitsOnline();
        rounds += worker.Rounds();
        if (worker.LineLost())
            lost << QString::fromStdString(worker.Setup().name.empty() ? worker.Setup().port
                                                                       : worker.Setup().name);
    }
    QString text =
        QStringLiteral("%1 units, %2 online; broker %3; %4 rounds")
            .arg(units)
            .arg(online)
            .arg(queue_.Connected() ? QStringLiteral("connected") : QStringLiteral("away"))
            .arg(rounds);
    if (!lost.isEmpty())
        text += QStringLiteral("; lost: %1").arg(lost.join(QStringLiteral(", ")));
    return text;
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
    // Unchanged lines keep running under their new place; the rest stop before any new line
    // starts, so that a line that moved keeps its port free for its successor.
    std::vector<std::unique_ptr<Line>> kept(next->lines.size());
    for (std::size_t index = 0; index < next->lines.size(); ++index) {
        const auto same = std::find_if(lines_.begin(), lines_.end(), [&](const auto &line) {
            return line && SameLineSetup(line->worker->Setup(), next->lines[index]);
        });
        if (same == lines_.end())
            continue;
        (*same)->worker->SetIndex(static_cast<int>(index));
        kept[index] = std::move(*same);
    }
    int restarted = 0, removed = 0, started = 0;
    for (auto &line : lines_) {
        if (!line)
            continue;
        const std::string &name = line->worker->Setup().name;
        const bool changed =
            std::any_of(next->lines.begin(), next->lines.end(),
                        [&](const LineSetup &wanted) { return wanted.name == name; });
        StopLine(*line);
        ++(changed ? restarted : removed);
    }
    lines_.clear();
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (kept[index])
            continue;
        StartLine(next->lines[index], static_cast<int>(index)).worker->Go();
        kept[index] = std::move(lines_.back());
        lines_.pop_back();
        ++started;
    }
    lines_ = std::move(kept);
    setup_.lines = next->lines;
    faces_.DeclareLines(setup_.lines);
    Log(QStringLiteral("reloaded: %1 lines kept running, %2 restarted, %3 started, %4 removed")
            .arg(static_cast<int>(lines_.size()) - started)
            .arg(restarted)
            .arg(started - restarted)
            .arg(removed));
}

} // namespace

std::optional<GatewayStats> RunPlantGateway(MessagePublisher &publisher, const GatewaySetup &setup,
                                            const PlantHooks &hooks, QString *error)
{
    PlantGateway gateway(publisher, setup, hooks);
    return gateway.Run(error);
}
