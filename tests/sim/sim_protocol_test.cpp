// The virtual unit's answers, byte for byte, on its pseudo-terminal.
#include "link/qt_serial_driver.h"
#include "tests/sim/raw_line.h"

#include <gtest/gtest.h>

namespace {

// The reply the unit owes to `request` when it carries `data`: same ADD and command, ACK 0x3A.
DeviceFrame ReplyTo(const DeviceFrame &request, const FrameData &data)
{
    // Address and command come from the request and not from the unit's present state. That lets
    // the address test expect the old address in the reply to a move.
    return BuildFrame(request[FrameByte::Address], CommandOf(request), data, FrameByte::ReplyAck);
}

// The other tests here use the raw line. This one takes the path through the serial driver: open,
// settings, timeouts, and only then the first request.
TEST(SimProtocol, SetAndReadRoundTripThroughTheQtDriver)
{
    // The worked example of the frame format: TPOS at address 1 answered with 4096.
    SimProcess sim({"--address", "1", "--still", "--param", "POS=4096"});
    ASSERT_TRUE(sim.Started());
    QtSerialDriver driver;
    ASSERT_TRUE(driver.Open(sim.Path()));
    PortSettings settings;
    settings.baudRate = 9600;
    settings.dataBits = 8;
    ASSERT_TRUE(driver.WriteSettings(settings));
    ASSERT_TRUE(driver.WriteTimeouts({2000, 2000}));

    // Returns the reply as text and uses EXPECT inside, since ASSERT works only in functions that
    // return nothing.
    const auto transact = [&](const DeviceFrame &request) {
        std::uint32_t written = 0;
        EXPECT_TRUE(driver.Write(request.data(), FrameLength, written));
        // Starts as zeros, so when a read fails or brings no byte the text shows how far the reply
        // got, and the comparison fails instead of the loop going on.
        DeviceFrame reply{};
        for (auto &byte : reply) {
            std::uint32_t count = 0;
            if (!driver.ReadByte(byte, count) || count != 1)
                break;
        }
        return FrameHex(reply);
    };
    // The two bytes before the final 04 are the sum of the first eleven, high byte first. Here
    // that sum is 525, or 0x020D, hence 02 0D.
    EXPECT_EQ(transact(Request(1, "TPOS")), "7C 01 54 50 4F 53 3A 00 00 10 00 02 0D 04");
    EXPECT_EQ(transact(Request(1, "RPPR", 2048)), "7C 01 52 50 50 52 3A 00 00 08 00 02 03 04");
    EXPECT_EQ(transact(Request(1, "TPPR")), "7C 01 54 50 50 52 3A 00 00 08 00 02 05 04");

    ASSERT_TRUE(Settle(sim));
    const auto received = sim.Received();
    ASSERT_EQ(received.size(), 3u);
    // The request has 00 where the reply has 3A and carries no data, so its sum is 451, or 0x01C3.
    EXPECT_EQ(FrameHex(received[0]), "7C 01 54 50 4F 53 00 00 00 00 00 01 C3 04");
    EXPECT_EQ(sim.Sent().size(), 3u);
    driver.Close();
}

// Every parameter: the unit's default, then a set echoed exactly and read back in its layout.
TEST(SimProtocol, EveryParameterReadsItsDefaultAndKeepsWhatIsSet)
{
    struct Case
    {
        // The three characters shared by both commands: T in front reads the parameter, R sets it.
        const char *code;
        // True when the unit keeps just the last data byte and reads back zeros in the other
        // three.
        bool eightBit;
        std::int32_t initial;
    };
    // All cases run against one unit, so values set earlier are still in place when later defaults
    // are read. DST must still read 4096 after PPR was set to something else.
    const Case cases[] = {
        {"ADR", true, 0},       {"DEV", true, 4},  {"UNI", true, 0},  {"PPR", false, 4096},
        {"DST", false, 4096},   {"360", true, 0},  {"DIR", true, 0},  {"DEC", true, 0},
        {"REF", false, 0},      {"LIP", false, 0}, {"LIM", false, 0}, {"OFF", false, 0},
        {"ETZ", true, 0},       {"EIN", true, 0},  {"FOR", true, 0},  {"REV", false, 4096},
        {"PRO", true, 0},       {"COD", true, 0},  {"PIT", true, 5},  {"RES", true, 1},
        {"STE", false, 524288},
    };
    SimOnLine unit;
    ASSERT_TRUE(unit.Ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const std::string read = std::string("T") + c.code;
        const std::string set = std::string("R") + c.code;
        // An 8-bit default sits in the last byte. A wide one fills all four, high byte first, so
        // 4096 is 00 00 10 00.
        const FrameData initial = c.eightBit
                                      ? FrameData{0, 0, 0, static_cast<std::uint8_t>(c.initial)}
                                      : ValueToData(c.initial);
        auto reply = unit.line.Transact(Request(0, read.c_str()));
        ASSERT_TRUE(reply);
        EXPECT_EQ(FrameHex(*reply), FrameHex(ReplyTo(Request(0, read.c_str()), initial)));

        // Setting ADR to 0xA5 would move the unit to address 165, and the later requests to
        // address 0 would go unanswered.
        if (std::string(c.code) == "ADR")
            continue; // moving the unit is its own test
        // An 8-bit set keeps DATA[3] only, yet the echo repeats all four bytes as sent.
        const FrameData sent =
            c.eightBit ? FrameData{0x01, 0x02, 0x03, 0xA5} : ValueToData(-123456789);
        // The wide value, -123456789, is F8 A4 32 EB as bytes. All four differ and the sign bit is
        // set, so a lost, swapped or cut byte would show.
        const DeviceFrame setRequest = Request(0, set.c_str(), sent);
        reply = unit.line.Transact(setRequest);
        ASSERT_TRUE(reply);
        EXPECT_EQ(FrameHex(*reply), FrameHex(ReplyTo(setRequest, sent)));

        // For an 8-bit parameter this differs from the echo: 01 02 03 A5 was sent and echoed, but
        // 00 00 00 A5 is read back.
        const FrameData stored = c.eightBit ? FrameData{0, 0, 0, 0xA5} : sent;
        reply = unit.line.Transact(Request(0, read.c_str()));
        ASSERT_TRUE(reply);
        EXPECT_EQ(FrameHex(*reply), FrameHex(ReplyTo(Request(0, read.c_str()), stored)));
    }
}

TEST(SimProtocol, PositionResetVersionDisplayModeAndPresets)
{
    // 0xFFFFFF9C is the 32-bit pattern of -100, so a preset may be written in hex or as a signed
    // number. --still keeps the position where it was put, which the exact comparisons need.
    SimOnLine unit({"--still", "--param", "POS=-2", "--hw", "255", "--sw", "3", "--param", "UNI=2",
                    "--param", "REF=0xFFFFFF9C"});
    ASSERT_TRUE(unit.Ready());
    // A missing reply becomes a text that matches no frame, so the check at hand fails and the
    // rest still run.
    const auto answer = [&](const DeviceFrame &request) {
        const auto reply = unit.line.Transact(request);
        return reply ? FrameHex(*reply) : std::string("no reply");
    };
    EXPECT_EQ(answer(Request(0, "TPOS")),
              FrameHex(ReplyTo(Request(0, "TPOS"), {0xFF, 0xFF, 0xFF, 0xFE})));
    EXPECT_EQ(answer(Request(0, "TUNI")), FrameHex(ReplyTo(Request(0, "TUNI"), {0, 0, 0, 2})));
    EXPECT_EQ(answer(Request(0, "TREF")), FrameHex(ReplyTo(Request(0, "TREF"), ValueToData(-100))));
    // The hardware version is in the third data byte and the software version in the fourth.
    EXPECT_EQ(answer(Request(0, "TVER")),
              FrameHex(ReplyTo(Request(0, "TVER"), {0, 0, 0xFF, 0x03})));

    const DeviceFrame zero = Request(0, "ZERO", {1, 2, 3, 4});
    // ZERO repeats the data it was sent though the position becomes 0, so only the read that
    // follows shows the reset from -2.
    EXPECT_EQ(answer(zero), FrameHex(ReplyTo(zero, {1, 2, 3, 4})));
    EXPECT_EQ(answer(Request(0, "TPOS")), FrameHex(ReplyTo(Request(0, "TPOS"), {0, 0, 0, 0})));

    const DeviceFrame relative = Request(0, "RRLA", {0, 0, 0, 1});
    EXPECT_EQ(answer(relative), FrameHex(ReplyTo(relative, {0, 0, 0, 1})));
    const DeviceFrame index = Request(0, "TINX", {9, 8, 7, 6});
    EXPECT_EQ(answer(index), FrameHex(ReplyTo(index, {9, 8, 7, 6})));

    // Presets through the control line take effect at once.
    ASSERT_TRUE(unit.sim.Control("param POS=1234"));
    ASSERT_TRUE(unit.sim.Control("param 360=1"));
    EXPECT_EQ(answer(Request(0, "TPOS")), FrameHex(ReplyTo(Request(0, "TPOS"), ValueToData(1234))));
    EXPECT_EQ(answer(Request(0, "T360")), FrameHex(ReplyTo(Request(0, "T360"), {0, 0, 0, 1})));
}

TEST(SimProtocol, UnknownCommandsAndOtherAddressesGetNoAnswer)
{
    SimOnLine unit({"--address", "5"});
    ASSERT_TRUE(unit.Ready());
    // Unanswered requests leave nothing on the line: the next bytes are the reply to TVER.
    ASSERT_TRUE(unit.line.Send(Request(5, "XPOS")));
    ASSERT_TRUE(unit.line.Send(Request(4, "TVER")));
    ASSERT_TRUE(unit.line.Send(Request(0, "TVER")));
    // A reply of another unit on the line carries this address but is no request.
    ASSERT_TRUE(
        unit.line.Send(BuildFrame(5, MakeCommand("TVER"), {0, 0, 1, 5}, FrameByte::ReplyAck)));
    const auto reply = unit.line.Transact(Request(5, "TVER"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), FrameHex(ReplyTo(Request(5, "TVER"), {0, 0, 1, 5})));
    // All five frames were read, whatever their address.
    ASSERT_TRUE(Settle(unit.sim));
    EXPECT_EQ(unit.sim.Received().size(), 5u);
    // An answer to the other unit's reply would have the same bytes as the right one. The
    // comparison above cannot tell them apart; this count can.
    EXPECT_EQ(unit.sim.Sent().size(), 1u);
}

TEST(SimProtocol, AddressSetIsAnsweredFromTheOldAddressThenTheNewOneListens)
{
    SimOnLine unit({"--address", "2"});
    ASSERT_TRUE(unit.Ready());
    const DeviceFrame move = Request(2, "RADR", {0, 0, 0, 7});
    const auto reply = unit.line.Transact(move);
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), FrameHex(ReplyTo(move, {0, 0, 0, 7})));

    // Sent without waiting for an answer. Had the unit still listened at 2, that reply would come
    // first on the line and fail the comparison with the one from 7.
    ASSERT_TRUE(unit.line.Send(Request(2, "TADR")));
    const auto fromNew = unit.line.Transact(Request(7, "TADR"));
    ASSERT_TRUE(fromNew);
    EXPECT_EQ(FrameHex(*fromNew), FrameHex(ReplyTo(Request(7, "TADR"), {0, 0, 0, 7})));
}

TEST(SimProtocol, PacedUnitAnswersTheSameBytes)
{
    // Same address and position as the worked example, so the same frame is due. Only the bytes
    // are checked, not how long they take.
    SimOnLine unit({"--pace", "--still", "--param", "POS=4096", "--address", "1"});
    ASSERT_TRUE(unit.Ready());
    const auto reply = unit.line.Transact(Request(1, "TPOS"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply), "7C 01 54 50 4F 53 3A 00 00 10 00 02 0D 04");
}

} // namespace
