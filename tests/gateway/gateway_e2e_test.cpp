// px550ctl gateway as a plant runs it: the real binary on the virtual line, publishing to a
// real broker that the test starts, stops and restarts.
#include "tests/gateway/gateway_fixture.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace {

// The URL handed to each gateway carries this prefix, so it publishes where the subscribers
// listen. The discovery test expects ids made from it with the slash turned into an underscore:
// plant/line1 and address 5 give px550_plant_line1_5.
const std::string Prefix = "plant/line1";

// Topic(5, "info") gives "plant/line1/5/info". The address is written in plain decimal without
// padding, and the tests match this string exactly.
std::string Topic(int address, const char *leaf)
{
    return Prefix + "/" + std::to_string(address) + "/" + leaf;
}

using GatewayTest = GatewayFixtureUnder<Prefix>;

// Three units of different kinds: a magnetic sensor in mm, an incremental encoder shown in
// degrees with one decimal, an absolute encoder in inches.
QStringList ThreeUnits()
{
    // Each --param reads address:NAME=value. The value checks depend on these settings: they
    // decide whether a raw count is divided by 1000, by 10 or by 100 and then 25.4, so a change
    // here needs the same change in the checks that use these units.
    return {"--unit",  "0:M_Sens", "--unit",  "5:E_Incr", "--unit",  "17:E_SSI",
            "--param", "0:RES=0",  "--param", "5:360=1",  "--param", "5:DEC=1",
            "--param", "17:UNI=1", "--param", "17:DEC=2"};
}

TEST_F(GatewayTest, ThreeUnitsPublishPositionsWithRetainedInfoAndStatusOfflineAtTheEnd)
{
    SimProcess &sim = StartLine(ThreeUnits());
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(OnPort(sim.Path(), "0,5,17", {"--every", "100"}));
    Sleep(3000);
    ASSERT_TRUE(gateway.Running()) << gateway.Log().toStdString();
    // Someone who subscribes later gets the state from the broker.
    TestSubscriber &late = Watch({Prefix + "/status", Prefix + "/+/info"});
    ASSERT_TRUE(WaitForMessages(late, 4, 5000));
    const std::vector<ReceivedMessage> state = late.Messages();
    ASSERT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();

    for (const ReceivedMessage &message : state)
        EXPECT_TRUE(message.retained) << message.topic;
    const auto status = OnTopic(state, Prefix + "/status");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].payload, "online");
    const std::map<int, std::pair<QString, QString>> info{
        {0, {"M_Sens", "mm"}}, {5, {"E_Incr", "deg"}}, {17, {"E_SSI", "in"}}};
    for (const auto &[address, expected] : info) {
        const auto messages = OnTopic(state, Topic(address, "info"));
        ASSERT_EQ(messages.size(), 1u) << address;
        const QJsonObject object = Json(messages[0]);
        EXPECT_EQ(object.value("address").toInt(), address);
        EXPECT_EQ(object.value("type").toString(), expected.first);
        EXPECT_EQ(object.value("version").toString(), "H1-S5");
        EXPECT_EQ(object.value("unit").toString(), expected.second);
    }

    // Every position made reached the subscriber, each unit's in time order.
    const long long made = gateway.Figure(QStringLiteral("positions"));
    EXPECT_GT(made, 0) << gateway.Log().toStdString();
    EXPECT_EQ(gateway.Figure(QStringLiteral("dropped")), 0) << "the broker was there throughout";
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            return static_cast<long long>(Count(m, Topic(0, "position")) +
                                          Count(m, Topic(5, "position")) +
                                          Count(m, Topic(17, "position"))) >= made;
        },
        5000))
        << gateway.Log().toStdString();
    const QRegularExpression isoMs(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)");
    for (const auto &[address, expected] : info) {
        const auto positions = OnTopic(all.Messages(), Topic(address, "position"));
        EXPECT_GE(positions.size(), 10u) << address;
        QString lastTime;
        for (const ReceivedMessage &message : positions) {
            const QJsonObject object = Json(message);
            const QString time = object.value("time").toString();
            EXPECT_TRUE(isoMs.match(time).hasMatch()) << message.payload.constData();
            EXPECT_GT(time, lastTime) << message.payload.constData();
            lastTime = time;
            EXPECT_EQ(object.value("address").toInt(), address);
            EXPECT_EQ(object.value("unit").toString(), expected.second);
            const qint64 count = object.value("count").toInteger();
            const QString text = object.value("text").toString();
            const double value = object.value("value").toDouble(NAN);
            if (address == 0) { // 1 µm resolution: thousandths of a millimetre
                EXPECT_EQ(text, QString::number(count / 1000.0, 'f', 3));
                EXPECT_DOUBLE_EQ(value, count / 1000.0);
            } else if (address == 5) { // tenths of a degree within one turn
                const double degrees = ((count % 3600) + 3600) % 3600 / 10.0;
                EXPECT_EQ(text, QString::number(degrees, 'f', 1));
                EXPECT_DOUBLE_EQ(value, degrees);
            } else { // hundredths of a millimetre in inches, three decimals
                EXPECT_NEAR(text.toDouble(), count / 100.0 / 25.4, 0.00051) << text.toStdString();
                EXPECT_NEAR(value, count / 100.0 / 25.4, 0.00051) << text.toStdString();
            }
        }
    }

    // SIGTERM left the status "offline", for everyone who looks later too.
    ASSERT_TRUE(
        all.WaitFor([](const auto &m) { return LastIs(m, Prefix + "/status", "offline"); }, 3000));
    TestSubscriber &after = Watch({Prefix + "/status"});
    ASSERT_TRUE(WaitForMessages(after, 1, 3000));
    EXPECT_EQ(after.Messages()[0].payload, "offline");
    EXPECT_TRUE(after.Messages()[0].retained);
}

