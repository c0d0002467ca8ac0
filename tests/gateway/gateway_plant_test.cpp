// px550ctl gateway with several lines in one process: each on its own virtual line, one
// broker, the health and metrics face, and a reload by SIGHUP.
#include "tests/gateway/gateway_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <map>
#include <memory>

namespace {

const std::string Prefix = "plant";

std::string Topic(const char *line, int address, const char *leaf)
{
    return Prefix + "/" + line + "/" + std::to_string(address) + "/" + leaf;
}

using GatewayPlantTest = GatewayFixtureUnder<Prefix>;

// The port a face took (asked for port 0), from the gateway's log: "... on 127.0.0.1:PORT".
int ListenPort(GatewayProcess &gateway, const QString &face)
{
    if (!gateway.WaitForLog(face, 5000))
        return 0;
    const auto match = QRegularExpression(QRegularExpression::escape(face) +
                                          QStringLiteral(".* on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(gateway.Log());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A GET over a plain socket: the status line's code and the body.
std::pair<int, QByteArray> Get(int port, const char *path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(3000))
        return {0, {}};
    socket.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(3000))
        answer += socket.readAll();
    answer += socket.readAll();
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
    return {answer.mid(9, 3).toInt(), bodyAt < 0 ? QByteArray() : answer.mid(bodyAt + 4)};
}

// Input registers read by an independent Modbus TCP client (pymodbus): unit `unit`, `count`
// registers from `first`; empty when the read failed.
std::vector<int> ReadInputRegisters(int port, int unit, int first, int count)
{
    QProcess client;
    client.start(QStringLiteral(SYSTEM_PYTHON3),
                 {QStringLiteral(MODBUS_CLIENT_SCRIPT), QString::number(port),
                  QStringLiteral("[[\"read\", %1, %2, %3]]").arg(unit).arg(first).arg(count)});
    if (!client.waitForFinished(10000) || client.exitCode() != 0)
        return {};
    const QJsonArray results = QJsonDocument::fromJson(client.readAllStandardOutput()).array();
    std::vector<int> registers;
    for (const QJsonValue value : results.at(0).toObject().value("registers").toArray())
        registers.push_back(value.toInt());
    return registers;
}

// The longest wait between two positions on `topic` from `from` on, in ms.
long long LongestGapMs(const std::vector<ReceivedMessage> &messages, const std::string &topic,
                       std::size_t from = 0)
{
    const auto positions = OnTopic(Since(messages, from), topic);
    long long longest = 0;
    for (std::size_t i = 1; i < positions.size(); ++i)
        longest =
            std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                             positions[i].at - positions[i - 1].at)
                                             .count());
    return longest;
}

