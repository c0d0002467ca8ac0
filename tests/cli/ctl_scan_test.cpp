/*
 * Runs px550ctl's scan and info against units simulated on a pseudo-terminal, and checks exit
 * code, text or JSON output and, in several tests, the requests that reached the line. Each test
 * starts its own SimProcess and points px550ctl at its path. Sync comes before Received() is read,
 * so that the simulator's log can be compared with what the finished run did. The expected exit
 * codes are 0 for an answer, 3 for a line in use, 4 when nobody answers and 130 after SIGINT.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(CtlScanTest, FindsExactlyTheUnitsOnTheLineWithTypeAndVersion)
{
    // Units 0 and 17 name no version and are expected to report H1-S5; only unit 5 sets its own.
    SimProcess sim({"--unit", "0:E_SSI", "--unit", "5:M_Sens:H2-S7", "--unit", "17:E_Incr"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl({"--port", QString::fromStdString(sim.Path()), "--json", "scan"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Output that is not JSON parses to an empty array, so it fails the size check below instead
    // of passing unnoticed.
    const QJsonArray units = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(units.size(), 3) << run.out.constData();
    const struct
    {
        int address;
        const char *type;
        const char *version;
    } expected[] = {{0, "E_SSI", "H1-S5"}, {5, "M_Sens", "H2-S7"}, {17, "E_Incr", "H1-S5"}};
    // The units must come in ascending address order, because they are compared with the table by
    // index.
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

// A unit that answers late is listed at its own address and nowhere else; a damaged or
// misaddressed reply lists nobody.
TEST(CtlScanTest, AUnitIsListedOnlyAtTheAddressItsOwnConfirmedRepliesCarry)
{
    // An empty `listed` means that the scan must find nobody, and also selects the expected exit
    // code 4.
    const struct
    {
        QStringList unitOptions;
        QByteArray listed;
    } cases[] = {
        {{"--reply-delay", "12:0"}, "12  E_SSI   H1-S5"},
        {{"--reply-delay", "12:40"}, "12  E_SSI   H1-S5"}, // about as long as the quick look
        {{"--reply-delay", "12:150"}, "12  E_SSI   H1-S5"},
        {{"--reply-delay", "12:300"}, "12  E_SSI   H1-S5"},
        {{"--reply-delay", "12:450"}, "12  E_SSI   H1-S5"},
        {{"--fault", "12:bad-checksum"}, ""},
        {{"--fault", "12:wrong-address"}, ""}, // its frames say 13, where nobody answers
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unitOptions.join(' ').toStdString());
        SimProcess sim(QStringList{"--unit", "12:E_SSI"} + c.unitOptions);
        ASSERT_TRUE(sim.Started());
        // The range 8 to 20 holds both 12 and 13, so a misaddressed reply credited to either
        // address would show up as a row.
        const CtlRun run =
            RunCtl(On(sim.Path(), 0) + QStringList{"scan", "--from", "8", "--to", "20"});
        ASSERT_EQ(run.exitCode, c.listed.isEmpty() ? 4 : 0) << run.err.constData();
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        if (c.listed.isEmpty()) {
            EXPECT_TRUE(run.out.startsWith("no unit answered")) << run.out.constData();
            continue;
        }
        // Exactly one row: a late reply must not list the unit a second time, under the address
        // being asked when it arrives.
        ASSERT_EQ(lines.size(), 1) << run.out.constData();
        EXPECT_TRUE(lines[0].startsWith(c.listed)) << run.out.constData();
    }
}

// Prompt and slow units on one paced line, a slow one at the last address (its reply comes
// after the last request): each once, at its own address.
TEST(CtlScanTest, PromptAndSlowUnitsTogether)
{
    // The delays mix the order of arrival: 5 answers after 300 ms although the prompt unit 6
    // follows it, and 31 has no later request to cover its 400 ms.
    SimProcess sim({"--pace", "--unit", "0:E_SSI", "--unit", "5:M_Sens", "--unit", "6:E_Incr",
                    "--unit", "17:M_SSI", "--unit", "31:E_1Vpp", "--reply-delay", "5:300",
                    "--reply-delay", "17:120", "--reply-delay", "31:400"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl({"--port", QString::fromStdString(sim.Path()), "--json", "scan"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList found;
    for (const QJsonValue &unit : QJsonDocument::fromJson(run.out).array())
        found << QStringLiteral("%1 %2 %3")
                     .arg(unit["address"].toInt())
                     .arg(unit["deviceType"].toString(), unit["softwareVersion"].toString());
    // Comparing the whole list checks order, duplicates and strays at once: the slow 5 must still
    // stand before the prompt 6.
    EXPECT_EQ(found, (QStringList{"0 E_SSI H1-S5", "5 M_Sens H1-S5", "6 E_Incr H1-S5",
                                  "17 M_SSI H1-S5", "31 E_1Vpp H1-S5"}));
}

// With --thorough there is no quick look first, so the request count shows directly how often each
// address was tried.
TEST(CtlScanTest, ThoroughAsksEveryAddressWithTheFullTransaction)
{
    SimProcess sim({"--unit", "12:E_SSI", "--reply-delay", "12:450"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run =
        RunCtl(On(sim.Path(), 0) + QStringList{"scan", "--thorough", "--from", "11", "--to", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.startsWith("12  E_SSI   H1-S5")) << run.out.constData();
    // The count also proves the patience of the full transaction: had it given up on unit 12
    // before its 450 ms were over, a repeated request would push the total above 5.
    ASSERT_TRUE(sim.Sync());
    // Three tries at the silent 11; the type and the version of 12, each answered at once.
    EXPECT_EQ(sim.Received().size(), 3u + 2u);
}

// The units sit at the edges of the ranges: 4 is just below 5, and 9 is just above the second
// range, 5 to 8. A bound that is off by one would list one of them.
TEST(CtlScanTest, ARangeAsksOnlyItsAddresses)
{
    SimProcess sim({"--unit", "4:M_SSI", "--unit", "9:E_1Vpp"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl(On(sim.Path(), 0) + QStringList{"scan", "--from", "5", "--to", "12"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // One LF is one row, so unit 4 has not slipped in beside unit 9.
    EXPECT_EQ(run.out.count('\n'), 1) << run.out.constData();
    EXPECT_TRUE(run.out.startsWith("09  E_1Vpp")) << run.out.constData();

    // Nobody in the range: said, and exit 4 as for any unit that does not answer.
    const CtlRun nobody =
        RunCtl(On(sim.Path(), 0) + QStringList{"scan", "--from", "5", "--to", "8"});
    EXPECT_EQ(nobody.exitCode, 4) << nobody.err.constData();
    // The whole output is compared here: the message goes to standard output and names the range
    // as it was given.
    EXPECT_EQ(nobody.out, "no unit answered at 5..8\n");
}

// The scan is cut while it is still on its quick look, so a unit heard so far has no confirming
// reply yet and must be marked that way in both output forms.
TEST(CtlScanTest, AnInterruptedScanSaysWhereItStoppedAndListsTheUnitsHeard)
{
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        SimProcess sim({"--unit", "0:E_Incr", "--unit", "31:E_SSI"});
        ASSERT_TRUE(sim.Started());
        // Started by hand, because RunCtl returns only after the process has ended and the signal
        // needs its pid while it runs.
        QProcess scan;
        scan.start(QStringLiteral(PX550CTL_PATH),
                   On(sim.Path(), 0) + (json ? QStringList{"--json"} : QStringList{}) +
                       QStringList{"scan"});
        ASSERT_TRUE(scan.waitForStarted(5000));
        // By the fourth request unit 0 has had its turn, while most of the 32 addresses are still
        // to come, which leaves room for the signal to cut the scan short.
        ASSERT_TRUE(sim.WaitForReceived(4, 5000));
        ::kill(static_cast<pid_t>(scan.processId()), SIGINT);
        ASSERT_TRUE(scan.waitForFinished(10000));
        const QByteArray err = scan.readAllStandardError();
        const QByteArray out = scan.readAllStandardOutput();
        // 130 is 128 + SIGINT (2), the shell's convention for a process ended by a signal, but
        // here px550ctl exits with it after printing its results.
        EXPECT_EQ(scan.exitCode(), 130) << err.constData();
        // Unit 00 answered the quick look; the cut came before any confirmation.
        if (json) {
            const QJsonArray units = QJsonDocument::fromJson(out).array();
            ASSERT_EQ(units.size(), 1) << out.constData();
            EXPECT_EQ(units[0]["address"].toInt(), 0);
            EXPECT_EQ(units[0]["deviceType"].toString(), "E_Incr");
            // The default of true makes a missing "confirmed" fail too: the key must be there and
            // be false.
            EXPECT_FALSE(units[0]["confirmed"].toBool(true));
        } else {
            EXPECT_EQ(out, "00  E_Incr  heard, not confirmed\n");
        }
        // The address in flight is finished: the last one asked is the one named.
        ASSERT_TRUE(sim.Sync());
        const std::vector<DeviceFrame> asked = sim.Received();
        // Fewer than 32 requests means that the scan really was cut before the end and did not
        // merely report it.
        ASSERT_LT(asked.size(), 32u);
        const QRegularExpression named(QStringLiteral("interrupted after address (\\d\\d)"));
        const QRegularExpressionMatch match = named.match(QString::fromUtf8(err));
        ASSERT_TRUE(match.hasMatch()) << err.constData();
        // The two digits are read as decimal, so "07" matches address byte 7. The list cannot be
        // empty here, since four requests were awaited above.
        EXPECT_EQ(match.captured(1).toInt(), asked.back()[FrameByte::Address]);
    }
}

TEST(CtlInfoTest, TellsTypeVersionAndPositionOrThatNobodyAnswered)
{
    // The position is set and --still given, so the test can expect the exact count 1234.
    SimProcess sim({"--unit", "5:M_Incr", "--param", "5:POS=1234", "--still"});
    ASSERT_TRUE(sim.Started());
    const CtlRun info = RunCtl(On(sim.Path(), 5) + QStringList{"--json", "info"});
    ASSERT_EQ(info.exitCode, 0) << info.err.constData();
    const QJsonObject unit = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(unit["deviceType"].toString(), "M_Incr");
    EXPECT_EQ(unit["count"].toInt(), 1234);

    const CtlRun nobody = RunCtl(On(sim.Path(), 6) + QStringList{"info"});
    EXPECT_EQ(nobody.exitCode, 4);
    // Unlike an empty scan, which reports on standard output, info puts its failure on standard
    // error.
    EXPECT_TRUE(nobody.err.contains("address 6: no reply to the device type"))
        << nobody.err.constData();
}

// The line of a running stream, reached through a link, is not opened again by its real path.
TEST(CtlPortTest, ALineInUseIsRefusedAsBusyAndItsStreamGoesOnUntouched)
{
    QTemporaryDir scratch;
    // The stream opens the line by this link and the second run by sim.Path(), so the two names
    // differ although the line is the same.
    const QString link = scratch.filePath(QStringLiteral("line"));
    SimProcess sim({"--link", link, "--unit", "3:E_Incr"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("busy.csv"));
    QProcess stream;
    stream.start(QStringLiteral(PX550CTL_PATH), {"--port", link, "--address", "3", "stream",
                                                 "--cycle", "100", "--count", "20", "-o", csv});
    ASSERT_TRUE(stream.waitForStarted(5000));
    // Streaming: the unit has sent a position frame (first command byte 0x00).
    const auto streaming = [&] {
        const std::vector<DeviceFrame> sent = sim.Sent();
        return std::any_of(sent.begin(), sent.end(),
                           [](const DeviceFrame &f) { return f[FrameByte::Command] == 0; });
    };
    // Polls for up to 250 x 20 ms, about 5 s, until the stream is under way; the second run must
    // meet a line that is in use.
    for (int wait = 0; wait < 250 && !streaming(); ++wait)
        QThread::msleep(20);
    ASSERT_TRUE(sim.Sync());
    // Taken after the first position frame, when the requests that start the stream are already
    // in, so only later ones add to it.
    const std::size_t requestsBefore = sim.Received().size();

    const CtlRun second = RunCtl(On(sim.Path(), 3) + QStringList{"info"});
    EXPECT_EQ(second.exitCode, 3);
    // The message names the path the second run was given and the pid of the running stream, not
    // just that the line is busy.
    EXPECT_TRUE(second.err.contains(QStringLiteral("%1: busy (held by px550ctl, pid %2)")
                                        .arg(QString::fromStdString(sim.Path()))
                                        .arg(stream.processId())
                                        .toUtf8()))
        << second.err.constData();

    ASSERT_TRUE(stream.waitForFinished(20000));
    EXPECT_EQ(stream.exitCode(), 0) << stream.readAllStandardError().constData();
    QFile rows(csv);
    ASSERT_TRUE(rows.open(QIODevice::ReadOnly));
    // One header line and the 20 rows asked for with --count.
    EXPECT_EQ(rows.readAll().count('\n'), 1 + 20) << "every frame of the stream, nothing else";
    ASSERT_TRUE(sim.Sync());
    // After the stream's start only its STOP reached the unit, nothing of the refused run.
    ASSERT_EQ(sim.Received().size(), requestsBefore + 1);
    EXPECT_EQ(FrameHex(sim.Received().back()).substr(6, 11), "53 54 4F 50");
}

} // namespace