// A signal is how the gateway is meant to end: a clean stop, not an interruption. A hang-up
// asks for a reload, which without a config file has nothing to read and changes nothing.
TEST_F(GatewayTest, InterruptAndTerminateAreACleanStopWithExit0AndAHangUpReloads)
{
    SimProcess &sim = StartLine({"--unit", "0:M_Sens"});
    for (const int signal : {SIGINT, SIGTERM}) {
        GatewayProcess gateway(OnPort(sim.Path(), "0"));
        ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("connected to the broker"), 5000))
            << gateway.Log().toStdString();
        if (signal == SIGTERM) {
            gateway.Signal(SIGHUP);
            ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("reload refused, the running lines are "
                                                          "kept: no --config to read again"),
                                           5000))
                << gateway.Log().toStdString();
            EXPECT_TRUE(gateway.Running());
        }
        EXPECT_EQ(gateway.Terminate(signal), 0) << signal << gateway.Log().toStdString();
        EXPECT_TRUE(gateway.Log().contains(QStringLiteral("status offline sent")))
            << signal << gateway.Log().toStdString();
    }
}

TEST_F(GatewayTest, SilentUnitIsProbedLessAndLessOftenTheOthersKeepFlowingAndItIsTakenBack)
{
    SimProcess &sim = StartLine(ThreeUnits());
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(OnPort(sim.Path(), "0,5,17", {"--every", "50"}));
    ASSERT_TRUE(WaitForCounts(
        all, {{Topic(0, "position"), 3}, {Topic(5, "position"), 3}, {Topic(17, "position"), 3}},
        5000))
        << gateway.Log().toStdString();

    ASSERT_TRUE(sim.Control("unit 5 fault silent"));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(5, "error"), 1}}, 5000));
    const std::size_t errorAt = all.Messages().size();
    const ReceivedMessage errorMessage = OnTopic(all.Messages(), Topic(5, "error"))[0];
    const QJsonObject error = Json(errorMessage);
    EXPECT_EQ(error.value("address").toInt(), 5);
    EXPECT_EQ(error.value("error").toString(), "no reply to TPOS");
    EXPECT_FALSE(error.value("time").toString().isEmpty());
    ASSERT_TRUE(sim.Sync());
    const auto requestsTo5 = [&] {
        const std::vector<DeviceFrame> frames = sim.Received();
        return std::count_if(frames.begin(), frames.end(),
                             [](const DeviceFrame &f) { return f[FrameByte::Address] == 5; });
    };
    const auto before = requestsTo5();
    // Probed after 1 s and 2 s more: two in 4.5 s (asked every second, it would be four).
    Sleep(4500);
    ASSERT_TRUE(sim.Sync());
    EXPECT_EQ(requestsTo5() - before, 2);
    const std::vector<ReceivedMessage> since = Since(all.Messages(), errorAt);
    EXPECT_GE(Count(since, Topic(0, "position")), 20u);
    EXPECT_GE(Count(since, Topic(17, "position")), 20u);
    EXPECT_EQ(Count(since, Topic(5, "position")), 0u);
    EXPECT_EQ(Count(since, Topic(5, "error")), 0u) << "one error per failure, not per probe";

    // Someone who looks now learns from the broker that 5 is offline, and why.
    TestSubscriber &late = Watch({Topic(5, "availability"), Topic(5, "error")});
    ASSERT_TRUE(WaitForMessages(late, 2, 5000));
    for (const ReceivedMessage &message : late.Messages())
        EXPECT_TRUE(message.retained) << message.topic;
    EXPECT_EQ(OnTopic(late.Messages(), Topic(5, "availability"))[0].payload, "offline");
    EXPECT_EQ(OnTopic(late.Messages(), Topic(5, "error"))[0].payload, errorMessage.payload);

    // Probed, not dropped: it is back once it answers, its info read again, its error cleared.
    ASSERT_TRUE(sim.Control("unit 5 clear-faults"));
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            const std::vector<ReceivedMessage> later = Since(m, errorAt);
            return Count(later, Topic(5, "position")) >= 3 && Count(later, Topic(5, "info")) == 1;
        },
        35000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(gateway.Log().contains(QStringLiteral("address 5 answers again")));
    const auto cleared = OnTopic(late.Messages(), Topic(5, "error"));
    ASSERT_EQ(cleared.size(), 2u);
    EXPECT_TRUE(cleared[1].payload.isEmpty()) << "an empty retained message takes it away";
    EXPECT_EQ(OnTopic(late.Messages(), Topic(5, "availability")).back().payload, "online");
    EXPECT_EQ(gateway.Terminate(), 0);
    // Stopped, the gateway vouches for no unit any more.
    TestSubscriber &after = Watch({Prefix + "/+/availability"});
    ASSERT_TRUE(WaitForMessages(after, 3, 5000));
    for (const ReceivedMessage &message : after.Messages())
        EXPECT_EQ(message.payload, "offline") << message.topic;
}

