/*
 * Records position streams from a simulated unit with px550ctl and ends them in four ways: by
 * count, by signal, by a reader that closes its pipe and by a line that disappears. Each test
 * checks the exit code and that rows are whole or still arriving, and, where the unit survives,
 * that STOP was its last request. The tests that write a file and cut the stream from outside
 * first call WaitForLines, so that the cut falls into a running recording. Sync comes before the
 * simulator's frames are read.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(CtlStreamTest, CountRowsAreTheFramesTheUnitSentWithTimesAndShownText)
{
    // DEC=2 puts two decimals into the shown position: count 3985 becomes "39.85".
    SimProcess sim({"--unit", "3:E_Incr", "--param", "3:DEC=2"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("count.csv"));
    const CtlRun run = RunCtl(On(sim.Path(), 3) +
                              QStringList{"stream", "--cycle", "100", "--count", "15", "-o", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = FileLines(csv);
    ASSERT_EQ(lines.size(), 16);
    // The CR is still there because Lines takes off only the LF.
    EXPECT_EQ(lines[0], "time,ms,address,count,position,value\r");
    ASSERT_TRUE(sim.Sync());
    EXPECT_EQ(StreamFrames(sim.Sent()), 15u);
    // 2026-12-16T00:06:11.465Z,88,3,3985,"39.85",39.85
    const QRegularExpression row(
        R"re(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+,3,(-?\d+),"(-?\d+\.\d\d)",(-?[\d.]+)\r$)re");
    // Starts below zero so that a first row at 0 ms passes; after that each time must be strictly
    // later than the one before.
    long long lastMs = -1;
    for (int i = 1; i < lines.size(); ++i) {
        const auto match = row.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i].constData();
        const long long count = match.captured(1).toLongLong();
        EXPECT_EQ(match.captured(2), QString::number(count / 100.0, 'f', 2))
            << "E_Incr, 2 decimals";
        EXPECT_DOUBLE_EQ(match.captured(3).toDouble(), count / 100.0);
        // A plain split at commas is enough for the second field, since the quoted position comes
        // after it.
        const long long ms = lines[i].split(',')[1].toLongLong();
        EXPECT_GT(ms, lastMs);
        lastMs = ms;
    }
    // The last request was STOP and it was answered.
    EXPECT_TRUE(LastRequestIsStop(sim.Received()));
}

// Waits up to 10 s for the file to hold `count` lines: the recording is under way.
bool WaitForLines(const QString &path, int count)
{
    QElapsedTimer timer;
    timer.start();
    // A file that does not exist yet counts as no lines, so the wait may begin before px550ctl has
    // created it. The header counts as well: 4 lines are the header and three rows.
    while (FileLines(path).size() < count) {
        if (timer.elapsed() > 10000)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Each signal must end in an orderly stop: exit code 128 + signal (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP), STOP sent, and no frame missing from the file.
TEST(CtlStreamTest, EachStopSignalSendsStopAndLeavesEveryRowInTheFile)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        SimProcess sim({"--unit", "0:M_Sens"});
        ASSERT_TRUE(sim.Started());
        // One file per signal: rows left by the round before would satisfy WaitForLines before the
        // new stream has written any.
        const QString csv = TempPath(QStringLiteral("signal-%1.csv").arg(signal));
        QProcess ctl;
        ctl.start(QStringLiteral(PX550CTL_PATH),
                  On(sim.Path(), 0) + QStringList{"stream", "--cycle", "100", "-o", csv});
        ASSERT_TRUE(ctl.waitForStarted(5000));
        // Rows reach the file as they come, not when it closes.
        ASSERT_TRUE(WaitForLines(csv, 4));
        ::kill(static_cast<pid_t>(ctl.processId()), signal);
        ASSERT_TRUE(ctl.waitForFinished(10000));
        const QByteArray err = ctl.readAllStandardError();
        EXPECT_EQ(ctl.exitCode(), 128 + signal) << err.constData();
        EXPECT_TRUE(err.contains("stream ended")) << "quiet after STOP: " << err.constData();

        ASSERT_TRUE(sim.Sync());
        EXPECT_TRUE(LastRequestIsStop(sim.Received()));
        const QList<QByteArray> lines = FileLines(csv);
        // The header accounts for the extra line; frames that were still on their way when the
        // signal came need their rows too.
        EXPECT_EQ(static_cast<std::size_t>(lines.size()), StreamFrames(sim.Sent()) + 1)
            << "a row for every frame sent";
        for (qsizetype i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(IsWholeCsvRow(lines[i])) << lines[i].constData();
    }
}

TEST(CtlStreamTest, AReaderThatGoesAwayStopsTheUnit)
{
    // px550ctl ... stream | head -3: our own pipe, whose reading end we close.
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QProcess ctl;
    // Runs in the child between fork and exec. The child must close its copy of the reading end,
    // or the pipe would still have a reader after the test closes its own and writing would not
    // fail.
    ctl.setChildProcessModifier([pipeEnds] {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    });
    // The writing end stays open until the child has been started with its copy. Closed in the
    // test afterwards, it lets readLine see the end of the pipe if px550ctl dies, instead of
    // waiting forever.
    ctl.start(QStringLiteral(PX550CTL_PATH),
              On(sim.Path(), 0) + QStringList{"stream", "--cycle", "100"});
    ::close(pipeEnds[1]);
    ASSERT_TRUE(ctl.waitForStarted(5000));
    QFile reader;
    // AutoCloseHandle makes close() below close the descriptor itself; without it the pipe would
    // keep its reader.
    ASSERT_TRUE(reader.open(pipeEnds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    // Rows come through the pipe as they are made, not in bursts.
    for (int line = 0; line < 3; ++line)
        ASSERT_FALSE(reader.readLine().isEmpty());
    reader.close();
    ASSERT_TRUE(ctl.waitForFinished(10000));
    const QByteArray err = ctl.readAllStandardError();
    // 128 + SIGPIPE (13) is 141, as a shell reports a writer whose reader has gone.
    EXPECT_EQ(ctl.exitCode(), 128 + SIGPIPE) << err.constData();
    EXPECT_TRUE(err.contains("stream ended")) << err.constData();
    ASSERT_TRUE(sim.Sync());
    EXPECT_TRUE(LastRequestIsStop(sim.Received()));
}

TEST(CtlStreamTest, ALostLineEndsTheRecordingWithWholeRows)
{
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("lost.csv"));
    // Rows from an earlier run of this test in the same process would end the wait below too soon.
    QFile::remove(csv);
    QProcess ctl;
    ctl.start(QStringLiteral(PX550CTL_PATH),
              On(sim.Path(), 0) + QStringList{"stream", "--cycle", "100", "-o", csv});
    ASSERT_TRUE(ctl.waitForStarted(5000));
    ASSERT_TRUE(WaitForLines(csv, 4));
    sim.Kill(); // the plug pulled: its pseudo-terminal goes with it
    ASSERT_TRUE(ctl.waitForFinished(10000));
    const QByteArray err = ctl.readAllStandardError();
    // The same code as for a busy line, since no signal ended this run. STOP is not checked: the
    // unit is gone.
    EXPECT_EQ(ctl.exitCode(), 3) << err.constData();
    EXPECT_TRUE(err.contains("is lost: no position can come any more")) << err.constData();
    const QList<QByteArray> lines = FileLines(csv);
    // Starts at 1 to pass over the header. The last line is checked like the others, so a row cut
    // off halfway would fail.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(IsWholeCsvRow(lines[i])) << lines[i].constData();
}

} // namespace
