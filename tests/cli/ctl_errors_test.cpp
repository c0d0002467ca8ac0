/*
 * Runs px550ctl where it cannot do its job and checks the exit code together with a telling part
 * of stderr. The codes separate a refused command line (2), a port that cannot be used (3), no
 * valid reply (4) and a damaged reply (7). Reply faults come from a simulated unit; the other
 * cases need none. Help and version must succeed without a port.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(CtlErrorsTest, PortProblemsSayWhatIsWrong)
{
    // The file must exist, or this case would be just another missing device; left empty, it is a
    // path that opens but is no serial port.
    const QString regular = TempPath(QStringLiteral("not-a-port"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The two /dev/null rows expect 2 and not 3: a bad address or cycle time is reported ahead of
    // the port being no serial port.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"info"}, 2, "--port is required"},
        {{"--port", "/dev/px550-no-such-port", "info"}, 3, "no such device"},
        {{"--port", regular, "info"}, 3, "not a serial port"},
        {{"--port", "/dev/null", "--address", "32", "info"}, 2, "32"},
        {{"--port", "/dev/null", "stream", "--cycle", "50"}, 2, "--cycle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CtlRun run = RunCtl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
        // The trace marks a frame that came back damaged.
        EXPECT_EQ(run.err.contains("rx! (the frame above is not valid: wrong checksum)"),
                  c.exitCode == 7)
            << run.err.constData();
    }
}

TEST(CtlErrorsTest, NoValidReplyIsFourUnlessTheReplyCameBackDamaged)
{
    // One fault per unit on a shared line, so the address alone picks the failure.
    SimProcess sim({"--unit", "1:E_SSI", "--unit", "2:E_SSI", "--unit", "3:E_SSI", "--fault",
                    "1:bad-checksum", "--fault", "2:wrong-address", "--fault", "3:silent"});
    ASSERT_TRUE(sim.Started());
    const struct
    {
        int address;
        int exitCode;
        const char *message;
    } cases[] = {
        {1, 7, "wrong checksum"},
        {2, 4, "came from address"}, // a whole frame, but not this unit's
        {3, 4, "no reply"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const CtlRun run = RunCtl(On(sim.Path(), c.address) + QStringList{"--trace", "info"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
}

TEST(CtlErrorsTest, HelpAndVersionAnswerWithoutAPort)
{
    const CtlRun version = RunCtl({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("px550ctl ")) << version.out.constData();
    // Here a command name without its arguments still exits with 0, because --help is answered
    // first.
    for (const char *command : {"scan", "get", "set", "backup", "diff", "apply", "stream"}) {
        const CtlRun help = RunCtl({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_TRUE(help.out.contains("Usage:")) << command;
    }
}

} // namespace
