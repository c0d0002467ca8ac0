// px550ctl working through a line the running gateway lends: the same jobs as on a port of its
// own, while the gateway's polls go on; a wrong token, and a client that dies mid-stream.
#include "tests/gateway/gateway_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

const std::string Prefix = "plant";

std::string Topic(int address, const char *leaf)
{
    return Prefix + "/press/" + std::to_string(address) + "/" + leaf;
}

class GatewayLendTest : public GatewayFixtureUnder<Prefix>
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        tokens = Write("tokens", "tech s3cret-token-of-the-tech\n# a comment\n");
        ourToken = Write("our.token", "s3cret-token-of-the-tech\n");
        // The plant's one history, shared by the gateway and its clients.
        history.insert(QStringLiteral("PX550_HISTORY_DB"),
                       dir.filePath(QStringLiteral("history.sqlite")));
        gateway = std::make_unique<GatewayProcess>(
            OnLines({{"press", sim.Path(), "0,5"}}, {"--every", "50", "--lend", "127.0.0.1:0",
                                                     "--lend-token-file", tokens, "--lease", "2"}),
            history);
        url = LentUrl(*gateway, QStringLiteral("press"));
        ASSERT_FALSE(url.isEmpty()) << gateway->Log().toStdString();
    }
    CtlRun Ctl(const QStringList &arguments, const QString &token = {})
    {
        return RunCtl(QStringList{"--port", url, "--token-file", token.isEmpty() ? ourToken : token,
                                  "--address", "5"} +
                          arguments,
                      history);
    }
    // The command texts of the frames the unit read ("RPPR", "STOP").
    std::vector<std::string> Commands() { return CommandsRead(sim); }
    static std::size_t CountOf(const std::vector<std::string> &commands, const char *command)
    {
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }

    SimProcess &sim = StartLine({"--unit", "0:M_Sens", "--unit", "5:E_SSI"});
    QString tokens, ourToken, url;
    QProcessEnvironment history;
    std::unique_ptr<GatewayProcess> gateway;
};

TEST_F(GatewayLendTest, JobsRunThroughTheLentLineWhileThePollsGoOn)
{
    TestSubscriber &all = Watch({Topic(0, "position")});
    TestSubscriber &watcher = Watch({Topic(5, "position"), Prefix + "/press/status"});
    const CtlRun set = Ctl({"set", "PPR=2048"});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_TRUE(set.out.contains(QStringLiteral("PPR=2048  ok"))) << set.out.toStdString();
    const CtlRun get = Ctl({"get", "PPR"});
    EXPECT_EQ(get.out.trimmed(), QStringLiteral("PPR=2048")) << get.err.toStdString();
    const QString profile = dir.filePath(QStringLiteral("unit5.json"));
    EXPECT_EQ(Ctl({"backup", "-o", profile}).exitCode, 0);
    const CtlRun diff = Ctl({"diff", profile});
    EXPECT_EQ(diff.exitCode, 0) << diff.out.toStdString() << diff.err.toStdString();
    EXPECT_EQ(Ctl({"apply", profile}).exitCode, 0);
    const std::size_t beforeStream = all.Messages().size();
    const CtlRun stream = Ctl({"stream", "--cycle", "100", "--count", "20"});
    EXPECT_EQ(stream.exitCode, 0) << stream.err.toStdString();
    EXPECT_EQ(stream.out.trimmed().split(QLatin1Char('\n')).size(), 21) << "a header and 20 rows";
    // The other unit's positions flowed all along, with no gap over a second but the stream's.
    ASSERT_TRUE(WaitForMessages(all, beforeStream + 5, 5000));
    const std::vector<ReceivedMessage> messages = all.Messages();
    long long longest = 0;
    for (std::size_t i = 1; i < beforeStream; ++i)
        longest =
            std::max<long long>(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                             messages[i].at - messages[i - 1].at)
                                             .count());
    EXPECT_LT(longest, 1000) << "the polls went on between the client's exchanges";
    const std::vector<std::string> commands = Commands();
    EXPECT_EQ(CountOf(commands, "RPPR"), 1u + 0u) << "set once; apply found nothing to change";
    EXPECT_EQ(CountOf(commands, "STAR"), 1u);
    EXPECT_GE(CountOf(commands, "STOP"), 1u);
    EXPECT_TRUE(gateway->Log().contains(QStringLiteral("(token tech) sets RPPR at address 5")))
        << gateway->Log().toStdString();
    // The set is in the history twice: as the gateway saw it (who by token and peer) and as
    // the client made it (with the value before; the virtual unit starts at PPR 4096).
    QStringList recorded;
    for (int attempt = 0; attempt < 50 && recorded.size() < 2; ++attempt) {
        recorded.clear();
        const CtlRun read = Ctl({"--json", "history", "--code", "PPR"});
        for (const QJsonValue &row : QJsonDocument::fromJson(read.out.toUtf8()).array()) {
            const QJsonObject r = row.toObject();
            recorded << QStringList{r.value("user").toString().section(':', 0, 0),
                                    r.value("line").toString(), r.value("before").toString(),
                                    r.value("sent").toString(), r.value("outcome").toString()}
                            .join('|');
        }
        if (recorded.size() < 2)
            QThread::msleep(100); // the gateway's recorder writes on its own thread
    }
    recorded.sort();
    ASSERT_EQ(recorded.size(), 2) << recorded.join('\n').toStdString()
                                  << "\nset: " << set.err.toStdString()
                                  << "\ngateway: " << gateway->Log().toStdString();
    EXPECT_TRUE(recorded.contains(QStringLiteral("token tech from 127.0.0.1|press||2048|set")))
        << recorded.join('\n').toStdString();
    EXPECT_EQ(recorded.filter(QStringLiteral("|4096|2048|set")).size(), 1)
        << recorded.join('\n').toStdString();
    // While streamed, unit 5's positions reached the broker through the gateway; the line said
    // it was lent, then online again.
    const auto streamed = OnTopic(watcher.Messages(), Topic(5, "position"));
    const QStringList rows = stream.out.trimmed().split(QLatin1Char('\n')).mid(1);
    std::size_t matched = 0;
    for (const QString &row : rows)
        for (const ReceivedMessage &message : streamed)
            matched +=
                Json(message).value("count").toInteger() == row.section(',', 3, 3).toLongLong();
    EXPECT_GE(matched, 15u) << "most of the stream's rows were published";
    const auto status = OnTopic(watcher.Messages(), Prefix + "/press/status");
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2].payload, "lent");
    EXPECT_EQ(status.back().payload, "online");
}