// A unit that answers 150 ms late, silent for 3 s: its probes wait as long as its answers
// take, so it is back once it answers; the others keep their polls meanwhile.
TEST_F(GatewayTest, SlowUnitSilentForAWhileIsOnlineAgainOnceItAnswers)
{
    SimProcess &sim = StartLine(ThreeUnits() + QStringList{"--reply-delay", "5:150"});
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(OnPort(sim.Path(), "0,5,17", {"--every", "200"}));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(5, "position"), 3}}, 5000))
        << gateway.Log().toStdString();

    using Clock = std::chrono::steady_clock;
    const auto positionsOf = [&](int address, Clock::time_point from, Clock::time_point to) {
        const auto positions = OnTopic(all.Messages(), Topic(address, "position"));
        return std::count_if(positions.begin(), positions.end(),
                             [&](const ReceivedMessage &m) { return m.at >= from && m.at < to; });
    };
    const auto normalFrom = Clock::now();
    Sleep(3000); // the others' polls in a normal while, to compare with
    const auto normalTo = Clock::now();

    ASSERT_TRUE(sim.Control("unit 5 fault silent"));
    const auto silentAt = Clock::now();
    Sleep(3000);
    ASSERT_TRUE(sim.Control("unit 5 clear-faults"));
    const auto clearedAt = Clock::now();
    const auto onlineSince = [&](const std::vector<ReceivedMessage> &m) {
        for (const ReceivedMessage &message : OnTopic(m, Topic(5, "availability")))
            if (message.at >= clearedAt && message.payload == "online")
                return message.at;
        return Clock::time_point{};
    };
    ASSERT_TRUE(
        all.WaitFor([&](const auto &m) { return onlineSince(m) != Clock::time_point{}; }, 35000))
        << "a slow unit must be taken back " << gateway.Log().toStdString();
    const auto onlineAt = onlineSince(all.Messages());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    const auto errors = OnTopic(all.Messages(), Topic(5, "error"));
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const ReceivedMessage &m) { return !m.payload.isEmpty(); }),
              1)
        << "one failure, not a flapping unit";
    EXPECT_TRUE(errors.back().payload.isEmpty()) << "its error taken away";
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            const auto positions = OnTopic(m, Topic(5, "position"));
            return std::count_if(positions.begin(), positions.end(),
                                 [&](const auto &p) { return p.at > onlineAt; }) >= 3;
        },
        5000))
        << "polled at its pace again " << gateway.Log().toStdString();

    // The figures: how soon it was back, and the others' polls against a normal while of
    // theirs: from its silence until it was back, and while it was only probed (from its
    // error until it answered again).
    const auto failedAt = std::find_if(errors.begin(), errors.end(), [](const auto &m) {
                              return !m.payload.isEmpty();
                          })->at;
    std::printf("slow unit online %lld ms after it answers again (silent %lld ms, failure "
                "seen after %lld ms)\n",
                static_cast<long long>(ms(onlineAt - clearedAt)),
                static_cast<long long>(ms(clearedAt - silentAt)),
                static_cast<long long>(ms(failedAt - silentAt)));
    const auto rate = [&](int address, Clock::time_point from, Clock::time_point to) {
        return positionsOf(address, from, to) * 1000.0 / static_cast<double>(ms(to - from));
    };
    for (const int address : {0, 17}) {
        const double normal = rate(address, normalFrom, normalTo);
        const double meanwhile = rate(address, silentAt, onlineAt);
        const double probing = rate(address, failedAt, clearedAt);
        std::printf("address %d: %.2f polls/s normally; share %.2f from the silence until "
                    "back, %.2f while probed\n",
                    address, normal, meanwhile / normal, probing / normal);
        EXPECT_GT(meanwhile, 0) << "the others kept being polled";
    }
    EXPECT_EQ(gateway.Terminate(), 0);
}