TEST_F(GatewayPlantTest, LineLostCostsTheOtherNothingAndHealthMetricsAndModbusNameIt)
{
    const std::string pressPath = LinkPath("press");
    SimProcess &press = StartLine(
        {"--link", QString::fromStdString(pressPath), "--unit", "0:M_Sens", "--unit", "5:E_Incr"});
    // The saw's unit stands at -70000 counts: 0xFFFE 0xEE90 as two registers, high word first.
    SimProcess &saw = StartLine({"--unit", "3:E_SSI", "--param", "3:POS=-70000", "--still"});
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway(
        OnLines({{"press", pressPath, "0,5"}, {"saw", saw.Path(), "3"}},
                {"--every", "50", "--http", "127.0.0.1:0", "--modbus", "127.0.0.1:0"}));
    const int http = ListenPort(gateway, QStringLiteral("health and metrics"));
    ASSERT_NE(http, 0) << gateway.Log().toStdString();
    const int modbus = ListenPort(gateway, QStringLiteral("Modbus TCP"));
    ASSERT_NE(modbus, 0) << gateway.Log().toStdString();
    ASSERT_TRUE(WaitForCounts(
        all, {{Topic("press", 5, "position"), 3}, {Topic("saw", 3, "position"), 3}}, 5000))
        << gateway.Log().toStdString();
    const auto healthy = Get(http, "/healthz");
    EXPECT_EQ(healthy.first, 200) << healthy.second.constData();
    // Unit 2 is the second line; address 3's block starts at 16 * 3.
    EXPECT_EQ(ReadInputRegisters(modbus, 2, 48, 3), (std::vector<int>{0xFFFE, 0xEE90, 1}));
    EXPECT_EQ(ReadInputRegisters(modbus, 1, 5 * 16 + 2, 1), (std::vector<int>{1}));

    const std::size_t lostAt = all.Messages().size();
    press.Unplug(pressPath); // its adapter pulled out
    ASSERT_TRUE(all.WaitFor(
        [](const auto &m) { return LastIs(m, Topic("press", 0, "availability"), "offline"); },
        5000))
        << gateway.Log().toStdString();
    // The saw goes on at its pace meanwhile: a few seconds of tries to reopen the press.
    const std::size_t sawBefore = Count(all.Messages(), Topic("saw", 3, "position"));
    ASSERT_TRUE(WaitForCounts(all, {{Topic("saw", 3, "position"), sawBefore + 30}}, 10000));
    EXPECT_LT(LongestGapMs(all.Messages(), Topic("saw", 3, "position"), lostAt), 1000);
    EXPECT_TRUE(gateway.Log().contains(QStringLiteral("line press: the serial line")))
        << gateway.Log().toStdString();

    const auto lost = Get(http, "/healthz");
    EXPECT_EQ(lost.first, 503);
    EXPECT_TRUE(lost.second.contains("press")) << lost.second.constData();
    EXPECT_FALSE(lost.second.contains("line saw")) << lost.second.constData();
    const QByteArray metrics = Get(http, "/metrics").second;
    EXPECT_TRUE(metrics.contains("px550_gateway_line_lost_total{line=\"press\"} 1"))
        << metrics.constData();
    EXPECT_TRUE(metrics.contains("px550_gateway_line_lost_total{line=\"saw\"} 0"));
    EXPECT_TRUE(metrics.contains("px550_gateway_unit_available{line=\"saw\",address=\"3\"} 1"));
    // The press's units read offline over Modbus too; the saw's as before.
    EXPECT_EQ(ReadInputRegisters(modbus, 1, 5 * 16 + 2, 1), (std::vector<int>{0}));
    EXPECT_EQ(ReadInputRegisters(modbus, 2, 48, 3), (std::vector<int>{0xFFFE, 0xEE90, 1}));
    EXPECT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();
}

// Home Assistant keeps an entity available only while every topic of its availability says
// "online": with named lines, each of them must be one the gateway publishes.
TEST_F(GatewayPlantTest, EveryUnitsDiscoveryAvailabilityIsOnTopicsThatSayOnline)
{
    SimProcess &press = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_Incr"});
    SimProcess &saw = StartLine({"--unit", "3:E_SSI"});
    TestSubscriber &all = Watch({Prefix + "/#", "ha/#"});
    GatewayProcess gateway(OnLines({{"press", press.Path(), "0,5"}, {"saw", saw.Path(), "3"}},
                                   {"--every", "50", "--ha-discovery", "ha"}));
    ASSERT_TRUE(WaitForCounts(
        all, {{Topic("press", 5, "position"), 2}, {Topic("saw", 3, "position"), 2}}, 5000))
        << gateway.Log().toStdString();
    const std::vector<ReceivedMessage> messages = all.Messages();
    for (const char *id : {"px550_plant_press_0", "px550_plant_press_5", "px550_plant_saw_3"}) {
        const auto configs = OnTopic(messages, std::string("ha/sensor/") + id + "/config");
        ASSERT_FALSE(configs.empty()) << id;
        const QJsonObject config = QJsonDocument::fromJson(configs.back().payload).object();
        EXPECT_EQ(config.value("availability_mode").toString(), "all") << id;
        const QJsonArray availability = config.value("availability").toArray();
        ASSERT_EQ(availability.size(), 2) << id;
        for (const QJsonValue &entry : availability) {
            const std::string topic = entry.toObject().value("topic").toString().toStdString();
            EXPECT_TRUE(LastIs(messages, topic, "online")) << id << ": " << topic;
        }
    }
    EXPECT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();
}

