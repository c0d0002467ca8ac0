#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The set requests the unit has read: "RPPR 00000800".
std::vector<std::string> SetsSeen(SimProcess &sim)
{
    std::vector<std::string> sets;
    EXPECT_TRUE(sim.Sync());
    for (const DeviceFrame &frame : sim.Received()) {
        if (frame[FrameByte::Command] != 'R')
            continue;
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

class CtlValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
    EXPECT_TRUE(SetsSeen(*sim).empty());
}

TEST_F(CtlValuesTest, ForceSendsWhatTheFieldCarriesAndNothingWider)
{
    const CtlRun forced =
        RunCtl(Unit() + QStringList{"set", "--force", "--verify", "DEC=9", "PPR=0"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_EQ(SetsSeen(*sim), (std::vector<std::string>{"RDEC 00000009", "RPPR 00000000"}));

    const CtlRun tooWide = RunCtl(Unit() + QStringList{"set", "--force", "DEC=300"});
    EXPECT_EQ(tooWide.exitCode, 2);
    EXPECT_EQ(SetsSeen(*sim).size(), 2u);
}

TEST_F(CtlValuesTest, AFailedSetTellsWhatTheUnitHolds)
{
    // The unit stores the value but garbles its echo.
    const CtlRun run = RunCtl(Unit() + QStringList{"set", "DST=1000"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("DST=1000  FAILED, unit has 1000")) << run.out.constData();
}

TEST_F(CtlValuesTest, AProfileValueOutsideItsRangeNeedsForce)
{
    const QString profile = TempPath(QStringLiteral("decimals9.json"));
    {
        QFile file(profile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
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
    EXPECT_EQ(SetsSeen(*sim), std::vector<std::string>{"RDEC 00000009"});
}

} // namespace
