// The MQTT wing: what the lines' facts become on the broker, message by message, through a
// real delivery queue to a publisher that is always connected.
#include "gateway/mqtt/delivery.h"
#include "gateway/mqtt/mqtt_wing.h"
#include "gateway/plant/plant_bus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ConnectedPublisher : public MessagePublisher
{
public:
    bool Start(const BrokerSettings &, std::string *) override { return true; }
    int Publish(const OutgoingMessage &message) override
    {
        published.push_back(message);
        return nextId++;
    }
    bool Subscribe(const std::vector<std::string> &) override { return true; }
    void Unsubscribe(const std::vector<std::string> &) override {}
    std::vector<PublisherEvent> TakeEvents() override { return std::exchange(events, {}); }
    void WaitForEvents(int) override {}
    void Stop() override {}

    int nextId = 1;
    std::vector<OutgoingMessage> published;
    std::vector<PublisherEvent> events{{PublisherEvent::Connected, 0, 0, {}}};
};

// "TOPIC PAYLOAD", a JSON payload as the value of its telling key ("error", "count", "type").
std::string Said(const OutgoingMessage &message)
{
    QByteArray payload = message.payload;
    if (payload.startsWith('{')) {
        const QJsonObject json = QJsonDocument::fromJson(payload).object();
        for (const char *key : {"error", "count", "type"})
            if (json.contains(QLatin1String(key))) {
                const QJsonValue value = json.value(QLatin1String(key));
                payload = value.isString() ? value.toString().toUtf8()
                                           : QByteArray::number(value.toInteger());
                break;
            }
    }
    return message.topic + ' ' + (payload.isEmpty() ? "''" : payload.toStdString());
}

UnitReading Answer(std::uint8_t address, std::int64_t count)
{
    UnitReading reading;
    reading.address = address;
    reading.answered = true;
    reading.online = true;
    reading.hasPosition = true;
    reading.count = count;
    reading.display.type = 4;
    reading.readAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return reading;
}

UnitReading Silence(std::uint8_t address)
{
    UnitReading reading;
    reading.address = address;
    return reading;
}

// A wing over one line "p" (the one-line form, port /dev/x) of these addresses, its messages
// going through a real delivery queue to a connected publisher.
struct WingOnOneLine
{
    explicit WingOnOneLine(std::vector<std::uint8_t> addresses,
                           const std::function<void(GatewayOptions &)> &options = {})
    {
        queue.Pump();
        line.options = gateway;
        line.options.addresses = std::move(addresses);
        if (options)
            options(line.options);
        wing.DeclareLines({line});
    }

    ConnectedPublisher publisher;
    DeliveryQueue queue{publisher, 0, 100, {}};
    PlantBus bus;
    GatewayOptions gateway = [] {
        GatewayOptions options;
        options.prefix = "p";
        return options;
    }();
    LineSetup line{"", "/dev/x", {}};
    MqttWing wing{queue, bus, gateway};
};

struct Step
{
    const char *what;
    std::function<void(PlantBus &)> fact;
    std::vector<std::string> said;
};

TEST(MqttWingTest, EachFactBecomesItsMessagesAndEachUnitsStateIsKept)
{
    const Step steps[] = {
        {"first answer: its position, then online",
         [](PlantBus &bus) { emit bus.read(Answer(5, 100)); },
         {"p/5/position 100", "p/5/availability online"}},
        {"another answer: the position alone",
         [](PlantBus &bus) { emit bus.read(Answer(5, 101)); },
         {"p/5/position 101"}},
        {"it stops answering: its error, then offline",
         [](PlantBus &bus) {
             emit bus.failed({0, 5, QStringLiteral("no reply to TPOS"), {}});
             emit bus.read(Silence(5));
         },
         {"p/5/error no reply to TPOS", "p/5/availability offline"}},
        {"a probe finds it silent too: nothing new",
         [](PlantBus &bus) { emit bus.read(Silence(5)); },
         {}},
        {"it answers again: online, its error taken away",
         [](PlantBus &bus) { emit bus.read(Answer(5, 102)); },
         {"p/5/position 102", "p/5/availability online", "p/5/error ''"}},
        {"known: its info",
         [](PlantBus &bus) {
             UnitDescription described;
             described.display.type = 6;
             described.softwareVersion = "H1-S5";
             emit bus.known({0, 5, described, {}});
         },
         {"p/5/info E_SSI"}},
        {"the line is lost: every unit offline with the line's error",
         [](PlantBus &bus) {
             emit bus.lineChanged({0,
                                   LineReport::Lost,
                                   QStringLiteral("gone"),
                                   QStringLiteral("the serial line /dev/x is lost (gone)"),
                                   {}});
         },
         {"p/0/availability offline", "p/0/error the serial line /dev/x is lost (gone)",
          "p/5/availability offline", "p/5/error the serial line /dev/x is lost (gone)"}},
        {"a reopening that fails says nothing of the units",
         [](PlantBus &bus) {
             emit bus.lineChanged({0, LineReport::Lost, QStringLiteral("gone"), {}, {}});
         },
         {}},
        {"back: met anew",
         [](PlantBus &bus) {
             emit bus.lineChanged({0, LineReport::Open, {}, {}, {}});
             emit bus.read(Answer(0, 7));
         },
         {"p/0/position 7", "p/0/availability online", "p/0/error ''"}},
        {"lent, then given back",
         [](PlantBus &bus) {
             emit bus.held(0, true, QStringLiteral("p"));
             emit bus.held(0, false, QStringLiteral("p"));
         },
         {"p/status lent", "p/status online"}},
        {"the line stops: its units signed off",
         [](PlantBus &bus) {
             emit bus.lineChanged({0, LineReport::Stopped, {}, {}, {}});
         },
         {"p/0/availability offline", "p/5/availability offline"}},
        {"a fact of a line not declared: nothing",
         [](PlantBus &bus) {
             UnitReading other = Answer(5, 1);
             other.line = 3;
             emit bus.read(other);
         },
         {}},
    };
    WingOnOneLine plant({0, 5});
    plant.wing.LineStarted(plant.line);
    const std::vector<OutgoingMessage> &published = plant.publisher.published;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = published.size();
        step.fact(plant.bus);
        std::vector<std::string> said;
        for (std::size_t i = before; i < published.size(); ++i)
            said.push_back(Said(published[i]));
        EXPECT_EQ(said, step.said);
    }
}

// With --on-change a position goes out when it moved by more than the counts given since the
// last one published (or at the heartbeat, which this test never reaches).
TEST(MqttWingTest, OnChangeSendsAPositionOnlyWhenItMovedEnough)
{
    WingOnOneLine plant({5}, [](GatewayOptions &options) {
        options.onChangeCounts = 5;
        options.heartbeatS = 3600;
    });
    for (const std::int64_t count : {100, 105, 95, 106, 100})
        emit plant.bus.read(Answer(5, count));
    std::vector<std::string> positions;
    for (const OutgoingMessage &message : plant.publisher.published)
        if (message.topic == "p/5/position")
            positions.push_back(Said(message));
    // 105 and 95 are within 5 of the 100 sent; 106 is 6 from it; the last 100 is 6 from 106.
    EXPECT_EQ(positions, (std::vector<std::string>{"p/5/position 100", "p/5/position 106",
                                                   "p/5/position 100"}));
}

} // namespace
