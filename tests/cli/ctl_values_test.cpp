/*
 * Runs ctl commands against a simulated unit in its own process and judges them from two sides:
 * the exit code and texts the command gives, and the frames the simulator has read. The first
 * group works through a fixture with one unit at address 3 and looks at set requests alone. The
 * second starts its own simulators and compares the complete order of requests, reads included.
 * Frames add up over the life of a simulator, so a check after a second command also covers the
 * first.
 */
#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The set requests the unit has read: "RPPR 00000800".
std::vector<std::string> SetsSeen(SimProcess &sim)
{
    std::vector<std::string> sets;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. The sync comes first so that the frames are looked at once the simulator has caught
    // up.
    EXPECT_TRUE(sim.Sync());
    for (const DeviceFrame &frame : sim.Received()) {
        // Reads such as TDEV or the read-back of --verify start with 'T' and are left out, so
        // callers can compare sets alone.
        if (frame[FrameByte::Command] != 'R')
            continue;
        // The hex text takes three characters a byte, two digits and a separator, so data byte i
        // starts at 3 * (Data + i).
        const std::string hex = FrameHex(frame);
        std::string data;
        for (int i = 0; i < 4; ++i)
            data += hex.substr(3 * (FrameByte::Data + i), 2);
        sets.push_back(
            std::string(frame.begin() + FrameByte::Command, frame.begin() + FrameByte::Ack) + " " +
            data);
    }
    return sets;
}

// Gives each test a fresh simulator, so the sets it finds are its own.
class CtlValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The garbled echo concerns RDST only; the tests that set PPR, DEC or other parameters are
        // not touched by it.
        sim = std::make_unique<SimProcess>(
            QStringList{"--unit", "3:E_Incr", "--fault", "3:bad-echo=RDST"});
        ASSERT_TRUE(sim->Started());
    }
    QStringList Unit() const { return On(sim->Path(), 3); }
    std::unique_ptr<SimProcess> sim;
};

