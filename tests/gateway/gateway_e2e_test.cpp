// px550ctl gateway as a plant runs it: the real binary on the virtual line, publishing to a
// real broker that the test starts, stops and restarts.
#include "tests/gateway/broker_fixture.h"
#include "tests/support/sim_process.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const std::string Prefix = "plant/line1";

std::string Topic(int address, const char *leaf)
{
    return Prefix + "/" + std::to_string(address) + "/" + leaf;
}

// Three units of different kinds: a magnetic sensor in mm, an incremental encoder shown in
// degrees with one decimal, an absolute encoder in inches.
QStringList ThreeUnits()
{
    return {"--unit",  "0:M_Sens", "--unit",  "5:E_Incr", "--unit",  "17:E_SSI",
            "--param", "0:RES=0",  "--param", "5:360=1",  "--param", "5:DEC=1",
            "--param", "17:UNI=1", "--param", "17:DEC=2"};
}

class GatewayProcess
{
public:
    GatewayProcess(const std::string &port, const std::string &url, const QStringList &extra)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels); // it writes its log only
        process_.start(QStringLiteral(PX550CTL_PATH),
                       QStringList{"--port", QString::fromStdString(port), "gateway", "--addresses",
                                   "0,5,17", "--mqtt", QString::fromStdString(url)} +
                           extra);
        process_.waitForStarted(5000);
    }
    ~GatewayProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    // SIGTERM, as a service manager stops it; the exit code, -1 when it did not end normally.
    int Terminate()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(15000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    QString Log()
    {
        // Without an event loop Qt reads the pipe only when asked to wait for it.
        process_.waitForReadyRead(10);
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    // Waits until `text` is in the log `times` times.
    bool WaitForLog(const QString &text, int timeoutMs, int times = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (Log().count(text) < times) {
            if (timer.elapsed() > timeoutMs || !Running())
                return false;
            process_.waitForReadyRead(50);
        }
        return true;
    }
    // A figure of the summary line, e.g. "positions 42".
    long long Figure(const QString &name)
    {
        const auto match =
            QRegularExpression(QStringLiteral("stopped: .*\\b%1 (\\d+)").arg(name)).match(Log());
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }

private:
    QProcess process_;
    QString log_;
};

QJsonObject Json(const ReceivedMessage &message)
{
    return QJsonDocument::fromJson(message.payload).object();
}

void Sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

std::size_t Count(const std::vector<ReceivedMessage> &messages, const std::string &topic)
{
    return OnTopic(messages, topic).size();
}

TEST(GatewayTest, ThreeUnitsPublishPositionsWithRetainedInfoAndStatusOfflineAtTheEnd)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Running());
    SimProcess sim(ThreeUnits());
    ASSERT_TRUE(sim.Started());
    TestSubscriber all(broker.Port(), {Prefix + "/#"});
    ASSERT_TRUE(all.WaitSubscribed(5000));

    GatewayProcess gateway(sim.Path(), broker.Url(Prefix), {"--every", "100"});
    Sleep(3000);
    ASSERT_TRUE(gateway.Running()) << gateway.Log().toStdString();
    // Someone who subscribes later gets the state from the broker.
    TestSubscriber late(broker.Port(), {Prefix + "/status", Prefix + "/+/info"});
    ASSERT_TRUE(late.WaitFor([](const auto &m) { return m.size() >= 4; }, 5000));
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
    ASSERT_TRUE(all.WaitFor(
        [](const auto &m) {
            const auto status = OnTopic(m, Prefix + "/status");
            return !status.empty() && status.back().payload == "offline";
        },
        3000));
    TestSubscriber after(broker.Port(), {Prefix + "/status"});
    ASSERT_TRUE(after.WaitFor([](const auto &m) { return !m.empty(); }, 3000));
    EXPECT_EQ(after.Messages()[0].payload, "offline");
    EXPECT_TRUE(after.Messages()[0].retained);
}

TEST(GatewayTest, SilentUnitGetsItsErrorTheOthersKeepFlowingAndItIsTakenBackWhenItAnswers)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Running());
    SimProcess sim(ThreeUnits());
    ASSERT_TRUE(sim.Started());
    TestSubscriber all(broker.Port(), {Prefix + "/#"});
    ASSERT_TRUE(all.WaitSubscribed(5000));
    GatewayProcess gateway(sim.Path(), broker.Url(Prefix), {"--every", "50"});
    ASSERT_TRUE(all.WaitFor(
        [](const auto &m) {
            return Count(m, Topic(0, "position")) >= 3 && Count(m, Topic(5, "position")) >= 3 &&
                   Count(m, Topic(17, "position")) >= 3;
        },
        5000))
        << gateway.Log().toStdString();

    ASSERT_TRUE(sim.Control("unit 5 fault silent"));
    ASSERT_TRUE(all.WaitFor([](const auto &m) { return Count(m, Topic(5, "error")) >= 1; }, 5000));
    const std::size_t errorAt = all.Messages().size();
    const QJsonObject error = Json(OnTopic(all.Messages(), Topic(5, "error"))[0]);
    EXPECT_EQ(error.value("address").toInt(), 5);
    EXPECT_EQ(error.value("error").toString(), "no reply to TPOS");
    EXPECT_FALSE(error.value("time").toString().isEmpty());
    Sleep(2000);
    const std::vector<ReceivedMessage> messages = all.Messages();
    const std::vector<ReceivedMessage> since(messages.begin() + static_cast<long>(errorAt),
                                             messages.end());
    EXPECT_GE(Count(since, Topic(0, "position")), 10u);
    EXPECT_GE(Count(since, Topic(17, "position")), 10u);
    EXPECT_EQ(Count(since, Topic(5, "position")), 0u);
    EXPECT_EQ(Count(since, Topic(5, "error")), 0u) << "one error per failure, not per retry";

    // Retried, not dropped: it is back once it answers, its info read again.
    ASSERT_TRUE(sim.Control("unit 5 clear-faults"));
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &m) {
            const std::vector<ReceivedMessage> later(m.begin() + static_cast<long>(errorAt),
                                                     m.end());
            return Count(later, Topic(5, "position")) >= 3 && Count(later, Topic(5, "info")) == 1;
        },
        5000))
        << gateway.Log().toStdString();
    EXPECT_TRUE(gateway.Log().contains(QStringLiteral("address 5 answers again")));
    EXPECT_EQ(gateway.Terminate(), 0);
}

TEST(GatewayTest, BrokerRestartAtQos1LosesNoMessageAndTheGatewayStaysUp)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Running());
    SimProcess sim(ThreeUnits());
    ASSERT_TRUE(sim.Started());
    // A persistent session: the broker keeps for it what arrives while it reconnects.
    TestSubscriber checker(broker.Port(), {Prefix + "/+/position"}, "checker", true);
    ASSERT_TRUE(checker.WaitSubscribed(5000));
    GatewayProcess gateway(sim.Path(), broker.Url(Prefix),
                           {"--every", "50", "--qos", "1", "--client-id", "gateway-under-test"});
    ASSERT_TRUE(checker.WaitFor([](const auto &m) { return m.size() >= 10; }, 5000))
        << gateway.Log().toStdString();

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

} // namespace
