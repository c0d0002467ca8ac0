/*
 * Drives CyclicAcquisition through a real DeviceLink on top of a fake serial driver, and checks
 * what is written, returned and logged. Starting and stopping are request and reply exchanges
 * answered by the fake's responder; after a start, ReceiveCyclicFrame only listens, and the frames
 * come from deliveries timed on the fake's clock. The status log is shared by all these steps, so
 * the tests clear it before a step whose exact lines they compare.
 */
#include "link/device_link.h"
#include "link/text_log.h"
#include "params/device_parameters.h"
#include "params/parameter_client.h"
#include "position/cyclic_acquisition.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

namespace {

// Builds a position frame as the unit streams it. The command is a zero byte followed by POS;
// passing another first byte gives a frame whose command no longer matches while the rest stays
// well formed.
DeviceFrame PositionFrame(std::uint8_t address, std::int32_t count, char firstCommandByte = '\0')
{
    return BuildFrame(address, {firstCommandByte, 'P', 'O', 'S'}, ValueToData(count),
                      FrameByte::ReplyAck);
}

class CyclicAcquisitionTest : public ::testing::Test
{
protected:
    // Must stay the first member: the references, the client and, through it, the acquisition bind
    // to it, and members are initialised in order of declaration.
    FakeLinkFixtureState link;
    FakeSerialDriver &fake = link.driver;
    DeviceLink &device = link.device;
    ParameterClient client{link.device};
    CyclicAcquisition acquisition{client};
    const std::uint8_t unitAddress = 3;