TEST_F(GatewayLendTest, WrongTokenIsRefusedAndSendsNothing)
{
    const QString wrong = Write("wrong.token", "not-the-token-at-all\n");
    const CtlRun set = Ctl({"set", "PPR=1024"}, wrong);
    EXPECT_EQ(set.exitCode, 3);
    EXPECT_TRUE(set.err.contains(QStringLiteral("the token is not one this gateway knows")))
        << set.err.toStdString();
    EXPECT_EQ(CountOf(Commands(), "RPPR"), 0u);
    EXPECT_TRUE(gateway->Log().contains(QStringLiteral("presented a wrong token; refused")));
}

TEST_F(GatewayLendTest, ClientKilledMidStreamHasItsStreamStoppedAndThePollsResume)
{
    TestSubscriber &all = Watch({Topic(0, "position")});
    QProcess client;
    client.start(QStringLiteral(PX550CTL_PATH),
                 {"--port", url, "--token-file", ourToken, "--address", "5", "stream", "--cycle",
                  "100", "--count", "1000"});
    ASSERT_TRUE(gateway->WaitForLog(QStringLiteral("its polls wait"), 10000))
        << gateway->Log().toStdString();
    ASSERT_TRUE(client.waitForReadyRead(5000));
    client.kill();
    client.waitForFinished(5000);
    ASSERT_TRUE(gateway->WaitForLog(QStringLiteral("back to its polls"), 5000))
        << gateway->Log().toStdString();
    const std::size_t resumedAt = all.Messages().size();
    ASSERT_TRUE(WaitForMessages(all, resumedAt + 3, 5000)) << "the polls resumed";
    const std::vector<std::string> commands = Commands();
    EXPECT_EQ(CountOf(commands, "STAR"), 1u);
    EXPECT_GE(CountOf(commands, "STOP"), 1u) << "the gateway stopped the orphaned stream";
}

// Beyond loopback only TLS is lent: here on loopback with a certificate made by the test, which
// the client checks against the authority it is given.
using GatewayLendTlsTest = GatewayFixtureUnder<Prefix>;

TEST_F(GatewayLendTlsTest, TheClientChecksTheGatewaysCertificate)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Made());
    SimProcess &sim = StartLine({"--unit", "5:E_SSI"});
    const QString tokens = Write("tokens", "tech s3cret-token-of-the-tech\n");
    const QString token = Write("our.token", "s3cret-token-of-the-tech");
    GatewayProcess gateway(
        OnLines({{"press", sim.Path(), "5"}},
                {"--lend", "127.0.0.1:0", "--lend-token-file", tokens, "--lend-cert",
                 QString::fromStdString(certificates.File("broker.crt")), "--lend-key",
                 QString::fromStdString(certificates.File("broker.key"))}));
    const QString url = LentUrl(gateway, QStringLiteral("press"), true);
    ASSERT_FALSE(url.isEmpty()) << gateway.Log().toStdString();
    const auto get = [&](const std::string &ca) {
        const CtlRun run = RunCtl({"--port", url, "--token-file", token, "--lend-cafile",
                                   QString::fromStdString(certificates.File(ca.c_str())),
                                   "--address", "5", "get", "PPR"});
        return std::make_pair(run.exitCode, run.out + run.err);
    };
    const auto trusted = get("ca.crt");
    EXPECT_EQ(trusted.first, 0) << trusted.second.toStdString();
    EXPECT_TRUE(trusted.second.startsWith(QStringLiteral("PPR="))) << trusted.second.toStdString();
    const auto unknown = get("other.crt");
    EXPECT_EQ(unknown.first, 3) << unknown.second.toStdString();
    EXPECT_TRUE(unknown.second.contains(QStringLiteral("no gateway answers there")))
        << unknown.second.toStdString();
}

} // namespace