// A unit that was quick and comes back slow is missed by a probe as short as its old answers,
// but not for ever: each silent probe waits longer.
TEST_F(GatewayTest, UnitThatComesBackSlowerThanItWasIsTakenBackAllTheSame)
{
    SimProcess &sim = StartLine(ThreeUnits());
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(OnPort(sim.Path(), "0,5,17", {"--every", "100"}));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(5, "position"), 3}}, 5000))
        << gateway.Log().toStdString();
    ASSERT_TRUE(sim.Control("unit 5 fault silent"));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(5, "error"), 1}}, 5000));
    const std::size_t failedAt = all.Messages().size();
    ASSERT_TRUE(sim.Control("unit 5 reply-delay 250"));
    ASSERT_TRUE(sim.Control("unit 5 clear-faults"));
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            return LastIs(Since(m, failedAt), Topic(5, "availability"), "online");
        },
        35000))
        << gateway.Log().toStdString();
    EXPECT_EQ(gateway.Terminate(), 0);
}

TEST_F(GatewayTest, HomeAssistantDiscoveryForEveryAddressAndNoneLeftForAddressesNoLongerPolled)
{
    // Left from an earlier run that polled 17 as well; and a config of someone else's under a
    // name like ours, which is not ours to remove.
    const std::string earlier = "ha/sensor/px550_plant_line1_17/config";
    const QByteArray earlierConfig =
        R"({"name":"Position","unique_id":"px550_plant_line1_17",)"
        R"("state_topic":"plant/line1/17/position","value_template":"{{ value_json.value }}"})";
    const std::string foreign = "ha/sensor/px550_plant_line1_20/config";
    const QByteArray foreignConfig =
        R"({"name":"Pressure","unique_id":"px550_plant_line1_20","state_topic":"other/20"})";
    {
        TestSubscriber before(Broker().Port(), {"ha/#"});
        ASSERT_TRUE(before.WaitSubscribed(5000));
        ASSERT_TRUE(before.Publish(earlier, earlierConfig, true));
        ASSERT_TRUE(before.Publish(foreign, foreignConfig, true));
        ASSERT_TRUE(WaitForMessages(before, 2, 5000));
    }
    SimProcess &sim = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_Incr", "--param", "5:360=1"});
    // Unit 9 is not on the line.
    GatewayProcess gateway(OnPort(sim.Path(), "0,5,9", {"--every", "100", "--ha-discovery", "ha"}));
    ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("address 9:"), 5000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(gateway.Log().contains(
        QStringLiteral("address 17 is no longer polled: its Home Assistant config is removed")))
        << gateway.Log().toStdString();

    // Configs for 0, 5, 9 and the foreign one; availability of 0, 5, 9; the status.
    TestSubscriber &late = Watch({"ha/#", Prefix + "/+/availability", Prefix + "/status"});
    ASSERT_TRUE(WaitForMessages(late, 8, 5000));
    const std::vector<ReceivedMessage> state = late.Messages();
    ASSERT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();
    for (const ReceivedMessage &message : state)
        EXPECT_TRUE(message.retained) << message.topic;
    EXPECT_EQ(OnTopic(state, Topic(0, "availability"))[0].payload, "online");
    EXPECT_EQ(OnTopic(state, Topic(5, "availability"))[0].payload, "online");
    EXPECT_EQ(OnTopic(state, Topic(9, "availability"))[0].payload, "offline");

    struct Expected
    {
        int address;
        const char *unit; // "" while not known
        const char *model;
        const char *version;
    };
    for (const Expected &unit :
         {Expected{0, "mm", "PX550 M_Sens", "H1-S5"}, Expected{5, "°", "PX550 E_Incr", "H1-S5"},
          Expected{9, "", "PX550", ""}}) {
        const std::string id = "px550_plant_line1_" + std::to_string(unit.address);
        const auto configs = OnTopic(state, "ha/sensor/" + id + "/config");
        ASSERT_EQ(configs.size(), 1u) << id;
        const QJsonObject config = Json(configs[0]);
        EXPECT_EQ(config.value("unique_id").toString().toStdString(), id);
        EXPECT_EQ(config.value("default_entity_id").toString().toStdString(), "sensor." + id);
        EXPECT_FALSE(config.contains("object_id")) << "deprecated by Home Assistant";
        EXPECT_EQ(config.value("state_topic").toString().toStdString(),
                  Topic(unit.address, "position"));
        EXPECT_EQ(config.value("value_template").toString(), "{{ value_json.value }}");
        EXPECT_EQ(config.value("unit_of_measurement").toString(), QString::fromUtf8(unit.unit));
        const QJsonObject device = config.value("device").toObject();
        EXPECT_EQ(device.value("model").toString(), unit.model);
        EXPECT_EQ(device.value("sw_version").toString(), unit.version);
        QStringList availability;
        for (const QJsonValue &entry : config.value("availability").toArray())
            availability << entry.toObject().value("topic").toString();
        EXPECT_EQ(availability,
                  (QStringList{QString::fromStdString(Prefix + "/status"),
                               QString::fromStdString(Topic(unit.address, "availability"))}));
        EXPECT_EQ(config.value("availability_mode").toString(), "all");
    }
    EXPECT_EQ(Count(state, earlier), 0u) << "removed: 17 is no longer polled";
    const auto kept = OnTopic(state, foreign);
    ASSERT_EQ(kept.size(), 1u) << "not ours: left alone";
    EXPECT_EQ(kept[0].payload, foreignConfig);
}

