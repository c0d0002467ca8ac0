// Drift found on site: the gateway compares each unit with its reference profile, publishes the
// codes that differ, and writes a change made at the unit into the change history; a set the
// gateway made itself is no such change.
#include "tests/gateway/gateway_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const std::string Prefix = "site";

using GatewayDriftTest = GatewayFixtureUnder<Prefix>;

QStringList Codes(const ReceivedMessage &message)
{
    QStringList codes;
    for (const QJsonValue &code : Json(message).value("codes").toArray())
        codes << code.toString();
    return codes;
}

QJsonArray History(const QString &store)
{
    const CtlRun reader =
        RunCtl({"--history-db", store, "--json", "history", "--address", "5"}, {}, 10000);
    return QJsonDocument::fromJson(reader.out.toUtf8()).array();
}

TEST_F(GatewayDriftTest, AChangeAtTheUnitShowsOnTheDriftTopicAndInTheHistory)
{
    SimProcess &sim = StartLine({"--unit", "5:E_SSI"});
    const QString reference = dir.filePath(QStringLiteral("reference"));
    ASSERT_TRUE(QDir().mkpath(reference));
    // The reference is the unit as commissioned: PPR 4096, DIR Up.
    const CtlRun backup = RunCtl({"--port", QString::fromStdString(sim.Path()), "--address", "5",
                                  "backup", "-o", reference + QStringLiteral("/press-5.json")},
                                 {}, 20000);
    ASSERT_TRUE(backup.finished && backup.exitCode == 0) << backup.err.toStdString();

    const std::string driftTopic = Prefix + "/5/drift";
    TestSubscriber &all = Watch({driftTopic, Prefix + "/5/set/result"});
    const QString store = dir.filePath(QStringLiteral("history.sqlite"));
    GatewayProcess gateway(OnPort(sim.Path(), "5",
                                  {"--every", "50", "--refresh", "1", "--reference", reference,
                                   "--history-db", store, "--allow-set"}));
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
    TestSubscriber &later = Watch({driftTopic});
    ASSERT_TRUE(WaitForMessages(later, 1, 5000));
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
