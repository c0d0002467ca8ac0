/*
 * Drives parameter reads and sets from the client through the serial driver to a running virtual
 * unit, then checks both ends: the frames the unit reports and the values, record fields and log
 * lines the client leaves behind. A test connects first, because `sim` is empty until then.
 * Requests are compared with the unit's received frames, replies with its sent frames. The record
 * carries a value from a set to the following read, so the steps within a test depend on their
 * order.
 */
#include "tests/params/params_sim_fixture.h"

#include <QThread>

namespace {

// The virtual unit at bus address 5 on its pseudo-terminal, opened through the production
// driver; the address box reads "05".
class ParamsSimTest : public SimUnitTest
{
protected:
    // Hides the base Connect so that the unit's address and the address box agree. The base
    // reports failure through ASSERT, which leaves only that function, so the tests wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    void Connect(QStringList arguments)
    {
        addressBox = QStringLiteral("05");
        SimUnitTest::Connect(arguments << "--address"
                                       << "5");
    }

    // With nothing received this gives a default frame, so the comparison in the test fails
    // instead of `back()` being called on an empty list.
    DeviceFrame LastReceived()
    {
        const auto frames = sim->Received();
        return frames.empty() ? DeviceFrame{} : frames.back();
    }

    // The unit reports a sent frame once it is on the line; give its output a moment.
    DeviceFrame SentFrame(std::size_t index)
    {
        // `index` counts from 0, so index 3 waits until four frames are reported. The wait gives
        // up after about 2 seconds.
        for (int waited = 0; sim->Sent().size() <= index && waited < 2000; waited += 10)
            QThread::msleep(10);
        // Fetched again after the wait, because the list may have grown; if the wait ran out, the
        // default frame is returned.
        const auto frames = sim->Sent();
        return index < frames.size() ? frames[index] : DeviceFrame{};
    }
};

// The address is fixed at 5, matching the one Connect gives the unit.
std::string Request(std::string_view command, const FrameData &data)
{
    return FrameHex(BuildFrame(5, MakeCommand(command), data));
}

TEST_F(ParamsSimTest, ThirtyTwoBitValuesGoOutAndComeBack)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still"}));