TEST_F(GatewayTest, LostLineTakesEveryUnitOfflineAndIsResumedWhenItComesBack)
{
    const std::string line = LinkPath("line");
    const QStringList units{"--link",  QString::fromStdString(line), "--unit", "0:M_Sens", "--unit",
                            "5:E_Incr"};
    SimProcess *sim = &StartLine(units);
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(OnPort(line, "0,5", {"--every", "50"}));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(5, "position"), 3}}, 5000))
        << gateway.Log().toStdString();

    sim->Unplug(line); // the adapter pulled out
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            return LastIs(m, Topic(0, "availability"), "offline") &&
                   LastIs(m, Topic(5, "availability"), "offline");
        },
        5000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(Json(OnTopic(all.Messages(), Topic(0, "error")).back())
                    .value("error")
                    .toString()
                    .contains(QStringLiteral("serial line")));
    Sleep(2500); // a few tries to open it again fail meanwhile
    ASSERT_TRUE(gateway.Running()) << gateway.Log().toStdString();

    const std::size_t backAt = all.Messages().size();
    sim = &StartLine(units); // plugged in again, on the same path
    ASSERT_TRUE(
        WaitForCounts(all, {{Topic(0, "position"), 3}, {Topic(5, "position"), 3}}, 5000, backAt))
        << gateway.Log().toStdString();
    const std::vector<ReceivedMessage> messages = all.Messages();
    EXPECT_EQ(OnTopic(messages, Topic(0, "availability")).back().payload, "online");
    EXPECT_TRUE(OnTopic(messages, Topic(0, "error")).back().payload.isEmpty());
    EXPECT_EQ(gateway.Terminate(), 0);
}