TEST_F(GatewayPlantTest, ReloadAddsAUnitRestartingOnlyItsLineAndRefusesABrokenConfig)
{
    SimProcess &press = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_Incr"});
    SimProcess &saw = StartLine({"--unit", "3:E_SSI"});
    const auto write = [&](const QByteArray &pressAddresses) {
        return Write("gateway.conf",
                     "mqtt = " + MqttUrl().toUtf8() + "\nevery = 50\n[line press]\nport = " +
                         QByteArray::fromStdString(press.Path()) +
                         "\naddresses = " + pressAddresses + "\n[line saw]\nport = " +
                         QByteArray::fromStdString(saw.Path()) + "\naddresses = 3\n");
    };
    const QString config = write("0");
    TestSubscriber &all = Watch({Prefix + "/#"});
    GatewayProcess gateway({"gateway", "--config", config});
    ASSERT_TRUE(WaitForCounts(
        all, {{Topic("press", 0, "position"), 3}, {Topic("saw", 3, "position"), 3}}, 5000))
        << gateway.Log().toStdString();

    const std::size_t reloadAt = all.Messages().size();
    write("0,5");
    gateway.Signal(SIGHUP);
    ASSERT_TRUE(gateway.WaitForLog(
        QStringLiteral("reloaded: 1 lines kept running, 1 restarted, 0 started, 0 removed"), 5000))
        << gateway.Log().toStdString();
    ASSERT_TRUE(WaitForCounts(all, {{Topic("press", 5, "position"), 3}}, 5000))
        << gateway.Log().toStdString();
    const std::vector<ReceivedMessage> after = all.Messages();
    EXPECT_LT(LongestGapMs(after, Topic("saw", 3, "position"), reloadAt), 1000);
    for (const ReceivedMessage &message : OnTopic(after, Topic("saw", 3, "availability")))
        EXPECT_EQ(message.payload, "online") << "the saw never paused";

    // A config with a mistake changes nothing.
    QFile broken(config);
    ASSERT_TRUE(broken.open(QIODevice::Append));
    broken.write("qos = 1\n"); // in [line saw], where it means nothing
    broken.close();
    gateway.Signal(SIGHUP);
    ASSERT_TRUE(
        gateway.WaitForLog(QStringLiteral("reload refused, the running lines are kept"), 5000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(gateway.Log().contains(QStringLiteral("'qos' is the gateway's, not a line's")))
        << gateway.Log().toStdString();
    const std::size_t refusedAt = all.Messages().size();
    ASSERT_TRUE(
        WaitForCounts(all, {{Topic("press", 5, "position"), 3}, {Topic("saw", 3, "position"), 3}},
                      5000, refusedAt));
    EXPECT_EQ(gateway.Terminate(), 0) << gateway.Log().toStdString();
}

// The set frames a virtual unit read, as command text ("RPPR"); a position read is "TPOS".
std::vector<std::string> SetsOnTheWire(SimProcess &sim)
{
    std::vector<std::string> sets;
    for (const std::string &command : CommandsRead(sim))
        if (command[0] == 'R' || command == "ZERO")
            sets.push_back(command);
    return sets;
}

TEST_F(GatewayPlantTest, SetOverMqttRunsOnItsLineCheckedAndReadBackAndOnlyWhenAllowed)
{
    SimProcess &press = StartLine({"--unit", "5:E_SSI"});
    SimProcess &saw = StartLine({"--unit", "5:E_SSI"});
    TestSubscriber &all = Watch({Prefix + "/#"});
    const auto results = [&](const char *line) {
        return OnTopic(all.Messages(), Topic(line, 5, "set/result"));
    };
    const QString history = dir.filePath(QStringLiteral("history.sqlite"));
    QString gatewayLog;
    {
        QProcessEnvironment store;
        store.insert(QStringLiteral("PX550_HISTORY_DB"), history);
        GatewayProcess gateway(OnLines({{"press", press.Path(), "5"}, {"saw", saw.Path(), "5"}},
                                       {"--every", "50", "--allow-set"}),
                               store);
        ASSERT_TRUE(WaitForCounts(all, {{Topic("saw", 5, "position"), 2}}, 5000))
            << gateway.Log().toStdString();
        ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("connected to the broker"), 5000));
        ASSERT_TRUE(all.Publish(Topic("saw", 5, "set"), R"({"PPR": 2048, "dir": "Down"})", false));
        ASSERT_TRUE(all.WaitFor([&](const auto &) { return !results("saw").empty(); }, 5000))
            << gateway.Log().toStdString();
        const QJsonObject result = Json(results("saw").front());
        EXPECT_TRUE(result.value("ok").toBool()) << results("saw").front().payload.constData();
        const QJsonObject ppr = result.value("results").toObject().value("PPR").toObject();
        EXPECT_EQ(ppr.value("sent").toInt(), 2048);
        EXPECT_EQ(ppr.value("readBack").toInt(), 2048);
        EXPECT_FALSE(results("saw").front().retained);
        // A value out of range: refused by the table, nothing sent.
        ASSERT_TRUE(all.Publish(Topic("saw", 5, "set"), R"({"DEC": 9})", false));
        ASSERT_TRUE(all.WaitFor([&](const auto &) { return results("saw").size() >= 2; }, 5000));
        EXPECT_FALSE(Json(results("saw")[1]).value("ok").toBool());
        // The saw's positions went on around the sets.
        const std::size_t sawPositions = Count(all.Messages(), Topic("saw", 5, "position"));
        ASSERT_TRUE(WaitForCounts(all, {{Topic("saw", 5, "position"), sawPositions + 2}}, 5000));
        EXPECT_EQ(gateway.Terminate(), 0);
        gatewayLog = gateway.Log();
    }
    EXPECT_EQ(SetsOnTheWire(saw), (std::vector<std::string>{"RPPR", "RDIR"}));
    EXPECT_TRUE(SetsOnTheWire(press).empty()) << "the other line's unit 5 is not touched";
    // Both sets are in the change history: the line, before, sent, read back, outcome, reason.
    const CtlRun reader =
        RunCtl({"--history-db", history, "--json", "history", "--address", "5"}, {}, 10000);
    ASSERT_TRUE(reader.finished);
    const QByteArray json = reader.out.toUtf8();
    const QJsonArray rows = QJsonDocument::fromJson(json).array();
    std::map<QString, QStringList> byCode;
    for (const QJsonValue &row : rows) {
        const QJsonObject r = row.toObject();
        byCode[r.value("code").toString()] =
            QStringList{r.value("line").toString(),     r.value("deviceType").toString(),
                        r.value("before").toString(),   r.value("sent").toString(),
                        r.value("readBack").toString(), r.value("outcome").toString(),
                        r.value("reason").toString()};
    }
    const QString reason = QStringLiteral("set over MQTT on ") + Prefix.c_str() + "/saw/5/set";
    // The virtual unit starts at PPR 4096, DIR Up.
    const std::map<QString, QStringList> expected{
        {"PPR", {"saw", "E_SSI", "4096", "2048", "2048", "verified", reason}},
        {"DIR", {"saw", "E_SSI", "Up", "Down", "Down", "verified", reason}}};
    EXPECT_EQ(byCode, expected) << json.toStdString() << reader.err.toStdString()
                                << gatewayLog.toStdString();
    EXPECT_TRUE(results("press").empty());

    // Without --allow-set: one result says so, and nothing goes on the wire.
    const std::size_t positionsBefore = Count(all.Messages(), Topic("saw", 5, "position"));
    GatewayProcess gateway(OnLines({{"saw", saw.Path(), "5"}}));
    ASSERT_TRUE(gateway.WaitForLog(QStringLiteral("connected to the broker"), 5000));
    ASSERT_TRUE(all.WaitFor(
        // Published after its subscriptions: the broker has them by then.
        [&](const auto &m) { return Count(m, Topic("saw", 5, "position")) > positionsBefore; },
        5000));
    const std::size_t before = results("saw").size();
    ASSERT_TRUE(all.Publish(Topic("saw", 5, "set"), R"({"reset": true})", false));
    ASSERT_TRUE(all.WaitFor([&](const auto &) { return results("saw").size() > before; }, 5000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(Json(results("saw").back()).value("error").toString().contains("sets are off"));
    EXPECT_EQ(gateway.Terminate(), 0);
    EXPECT_EQ(SetsOnTheWire(saw), (std::vector<std::string>{"RPPR", "RDIR"}));
}

// A change history that is away keeps the gateway's sets: their rows wait and go in with the
// next set once it is back; rows still waiting when the gateway stops are counted in its log.
TEST_F(GatewayPlantTest, SetsWhileTheHistoryIsAwayGoInOnceItIsBack)
{
    SimProcess &saw = StartLine({"--unit", "5:E_SSI"});
    TestSubscriber &all = Watch({Prefix + "/#"});
    // A file where the store's folder should be: the store cannot be made until it goes.
    const QString blocker = dir.filePath(QStringLiteral("history"));
    const QString history = blocker + QStringLiteral("/history.sqlite");
    const auto block = [&] {
        QFile file(blocker);
        return file.open(QIODevice::WriteOnly);
    };
    // Started once its first positions are out: it subscribed to the set topics before them.
    const auto start = [&]() -> std::unique_ptr<GatewayProcess> {
        const std::size_t before = Count(all.Messages(), Topic("saw", 5, "position"));
        auto gateway = std::make_unique<GatewayProcess>(OnLines(
            {{"saw", saw.Path(), "5"}}, {"--every", "50", "--allow-set", "--history-db", history}));
        const bool publishing =
            WaitForCounts(all, {{Topic("saw", 5, "position"), before + 1}}, 5000);
        return publishing ? std::move(gateway) : nullptr;
    };
    const auto set = [&](GatewayProcess &gateway, const char *json) {
        const std::size_t before = OnTopic(all.Messages(), Topic("saw", 5, "set/result")).size();
        return all.Publish(Topic("saw", 5, "set"), json, false) &&
               all.WaitFor(
                   [&](const auto &m) {
                       return OnTopic(m, Topic("saw", 5, "set/result")).size() > before;
                   },
                   5000) &&
               Json(OnTopic(all.Messages(), Topic("saw", 5, "set/result")).back())
                   .value("ok")
                   .toBool();
    };
    ASSERT_TRUE(block());
    {
        const auto gateway = start();
        ASSERT_TRUE(gateway);
        ASSERT_TRUE(set(*gateway, R"({"PPR": 2048})")) << gateway->Log().toStdString();
        ASSERT_TRUE(gateway->WaitForLog(
            QStringLiteral("the change history cannot be written; the sets go on"), 5000))
            << gateway->Log().toStdString();
        ASSERT_TRUE(QFile::remove(blocker));
        ASSERT_TRUE(set(*gateway, R"({"DIR": "Down"})"));
        EXPECT_TRUE(gateway->WaitForLog(
            QStringLiteral("the change history is written again, with the 1 rows that waited"),
            5000))
            << gateway->Log().toStdString();
        EXPECT_EQ(gateway->Terminate(), 0);
        EXPECT_FALSE(gateway->Log().contains(QStringLiteral("never came back")));
    }
    const CtlRun reader =
        RunCtl({"--history-db", history, "history", "--csv", "--address", "5"}, {}, 10000);
    ASSERT_TRUE(reader.finished);
    const QString rows = reader.out;
    EXPECT_EQ(rows.count(QStringLiteral(",PPR,4096,2048,2048,verified,")), 1) << rows.toStdString();
    EXPECT_EQ(rows.count(QStringLiteral(",DIR,Up,Down,Down,verified,")), 1) << rows.toStdString();

    // Away until the end: the gateway says what it could not write.
    ASSERT_TRUE(QFile::remove(history) && QDir(blocker).removeRecursively() && block());
    const auto gateway = start();
    ASSERT_TRUE(gateway);
    ASSERT_TRUE(set(*gateway, R"({"PPR": 1024, "DIR": "Up"})")) << gateway->Log().toStdString();
    EXPECT_EQ(gateway->Terminate(), 0);
    EXPECT_TRUE(gateway->Log().contains(QStringLiteral(
        "the change history never came back; rows of sets made through the gateway that are not "
        "in it: 2")))
        << gateway->Log().toStdString();
}

} // namespace
