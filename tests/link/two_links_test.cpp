// Two connections in one process, each on its own port to its own unit: nothing of one may reach
// the other - not a frame, a reply, a log line, a trace line or a parameter value.
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "params/parameter_client.h"
#include "tests/support/qt_line.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

namespace {

// Unit A at address 3 on one pseudo-terminal, unit B at 9 on another, each with values of its
// own so that a reply shows which unit gave it. A's monitor is shown (tracing on), B's is not.
class TwoLinks : public ::testing::Test
{
protected:
    SimProcess simA{
        QStringList{"--address", "3", "--still", "--param", "POS=111", "--hw", "2", "--sw", "7"}};
    SimProcess simB{
        QStringList{"--address", "9", "--still", "--param", "POS=-999", "--hw", "4", "--sw", "1"}};
    QtLine a;
    QtLine b;

    void SetUp() override
    {
        ASSERT_TRUE(simA.Started());
        ASSERT_TRUE(simB.Started());
        ASSERT_EQ(OpenLikeStart(a.device, simA.Path()), 0u);
        ASSERT_EQ(OpenLikeStart(b.device, simB.Path()), 0u);
        a.device.setTraceEnabled(true);
        b.device.setTraceEnabled(false);
    }
};

QString TraceLine(const char *prefix, const DeviceFrame &frame)
{
    return QString::fromStdString(FrameTraceLine(prefix, frame));
}

TEST_F(TwoLinks, InterleavedTransactionsStayOnTheirOwnLine)
{
    const struct
    {
        QtLine *line;
        std::uint8_t address;
        const char *command;
        std::int32_t value;
        std::int32_t reply;
    } steps[] = {
        {&a, 3, "TPOS", 0, 111},    {&b, 9, "TPOS", 0, -999},    {&a, 3, "TVER", 0, 0x0207},
        {&b, 9, "TVER", 0, 0x0401}, {&a, 3, "RPPR", 1000, 1000}, {&b, 9, "RPPR", 2000, 2000},
        {&a, 3, "TPPR", 0, 1000},   {&b, 9, "TPPR", 0, 2000},
    };
    std::vector<DeviceFrame> requestsA, repliesA, requestsB, repliesB;
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.line == &a ? "A " : "B ") + s.command);
        DeviceLink &link = s.line->device;
        const ExchangeResult exchange =
            link.ExecuteCommand(s.address, MakeCommand(s.command), ValueToData(s.value));
        ASSERT_TRUE(exchange.accepted);
        EXPECT_EQ(exchange.reply[FrameByte::Address], s.address);
        EXPECT_EQ(CommandOf(exchange.reply), MakeCommand(s.command));
        EXPECT_EQ(DataToValue(FrameDataOf(exchange.reply)), s.reply);
        (s.line == &a ? requestsA : requestsB).push_back(exchange.request);
        (s.line == &a ? repliesA : repliesB).push_back(exchange.reply);
    }

    // Each unit read exactly the frames its own link wrote, and sent what that link received.
    ASSERT_TRUE(simA.WaitForReceived(4));
    ASSERT_TRUE(simB.WaitForReceived(4));
    ASSERT_TRUE(simA.Sync());
    ASSERT_TRUE(simB.Sync());
    EXPECT_EQ(simA.Received(), requestsA);
    EXPECT_EQ(simB.Received(), requestsB);
    EXPECT_EQ(simA.Sent(), repliesA);
    EXPECT_EQ(simB.Sent(), repliesB);
    for (const DeviceFrame &frame : simA.Received())
        EXPECT_EQ(frame[FrameByte::Address], 3);
    for (const DeviceFrame &frame : simB.Received())
        EXPECT_EQ(frame[FrameByte::Address], 9);

    // A traces its own frames only; B traces nothing; neither has anything to report.
    QStringList traceA;
    for (std::size_t i = 0; i < requestsA.size(); ++i)
        traceA << "  " << TraceLine("Tx: ", requestsA[i]) << TraceLine("Rx: ", repliesA[i]);
    EXPECT_EQ(a.messageTrace.Lines(), traceA);
    EXPECT_TRUE(b.messageTrace.Lines().isEmpty());
    EXPECT_TRUE(a.statusLog.Lines().isEmpty());
    EXPECT_TRUE(b.statusLog.Lines().isEmpty());

    // A's unit answers from a wrong address: the errors land on A alone, and B, used right
    // after, does not see them.
    ASSERT_TRUE(simA.Control("fault wrong-address=TPOS"));
    const ExchangeResult refused = a.device.ExecuteCommand(3, MakeCommand("TPOS"), ValueToData(0));
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(a.statusLog.Lines(), QStringList(3, "Address Error"));
    EXPECT_EQ(refused.reply[FrameByte::Address], 4);
    const ExchangeResult fine = b.device.ExecuteCommand(9, MakeCommand("TPOS"), ValueToData(0));
    ASSERT_TRUE(fine.accepted);
    EXPECT_EQ(DataToValue(FrameDataOf(fine.reply)), -999);
    EXPECT_TRUE(b.statusLog.Lines().isEmpty());

    // A frame for B's address written on A's line: A's unit lets it pass unanswered, and B's
    // unit never hears it.
    a.statusLog.Clear();
    a.messageTrace.Clear();
    const ExchangeResult unanswered =
        a.device.ExecuteCommand(9, MakeCommand("TVER"), ValueToData(0));
    EXPECT_FALSE(unanswered.accepted);
    EXPECT_EQ(a.statusLog.Lines(), QStringList(3, "Invalid frame length"));
    const QString wrongTx = TraceLine("Tx: ", unanswered.request);
    EXPECT_EQ(a.messageTrace.Lines(), (QStringList{"  ", wrongTx, "  ", wrongTx, "  ", wrongTx}));
    ASSERT_TRUE(simA.WaitForReceived(4 + 3 + 3));
    const std::vector<DeviceFrame> receivedA = simA.Received();
    ASSERT_EQ(receivedA.size(), 10u);
    for (std::size_t i = 7; i < 10; ++i)
        EXPECT_EQ(receivedA[i], unanswered.request);
    ASSERT_TRUE(simB.Sync());
    EXPECT_EQ(simB.Received().size(), 5u) << "B's four and its one TPOS, nothing of A";
    EXPECT_TRUE(b.statusLog.Lines().isEmpty());
    EXPECT_TRUE(b.messageTrace.Lines().isEmpty());
}

