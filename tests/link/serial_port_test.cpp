#include "fake_serial_driver.h"
#include "serial_port.h"
#include "sim_process.h"

#include <gtest/gtest.h>

namespace {

class SerialPortTest : public ::testing::Test
{
protected:
    FakeLinkFixtureState link;
    FakeSerialDriver &fake = link.driver;
};

TEST_F(SerialPortTest, ListSortsCaseInsensitivelyAsText)
{
    fake.ports = {"COM3", "com2", "COM10", "COM1"};
    EXPECT_EQ(ListSerialPorts(), (std::vector<std::string>{"COM1", "COM10", "com2", "COM3"}));
    fake.ports.clear();
    EXPECT_TRUE(ListSerialPorts().empty()) << "the list is emptied and reused";
}

TEST_F(SerialPortTest, StartSequenceConfiguresTheLine)
{
    ASSERT_EQ(OpenLikeStart("/dev/ttyUSB0"), 0u);
    EXPECT_TRUE(PortIsOpen);
    EXPECT_EQ(fake.openedPath, "/dev/ttyUSB0");
    const PortSettings &s = fake.writtenSettings;
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.byteSize, 8);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.stopBits, 0);
    EXPECT_EQ(s.length, 28u);
    EXPECT_TRUE(s.binary);
    EXPECT_FALSE(s.parityCheck || s.ctsFlowControl || s.dsrFlowControl || s.dsrSensitivity ||
                 s.txContinueOnXoff || s.softwareFlowOut || s.softwareFlowIn || s.replaceErrors ||
                 s.discardNulls || s.abortOnError);
    EXPECT_EQ(s.dtrControl, 0);
    EXPECT_EQ(s.rtsControl, 0);
    const PortTimeouts &t = fake.writtenTimeouts;
    EXPECT_EQ(t.readInterval, 15u);
    EXPECT_EQ(t.readTotalMultiplier, 1u);
    EXPECT_EQ(t.readTotalConstant, 250u);
    EXPECT_EQ(t.writeTotalMultiplier, 1u);
    EXPECT_EQ(t.writeTotalConstant, 250u);
    EXPECT_EQ(fake.queueIn, 8192u);
    EXPECT_EQ(fake.queueOut, 8192u);
}

TEST_F(SerialPortTest, OpenLeavesLineSettingsAsTheDriverHadThem)
{
    PortName = "p";
    ASSERT_EQ(OpenPort(), 0u);
    EXPECT_EQ(fake.writtenSettings.baudRate, 1200u);
    EXPECT_EQ(fake.writtenSettings.byteSize, 7);
}

TEST_F(SerialPortTest, StateMachineResults)
{
    EXPECT_EQ(ClosePort(), LinkBit::CloseFailed) << "nothing was ever opened";
    EXPECT_FALSE(PortIsOpen);
    EXPECT_EQ(SetBaudRate(9600), 0x160u) << "read 0x20, write 0x40, own 0x100 on a closed port";
    EXPECT_EQ(SetByteSize(8), 0x860u);
    EXPECT_EQ(SetParity(0), 0x1060u);
    EXPECT_EQ(SetStopBits(0), 0x2060u);

    PortName = "a";
    ASSERT_EQ(OpenPort(), 0u);
    const std::string opened = fake.openedPath;
    EXPECT_EQ(OpenPort(), LinkBit::PortAlreadyOpen);
    EXPECT_EQ(fake.openedPath, opened) << "an open port is not touched";
    EXPECT_EQ(ClosePort(), 0u);
    EXPECT_FALSE(PortIsOpen);
    EXPECT_EQ(ClosePort(), LinkBit::CloseFailed) << "the handle is already closed";
}

TEST_F(SerialPortTest, SelectPortSwitchesAnOpenPortAndOnlyNamesAClosedOne)
{
    EXPECT_EQ(SelectPort("first"), 0u);
    EXPECT_FALSE(PortIsOpen);
    EXPECT_EQ(PortName, "first");
    ASSERT_EQ(OpenPort(), 0u);

    ASSERT_EQ(SelectPort("second"), 0u);
    EXPECT_TRUE(PortIsOpen);
    EXPECT_EQ(fake.openedPath, "second");

    fake.openablePaths = {"second"};
    EXPECT_EQ(SelectPort("missing"), 0x82u) << "close fine, open failed";
    EXPECT_FALSE(PortIsOpen);
}

TEST_F(SerialPortTest, EachFailingStepOfOpenGivesTwoAndKeepsTheHandleForClose)
{
    const struct {
        const char *step;
        bool FakeSerialDriver::Failures::*flag;
    } steps[] = {
        {"read settings", &FakeSerialDriver::Failures::readSettings},
        {"write settings", &FakeSerialDriver::Failures::writeSettings},
        {"read time-outs", &FakeSerialDriver::Failures::readTimeouts},
        {"write time-outs", &FakeSerialDriver::Failures::writeTimeouts},
        {"queue sizes", &FakeSerialDriver::Failures::queueSizes},
    };
    PortName = "p";
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        fake.fail = {};
        fake.fail.*s.flag = true;
        EXPECT_EQ(OpenPort(), LinkBit::OpenFailed);
        EXPECT_FALSE(PortIsOpen);
        EXPECT_TRUE(fake.isOpen) << "the handle stays held";
        EXPECT_EQ(ClosePort(), 0u) << "and ClosePort releases it";
        EXPECT_FALSE(fake.isOpen);
    }
    fake.fail = {};
    fake.fail.open = true;
    EXPECT_EQ(OpenPort(), LinkBit::OpenFailed);
    EXPECT_EQ(ClosePort(), LinkBit::CloseFailed);
}

TEST_F(SerialPortTest, StartSequenceOnAMissingPortReportsEveryFailedStep)
{
    fake.openablePaths = {"/dev/ttyS0"};
    const LinkStatus status = OpenLikeStart("/dev/nothing");
    EXPECT_EQ(status & LinkBit::OpenFailed, LinkBit::OpenFailed);
    EXPECT_EQ(status & 0x3960, 0x3960u) << "each setter failed on the closed port";
    EXPECT_FALSE(PortIsOpen);
    EXPECT_EQ(OpenLikeStart("/dev/ttyS0"), 0u) << "a later start judges only its own steps";
}

TEST_F(SerialPortTest, LongPortNamesAreKeptWhole)
{
    const std::string name = "/dev/serial/by-id/usb-Some_Adapter_0123456789-if00-port0";
    EXPECT_EQ(OpenLikeStart(name), 0u);
    EXPECT_EQ(fake.openedPath, name);
}

} // namespace
