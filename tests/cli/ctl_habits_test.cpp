/*
 * Checks how px550ctl treats its user: where options may stand, how mistakes are explained, what
 * help shows and that an address already in use is not given away twice. Tests that need a unit
 * start their own simulator and run the tool against its port; the others judge exit code and
 * output alone. For writes, the frames the simulator received are counted too, since an exit code
 * does not show what went over the line.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Writes a profile that asks for nothing but an address: the type matches the simulated units and
// the parameters are empty, so applying it with --set-address needs one write. The address is part
// of the file name, which keeps the profiles for 2 and 5 apart.
QString ProfileAt(int address)
{
    const QString path = TempPath(QStringLiteral("address%1.json").arg(address));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral(R"({"format": "px550-unit-profile", "formatVersion": 1,
        "address": %1, "deviceType": "E_SSI", "parameters": {}})")
                   .arg(address)
                   .toUtf8());
    // The file is closed as it goes out of scope here, so its content is on disk before the tool
    // opens the path.
    return path;
}

// Counts the received frames that carry 'R' as their third byte. Sync comes first, so that the
// list is read only once the simulator has caught up.
std::size_t SetFrames(SimProcess &sim)
{
    EXPECT_TRUE(sim.Sync());
    const std::vector<DeviceFrame> frames = sim.Received();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [](const DeviceFrame &f) { return f[2] == 'R'; }));
}

TEST(CtlHabitsTest, SetAddressRefusesAnAddressWhereAnotherUnitAnswers)
{
    SimProcess sim({"--unit", "1:E_SSI", "--unit", "2:E_SSI"});
    ASSERT_TRUE(sim.Started());
    // --address names the unit to talk to, the profile the address it should get: unit 1 is asked
    // to become 2, which is occupied.
    const CtlRun taken =
        RunCtl(On(sim.Path(), 1) + QStringList{"apply", "--set-address", ProfileAt(2)});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(taken.err.contains("a unit answers at address 2 already")) << taken.err.data();
    // Refusing is not enough: nothing may have been written. The zero also ties the single frame
    // counted further down to the second run.
    EXPECT_EQ(SetFrames(sim), 0u);

    const CtlRun free =
        RunCtl(On(sim.Path(), 1) + QStringList{"apply", "--set-address", ProfileAt(5)});
    EXPECT_EQ(free.exitCode, 0) << free.out.data() << free.err.data();
    EXPECT_EQ(SetFrames(sim), 1u);
    EXPECT_EQ(RunCtl(On(sim.Path(), 5) + QStringList{"info"}).exitCode, 0) << "moved to 5";
}

TEST(CtlHabitsTest, GlobalOptionsGoBeforeOrAfterTheCommand)
{
    SimProcess sim({"--unit", "6:E_Incr", "--param", "6:PPR=1000"});
    ASSERT_TRUE(sim.Started());
    const QString port = QString::fromStdString(sim.Path());
    // Before the command, after its argument, and split around the command with --address ahead of
    // PPR.
    for (const QStringList &arguments :
         {QStringList{"--port", port, "--address", "6", "get", "PPR"},
          QStringList{"get", "PPR", "--port", port, "--address", "6"},
          QStringList{"--port", port, "get", "--address", "6", "PPR"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CtlRun run = RunCtl(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.data();
        // The whole of stdout is compared, so any extra line would fail a script-friendly
        // "PPR=1000".
        EXPECT_EQ(run.out, "PPR=1000\n");
    }
}

TEST(CtlHabitsTest, MistakesOnTheCommandLineAreToldPlainly)
{
    // "L" is no real port, yet each case expects 2: the command line is judged before the port is
    // opened. A near miss such as "stram" gets a suggestion, while "frobnicate" resembles no
    // command and gets the list instead.
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"--port", "L", "inf"}, "unknown command \"inf\" \u2014 did you mean \"info\"?"},
        {{"--trace", "--port", "L", "stram"}, "did you mean \"stream\"?"},
        {{"--port", "L", "frobnicate"}, "unknown command \"frobnicate\"; the commands are ports"},
        // In the order given.
        {{"--port", "L", "info", "first", "second"}, "not expected here: first second"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CtlRun run = RunCtl(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.data();
    }
}

TEST(CtlHabitsTest, EveryCommandsHelpShowsTheGlobalOptionsAndAnExample)
{
    for (const char *command : {"ports", "scan", "info", "get", "set", "position", "backup", "diff",
                                "apply", "stream", "gateway", "params"}) {
        SCOPED_TRACE(command);
        const CtlRun help = RunCtl({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        // The heading and the first option are matched as one piece, so --port has to come
        // directly below the heading.
        EXPECT_TRUE(
            help.out.contains("Global options (before or after the command):\n  --port PATH"))
            << help.out.data();
        EXPECT_TRUE(help.out.contains(QByteArray("Example:\n  px550ctl ")) &&
                    help.out.contains(QByteArray(" ") + command))
            << help.out.data();
    }
}

// Each command runs its own job, not a neighbour's: these are the ones no other test tells apart
// by what they print.
TEST(CtlHabitsTest, EachCommandRunsItsOwnJob)
{
    // An incremental encoder standing still at count 1234, shown with two decimals in mm.
    SimProcess sim(
        {"--unit", "5:E_Incr", "--param", "5:DEC=2", "--param", "5:POS=1234", "--still"});
    ASSERT_TRUE(sim.Started());
    const struct
    {
        QStringList command;
        QByteArray out; // the whole of stdout, or its start when it ends in "..."
    } cases[] = {
        {{"info"}, "address 5: E_Incr, ..."},
        {{"position"}, "12.34 mm (count 1234)\n"},
        // Last: the reset stays.
        {{"position", "--reset"}, "0.00 mm (count 0)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const CtlRun run = RunCtl(On(sim.Path(), 5) + c.command);
        EXPECT_EQ(run.exitCode, 0) << run.err.data();
        // A trailing "..." is cut off and the rest taken as a prefix: "address 5: E_Incr, ..."
        // only asks that the output starts with "address 5: E_Incr, ". Other rows must match to
        // the last newline; count 1234 with DEC=2 gives exactly "12.34 mm (count 1234)".
        if (c.out.endsWith("..."))
            EXPECT_TRUE(run.out.startsWith(c.out.chopped(3))) << run.out.data();
        else
            EXPECT_EQ(run.out.toStdString(), c.out.toStdString());
    }

    // The system's ports (or the usual first names where it lists none), without --port.
    const CtlRun ports = RunCtl({"ports", "--json"});
    EXPECT_EQ(ports.exitCode, 0) << ports.err.data();
    // Output that is not valid JSON, or not an array, becomes an empty array here, so the check
    // for an empty list catches that too.
    const QJsonArray list = QJsonDocument::fromJson(ports.out).array();
    ASSERT_FALSE(list.isEmpty()) << ports.out.data();
    // An entry without a path, or one that is no object, reads as an empty string and fails as
    // well.
    for (const QJsonValue &port : list)
        EXPECT_FALSE(port.toObject().value(QStringLiteral("path")).toString().isEmpty())
            << ports.out.data();
}

} // namespace
