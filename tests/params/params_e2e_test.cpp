#include "tests/params/params_sim_fixture.h"

#include <QThread>

namespace {

// The virtual unit at bus address 5 on its pseudo-terminal, opened through the production
// driver; the address box reads "05".
class ParamsSimTest : public SimUnitTest
{
protected:
    void Connect(QStringList arguments)
    {
        addressBox = QStringLiteral("05");
        SimUnitTest::Connect(arguments << "--address"
                                       << "5");
    }

    DeviceFrame LastReceived()
    {
        const auto frames = sim->Received();
        return frames.empty() ? DeviceFrame{} : frames.back();
    }

    // The unit reports a sent frame once it is on the line; give its output a moment.
    DeviceFrame SentFrame(std::size_t index)
    {
        for (int waited = 0; sim->Sent().size() <= index && waited < 2000; waited += 10)
            QThread::msleep(10);
        const auto frames = sim->Sent();
        return index < frames.size() ? frames[index] : DeviceFrame{};
    }
};

std::string Request(std::string_view command, const FrameData &data)
{
    return FrameHex(BuildFrame(5, MakeCommand(command), data));
}

TEST_F(ParamsSimTest, ThirtyTwoBitValuesGoOutAndComeBack)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still"}));

    DeviceParameters.PulsesPerRev = 2048;
    EXPECT_TRUE(client.PulsesPerRevCommand(FrameAddress(), true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RPPR", {0x00, 0x00, 0x08, 0x00}));
    DeviceParameters.PulsesPerRev = 0;
    EXPECT_TRUE(client.PulsesPerRevCommand(FrameAddress(), false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TPPR", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 2048);

    DeviceParameters.Preset = -250;
    EXPECT_TRUE(client.PresetCommand(FrameAddress(), true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RREF", {0xFF, 0xFF, 0xFF, 0x06}));
    DeviceParameters.Preset = 0;
    EXPECT_TRUE(client.PresetCommand(FrameAddress(), false));
    EXPECT_EQ(DeviceParameters.Preset, -250);
    EXPECT_EQ(LastLine(), "Reading Preset\t...   OK");
}

TEST_F(ParamsSimTest, EightBitValuesAreReadAsTheyAreAndSetInTheirLowByte)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "UNI=2"}));

    EXPECT_TRUE(client.UnitCommand(FrameAddress(), false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TUNI", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.Unit, 2);
    EXPECT_EQ(LastLine(), "Reading Unit\t...   OK");

    DeviceParameters.Decimals = 300;
    EXPECT_TRUE(client.DecimalsCommand(FrameAddress(), true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RDEC", {0, 0, 0, 0x2C}));
    EXPECT_EQ(DeviceParameters.Decimals, 300);
    EXPECT_TRUE(client.DecimalsCommand(FrameAddress(), false));
    EXPECT_EQ(DeviceParameters.Decimals, 44);
}

TEST_F(ParamsSimTest, DirectionTravelsAsZeroOrOne)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "DIR=1"}));

    EXPECT_TRUE(client.DirectionCommand(FrameAddress(), false));
    EXPECT_EQ(DeviceParameters.Direction, 1);

    DeviceParameters.Direction = 7;
    EXPECT_TRUE(client.DirectionCommand(FrameAddress(), true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RDIR", {0, 0, 0, 1}));
    EXPECT_EQ(LastLine(), "Setting Dir\t...   OK");
}

TEST_F(ParamsSimTest, EnableZeroReadsAnyNonZeroAsOne)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "ETZ=128"}));

    EXPECT_TRUE(client.EnableZeroCommand(FrameAddress(), false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TETZ", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.EnableZero, 1);
    EXPECT_EQ(LastLine(), "Reading Enable 0\t...   OK");
}

TEST_F(ParamsSimTest, VersionDisplayModeResetAndPosition)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still"}));

    EXPECT_TRUE(client.ReadSoftwareVersion(FrameAddress()));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TVER", {0, 0, 0, 0}));
    const DeviceFrame version = SentFrame(0);
    const std::string expected = "H" + std::to_string(std::int8_t(version[FrameByte::Data + 2])) +
                                 "-S" + std::to_string(std::int8_t(version[FrameByte::Data + 3]));
    EXPECT_EQ(DeviceParameters.SoftwareVersion, expected);
    EXPECT_EQ(LastLine(), "Reading SW version...   OK");

    EXPECT_TRUE(client.DisplayModeCommand(FrameAddress(), 1));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RRLA", {0, 0, 0, 1}));
    EXPECT_EQ(LastLine(), "Setting Display mode...   OK");

    client.ResetPosition(FrameAddress());
    EXPECT_EQ(FrameHex(LastReceived()), Request("ZERO", {0, 0, 0, 0}));
    EXPECT_EQ(LastLine(), "Reset position\t...   OK");

    EXPECT_TRUE(client.ReadPosition(FrameAddress()));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TPOS", {0, 0, 0, 0}));
    const DeviceFrame position = SentFrame(3);
    EXPECT_EQ(DeviceParameters.Position, double(DataToValue(FrameDataOf(position))));
    EXPECT_EQ(LastLine(), "Reading Position\t...   OK");
}

TEST_F(ParamsSimTest, FaultsOfTheUnitEndInTheFailText)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--fault", "bad-echo=RPPR"}));

    DeviceParameters.PulsesPerRev = 1000;
    EXPECT_FALSE(client.PulsesPerRevCommand(FrameAddress(), true));
    EXPECT_EQ(StatusLog().Lines(), (QStringList{"Data bytes Error", "Setting PPR\t...   FAIL"}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 1000);

    ASSERT_TRUE(sim->Control("fault wrong-address"));
    StatusLog().Clear();
    EXPECT_FALSE(client.PulsesPerRevCommand(FrameAddress(), false));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Address Error", "Address Error", "Address Error",
                           "Serial Communication Error", "Reading PPR\t...   FAIL"}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 1000);

    ASSERT_TRUE(sim->Control("clear-faults"));
    ASSERT_TRUE(sim->Control("fault silent"));
    StatusLog().Clear();
    EXPECT_FALSE(client.DirectionCommand(FrameAddress(), false));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Invalid frame length", "Invalid frame length", "Invalid frame length",
                           "Serial Communication Error", "Reading Dir\t...   FAIL"}));
}

} // namespace