    void SetUp() override { ASSERT_EQ(link.OpenFakePort(), 0u); }
    // The link as a start request to `address` leaves it; nothing of it stays in the logs.
    void StartStreamAt(std::uint8_t address)
    {
        // The start succeeds only when the reply repeats the request's data, so an echo is
        // installed for this one exchange.
        fake.respond = EchoResponder();
        ASSERT_TRUE(acquisition.StartCyclicTransmission(address, 100));
        // From here on nothing answers a request; a test sees only the frames it delivers itself.
        fake.respond = nullptr;
        // Lets a test claim that receiving writes nothing, since the start request would otherwise
        // still be listed.
        fake.writtenFrames.clear();
        StatusLog().Clear();
    }
    TextLog &StatusLog() { return link.statusLog; }
    TextLog &MessageTrace() { return link.messageTrace; }
    QStringList Status() const { return link.statusLog.Lines(); }
};

// The cases fix both limits, 100 and 10000, and rounding down inside them: 402 gives 400 and 9999
// gives 9996. The corrected flag is set exactly when the used value differs from the requested
// one, so 404 passes unflagged.
TEST(CycleTime, IsBroughtIntoRangeAndToAMultipleOfFour)
{
    const struct
    {
        std::int32_t requested, used;
        bool corrected;
    } cases[] = {{50, 100, true},    {20000, 10000, true},  {0, 100, true},
                 {-5, 100, true},    {402, 400, true},      {404, 404, false},
                 {100, 100, false},  {10000, 10000, false}, {10001, 10000, true},
                 {9999, 9996, true}, {1236, 1236, false}};
    for (const auto &c : cases) {
        const CycleTimeChoice choice = ChooseCycleTime(c.requested);
        EXPECT_EQ(choice.cycleMs, c.used) << c.requested;
        EXPECT_EQ(choice.corrected, c.corrected) << c.requested;
    }
}

TEST_F(CyclicAcquisitionTest, StartSendsTheCycleTimeToTheUnitsAddressAndNeedsAnEcho)
{
    fake.respond = EchoResponder();
    EXPECT_TRUE(acquisition.StartCyclicTransmission(unitAddress, 1236));
    ASSERT_EQ(fake.writtenFrames.size(), 1u);
    // The second byte is the unit's address, 53 54 41 52 spells STAR, and 04 D4 is 1236 with the
    // high byte first.
    EXPECT_EQ(FrameHex(fake.writtenFrames[0]), "7C 03 53 54 41 52 00 00 00 04 D4 02 91 04");
    EXPECT_EQ(Status(), QStringList{"Setting Cyclic Time\t...   OK"});

    StatusLog().Clear();
    // Address and command are right and only the data differ, 100 instead of 1236, so the failure
    // can come from the data check alone.
    fake.respond = [](const DeviceFrame &request) {
        return Bytes(BuildFrame(request[1], CommandOf(request), ValueToData(100), 0x3A));
    };
    EXPECT_FALSE(acquisition.StartCyclicTransmission(unitAddress, 1236));
    EXPECT_EQ(Status(), (QStringList{"Data bytes Error", "Setting Cyclic Time\t...   FAIL"}));

    StatusLog().Clear();
    // With a silent unit the start logs three length errors before it gives up with one
    // communication error.
    fake.respond = nullptr;
    EXPECT_FALSE(acquisition.StartCyclicTransmission(unitAddress, 100));
    EXPECT_EQ(Status(),
              (QStringList{"Invalid frame length", "Invalid frame length", "Invalid frame length",
                           "Serial Communication Error", "Setting Cyclic Time\t...   FAIL"}));
}

TEST_F(CyclicAcquisitionTest, StopReportsItsOutcome)
{
    fake.respond = [](const DeviceFrame &request) {
        return Bytes(BuildFrame(request[1], CommandOf(request), ValueToData(12345), 0x3A));
    };
    EXPECT_TRUE(acquisition.StopCyclicTransmission(unitAddress).stopped)
        << "the stop reply's data are not examined";
    // Six bytes as two digits each plus five spaces make 17 characters: the frame up to the end of
    // STOP. The data bytes after them are not checked here.
    EXPECT_EQ(FrameHex(fake.writtenFrames.back()).substr(0, 17), "7C 03 53 54 4F 50");
    EXPECT_EQ(Status(), QStringList{"Stop Cyclic Time\t...   OK"});

    StatusLog().Clear();
    fake.respond = nullptr;
    EXPECT_FALSE(acquisition.StopCyclicTransmission(unitAddress).stopped);
    // Skips the first three lines and requires that exactly these two follow.
    EXPECT_EQ(Status().mid(3),
              (QStringList{"Serial Communication Error", "Stop Cyclic Time\t...   FAIL"}));
}

TEST_F(CyclicAcquisitionTest, EachTickTestsTheFrameAgainstTheStartRequest)
{
    StartStreamAt(3);
    device.setTraceEnabled(true); // the monitor is shown
    // The last case shows that the two checks are independent: a wrong address does not hide a
    // wrong command, and the address error is logged first.
    const struct
    {
        const char *what;
        DeviceFrame frame;
        CyclicFrame expected;
        QStringList status;
    } cases[] = {
        {"position frame", PositionFrame(3, -2), CyclicFrame::Position, {}},
        {"another address", PositionFrame(1, 5), CyclicFrame::Rejected, {"Address Error"}},
        {"another command byte",
         PositionFrame(3, 5, 'T'),
         CyclicFrame::Rejected,
         {"Command bytes Error"}},
        {"both",
         PositionFrame(1, 5, 'T'),
         CyclicFrame::Rejected,
         {"Address Error", "Command bytes Error"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StatusLog().Clear();
        MessageTrace().Clear();
        // The frame arrives 50 ms ahead on the fake clock, so the receive has to wait for it.
        fake.DeliverFrame(c.frame, fake.now + 50);
        const CyclicReceipt receipt = acquisition.ReceiveCyclicFrame();
        EXPECT_EQ(receipt.frame, c.expected);
        EXPECT_EQ(Status(), c.status);
        // Rejected frames are expected in the trace too, unchanged, because the trace shows what
        // came in and not what was accepted.
        EXPECT_EQ(MessageTrace().Lines(),
                  QStringList{QString::fromStdString(FrameTraceLine("Rx: ", c.frame))});
        // The count is checked only for the accepted frame; a negative value shows that the sign
        // survives the data bytes.
        if (c.expected == CyclicFrame::Position)
            EXPECT_EQ(receipt.count, -2);
        EXPECT_TRUE(fake.writtenFrames.empty()) << "nothing is ever requested";
    }
    StatusLog().Clear();
    // Nothing is delivered this time. Unlike a start, an empty tick logs a single length error.
    EXPECT_EQ(acquisition.ReceiveCyclicFrame().frame, CyclicFrame::None)
        << "no frame within the budget";
    EXPECT_EQ(Status(), QStringList{"Invalid frame length"});
}

TEST_F(CyclicAcquisitionTest, PositionsResumeRightAfterAStrayByte)
{
    StartStreamAt(3);
    // A frame every 100 ms; one stray byte on the line after the third.
    const std::int64_t t0 = fake.now;
    // The frames carry 100 to 107 and arrive 100 to 800 ms after t0, so the stray byte at 350 ms
    // falls just before the one carrying 103.
    for (int i = 0; i < 8; ++i)
        fake.DeliverFrame(PositionFrame(3, 100 + i), t0 + 100 * (i + 1));
    fake.Deliver({0x55}, t0 + 350);

    std::vector<double> shown;
    int failedTicks = 0;
    // Eight ticks are just enough for seven positions and one failure. The time limit ends the
    // loop if the receives run past the last frame, at 800 ms.
    for (int tick = 0; tick < 8 && fake.now < t0 + 900; ++tick) {
        const CyclicReceipt result = acquisition.ReceiveCyclicFrame();
        if (result.frame == CyclicFrame::Position)
            shown.push_back(result.count);
        else
            ++failedTicks;
    }
    EXPECT_EQ(failedTicks, 1) << "the broken frame costs one tick";
    EXPECT_EQ(shown, (std::vector<double>{100, 101, 102, 104, 105, 106, 107}))
        << "only the frame the stray byte broke is lost";
    EXPECT_FALSE(Status().isEmpty()) << "the broken tick still reports its errors";
}

} // namespace