TEST_F(TwoLinks, ParameterClientsStayApart)
{
    ParameterClient clientA{a.device};
    ParameterClient clientB{b.device};
    ASSERT_TRUE(clientA.Set(Parameter::PulsesPerRev, 3, 1000));
    ASSERT_TRUE(clientB.Set(Parameter::PulsesPerRev, 9, 2000));
    const ParameterReply pprB = clientB.Read(Parameter::PulsesPerRev, 9);
    const ParameterReply pprA = clientA.Read(Parameter::PulsesPerRev, 3);
    const ParameterReply positionA = clientA.ReadPosition(3);
    const ParameterReply positionB = clientB.ReadPosition(9);
    const VersionReply versionB = clientB.ReadSoftwareVersion(9);
    const VersionReply versionA = clientA.ReadSoftwareVersion(3);

    EXPECT_EQ(pprA.value, 1000);
    EXPECT_EQ(pprB.value, 2000);
    EXPECT_EQ(positionA.value, 111);
    EXPECT_EQ(positionB.value, -999);
    EXPECT_EQ(versionA.value, "H2-S7");
    EXPECT_EQ(versionB.value, "H4-S1");
    const QStringList ownLines{"Setting PPR\t...   OK", "Reading PPR\t...   OK",
                               "Reading Position\t...   OK", "Reading SW version...   OK"};
    EXPECT_EQ(a.statusLog.Lines(), ownLines);
    EXPECT_EQ(b.statusLog.Lines(), ownLines);
    EXPECT_EQ(a.messageTrace.Lines().size(), 4 * 3);
    EXPECT_TRUE(b.messageTrace.Lines().isEmpty());

    // A failed read on B reports on B only.
    ASSERT_TRUE(simB.Control("fault wrong-address=TPOS"));
    const ParameterReply refused = clientB.ReadPosition(9);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.exchange.wrongAddress);
    EXPECT_EQ(b.statusLog.Lines().mid(4),
              (QStringList{"Address Error", "Address Error", "Address Error",
                           "Serial Communication Error", "Reading Position\t...   FAIL"}));
    EXPECT_EQ(a.statusLog.Lines(), ownLines);
}

} // namespace
