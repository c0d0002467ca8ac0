#include "tests/cli/ctl_runner.h"
#include "tests/support/sim_process.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString ProfileAt(int address)
{
    const QString path = TempPath(QStringLiteral("address%1.json").arg(address));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QStringLiteral(R"({"format": "px550-unit-profile", "formatVersion": 1,
        "address": %1, "deviceType": "E_SSI", "parameters": {}})")
                   .arg(address)
                   .toUtf8());
    return path;
}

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
    const CtlRun taken =
        RunCtl(On(sim.Path(), 1) + QStringList{"apply", "--set-address", ProfileAt(2)});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(taken.err.contains("a unit answers at address 2 already")) << taken.err.data();
    EXPECT_EQ(SetFrames(sim), 0u);

    const CtlRun free =
        RunCtl(On(sim.Path(), 1) + QStringList{"apply", "--set-address", ProfileAt(5)});
    EXPECT_EQ(free.exitCode, 0) << free.out.data() << free.err.data();
    EXPECT_EQ(SetFrames(sim), 1u);
    EXPECT_EQ(RunCtl(On(sim.Path(), 5) + QStringList{"info"}).exitCode, 0) << "moved to 5";
}

} // namespace
