// The virtual unit survives whatever the line brings, and its lifecycle around the port.
#include "tests/sim/raw_line.h"

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::string TverReply = "7C 00 54 56 45 52 3A 00 00 01 05 01 FD 04";

TEST(SimRobustness, GarbageAndHalfFramesDoNotHideTheNextRequest)
{
    SimOnLine unit;
    ASSERT_TRUE(unit.Ready());
    const DeviceFrame tver = Request(0, "TVER");

    // Every byte value many times over (start bytes included), then a half frame glued to a
    // whole one: the unit finds the whole one and answers it alone.
    std::vector<std::uint8_t> garbage;
    for (int round = 0; round < 40; ++round)
        for (int value = 0; value < 256; ++value)
            garbage.push_back(static_cast<std::uint8_t>(value * 7 + round));
    garbage.insert(garbage.end(), tver.begin(), tver.begin() + 6);
    garbage.insert(garbage.end(), tver.begin(), tver.end());
    ASSERT_TRUE(unit.line.Write(garbage));
    auto reply = unit.line.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), TverReply);

    // A frame with a broken checksum or end byte is no request.
    DeviceFrame broken = tver;
    broken[FrameByte::ChecksumLow] ^= 1;
    DeviceFrame unended = tver;
    unended[FrameByte::Eof] = 0x05;
    ASSERT_TRUE(unit.line.Send(broken));
    ASSERT_TRUE(unit.line.Send(unended));

    // A half frame left alone on a quiet line is dropped, and the next request stands alone.
    ASSERT_TRUE(unit.line.Write({tver.begin(), tver.begin() + 9}));
    ASSERT_TRUE(unit.line.Read(1, 100).empty());
    reply = unit.line.Transact(tver);
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), TverReply);
    ASSERT_TRUE(Settle(unit.sim));
    EXPECT_EQ(unit.sim.Received().size(), 2u) << "only the two whole requests were frames";
    EXPECT_EQ(unit.sim.Sent().size(), 2u);
}

// The unit as a program would start it by hand: its own process, a link path, signals.
class SimLifecycle : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcess process;

    std::string Start(const QStringList &arguments)
    {
        process.start(QStringLiteral(PX550_SIM_PATH), arguments);
        if (!process.waitForStarted(5000))
            return {};
        for (int i = 0; i < 50 && !process.canReadLine(); ++i)
            process.waitForReadyRead(100);
        return process.readLine().trimmed().toStdString();
    }
    void TearDown() override
    {
        process.kill();
        process.waitForFinished(2000);
    }
};

TEST_F(SimLifecycle, LinkPointsAtThePortWhileRunningAndGoesWithTheUnit)
{
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("px550").toStdString();
    std::filesystem::create_symlink("/nonexistent/old-unit", link); // a stale link is replaced
    const std::string path = Start({"--control", "-", "--link", QString::fromStdString(link)});
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);

    // The end of the control input is not the end of the unit.
    process.closeWriteChannel();
    RawLine line(link);
    const auto reply = line.Transact(Request(0, "TVER"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), TverReply);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(3000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(link + ".lock"));
}

TEST_F(SimLifecycle, ASecondUnitOnALiveLinkRefusesItAndADeadUnitsLinkIsTakenOver)
{
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("line");
    SimProcess first({"--link", link});
    ASSERT_TRUE(first.Started());

    QProcess second;
    second.start(QStringLiteral(PX550_SIM_PATH), {"--link", link});
    ASSERT_TRUE(second.waitForFinished(5000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << "no port was offered";
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "px550-sim: " + link.toStdString() + " is held by another px550-sim (pid " +
                  std::to_string(first.ProcessId()) +
                  ") that is still running; not taking it over. End that one or give another "
                  "--link\n");
    EXPECT_EQ(std::filesystem::read_symlink(link.toStdString()).string(), first.Path());
    {
        RawLine line(link.toStdString());
        const auto reply = line.Transact(Request(0, "TVER"));
        ASSERT_TRUE(reply) << "the first unit still answers on its link";
        EXPECT_EQ(FrameHex(*reply), TverReply);
    }

    // Killed, it leaves its link and lock file behind; they no longer hold anyone off.
    first.Kill();
    ASSERT_TRUE(std::filesystem::is_symlink(link.toStdString()));
    const std::string path = Start({"--link", link});
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::read_symlink(link.toStdString()).string(), path);
}

// Started by hand, the unit tells only where it is: no frame log, nothing read from its input.
TEST_F(SimLifecycle, WithoutOptionsItPrintsOnlyItsPathAndReadsNoControlLines)
{
    const std::string path = Start({"--still"});
    ASSERT_FALSE(path.empty());
    process.write("param POS=777\nsync\n");
    ASSERT_TRUE(process.waitForBytesWritten(1000));
    // A unit that read its input would have taken the line by the time it answers the first
    // request: both were waiting for it together.
    RawLine line(path);
    ASSERT_TRUE(line.Transact(Request(0, "TVER")));
    const auto position = line.Transact(Request(0, "TPOS"));
    ASSERT_TRUE(position);
    EXPECT_EQ(DataToValue(FrameDataOf(*position)), 0) << "the control line was taken";

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(3000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), "");
    EXPECT_EQ(process.readAllStandardError().toStdString(), "");
}

TEST_F(SimLifecycle, RefusesToReplaceARegularFileWithItsLink)
{
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("taken").toStdString();
    std::ofstream(file) << "keep me\n";
    EXPECT_TRUE(Start({"--link", QString::fromStdString(file)}).empty());
    ASSERT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(3000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST_F(SimLifecycle, ControlLinesAreAcknowledgedOrRefused)
{
    ASSERT_FALSE(Start({"--control", "-"}).empty());
    process.write("param UNI=1\nparam XYZ=1\nfault loud\nstill sideways\nnoise-every 3\nsync\n");
    std::vector<std::string> answers;
    for (int i = 0; i < 50 && answers.size() < 6; ++i) {
        process.waitForReadyRead(100);
        while (process.canReadLine())
            answers.push_back(process.readLine().trimmed().toStdString());
    }
    EXPECT_EQ(answers,
              (std::vector<std::string>{"ok param UNI=1", "error param XYZ=1", "error fault loud",
                                        "error still sideways", "ok noise-every 3", "ok sync"}));
}

} // namespace
