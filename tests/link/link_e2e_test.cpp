/*
 * Runs whole transactions from DeviceLink through the Qt serial driver to a simulated unit in a
 * process of its own. A test starts a SimProcess with its options, opens its path, sends commands
 * with Run and compares the replies, the status log or the frames the unit received. The unit
 * keeps its own record of requests, so tests wait for that record before they rely on it.
 */
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

namespace {

// The real driver on the virtual unit's pseudo-terminal, opened as the START button does.
class LinkEndToEnd : public ::testing::Test
{
protected:
    QtSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    // Declared last because it is built from the three members above; it is also destroyed before
    // them.
    DeviceLink device{driver, statusLog, messageTrace};

    void Open(const SimProcess &sim)
    {
        ASSERT_TRUE(sim.Started());
        ASSERT_EQ(OpenLikeStart(device, sim.Path()), 0u);
    }

    void TearDown() override
    {
        // The port may have failed to open. The SimProcess, a local of the test body, is already
        // gone at this point.
        if (device.PortIsOpen())
            device.ClosePort();
    }

    ExchangeResult Run(std::uint8_t address, const char *command, std::int32_t value)
    {
        return device.ExecuteCommand(address, MakeCommand(command), ValueToData(value));
    }

    TextLog &StatusLog() { return statusLog; }
};

TEST_F(LinkEndToEnd, TransactionReturnsTheUnitsPosition)
{
    SimProcess sim({"--address", "1", "--still", "--param", "POS=-123456"});
    Open(sim);
    const ExchangeResult exchange = Run(1, "TPOS", 0);
    ASSERT_TRUE(exchange.accepted);
    EXPECT_EQ(DataToValue(FrameDataOf(exchange.reply)), -123456);
    ASSERT_TRUE(sim.WaitForReceived(1));
    const auto received = sim.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(FrameHex(received[0]), "7C 01 54 50 4F 53 00 00 00 00 00 01 C3 04");
    EXPECT_TRUE(StatusLog().Lines().isEmpty());
}

TEST_F(LinkEndToEnd, SetIsEchoedByTheUnit)
{
    SimProcess sim;
    Open(sim);
    const ExchangeResult set = Run(0, "RPPR", 2048);
    ASSERT_TRUE(set.accepted);
    EXPECT_EQ(FrameDataOf(set.reply), ValueToData(2048));
    // Asking for the value with a second command shows that the unit stored it and did not just
    // echo it.
    const ExchangeResult read = Run(0, "TPPR", 0);
    ASSERT_TRUE(read.accepted);
    EXPECT_EQ(DataToValue(FrameDataOf(read.reply)), 2048);
}

TEST_F(LinkEndToEnd, SilentUnitGivesThreeInvalidFrameLengthLines)
{
    SimProcess sim({"--fault", "silent"});
    Open(sim);
    EXPECT_FALSE(Run(0, "TPOS", 0).accepted);
    EXPECT_EQ(StatusLog().Lines(), (QStringList{"Invalid frame length", "Invalid frame length",
                                                "Invalid frame length"}));
    EXPECT_TRUE(sim.WaitForReceived(3)) << "all three attempts reached the unit";
}

TEST_F(LinkEndToEnd, UnitAtAnotherAddressStaysSilent)
{
    // Unit 5 is asked as 4 and sends nothing, so the log shows a missing frame per attempt and not
    // an address error.
    SimProcess sim({"--address", "5"});
    Open(sim);
    EXPECT_FALSE(Run(4, "TPOS", 0).accepted);
    EXPECT_EQ(StatusLog().Lines().count("Invalid frame length"), 3);
}

} // namespace
