/*
 * Checks single frame exchanges of DeviceLink byte by byte on a fake driver with a clock of its
 * own. With attempts set to 1, ExecuteCommand is one send (10 ms wait, purge, write) and, if that
 * succeeds, one receive; ReceiveStreamFrame receives without sending. Failures are OR-ed into
 * status words, with 0x8000 joined to a failed send and 0x4000 to a failed receive. fake.now moves
 * on as the code reads and sleeps, so latencies and time-outs can be tested to the millisecond.
 * The last tests cover a stream of frames, where a broken one makes the receiver discard bytes
 * until the line falls quiet.
 */
#include "link/device_link.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

namespace {

class FrameExchangeTest : public ::testing::Test
{
protected:
    FakeLinkFixtureState link;
    FakeSerialDriver &fake = link.driver;
    DeviceLink &device = link.device;

    void SetUp() override
    {
        ASSERT_EQ(link.OpenFakePort(), 0u);
        device.setAttempts(1); // one attempt is one frame exchange
    }

    ExchangeResult Tpos() { return device.ExecuteCommand(1, MakeCommand("TPOS"), ValueToData(0)); }
    void AnswerWith(const std::vector<std::uint8_t> &bytes)
    {
        fake.respond = [bytes](const DeviceFrame &) { return bytes; };
    }
};

const DeviceFrame goodReply = ReplyFrame(1, "TPOS", 4096);

TEST_F(FrameExchangeTest, SendWaitsPurgesAndWritesTheRequest)
{
    AnswerWith(Bytes(goodReply));
    const ExchangeResult sent = Tpos();
    EXPECT_EQ(sent.sendStatus, 0u);
    // The one sleep is the wait before the send; a reply that is there at once needs no pause
    // between reads.
    ASSERT_EQ(fake.sleeps, std::vector<int>{10});
    EXPECT_EQ(fake.purges, 1);
    ASSERT_EQ(fake.writtenFrames.size(), 1u);
    EXPECT_EQ(FrameHex(fake.writtenFrames[0]), "7C 01 54 50 4F 53 00 00 00 00 00 01 C3 04");
    EXPECT_EQ(sent.request, fake.writtenFrames[0]);
    EXPECT_EQ(sent.reply, goodReply);

    // With no responder the unit is silent, and the reply of the exchange before must not show
    // through in the new result.
    fake.respond = nullptr;
    EXPECT_EQ(Tpos().reply, DeviceFrame{}) << "every exchange starts with an empty reply";
}

TEST_F(FrameExchangeTest, SendFailures)
{
    const struct
    {
        const char *what;
        bool purgeFails, writeFails;
        // -1 makes the fake report the true count, 14. A short count adds 0x2000000 once the purge
        // or the write has failed; in the last row the count is 9 and the status is still 0.
        int reportedCount;
        LinkStatus expected;
    } cases[] = {
        {"purge fails, frame still written", true, false, -1, 0x40000 | 0x8000},
        {"purge fails and the write was short", true, false, 9, 0x40000 | 0x2000000 | 0x8000},
        {"write fails with nothing written", false, true, 0, 0x1000000 | 0x2000000 | 0x8000},
        {"write fails yet reports all 14", false, true, -1, 0x1000000 | 0x8000},
        {"short count of a successful write is not examined", false, false, 9, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake.fail.purge = c.purgeFails;
        fake.fail.write = c.writeFails;
        fake.reportedWriteCount = c.reportedCount;
        EXPECT_EQ(Tpos().sendStatus, c.expected);
    }
    fake.fail = {};
    fake.reportedWriteCount = -1;
    // The fake records the two rows with a failed purge and the last row. The two failed writes
    // leave no frame.
    EXPECT_EQ(fake.writtenFrames.size(), 3u) << "a failed purge does not stop the write";
}

// `frame` is a copy, so a constant such as goodReply can be passed and stays as it is.
DeviceFrame With(DeviceFrame frame, std::initializer_list<std::pair<int, int>> changes)
{
    for (auto [index, value] : changes)
        frame[index] = static_cast<std::uint8_t>(value);
    return frame;
}

// The same frame with its checksum made right again.
DeviceFrame Resummed(DeviceFrame frame)
{
    // The sum covers bytes 0 to 10 and is stored high byte first. Bytes 11 to 13 lie outside it,
    // so an EOF changed afterwards needs no new sum.
    const std::uint16_t sum = FrameChecksum(frame);
    frame[11] = static_cast<std::uint8_t>(sum >> 8);
    frame[12] = static_cast<std::uint8_t>(sum);
    return frame;
}

TEST_F(FrameExchangeTest, ReceiveChecksTheFrameBytes)
{
    // These are 0x02 and 0x0D. A fault in either byte must be caught, and so must the two in the
    // wrong order, which a plain sum of both would miss.
    const std::uint8_t hi = goodReply[11], lo = goodReply[12];
    const struct
    {
        const char *what;
        std::vector<std::uint8_t> bytes;
        // Flags add up when several bytes are wrong, as with SOF and EOF together, but a short
        // frame reports its length alone. Rows that change a summed byte are resummed, so that the
        // checksum flag does not join in.
        LinkStatus expected;
    } cases[] = {
        {"good reply", Bytes(goodReply), 0},
        {"0x7C and 0x04 inside DATA", Bytes(ReplyFrame(1, "TREF", 0x7C04047C)), 0},
        {"no reply", {}, 0x2000000 | 0x4000},
        {"13 bytes then silence", {goodReply.begin(), goodReply.end() - 1}, 0x2000000 | 0x4000},
        {"ACK 0x00", Bytes(Resummed(With(goodReply, {{6, 0x00}}))), 0x8000000 | 0x4000},
        {"low checksum byte wrong", Bytes(With(goodReply, {{12, lo + 1}})), 0x10000000 | 0x4000},
        {"high checksum byte wrong", Bytes(With(goodReply, {{11, hi + 1}})), 0x10000000 | 0x4000},
        {"both checksum bytes wrong", Bytes(With(goodReply, {{11, 0}, {12, 0}})),
         0x10000000 | 0x4000},
        {"checksum bytes swapped", Bytes(With(goodReply, {{11, lo}, {12, hi}})),
         0x10000000 | 0x4000},
        {"wrong SOF and wrong EOF",
         Bytes(With(Resummed(With(goodReply, {{0, 0x7D}})), {{13, 0x05}})),
         0x4000000 | 0x20000000 | 0x4000},
        {"short and with a wrong checksum: only the length counts",
         {goodReply.begin(), goodReply.begin() + 12},
         0x2000000 | 0x4000},
    };
    // A trace sees every byte that arrived and formed no valid frame, with why.
    std::vector<std::uint8_t> damagedBytes;
    LinkStatus damagedStatus = 0;
    // The bytes are copied during the call, not kept by pointer. The lambda holds locals by
    // reference, so it must not be called once this test has returned.
    device.setDamagedReplyObserver([&](const std::uint8_t *bytes, int count, LinkStatus status) {
        damagedBytes.assign(bytes, bytes + count);
        damagedStatus = status;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AnswerWith(c.bytes);
        // A good reply and plain silence do not reach the observer, so the values of the row
        // before would linger without this reset.
        damagedBytes.clear();
        damagedStatus = 0;
        const ExchangeResult received = Tpos();
        EXPECT_EQ(received.sendStatus, 0u);
        EXPECT_EQ(received.receiveStatus, c.expected);
        const bool damaged = c.expected != 0 && !c.bytes.empty();
        EXPECT_EQ(damagedBytes, damaged ? c.bytes : std::vector<std::uint8_t>{});
        EXPECT_EQ(damagedStatus, damaged ? c.expected : 0u);
        EXPECT_EQ(received.bytesReceived, static_cast<int>(c.bytes.size()));
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(received.reply[i], c.bytes[i]);
        for (std::size_t i = c.bytes.size(); i < FrameLength; ++i)
            EXPECT_EQ(received.reply[i], 0) << "zeros stay behind the bytes that arrived";
    }
}

TEST_F(FrameExchangeTest, SilentUnitCostsTwoEmptyReadsOfSimulatedTime)
{
    const std::int64_t start = fake.now;
    EXPECT_EQ(device.ReceiveStreamFrame().receiveStatus, 0x2000000u | 0x4000u);
    EXPECT_EQ(fake.reads, 2);
    // An empty read lasts 1 + 250 ms and is followed by a 2 ms pause. After two of them 506 ms
    // have passed and no further read is started.
    EXPECT_EQ(fake.now - start, 251 + 2 + 251 + 2);
}

TEST_F(FrameExchangeTest, BudgetIsCheckedBeforeEachReadNeverDuringOne)
{
    const struct
    {
        // The read begun at 253 ms would last until 504 ms, so a byte due at 495 falls inside it.
        // One due at 505 comes during the pause that ends at 506 ms, when no new read is allowed.
        int firstByteAtMs;
        LinkStatus expected;
    } cases[] = {
        {495, 0},                  // third read starts at 253 and catches it: complete at once
        {505, 0x2000000 | 0x4000}, // budget spent before it arrives
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstByteAtMs);
        AnswerWith(Bytes(goodReply));
        fake.replyLatencyMs = c.firstByteAtMs;
        EXPECT_EQ(Tpos().receiveStatus, c.expected);
        fake.now += 1000; // let any late bytes arrive, then the next send purges them
    }
}

TEST_F(FrameExchangeTest, ByteByByteReplyArrivesWhole)
{
    AnswerWith(Bytes(goodReply));
    // The bytes come 1 ms apart, each far sooner than the 251 ms of an empty read, so the receiver
    // must keep collecting until it has 14.
    fake.replyLatencyMs = 14;
    fake.replyByteMs = 1;
    const ExchangeResult received = Tpos();
    EXPECT_EQ(received.receiveStatus, 0u);
    EXPECT_EQ(received.reply, goodReply);
    EXPECT_EQ(FrameChecksum(received.reply), 0x020D);
}

TEST_F(FrameExchangeTest, BytesAfterTheFourteenthStayForTheNextReceive)
{
    const DeviceFrame second = ReplyFrame(1, "TPOS", 7);
    std::vector<std::uint8_t> both = Bytes(goodReply);
    // Now 28 bytes wait on the line. The first receive stops after 14, and the rest survives
    // because ReceiveStreamFrame does not purge as a send does.
    both.insert(both.end(), second.begin(), second.end());
    AnswerWith(both);
    EXPECT_EQ(Tpos().reply, goodReply);
    const ExchangeResult next = device.ReceiveStreamFrame();
    EXPECT_EQ(next.receiveStatus, 0u);
    EXPECT_EQ(next.reply, second) << "a receive without a send reads the next frame";
}

TEST_F(FrameExchangeTest, PortFaultsDuringReceive)
{
    fake.DeliverFrame(goodReply, fake.now);
    // A read is expected to give one byte, so a count of two is treated as a port fault, with the
    // same status as a failed read.
    fake.readReportsCount = 2;
    EXPECT_EQ(device.ReceiveStreamFrame().receiveStatus, 0x1000000u | 0x2000000u | 0x4000u)
        << "a read reporting two bytes";
    EXPECT_EQ(fake.reads, 1);

    fake.readReportsCount = -1;
    fake.fail.read = true;
    EXPECT_EQ(device.ReceiveStreamFrame().receiveStatus, 0x1000000u | 0x2000000u | 0x4000u)
        << "a failed read";
    // `reads` is a running total: one from the first receive and one from this.
    EXPECT_EQ(fake.reads, 2) << "the loop ends at the first failed read";
}

} // namespace

namespace {

TEST_F(FrameExchangeTest, StrayByteInAStreamIsDiscardedUpToTheNextFrameBoundary)
{
    const std::int64_t t0 = fake.now;
    // The length 4 is given because the text starts with a zero byte, which would end a plain C
    // string at once.
    const DeviceFrame a = ReplyFrame(0, std::string_view("\0POS", 4), 1);
    const DeviceFrame b = ReplyFrame(0, std::string_view("\0POS", 4), 2);
    const DeviceFrame c = ReplyFrame(0, std::string_view("\0POS", 4), 3);
    fake.DeliverFrame(a, t0 + 10);
    // The stray byte shifts the framing: the second receive takes 0x55 and 13 bytes of b, and b's
    // last byte is left over. The silence before c, due at 210 ms, lets the discarding stop in
    // time, so c is read whole.
    fake.Deliver({0x55}, t0 + 20);
    fake.DeliverFrame(b, t0 + 110);
    fake.DeliverFrame(c, t0 + 210);

    const ExchangeResult first = device.ReceiveStreamFrame();
    EXPECT_EQ(first.receiveStatus, 0u);
    EXPECT_EQ(first.reply, a);
    const ExchangeResult broken = device.ReceiveStreamFrame();
    EXPECT_NE(broken.receiveStatus, 0u) << "the stray byte and 13 bytes of the next frame";
    EXPECT_EQ(broken.bytesReceived, FrameLength);
    const ExchangeResult after = device.ReceiveStreamFrame();
    EXPECT_EQ(after.receiveStatus, 0u);
    EXPECT_EQ(after.reply, c) << "only the last byte of the broken frame went";
    EXPECT_EQ(fake.driverTimeouts.readByteMs, 1 + 250) << "time-outs are restored";
}

TEST_F(FrameExchangeTest, DiscardingStopsOnALineThatNeverGoesQuiet)
{
    // 2000 bytes 1 ms apart are two seconds without a gap. Waiting for quiet alone would last
    // until the noise ends; StreamResyncMaxMs cuts it short.
    fake.Deliver(std::vector<std::uint8_t>(2000, 0x55), fake.now, 1);
    const std::int64_t start = fake.now;
    const int readsBefore = fake.reads;
    const ExchangeResult broken = device.ReceiveStreamFrame();
    EXPECT_EQ(broken.bytesReceived, FrameLength);
    EXPECT_NE(broken.receiveStatus, 0u);
    // 14 bytes of the frame, then the discarding up to its limit.
    EXPECT_GE(fake.now - start, FrameLength + StreamResyncMaxMs - 1);
    EXPECT_LT(fake.now - start, FrameLength + StreamResyncMaxMs + 10);
    // The frame itself took 14 reads, one per byte, so they are subtracted; the others were spent
    // on discarding.
    EXPECT_GT(fake.reads - readsBefore - FrameLength, 150) << "the noise was read and dropped";
}

} // namespace
