// Drift found on site: the gateway compares each unit with its reference profile, publishes the
// codes that differ, and writes a change made at the unit into the change history; a set the
// gateway made itself is no such change.
#include "tests/gateway/gateway_process.h"
#include "tests/support/sim_process.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const std::string Prefix = "site";

QStringList Codes(const ReceivedMessage &message)
{
    QStringList codes;
    for (const QJsonValue &code : Json(message).value("codes").toArray())
        codes << code.toString();
    return codes;
}

QJsonArray History(const QString &store)
{
    QProcess reader;
    reader.start(QStringLiteral(PX550CTL_PATH),
                 {"--history-db", store, "--json", "history", "--address", "5"});
    reader.waitForFinished(10000);
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
}

TEST(GatewayDriftTest, AChangeAtTheUnitShowsOnTheDriftTopicAndInTheHistory)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Running());
    SimProcess sim({"--unit", "5:E_SSI"});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    const QString reference = dir.filePath(QStringLiteral("reference"));
    ASSERT_TRUE(QDir().mkpath(reference));
    // The reference is the unit as commissioned: PPR 4096, DIR Up.
    QProcess backup;
    backup.start(QStringLiteral(PX550CTL_PATH),
                 {"--port", QString::fromStdString(sim.Path()), "--address", "5", "backup", "-o",
                  reference + QStringLiteral("/press-5.json")});
    ASSERT_TRUE(backup.waitForFinished(20000) && backup.exitCode() == 0)
        << backup.readAllStandardError().toStdString();

    const std::string driftTopic = Prefix + "/5/drift";
    TestSubscriber all(broker.Port(), {driftTopic, Prefix + "/5/set/result"});
    ASSERT_TRUE(all.WaitSubscribed(5000));
    const QString store = dir.filePath(QStringLiteral("history.sqlite"));
    GatewayProcess gateway({"--port", QString::fromStdString(sim.Path()), "gateway", "--addresses",
                            "5", "--every", "50", "--refresh", "1", "--reference", reference,
                            "--history-db", store, "--allow-set", "--mqtt",
                            QString::fromStdString(broker.Url(Prefix))});
    const auto drifts = [&] { return OnTopic(all.Messages(), driftTopic); };
    ASSERT_TRUE(all.WaitFor([&](const auto &) { return !drifts().empty(); }, 10000))
        << gateway.Log().toStdString();
    const ReceivedMessage first = drifts().front();
    EXPECT_TRUE(Codes(first).isEmpty()) << first.payload.constData();
    EXPECT_EQ(Json(first).value("reference").toString(), "press-5.json");

    // Changed at the unit's keys, behind the gateway's back.
    ASSERT_TRUE(sim.Control("unit 5 param PPR=1024"));
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &) { return Codes(drifts().back()) == QStringList{"PPR"}; }, 10000))
        << gateway.Log().toStdString();
    const QJsonObject ppr =
        Json(drifts().back()).value("differences").toObject().value("PPR").toObject();
    EXPECT_EQ(ppr, QJsonObject({{"reference", "4096"}, {"unit", "1024"}}));

    // A set the gateway makes is drift too, but it is no change at the unit.
    ASSERT_TRUE(all.Publish(Prefix + "/5/set", R"({"DIR": "Down"})", false));
    ASSERT_TRUE(all.WaitFor(
        [&](const auto &) {
            return Codes(drifts().back()) == QStringList({"DIR", "PPR"}) ||
                   Codes(drifts().back()) == QStringList({"PPR", "DIR"});
        },
        10000))
        << gateway.Log().toStdString();
    // Kept by the broker for whoever looks later.
    TestSubscriber later(broker.Port(), {driftTopic});
    ASSERT_TRUE(later.WaitFor([](const auto &m) { return !m.empty(); }, 5000));
    EXPECT_TRUE(later.Messages().front().retained);
    EXPECT_EQ(gateway.Terminate(), 0);

    QStringList rows;
    for (const QJsonValue &row : History(store)) {
        const QJsonObject r = row.toObject();
        rows << QStringList{r.value("code").toString(), r.value("before").toString(),
                            r.value("readBack").toString(), r.value("outcome").toString(),
                            r.value("deviceType").toString()}
                    .join(' ');
    }
    EXPECT_EQ(rows, QStringList(
                        {"PPR 4096 1024 changed at the unit E_SSI", "DIR Up Down verified E_SSI"}))
        << gateway.Log().toStdString();
}

} // namespace