TEST_F(GatewayTest, ValueAndUnitFollowADisplayChangeMadeAtTheUnit)
{
    // An absolute encoder with two decimals: hundredths of a millimetre.
    SimProcess &sim = StartLine({"--unit", "3:E_SSI", "--param", "3:DEC=2"});
    TestSubscriber &all = Watch({Topic(3, "position"), Topic(3, "info")});
    GatewayProcess gateway(OnPort(sim.Path(), "3", {"--every", "100", "--refresh", "1"}));
    ASSERT_TRUE(WaitForCounts(all, {{Topic(3, "position"), 3}}, 5000))
        << gateway.Log().toStdString();

    ASSERT_TRUE(sim.Control("unit 3 param UNI=1")); // the operator switched it to inches
    const auto inches = [](const std::vector<ReceivedMessage> &m) {
        const auto positions = OnTopic(m, Topic(3, "position"));
        return !positions.empty() && Json(positions.back()).value("unit").toString() == "in";
    };
    ASSERT_TRUE(all.WaitFor(inches, 5000)) << gateway.Log().toStdString();
    for (const ReceivedMessage &message : OnTopic(all.Messages(), Topic(3, "position"))) {
        const QJsonObject position = Json(message);
        const double count = position.value("count").toDouble();
        const double value = position.value("value").toDouble(NAN);
        if (position.value("unit").toString() == "mm")
            EXPECT_DOUBLE_EQ(value, count / 100) << message.payload.constData();
        else // hundredths of a millimetre in inches, three decimals
            EXPECT_NEAR(value, count / 100 / 25.4, 0.00051) << message.payload.constData();
    }
    EXPECT_EQ(Json(OnTopic(all.Messages(), Topic(3, "info")).back()).value("unit").toString(),
              "in");
    EXPECT_EQ(gateway.Terminate(), 0);
}

