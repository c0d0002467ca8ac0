#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(CtlScanTest, FindsExactlyTheUnitsOnTheLineWithTypeAndVersion)
{
    SimProcess sim({"--unit", "0:E_SSI", "--unit", "5:M_Sens:H2-S7", "--unit", "17:E_Incr"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl({"--port", QString::fromStdString(sim.Path()), "--json", "scan"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray units = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(units.size(), 3) << run.out.constData();
    const struct
    {
        int address;
        const char *type;
        const char *version;
    } expected[] = {{0, "E_SSI", "H1-S5"}, {5, "M_Sens", "H2-S7"}, {17, "E_Incr", "H1-S5"}};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject unit = units[i].toObject();
        EXPECT_EQ(unit["address"].toInt(), expected[i].address);
        EXPECT_EQ(unit["deviceType"].toString(), expected[i].type);
        EXPECT_EQ(unit["softwareVersion"].toString(), expected[i].version);
        EXPECT_GE(unit["responseMs"].toInt(), 0);
    }
    // Every address was asked once for its type, the three units also for their version.
    ASSERT_TRUE(sim.Sync());
    EXPECT_EQ(sim.Received().size(), 32u + 3u);
}

TEST(CtlScanTest, ARangeAsksOnlyItsAddresses)
{
    SimProcess sim({"--unit", "4:M_SSI", "--unit", "9:E_1Vpp"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl(On(sim.Path(), 0) + QStringList{"scan", "--from", "5", "--to", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out.count('\n'), 1) << run.out.constData();
    EXPECT_TRUE(run.out.startsWith("09  E_1Vpp")) << run.out.constData();
}

TEST(CtlScanTest, AnInterruptedScanSaysWhereItStopped)
{
    SimProcess sim({"--unit", "31:E_SSI"});
    ASSERT_TRUE(sim.Started());
    QProcess scan;
    scan.start(QStringLiteral(PX550CTL_PATH), On(sim.Path(), 0) + QStringList{"scan"});
    ASSERT_TRUE(scan.waitForStarted(5000));
    ASSERT_TRUE(sim.WaitForReceived(4, 5000));
    ::kill(static_cast<pid_t>(scan.processId()), SIGINT);
    ASSERT_TRUE(scan.waitForFinished(10000));
    const QByteArray err = scan.readAllStandardError();
    EXPECT_EQ(scan.exitCode(), 130) << err.constData();
    EXPECT_FALSE(scan.readAllStandardOutput().contains("no unit answered")) << "it did not ask all";
    // The address in flight is finished: the last one asked is the one named.
    ASSERT_TRUE(sim.Sync());
    const std::vector<DeviceFrame> asked = sim.Received();
    ASSERT_LT(asked.size(), 32u);
    const QRegularExpression named(QStringLiteral("interrupted after address (\\d\\d)\n"));
    const QRegularExpressionMatch match = named.match(QString::fromUtf8(err));
    ASSERT_TRUE(match.hasMatch()) << err.constData();
    EXPECT_EQ(match.captured(1).toInt(), asked.back()[FrameByte::Address]);
}

TEST(CtlInfoTest, TellsTypeVersionAndPositionOrThatNobodyAnswered)
{
    SimProcess sim({"--unit", "5:M_Incr", "--param", "5:POS=1234", "--still"});
    ASSERT_TRUE(sim.Started());
    const CtlRun info = RunCtl(On(sim.Path(), 5) + QStringList{"--json", "info"});
    ASSERT_EQ(info.exitCode, 0) << info.err.constData();
    const QJsonObject unit = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(unit["deviceType"].toString(), "M_Incr");
    EXPECT_EQ(unit["count"].toInt(), 1234);

    const CtlRun nobody = RunCtl(On(sim.Path(), 6) + QStringList{"info"});
    EXPECT_EQ(nobody.exitCode, 4);
    EXPECT_TRUE(nobody.err.contains("address 6: no reply to the device type"))
        << nobody.err.constData();
}

} // namespace
