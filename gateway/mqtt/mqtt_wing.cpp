#include "gateway/mqtt/mqtt_wing.h"

#include "gateway/mqtt/delivery.h"
#include "gateway/mqtt/payloads.h"
#include "gateway/mqtt/topics.h"
#include "gateway/plant/plant_bus.h"

#include <cstdlib>

MqttWing::MqttWing(DeliveryQueue &queue, PlantBus &bus, const GatewayOptions &gateway)
    : queue_(queue)
    , bus_(bus)
    , statusTopic_(StatusTopic(gateway.prefix))
{
    QObject::connect(&bus, &PlantBus::read, &bus, [this](const UnitReading &r) { Read(r); });
    QObject::connect(&bus, &PlantBus::known, &bus, [this](const UnitKnown &k) { Known(k); });
    QObject::connect(&bus, &PlantBus::failed, &bus, [this](const UnitFailed &f) { Failed(f); });
    QObject::connect(&bus, &PlantBus::drifted, &bus, [this](const UnitDrifted &d) { Drifted(d); });
    QObject::connect(&bus, &PlantBus::lineChanged, &bus,
                     [this](const LineReport &report) { LineChanged(report); });
    QObject::connect(&bus, &PlantBus::held, &bus,
                     [this](int line, bool held, const QString &) { Held(line, held); });
}

void MqttWing::DeclareLines(const std::vector<LineSetup> &lines)
{
    lines_ = lines;
}

std::string MqttWing::GatewayStatusTopic() const
{
    return statusTopic_;
}

void MqttWing::Online()
{
    queue_.SetState(GatewayStatusTopic(), QByteArrayLiteral("online"));
}

void MqttWing::Offline()
{
    queue_.SetState(GatewayStatusTopic(), QByteArrayLiteral("offline"));
}

void MqttWing::LineStarted(const LineSetup &line)
{
    const GatewayOptions &options = line.options;
    for (std::uint8_t address : options.addresses) {
        units_[{options.prefix, address}] = UnitState{};
        if (!options.discoveryPrefix.empty())
            queue_.SetState(
                DiscoveryTopic(options.discoveryPrefix, options.prefix, address),
                DiscoveryJson(options.prefix, address, UnitDescription{}, GatewayStatusTopic()));
    }
}

const LineSetup *MqttWing::LineAt(int index) const
{
    return index >= 0 && index < static_cast<int>(lines_.size()) ? &lines_[index] : nullptr;
}

MqttWing::UnitState &MqttWing::StateOf(const LineSetup &line, std::uint8_t address)
{
    return units_[{line.options.prefix, address}];
}

void MqttWing::Availability(const LineSetup &line, std::uint8_t address, UnitState &state,
                            bool online)
{
    state.availability = online ? 1 : 0;
    queue_.SetState(TopicOf(line.options.prefix, address, UnitTopic::Availability),
                    online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline"));
}

// Every poll's position, or with --on-change one that moved enough or is due again.
bool MqttWing::PositionDue(const GatewayOptions &line, UnitState &state, std::int64_t count)
{
    const auto now = std::chrono::steady_clock::now();
    if (line.onChangeCounts >= 0 && state.published &&
        std::llabs(count - state.publishedCount) <= line.onChangeCounts &&
        now - state.publishedAt < std::chrono::seconds(line.heartbeatS))
        return false;
    state.published = true;
    state.publishedCount = count;
    state.publishedAt = now;
    return true;
}

void MqttWing::Read(const UnitReading &reading)
{
    const LineSetup *line = LineAt(reading.line);
    if (!line)
        return;
    UnitState &state = StateOf(*line, reading.address);
    const std::string &prefix = line->options.prefix;
    if (reading.answered && PositionDue(line->options, state, reading.count)) {
        queue_.Send(TopicOf(prefix, reading.address, UnitTopic::Position),
                    PositionJson(reading.readAt, reading.address, reading.display, reading.count));
        emit bus_.positionSent(reading.line);
    }
    if (state.availability != (reading.online ? 1 : 0))
        Availability(*line, reading.address, state, reading.online);
    if (reading.online && state.errorShown) { // an empty retained message takes it away
        queue_.SetState(TopicOf(prefix, reading.address, UnitTopic::Error), QByteArray());
        state.errorShown = false;
    }
}

void MqttWing::Known(const UnitKnown &known)
{
    const LineSetup *line = LineAt(known.line);
    if (!line)
        return;
    const GatewayOptions &options = line->options;
    queue_.SetState(TopicOf(options.prefix, known.address, UnitTopic::Info),
                    InfoJson(known.at, known.address, known.described));
    if (!options.discoveryPrefix.empty())
        queue_.SetState(
            DiscoveryTopic(options.discoveryPrefix, options.prefix, known.address),
            DiscoveryJson(options.prefix, known.address, known.described, GatewayStatusTopic()));
}

void MqttWing::Failed(const UnitFailed &failed)
{
    const LineSetup *line = LineAt(failed.line);
    if (!line)
        return;
    queue_.SetState(TopicOf(line->options.prefix, failed.address, UnitTopic::Error),
                    ErrorJson(failed.at, failed.address, failed.error));
    StateOf(*line, failed.address).errorShown = true;
    emit bus_.errorSent(failed.line);
}

void MqttWing::Drifted(const UnitDrifted &drifted)
{
    const LineSetup *line = LineAt(drifted.line);
    if (!line)
        return;
    queue_.SetState(
        TopicOf(line->options.prefix, drifted.address, UnitTopic::Drift),
        DriftJson(drifted.at, drifted.address, drifted.referenceFile, drifted.differences));
}

// A lost line takes every unit offline with the line's error; once it is back each unit is
// met anew. A line that stops signs its units off.
void MqttWing::LineChanged(const LineReport &report)
{
    const LineSetup *line = LineAt(report.line);
    if (!line || report.state == LineReport::Open)
        return;
    if (report.state == LineReport::Lost && report.error.isEmpty())
        return; // never opened: nothing was said of its units yet
    for (std::uint8_t address : line->options.addresses) {
        UnitState &state = StateOf(*line, address);
        Availability(*line, address, state, false);
        if (report.state != LineReport::Lost)
            continue;
        queue_.SetState(TopicOf(line->options.prefix, address, UnitTopic::Error),
                        ErrorJson(report.at, address, report.error));
        state = UnitState{};
        state.availability = 0;
        state.errorShown = true;
    }
    if (report.state == LineReport::Lost)
        emit bus_.errorSent(report.line);
}

// A line a client holds is "lent" on its status topic until it is given back.
void MqttWing::Held(int index, bool held)
{
    if (const LineSetup *line = LineAt(index))
        queue_.SetState(StatusTopic(line->options.prefix),
                        held ? QByteArrayLiteral("lent") : QByteArrayLiteral("online"));
}