TEST_F(GatewayTest, BrokerRestartAtQos1LosesNoMessageAndTheGatewayStaysUp)
{
    BrokerProcess &broker = Broker();
    SimProcess &sim = StartLine(ThreeUnits());
    // A persistent session: the broker keeps for it what arrives while it reconnects.
    TestSubscriber &checker = Watch({Prefix + "/+/position"}, {}, "checker");
    GatewayProcess gateway(
        OnPort(sim.Path(), "0,5,17",
               {"--every", "50", "--qos", "1", "--client-id", "gateway-under-test"}));
    ASSERT_TRUE(WaitForMessages(checker, 10, 5000)) << gateway.Log().toStdString();

    broker.Stop();
    ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("lost the broker"), 3000));
    Sleep(2000);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("connected to the broker"), 15000, 2))
        << gateway.Log().toStdString();
    Sleep(1000);
    ASSERT_TRUE(gateway.Running()) << gateway.Log().toStdString();
    ASSERT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();

    const QString log = gateway.Log();
    const auto queued = QRegularExpression(QStringLiteral("lost the broker.*sending (\\d+) queued"),
                                           QRegularExpression::DotMatchesEverythingOption)
                            .match(log);
    ASSERT_TRUE(queued.hasMatch());
    EXPECT_GE(queued.captured(1).toInt(), 20) << "two seconds of positions waited";
    const long long made = gateway.Figure(QStringLiteral("positions"));
    EXPECT_EQ(gateway.Figure(QStringLiteral("dropped")), 0) << log.toStdString();
    EXPECT_EQ(gateway.Figure(QStringLiteral("undelivered")), 0) << log.toStdString();
    // At least once: a message whose acknowledgement died with the broker may come twice.
    const auto unique = [](const std::vector<ReceivedMessage> &m) {
        std::set<std::pair<std::string, QByteArray>> distinct;
        for (const ReceivedMessage &message : m)
            distinct.insert({message.topic, message.payload});
        return static_cast<long long>(distinct.size());
    };
    checker.WaitFor([&](const auto &m) { return unique(m) >= made; }, 10000);
    EXPECT_EQ(unique(checker.Messages()), made) << log.toStdString();
}

// --on-change: a unit that stands still is published once a heartbeat, however often it is
// polled; once it moves, every move is.
TEST_F(GatewayTest, OnChangePublishesAStillUnitOnlyOnItsHeartbeatAndAMovingOneAtOnce)
{
    SimProcess &sim = StartLine({"--unit", "0:M_Sens", "--still"});
    TestSubscriber &all = Watch({Topic(0, "position")});
    GatewayProcess gateway(
        OnPort(sim.Path(), "0", {"--every", "50", "--on-change", "--heartbeat", "1"}));
    ASSERT_TRUE(WaitForMessages(all, 3, 5000)) << gateway.Log().toStdString();
    const std::vector<ReceivedMessage> still = all.Messages();
    for (std::size_t i = 1; i < still.size(); ++i) {
        EXPECT_EQ(Json(still[i]).value("count"), Json(still[0]).value("count"));
        EXPECT_GE(
            std::chrono::duration_cast<std::chrono::milliseconds>(still[i].at - still[i - 1].at)
                .count(),
            900)
            << "a still unit is published once a heartbeat, not on each poll of 50 ms";
    }

    ASSERT_TRUE(sim.Control("still off"));
    const std::size_t movedFrom = all.Messages().size();
    // Far more than heartbeats could bring in the time.
    ASSERT_TRUE(WaitForMessages(all, movedFrom + 20, 5000));
    EXPECT_EQ(gateway.Terminate(), 0);
    const std::vector<ReceivedMessage> moved = all.Messages();
    for (std::size_t i = movedFrom + 1; i < moved.size(); ++i)
        EXPECT_NE(Json(moved[i]).value("count"), Json(moved[i - 1]).value("count"))
            << "published because it moved";
    EXPECT_GT(gateway.Figure(QStringLiteral("rounds")), static_cast<long long>(still.size()) * 10);
}

} // namespace
