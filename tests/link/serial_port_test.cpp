/*
 * Drives a DeviceLink over a scripted fake driver and checks what opening, closing, switching and
 * configuring a port return. Calls go in through `device`, and their effects are read from `fake`,
 * which records the opened path and the settings, time-outs and queue sizes written to it. Results
 * are bit masks with 0 for success, so a call that fails in several steps returns several bits at
 * once.
 */
#include "link/device_link.h"
#include "tests/support/fake_serial_driver.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

namespace {

class SerialPortTest : public ::testing::Test
{
protected:
    FakeLinkFixtureState link;
    FakeSerialDriver &fake = link.driver;
    DeviceLink &device = link.device;
};

TEST_F(SerialPortTest, ListSortsCaseInsensitivelyAsText)
{
    // Text order compares character by character, so COM10 comes before com2 because 1 sorts
    // before 2. A case-sensitive sort would put com2 last, since lower-case letters follow
    // upper-case ones in ASCII.
    fake.ports = {"COM3", "com2", "COM10", "COM1"};
    EXPECT_EQ(device.ListSerialPorts(),
              (std::vector<std::string>{"COM1", "COM10", "com2", "COM3"}));
    fake.ports.clear();
    EXPECT_TRUE(device.ListSerialPorts().empty()) << "the list is emptied and reused";
}

TEST_F(SerialPortTest, StartSequenceConfiguresTheLine)
{
    // Whatever the port had before, the line ends up without flow control and modem lines.
    fake.driverSettings.flowControl = FlowControl::Hardware;
    fake.driverSettings.dataTerminalReady = true;
    fake.driverSettings.requestToSend = true;
    ASSERT_EQ(OpenLikeStart(device, "/dev/ttyUSB0"), 0u);
    EXPECT_TRUE(device.PortIsOpen());
    EXPECT_EQ(fake.openedPath, "/dev/ttyUSB0");
    const PortSettings &s = fake.writtenSettings;
    EXPECT_EQ(s.baudRate, 9600);
    EXPECT_EQ(s.dataBits, 8);
    EXPECT_EQ(s.parity, Parity::None);
    EXPECT_EQ(s.stopBits, StopBits::One);
    EXPECT_EQ(s.flowControl, FlowControl::None);
    EXPECT_FALSE(s.dataTerminalReady);
    EXPECT_FALSE(s.requestToSend);
    const PortTimeouts &t = fake.writtenTimeouts;
    EXPECT_EQ(t.readByteMs, 1 + 250);
    EXPECT_EQ(t.writeFrameMs, 14 + 250);
    EXPECT_EQ(fake.queueIn, 8192u);
    EXPECT_EQ(fake.queueOut, 8192u);
}

TEST_F(SerialPortTest, OpenLeavesLineSettingsAsTheDriverHadThem)
{
    // The test sets no line values, so 1200 baud, 7 bits, even parity and one and a half stop bits
    // are the fake's own starting settings. Opening writes them back unchanged; the 9600 baud of
    // the start sequence takes the separate setters.
    ASSERT_EQ(device.SelectPort("p"), 0u);
    ASSERT_EQ(device.OpenPort(), 0u);
    EXPECT_EQ(fake.writtenSettings.baudRate, 1200);
    EXPECT_EQ(fake.writtenSettings.dataBits, 7);
    EXPECT_EQ(fake.writtenSettings.parity, Parity::Even);
    EXPECT_EQ(fake.writtenSettings.stopBits, StopBits::OneAndHalf);
}

TEST_F(SerialPortTest, StateMachineResults)
{
    EXPECT_EQ(device.ClosePort(), LinkBit::CloseFailed) << "nothing was ever opened";
    EXPECT_FALSE(device.PortIsOpen());
    EXPECT_EQ(device.SetBaudRate(9600), 0x160u)
        << "read 0x20, write 0x40, own 0x100 on a closed port";
    // The setters share the 0x60 of the failed read and write and add a bit of their own: 0x800,
    // 0x1000 and 0x2000.
    EXPECT_EQ(device.SetByteSize(8), 0x860u);
    EXPECT_EQ(device.SetParity(0), 0x1060u);
    EXPECT_EQ(device.SetStopBits(0), 0x2060u);

    ASSERT_EQ(device.SelectPort("a"), 0u);
    ASSERT_EQ(device.OpenPort(), 0u);
    const std::string opened = fake.openedPath;
    EXPECT_EQ(device.OpenPort(), LinkBit::PortAlreadyOpen);
    EXPECT_EQ(fake.openedPath, opened) << "an open port is not touched";
    EXPECT_EQ(device.ClosePort(), 0u);
    EXPECT_FALSE(device.PortIsOpen());
    EXPECT_EQ(device.ClosePort(), LinkBit::CloseFailed) << "the handle is already closed";
}

TEST_F(SerialPortTest, SelectPortSwitchesAnOpenPortAndOnlyNamesAClosedOne)
{
    EXPECT_EQ(device.SelectPort("first"), 0u);
    EXPECT_FALSE(device.PortIsOpen());
    EXPECT_EQ(device.PortName(), "first");
    ASSERT_EQ(device.OpenPort(), 0u);

    ASSERT_EQ(device.SelectPort("second"), 0u);
    EXPECT_TRUE(device.PortIsOpen());
    EXPECT_EQ(fake.openedPath, "second");

    fake.openablePaths = {"second"};
    // 0x82 holds 0x02 for the failed open and 0x80 beside it. The old port is closed before the
    // new one is tried, so a failure leaves no port open instead of falling back to "second".
    EXPECT_EQ(device.SelectPort("missing"), 0x82u) << "close fine, open failed";
    EXPECT_FALSE(device.PortIsOpen());
}

TEST_F(SerialPortTest, EachFailingStepOfOpenGivesTwoAndKeepsTheHandleForClose)
{
    const struct
    {
        const char *step;
        bool FakeSerialDriver::Failures::*flag;
    } steps[] = {
        {"read settings", &FakeSerialDriver::Failures::readSettings},
        {"write settings", &FakeSerialDriver::Failures::writeSettings},
        {"read time-outs", &FakeSerialDriver::Failures::readTimeouts},
        {"write time-outs", &FakeSerialDriver::Failures::writeTimeouts},
        {"queue sizes", &FakeSerialDriver::Failures::queueSizes},
    };
    ASSERT_EQ(device.SelectPort("p"), 0u);
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        // Clearing the flags first leaves one failing step per round; otherwise an earlier step
        // would fail again and hide the later one.
        fake.fail = {};
        fake.fail.*s.flag = true;
        EXPECT_EQ(device.OpenPort(), LinkBit::OpenFailed);
        EXPECT_FALSE(device.PortIsOpen());
        EXPECT_TRUE(fake.isOpen) << "the handle stays held";
        EXPECT_EQ(device.ClosePort(), 0u) << "and ClosePort releases it";
        EXPECT_FALSE(fake.isOpen);
    }
    fake.fail = {};
    fake.fail.open = true;
    EXPECT_EQ(device.OpenPort(), LinkBit::OpenFailed);
    // When the open itself fails there is no handle to keep, so ClosePort has nothing to release,
    // unlike after the five later steps.
    EXPECT_EQ(device.ClosePort(), LinkBit::CloseFailed);
}

TEST_F(SerialPortTest, StartSequenceOnAMissingPortReportsEveryFailedStep)
{
    fake.openablePaths = {"/dev/ttyS0"};
    const LinkStatus status = OpenLikeStart(device, "/dev/nothing");
    EXPECT_EQ(status & LinkBit::OpenFailed, LinkBit::OpenFailed);
    // 0x3960 joins what a closed port returns for the four setters: 0x160 | 0x860 | 0x1060 |
    // 0x2060.
    EXPECT_EQ(status & 0x3960, 0x3960u) << "each setter failed on the closed port";
    EXPECT_FALSE(device.PortIsOpen());
    EXPECT_EQ(OpenLikeStart(device, "/dev/ttyS0"), 0u) << "a later start judges only its own steps";
}

TEST_F(SerialPortTest, LongPortNamesAreKeptWhole)
{
    const std::string name = "/dev/serial/by-id/usb-Some_Adapter_0123456789-if00-port0";
    EXPECT_EQ(OpenLikeStart(device, name), 0u);
    EXPECT_EQ(fake.openedPath, name);
}

} // namespace
