/*
 * Drives DeviceLink::ExecuteCommand through a fake serial driver and checks how its attempts are
 * repeated, judged and logged. A test scripts the unit's answer in fake.respond, sends TPOS to
 * address 1 and looks at the ExchangeResult, the frames written and the two logs. An accepted
 * reply ends the command at once, while a failing one is tried three times in total. Receive
 * faults and mismatched replies go to the status log; the message trace gets frames while tracing
 * is on, and "Transmission error" whether it is on or off. The port has to be open first, which
 * SetUp sees to.
 */
#include "link/device_link.h"
#include "link/text_log.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

namespace {

class CommandTransactionTest : public ::testing::Test
{
protected:
    FakeLinkFixtureState link;
    // Both references point into `link`, which must stay declared above them because members are
    // initialised in declaration order.
    FakeSerialDriver &fake = link.driver;
    DeviceLink &device = link.device;

    // A status of 0 means success. If this ASSERT fails, GoogleTest skips the test body, so no
    // test starts on a port that did not open.
    void SetUp() override { ASSERT_EQ(link.OpenFakePort(), 0u); }

    ExchangeResult Tpos() { return device.ExecuteCommand(1, MakeCommand("TPOS"), ValueToData(0)); }

    // The monitor shown or hidden is the link's tracing on or off.
    void ShowMonitor(bool shown) { device.setTraceEnabled(shown); }

    TextLog &StatusLog() { return link.statusLog; }
    TextLog &MessageTrace() { return link.messageTrace; }
    QStringList Status() const { return link.statusLog.Lines(); }
    QStringList Trace() const { return link.messageTrace.Lines(); }