TEST_F(CtlValuesTest, ValuesTheParameterCannotHoldAreRefusedBeforeAnySet)
{
    const struct
    {
        const char *assignment;
        // A part of the error output, looked for with contains, so a case may leave out the
        // beginning or the end of the message.
        const char *message;
    } cases[] = {
        {"PPR=-5", "PPR=-5: out of range 1..2147483647 (--force sends it anyway)"},
        {"PPR=0", "PPR=0: out of range 1..2147483647"},
        {"PPR=99999999999", "out of range 1..2147483647"},
        {"DEC=9", "DEC=9: out of range 0..3"},
        {"DEC=300", "DEC=300: out of range 0..3"},
        {"UNI=3", "UNI=3: must be one of Dec, Inch, Ifrct"},
        {"DIR=2", "DIR=2: must be one of Up, Down"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.assignment);
        // A good value before the bad one is not sent either.
        const CtlRun run = RunCtl(Unit() + QStringList{"set", "PPR=2048", c.assignment});
        // Exit code 2 stands for a command refused for its values; a set that fails at the unit
        // gives 1.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
    // One simulator serves all the cases, so this single look after the loop covers each run, the
    // good PPR=2048 included.
    EXPECT_TRUE(SetsSeen(*sim).empty());
}

TEST_F(CtlValuesTest, ForceSendsWhatTheFieldCarriesAndNothingWider)
{
    const CtlRun forced =
        RunCtl(Unit() + QStringList{"set", "--force", "--verify", "DEC=9", "PPR=0"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.constData();
    // The sets keep the order of the command line, and the data is eight hex digits: DEC=9 becomes
    // 00000009.
    EXPECT_EQ(SetsSeen(*sim), (std::vector<std::string>{"RDEC 00000009", "RPPR 00000000"}));

    const CtlRun tooWide = RunCtl(Unit() + QStringList{"set", "--force", "DEC=300"});
    EXPECT_EQ(tooWide.exitCode, 2);
    // Force lifts the limit of 0..3 but not that of one byte: 9 passes, 300 does not.
    EXPECT_TRUE(tooWide.err.contains("DEC=300: out of range 0..255, even with --force"))
        << tooWide.err.constData();
    // Still the two sets of the forced run, so DEC=300 sent nothing.
    EXPECT_EQ(SetsSeen(*sim).size(), 2u);
}

TEST_F(CtlValuesTest, AFailedSetTellsWhatTheUnitHolds)
{
    // The unit stores the value but garbles its echo.
    const CtlRun run = RunCtl(Unit() + QStringList{"set", "DST=1000"});
    // The garbled echo alone makes the set a failure, even though the value reported from the unit
    // equals the one asked for.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("DST=1000  FAILED, unit has 1000")) << run.out.constData();
}

TEST_F(CtlValuesTest, AProfileValueOutsideItsRangeNeedsForce)
{
    const QString profile = TempPath(QStringLiteral("decimals9.json"));
    {
        // The inner block closes the file, and so flushes it, before the command reads the
        // profile.
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Address and device type match the simulated unit, which leaves DEC=9 as the only thing
        // to refuse.
        file.write(R"({"format": "px550-unit-profile", "formatVersion": 1, "address": 3,
                      "deviceType": "E_Incr", "parameters": {"DEC": 9}})");
    }
    const CtlRun refused = RunCtl(Unit() + QStringList{"apply", profile});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("\"9\" out of range 0..3 (--force sends it anyway)"))
        << refused.err.constData();
    EXPECT_TRUE(SetsSeen(*sim).empty());

    const CtlRun forced = RunCtl(Unit() + QStringList{"apply", "--force", profile});
    EXPECT_EQ(forced.exitCode, 0) << forced.out.constData() << forced.err.constData();
    // The whole list is one set, since the refused run before it added none.
    EXPECT_EQ(SetsSeen(*sim), std::vector<std::string>{"RDEC 00000009"});
}

// The requests the unit has read, as "TDEV@5" (command, then the bus address asked).
std::vector<std::string> RequestsSeen(SimProcess &sim)
{
    std::vector<std::string> requests;
    EXPECT_TRUE(sim.Sync());
    for (const DeviceFrame &frame : sim.Received())
        requests.push_back(
            std::string(frame.begin() + FrameByte::Command, frame.begin() + FrameByte::Ack) + "@" +
            std::to_string(frame[FrameByte::Address]));
    return requests;
}

// Guards that keep a set from doing harm: a parameter the unit's type lacks, an address another
// unit holds. Each is refused after the reads it needs, before any set; --force sends it.
TEST(CtlSetGuardTest, RefusedBeforeAnySetUnlessForced)
{
    const struct
    {
        QStringList command;
        int exitCode;
        const char *error;
        // The complete list in order, so an extra read fails the case as much as a missing one.
        std::vector<std::string> requests;
    } cases[] = {
        {{"set", "PIT=10"},
         2,
         "PIT: a unit of type E_SSI has no such parameter; --force sends it all the same",
         {"TDEV@5"}},
        {{"get", "STE"}, 2, "STE: a unit of type E_SSI has no such parameter", {"TDEV@5"}},
        {{"get", "--force", "STE"}, 0, "", {"TDEV@5", "TSTE@5"}},
        {{"set", "ADR=9"},
         1,
         "a unit answers at address 9 already; --force sets ADR all the same",
         {"TDEV@5", "TDEV@9"}},
        // Going ahead: the version and the value before, for the change history, then the set.
        {{"set", "--force", "ADR=9"}, 0, "", {"TDEV@5", "TVER@5", "TADR@5", "RADR@5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        // A new simulator for each case: the frames read would add up otherwise, and the forced
        // ADR=9 changes the address of a unit.
        SimProcess sim({"--unit", "5:E_SSI", "--unit", "9:E_Incr"});
        ASSERT_TRUE(sim.Started());
        const CtlRun run = RunCtl(On(sim.Path(), 5) + c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.constData();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.constData();
        EXPECT_EQ(RequestsSeen(sim), c.requests);
    }
}

TEST(CtlSetGuardTest, ANewAddressWhereNobodyAnswersMovesTheUnitLast)
{
    SimProcess sim({"--unit", "5:E_SSI"});
    ASSERT_TRUE(sim.Started());
    // ADR stands first on the command line, yet RDIR must come before RADR: once the address has
    // changed, the unit no longer answers at 5. The read-back of ADR therefore goes to 12, that of
    // DIR still to 5.
    const CtlRun run =
        RunCtl(On(sim.Path(), 5) + QStringList{"set", "--verify", "ADR=12", "DIR=Down"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Nobody at 12: the type read there is one transaction of three attempts. Then the
    // version and each value before its set, for the change history.
    EXPECT_EQ(RequestsSeen(sim), (std::vector<std::string>{
                                     "TDEV@5", "TDEV@12", "TDEV@12", "TDEV@12", "TVER@5", "TDIR@5",
                                     "RDIR@5", "TDIR@5", "TADR@5", "RADR@5", "TADR@12"}));
    // A second command at the new address shows that the unit moved and took the DIR value with
    // it.
    const CtlRun there = RunCtl(On(sim.Path(), 12) + QStringList{"get", "DIR"});
    EXPECT_EQ(there.exitCode, 0) << there.err.constData();
    EXPECT_EQ(there.out, "DIR=Down\n");
}

} // namespace
