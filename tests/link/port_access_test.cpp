// Port names and who may open a port: a name leads to one path, an open device is ours alone
// by whatever path it is reached, and a refusal says why in words that fit the case.
#include "link/device_link.h"
#include "link/port_failure.h"
#include "link/port_path.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "tests/support/qt_line.h"
#include "tests/support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string OwnName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? comm.readLine().trimmed().toStdString() : "";
}

// Runs in a scratch directory, so that bare names have a current directory of their own.
class PortNameTest : public ::testing::Test
{
protected:
    QTemporaryDir scratch;
    QString before = QDir::currentPath();

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir::setCurrent(scratch.path()));
    }
    void TearDown() override { QDir::setCurrent(before); }
    std::string Here(const char *name) const
    {
        return QDir(scratch.path()).absoluteFilePath(QString::fromLatin1(name)).toStdString();
    }
};

TEST_F(PortNameTest, ANameWithASlashIsAPathABareOneIsUnderDevElseHere)
{
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), QStringLiteral("line3")));
    QFile regular(QStringLiteral("regular.txt"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("sub")));

    const struct
    {
        const char *name;
        std::string path;
    } cases[] = {
        {"null", "/dev/null"},    // a device of that name exists
        {"line3", Here("line3")}, // no /dev/line3: the link here
        {"regular.txt", Here("regular.txt")},
        {"no-such-port", Here("no-such-port")}, // neither: named as the last one tried
        {"./null", Here("null")},               // a slash makes it a path, not /dev/null
        {"sub/../line3", Here("line3")},
        {"/dev/null", "/dev/null"},
        {"/tmp/x/../y", "/tmp/y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolvePortPath(c.name), c.path) << c.name;

    // The reasons name the path tried.
    EXPECT_EQ(PortOpenFailureReason("no-such-port", "No such file or directory").toStdString(),
              Here("no-such-port") + ": no such device (is the adapter plugged in?)");
    EXPECT_EQ(PortOpenFailureReason("regular.txt", "").toStdString(),
              Here("regular.txt") + ": not a serial port (a regular file)");
    EXPECT_TRUE(IsRegularFile("regular.txt"));
    EXPECT_FALSE(IsRegularFile("line3"));
}

TEST_F(PortNameTest, TheDriverOpensWhatTheNameLeadsTo)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Started());
    ASSERT_TRUE(QFile::link(QString::fromStdString(sim.Path()), QStringLiteral("unit")));
    QtLine line;
    ASSERT_EQ(OpenLikeStart(line.device, "unit"), 0u) << line.driver.LastOpenError();
    EXPECT_TRUE(line.device.ExecuteCommand(0, {'T', 'A', 'D', 'R'}, {0, 0, 0, 0}).accepted);
}

TEST(PortFailureTest, TheDialoutHintOnlyWhereItHelps)
{
    const struct
    {
        DeviceAccess access;
        bool hint;
    } cases[] = {
        {{"dialout", false, false}, true},
        {{"dialout", true, false}, false}, // already in the group: something else is wrong
        {{"dialout", false, true}, false}, // root is never refused for want of a group
        {{"tty", false, false}, false},    // another group: joining dialout changes nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(DialoutHintHelps(c.access), c.hint) << c.access.deviceGroup;
    // /dev/null belongs to root's group: a refusal there gets no dialout advice.
    EXPECT_EQ(PortOpenFailureReason("/dev/null", "Permission denied"),
              "/dev/null: permission denied");
}

// Two openers of one device by two paths: the second is refused as busy, with who holds it,
// and the first goes on as if nothing happened. The tests run as root in CI, where neither
// file permissions nor TIOCEXCL would stop the second.
TEST(PortLockTest, ASecondOpenerByAnotherPathIsRefusedAsBusyAndTheFirstLosesNothing)
{
    QTemporaryDir scratch;
    const std::string link = QDir(scratch.path()).absoluteFilePath("line").toStdString();
    SimProcess sim({"--link", QString::fromStdString(link), "--address", "4"});
    ASSERT_TRUE(sim.Started());
    QtLine first;
    ASSERT_EQ(OpenLikeStart(first.device, link), 0u) << first.driver.LastOpenError();

    QtLine second;
    EXPECT_NE(OpenLikeStart(second.device, sim.Path()), 0u);
    EXPECT_FALSE(second.driver.LastOpenError().empty());
    EXPECT_EQ(PortOpenFailureReason(sim.Path(), second.driver.LastOpenError()).toStdString(),
              sim.Path() + ": busy (held by " + OwnName() + ", pid " + std::to_string(getpid()) +
                  ")");
    second.device.ClosePort();

    // px550-sim acting on a real port is refused the same way.
    QProcess unitOnPort;
    unitOnPort.start(QStringLiteral(PX550_SIM_PATH),
                     {QStringLiteral("--port"), QString::fromStdString(sim.Path())});
    ASSERT_TRUE(unitOnPort.waitForFinished(5000));
    EXPECT_NE(unitOnPort.exitCode(), 0);
    EXPECT_TRUE(unitOnPort.readAllStandardError().contains(": busy (held by "));

    const ExchangeResult address =
        first.device.ExecuteCommand(4, {'T', 'A', 'D', 'R'}, {0, 0, 0, 0});
    EXPECT_TRUE(address.accepted);
    EXPECT_EQ(FrameDataOf(address.reply), (FrameData{0, 0, 0, 4}));

    // Closed, the port is free again: nothing stale is left behind.
    first.device.ClosePort();
    ASSERT_EQ(OpenLikeStart(second.device, sim.Path()), 0u) << second.driver.LastOpenError();
    EXPECT_TRUE(second.device.ExecuteCommand(4, {'T', 'A', 'D', 'R'}, {0, 0, 0, 0}).accepted);
}

} // namespace