    // A unit that answers every request with `reply`.
    void AnswerWith(const DeviceFrame &reply)
    {
        // The lambda keeps its own copy, since it is called after AnswerWith has returned and
        // callers pass temporaries such as ReplyFrame(...).
        fake.respond = [reply](const DeviceFrame &) { return Bytes(reply); };
    }
};

// The request as the trace prints it. The checksum 01 C3 is the sum of the eleven bytes before it:
// 7C+01+54+50+4F+53 = 1C3, and the zero ACK and DATA bytes add nothing.
const QString txLine = "Tx: 7C    01    54 50 4F 53    00    00 00 00 00    01 C3    04";

TEST_F(CommandTransactionTest, AcceptedReplyIsKeptAndReturnsTrueAtOnce)
{
    const DeviceFrame reply = ReplyFrame(1, "TPOS", 4096);
    AnswerWith(reply);
    ShowMonitor(true);
    const ExchangeResult exchange = Tpos();
    EXPECT_TRUE(exchange.accepted);
    EXPECT_EQ(exchange.reply, reply);
    EXPECT_EQ(fake.writtenFrames.size(), 1u);
    EXPECT_TRUE(Status().isEmpty());
    // Each attempt opens with a line of two spaces. In the reply 4096 is 00 00 10 00, and the
    // checksum grows from 1C3 by 3A and 10 to 20D.
    EXPECT_EQ(Trace(),
              (QStringList{"  ", txLine,
                           "Rx: 7C    01    54 50 4F 53    3A    00 00 10 00    02 0D    04"}));
}

TEST_F(CommandTransactionTest, OnlyAddressAndFirstCommandCharacterAreCompared)
{
    // TXYZ shares just its T with TPOS. The other three characters are not compared, so the reply
    // is accepted with its value 5.
    AnswerWith(ReplyFrame(1, "TXYZ", 5));
    const ExchangeResult exchange = Tpos();
    EXPECT_TRUE(exchange.accepted);
    EXPECT_EQ(DataToValue(FrameDataOf(exchange.reply)), 5);
}

TEST_F(CommandTransactionTest, FailingUnitsGiveTheirLinesOnEveryAttempt)
{
    const DeviceFrame good = ReplyFrame(1, "TPOS", 0);
    DeviceFrame badChecksum = good;
    // The good reply's checksum is 01 FD. Flipping the lowest bit makes it 01 FC and leaves the
    // other bytes valid, so the checksum is the one thing wrong.
    badChecksum[12] ^= 0x01;
    const struct
    {
        const char *what;
        bool silent;
        DeviceFrame reply;
        bool monitor;
        // The lines a single attempt adds. The command byte is checked even if the address was
        // wrong, so one reply can add two lines, address first.
        QStringList statusPerAttempt;
        QStringList tracePerAttempt;
    } cases[] = {
        {"silent, monitor hidden", true, {}, false, {"Invalid frame length"}, {}},
        {"silent, monitor shown", true, {}, true, {"Invalid frame length"}, {"  ", txLine}},
        {"wrong address", false, ReplyFrame(2, "TPOS", 0), false, {"Address Error"}, {}},
        {"wrong address, monitor shown",
         false,
         ReplyFrame(2, "TPOS", 0),
         true,
         {"Address Error"},
         {"  ", txLine, QString::fromStdString(FrameTraceLine("Rx: ", ReplyFrame(2, "TPOS", 0)))}},
        {"wrong command byte", false, ReplyFrame(1, "RPOS", 0), false, {"Command bytes Error"}, {}},
        {"wrong address and command byte",
         false,
         ReplyFrame(3, "XPOS", 0),
         false,
         {"Address Error", "Command bytes Error"},
         {}},
        {"bad checksum: no Rx line even when shown",
         false,
         badChecksum,
         true,
         {"Checksum bytes Error"},
         {"  ", txLine}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one link, so what the last one left must go before lines and frames are
        // counted.
        StatusLog().Clear();
        MessageTrace().Clear();
        fake.writtenFrames.clear();
        ShowMonitor(c.monitor);
        if (c.silent)
            fake.respond = nullptr;
        else
            AnswerWith(c.reply);

        EXPECT_FALSE(Tpos().accepted);
        // The + of QStringList joins lists: a failing case must give its lines three times over,
        // in the same order.
        EXPECT_EQ(Status(), c.statusPerAttempt + c.statusPerAttempt + c.statusPerAttempt);
        EXPECT_EQ(Trace(), c.tracePerAttempt + c.tracePerAttempt + c.tracePerAttempt);
        EXPECT_EQ(fake.writtenFrames.size(), 3u);
    }
}

TEST_F(CommandTransactionTest, PurgeFailureIsATransmissionErrorAndNoReplyIsAwaited)
{
    // A failed purge does not stop the write, but it fails the send, so the attempt ends without a
    // read and the next one starts.
    fake.fail.purge = true;
    AnswerWith(ReplyFrame(1, "TPOS", 0));
    const int readsBefore = fake.reads;
    for (bool monitor : {false, true}) {
        SCOPED_TRACE(monitor);
        MessageTrace().Clear();
        ShowMonitor(monitor);
        const ExchangeResult exchange = Tpos();
        EXPECT_FALSE(exchange.accepted);
        EXPECT_EQ(exchange.sendStatus, 0x40000u | 0x8000u);
        // The lines are the same with the monitor hidden or shown: the second round has tracing
        // on, yet no Tx line appears for a failed send.
        EXPECT_EQ(Trace(), (QStringList{"  ", "Transmission error", "  ", "Transmission error",
                                        "  ", "Transmission error"}));
    }
    // Three attempts in each of the two rounds make six frames.
    EXPECT_EQ(fake.writtenFrames.size(), 6u) << "the frames were written all the same";
    EXPECT_EQ(fake.reads, readsBefore);
    EXPECT_TRUE(Status().isEmpty()) << "send failures never reach the status log";
}

TEST_F(CommandTransactionTest, SuccessOnALaterAttemptKeepsTheEarlierLines)
{
    int attempt = 0;
    // Requests 1 and 2 get an empty answer, which is silence; the third gets a good reply.
    fake.respond = [&attempt](const DeviceFrame &) {
        return ++attempt < 3 ? std::vector<std::uint8_t>{} : Bytes(ReplyFrame(1, "TPOS", 9));
    };
    EXPECT_TRUE(Tpos().accepted);
    EXPECT_EQ(Status(), (QStringList{"Invalid frame length", "Invalid frame length"}));
    // No pause between attempts beyond the 10 ms before each send (2 ms after empty reads).
    int tens = 0;
    // `sleeps` also holds the 2 ms pauses, so the 10 ms ones are picked out, one per attempt.
    for (int s : fake.sleeps)
        tens += (s == 10);
    EXPECT_EQ(tens, 3);
}

TEST_F(CommandTransactionTest, ClosedPortFailsAfterThreeAttempts)
{
    ASSERT_EQ(device.ClosePort(), 0u);
    EXPECT_FALSE(Tpos().accepted);
    EXPECT_EQ(Trace().count("Transmission error"), 3);
}

TEST_F(CommandTransactionTest, RejectedReplyStillLandsInTheResult)
{
    // `reply` is filled even when it is refused, so a caller must look at `accepted` before using
    // it.
    const DeviceFrame wrong = ReplyFrame(2, "TPOS", 77);
    AnswerWith(wrong);
    const ExchangeResult exchange = Tpos();
    EXPECT_FALSE(exchange.accepted);
    EXPECT_EQ(exchange.reply, wrong);
}

TEST_F(CommandTransactionTest, LateReplyAcceptedOnARetryIsTimedFromTheFirstRequest)
{
    // The unit answers every request, each after `latencyMs`. Past the reply window the answer
    // to the first request arrives while a retry waits, and is taken as the retry's: its time
    // is that of the first request, never the retry's few milliseconds.
    const struct
    {
        // A silent attempt lasts 506 ms of simulated time and the next send waits 10 ms more, so
        // requests go out at about 0, 516 and 1032 ms. The first answer, due at 600 ms, therefore
        // meets the second attempt, and one due at 1100 ms the third.
        int latencyMs;
        std::size_t requests;
        int timeouts;
    } cases[] = {{30, 1, 0}, {600, 2, 1}, {1100, 3, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.latencyMs);
        // A link of its own for each case, so that the clock, late replies still queued and the
        // statistics start afresh.
        FakeLinkFixtureState unit;
        ASSERT_EQ(unit.OpenFakePort(), 0u);
        unit.driver.respond = [](const DeviceFrame &) { return Bytes(ReplyFrame(1, "TPOS", 9)); };
        unit.driver.replyLatencyMs = c.latencyMs;
        const ExchangeResult exchange =
            unit.device.ExecuteCommand(1, MakeCommand("TPOS"), ValueToData(0));
        ASSERT_TRUE(exchange.accepted);
        EXPECT_EQ(unit.driver.writtenFrames.size(), c.requests);
        EXPECT_GE(exchange.responseMs, c.latencyMs);
        // A read's time-out and the pause after it may pass before the reply is seen.
        EXPECT_LE(exchange.responseMs,
                  c.latencyMs + unit.device.LineTimeouts().readByteMs + PauseAfterEmptyReadMs);
        const LinkStatistics &statistics = unit.device.Statistics();
        // One entry for the whole command, however many requests it took.
        EXPECT_EQ(statistics.responseMs, std::vector<int>{exchange.responseMs});
        EXPECT_EQ(statistics.timeouts, c.timeouts);
        EXPECT_EQ(unit.statusLog.Lines().count("Invalid frame length"), c.timeouts);
    }
}

} // namespace
