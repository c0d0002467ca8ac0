#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QList<QByteArray> CsvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Position frames the unit streamed (first command byte 0x00).
std::size_t StreamFrames(const std::vector<DeviceFrame> &sent)
{
    return static_cast<std::size_t>(std::count_if(
        sent.begin(), sent.end(), [](const DeviceFrame &f) { return f[FrameByte::Command] == 0; }));
}

TEST(CtlStreamTest, CountRowsAreTheFramesTheUnitSentWithTimesAndShownText)
{
    SimProcess sim({"--unit", "3:E_Incr", "--param", "3:DEC=2"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("count.csv"));
    const CtlRun run = RunCtl(On(sim.Path(), 3) +
                              QStringList{"stream", "--cycle", "100", "--count", "15", "-o", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = CsvLines(csv);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "time,ms,address,count,position\r");
    ASSERT_TRUE(sim.Sync());
    EXPECT_EQ(StreamFrames(sim.Sent()), 15u);
    // 2026-12-16T00:06:11.465Z,88,3,3985,"39.85"
    const QRegularExpression row(
        R"re(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+,3,(-?\d+),"(-?\d+\.\d\d)"\r$)re");
    long long lastMs = -1;
    for (int i = 1; i < lines.size(); ++i) {
        const auto match = row.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << lines[i].constData();
        const long long count = match.captured(1).toLongLong();
        EXPECT_EQ(match.captured(2), QString::number(count / 100.0, 'f', 2))
            << "E_Incr, 2 decimals";
        const long long ms = lines[i].split(',')[1].toLongLong();
        EXPECT_GT(ms, lastMs);
        lastMs = ms;
    }
    // The last request was STOP and it was answered.
    ASSERT_FALSE(sim.Received().empty());
    EXPECT_EQ(FrameHex(sim.Received().back()).substr(6, 11), "53 54 4F 50");
}

TEST(CtlStreamTest, InterruptStopsTheUnitAndLeavesTheFileComplete)
{
    SimProcess sim({"--unit", "0:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const QString csv = TempPath(QStringLiteral("interrupted.csv"));
    QProcess ctl;
    ctl.start(QStringLiteral(PX550CTL_PATH),
              On(sim.Path(), 0) + QStringList{"stream", "--cycle", "100", "-o", csv});
    ASSERT_TRUE(ctl.waitForStarted(5000));
    // Let it record for a while, then Ctrl-C.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1500)
        QThread::msleep(50);
    ::kill(static_cast<pid_t>(ctl.processId()), SIGINT);
    ASSERT_TRUE(ctl.waitForFinished(10000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().constData();

    ASSERT_TRUE(sim.Sync());
    const std::size_t frames = StreamFrames(sim.Sent());
    EXPECT_GE(frames, 5u);
    const QList<QByteArray> lines = CsvLines(csv);
    EXPECT_EQ(static_cast<std::size_t>(lines.size()), frames + 1) << "a row for every frame sent";
    EXPECT_TRUE(lines.back().endsWith("\"\r")) << "the last row is whole";
    EXPECT_EQ(FrameHex(sim.Received().back()).substr(6, 11), "53 54 4F 50");
    // The unit stays quiet after the STOP.
    QThread::msleep(300);
    ASSERT_TRUE(sim.Sync());
    EXPECT_EQ(StreamFrames(sim.Sent()), frames);
}

} // namespace