    // 2048 is 0x0800 and travels high byte first, as 00 00 08 00.
    DeviceParameters.PulsesPerRev = 2048;
    EXPECT_TRUE(Run(Parameter::PulsesPerRev, true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RPPR", {0x00, 0x00, 0x08, 0x00}));
    // Cleared so that the 2048 expected below can only have come from the unit's reply.
    DeviceParameters.PulsesPerRev = 0;
    EXPECT_TRUE(Run(Parameter::PulsesPerRev, false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TPPR", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 2048);

    // Negative values go out in two's complement: -250 is 0xFFFFFF06.
    DeviceParameters.Preset = -250;
    EXPECT_TRUE(Run(Parameter::Preset, true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RREF", {0xFF, 0xFF, 0xFF, 0x06}));
    DeviceParameters.Preset = 0;
    EXPECT_TRUE(Run(Parameter::Preset, false));
    EXPECT_EQ(DeviceParameters.Preset, -250);
    EXPECT_EQ(LastLine(), "Reading Preset\t...   OK");
}

TEST_F(ParamsSimTest, EightBitValuesAreReadAsTheyAreAndSetInTheirLowByte)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "UNI=2"}));

    EXPECT_TRUE(Run(Parameter::Unit, false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TUNI", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.Unit, 2);
    EXPECT_EQ(LastLine(), "Reading Unit\t...   OK");

    // 300 is 0x12C, so only 0x2C, which is 44, is sent. The set leaves 300 in the record; the read
    // afterwards replaces it with 44.
    DeviceParameters.Decimals = 300;
    EXPECT_TRUE(Run(Parameter::Decimals, true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RDEC", {0, 0, 0, 0x2C}));
    EXPECT_EQ(DeviceParameters.Decimals, 300);
    EXPECT_TRUE(Run(Parameter::Decimals, false));
    EXPECT_EQ(DeviceParameters.Decimals, 44);
}

TEST_F(ParamsSimTest, DirectionTravelsAsZeroOrOne)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "DIR=1"}));

    EXPECT_TRUE(Run(Parameter::Direction, false));
    EXPECT_EQ(DeviceParameters.Direction, 1);

    // A field value other than 0 or 1 is brought down to 1 before it is sent, so the data ends in
    // 1 and not in 7.
    DeviceParameters.Direction = 7;
    EXPECT_TRUE(Run(Parameter::Direction, true));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RDIR", {0, 0, 0, 1}));
    EXPECT_EQ(LastLine(), "Setting Dir\t...   OK");
}

TEST_F(ParamsSimTest, EnableZeroReadsAnyNonZeroAsOne)
{
    // 128 has only the top bit of its byte set, so testing just the lowest bit would read it as 0.
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--param", "ETZ=128"}));

    EXPECT_TRUE(Run(Parameter::EnableZero, false));
    EXPECT_EQ(FrameHex(LastReceived()), Request("TETZ", {0, 0, 0, 0}));
    EXPECT_EQ(DeviceParameters.EnableZero, 1);
    EXPECT_EQ(LastLine(), "Reading Enable 0\t...   OK");
}

TEST_F(ParamsSimTest, VersionDisplayModeResetAndPosition)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still"}));

    const VersionReply version = client.ReadSoftwareVersion(FrameAddress());
    EXPECT_TRUE(version);
    EXPECT_EQ(FrameHex(LastReceived()), Request("TVER", {0, 0, 0, 0}));
    // Sent frames are numbered from the unit's start: version 0, display mode 1, reset 2, position
    // 3. A call added in between shifts the index used for the position below.
    const DeviceFrame versionReply = SentFrame(0);
    // The last two data bytes are printed as signed 8-bit numbers: 1 and 5 give "H1-S5", and 0xFF
    // would give -1.
    const std::string expected =
        "H" + std::to_string(std::int8_t(versionReply[FrameByte::Data + 2])) + "-S" +
        std::to_string(std::int8_t(versionReply[FrameByte::Data + 3]));
    EXPECT_EQ(version.value, expected);
    EXPECT_EQ(LastLine(), "Reading SW version...   OK");

    EXPECT_TRUE(client.SetDisplayMode(FrameAddress(), 1));
    EXPECT_EQ(FrameHex(LastReceived()), Request("RRLA", {0, 0, 0, 1}));
    EXPECT_EQ(LastLine(), "Setting Display mode...   OK");

    client.ResetPosition(FrameAddress());
    EXPECT_EQ(FrameHex(LastReceived()), Request("ZERO", {0, 0, 0, 0}));
    EXPECT_EQ(LastLine(), "Reset position\t...   OK");

    const ParameterReply position = client.ReadPosition(FrameAddress());
    EXPECT_TRUE(position);
    EXPECT_EQ(FrameHex(LastReceived()), Request("TPOS", {0, 0, 0, 0}));
    // The expected position is taken from the unit's own reply, so the test does not depend on
    // where the unit stands.
    EXPECT_EQ(position.value, DataToValue(FrameDataOf(SentFrame(3))));
    EXPECT_EQ(LastLine(), "Reading Position\t...   OK");
}

TEST_F(ParamsSimTest, FaultsOfTheUnitEndInTheFailText)
{
    ASSERT_NO_FATAL_FAILURE(Connect({"--still", "--fault", "bad-echo=RPPR"}));

    DeviceParameters.PulsesPerRev = 1000;
    EXPECT_FALSE(Run(Parameter::PulsesPerRev, true));
    // One error line before the FAIL text: a wrong echo ends the set at once, while the failing
    // reads below log three attempts.
    EXPECT_EQ(StatusLog().Lines(), (QStringList{"Data bytes Error", "Setting PPR\t...   FAIL"}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 1000);

    ASSERT_TRUE(sim->Control("fault wrong-address"));
    StatusLog().Clear();
    EXPECT_FALSE(Run(Parameter::PulsesPerRev, false));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Address Error", "Address Error", "Address Error",
                           "Serial Communication Error", "Reading PPR\t...   FAIL"}));
    EXPECT_EQ(DeviceParameters.PulsesPerRev, 1000);

    // Removes the earlier faults first, so that the log lines below come from the silence alone.
    ASSERT_TRUE(sim->Control("clear-faults"));
    ASSERT_TRUE(sim->Control("fault silent"));
    StatusLog().Clear();
    EXPECT_FALSE(Run(Parameter::Direction, false));
    EXPECT_EQ(StatusLog().Lines(),
              (QStringList{"Invalid frame length", "Invalid frame length", "Invalid frame length",
                           "Serial Communication Error", "Reading Dir\t...   FAIL"}));
}

} // namespace
