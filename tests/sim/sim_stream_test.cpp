// The position stream after STAR: frames with first command byte 0x00 until STOP.
#include "tests/sim/raw_line.h"

#include <gtest/gtest.h>

namespace {

// Rebuilds the frame from its own data field with the expected address and command, then compares
// the whole as hex. The position may therefore be anything, while every other byte has to match
// what BuildFrame produces.
bool IsPositionFrame(const DeviceFrame &frame, std::uint8_t address)
{
    return FrameHex(frame) == FrameHex(BuildFrame(address, CommandCode{'\0', 'P', 'O', 'S'},
                                                  FrameDataOf(frame), FrameByte::ReplyAck));
}

// Reads frames until the reply to `command` comes; position frames before it are expected.
std::optional<DeviceFrame> ReplyAfterStream(RawLine &line, const char *command, int &streamed)
{
    // The bound keeps an endless stream from hanging the test: after 50 other frames, or as soon
    // as a read yields none, the caller gets nullopt.
    for (int i = 0; i < 50; ++i) {
        const auto frame = line.ReadFrame();
        if (!frame)
            return std::nullopt;
        if (CommandOf(*frame) == MakeCommand(command))
            return frame;
        // Counts any frame that is not the reply, without checking that it is a position frame.
        // The count is never reset here, so it adds up over successive calls.
        ++streamed;
    }
    return std::nullopt;
}

TEST(SimStream, StartStreamsPositionFramesUntilStop)
{
    // A fixed position of -2 makes every stream frame identical, so the test can compare whole
    // frames.
    SimOnLine unit({"--address", "3", "--still", "--param", "POS=-2"});
    ASSERT_TRUE(unit.Ready());
    const DeviceFrame start = Request(3, "STAR", 100);
    const auto echo = unit.line.Transact(start);
    ASSERT_TRUE(echo);
    EXPECT_EQ(FrameHex(*echo),
              FrameHex(BuildFrame(3, MakeCommand("STAR"), ValueToData(100), FrameByte::ReplyAck)));

    for (int i = 0; i < 3; ++i) {
        const auto frame = unit.line.ReadFrame();
        ASSERT_TRUE(frame) << "stream frame " << i;
        // The data FF FF FF FE is -2 in big-endian two's complement. The 05 A6 after it is the sum
        // of the eleven bytes before: 1446 = 0x05A6.
        EXPECT_EQ(FrameHex(*frame), "7C 03 00 50 4F 53 3A FF FF FF FE 05 A6 04");
    }

    // While streaming the unit still answers.
    ASSERT_TRUE(unit.line.Send(Request(3, "TVER")));
    int streamed = 0;
    ASSERT_TRUE(ReplyAfterStream(unit.line, "TVER", streamed));

    ASSERT_TRUE(unit.line.Send(Request(3, "STOP")));
    const auto stop = ReplyAfterStream(unit.line, "STOP", streamed);
    ASSERT_TRUE(stop);
    EXPECT_EQ(FrameDataOf(*stop), (FrameData{0, 0, 0, 0}));
    // Several cycles pass after the stop without another frame.
    EXPECT_TRUE(unit.line.Read(1, 350).empty());
}

TEST(SimStream, MovingPositionShowsInTheStreamAndTposFollowsIt)
{
    SimOnLine unit;
    ASSERT_TRUE(unit.Ready());
    ASSERT_TRUE(unit.line.Transact(Request(0, "STAR", 100)));
    std::vector<std::int32_t> positions;
    for (int i = 0; i < 3; ++i) {
        const auto frame = unit.line.ReadFrame();
        ASSERT_TRUE(frame && IsPositionFrame(*frame, 0));
        positions.push_back(DataToValue(FrameDataOf(*frame)));
    }
    // Two equal neighbours are tolerated; only three equal samples count as a position that does
    // not move.
    EXPECT_FALSE(positions[0] == positions[1] && positions[1] == positions[2]);

    // A restart with another cycle time keeps one stream going; ZERO moves it to 0 and on.
    ASSERT_TRUE(unit.line.Send(Request(0, "STAR", 20)));
    int streamed = 0;
    ASSERT_TRUE(ReplyAfterStream(unit.line, "STAR", streamed));
    // Motion has to stop before ZERO, or the position could have left 0 again by the time the next
    // stream frame is sent.
    ASSERT_TRUE(unit.sim.Control("still on"));
    ASSERT_TRUE(unit.line.Send(Request(0, "ZERO")));
    ASSERT_TRUE(ReplyAfterStream(unit.line, "ZERO", streamed));
    // ReplyAfterStream has consumed the frames sent ahead of the ZERO reply, so this one was sent
    // after it.
    const auto after = unit.line.ReadFrame();
    ASSERT_TRUE(after && IsPositionFrame(*after, 0));
    EXPECT_EQ(DataToValue(FrameDataOf(*after)), 0);
}

TEST(SimStream, NoiseBytesFollowStreamFramesAndControlLines)
{
    SimOnLine unit({"--noise", "2", "--still"});
    ASSERT_TRUE(unit.Ready());
    // Transact takes the STAR echo off the line, so the bytes read next begin with a stream frame.
    ASSERT_TRUE(unit.line.Transact(Request(0, "STAR", 20)));
    // Frame, frame, stray byte: 29 bytes.
    const auto bytes = unit.line.Read(29);
    ASSERT_EQ(bytes.size(), 29u);
    EXPECT_EQ(bytes[0], FrameByte::StartOfFrame);
    // Frames are 14 bytes long: they start at 0 and 14, and the stray byte lands at 2 * 14 = 28.
    EXPECT_EQ(bytes[14], FrameByte::StartOfFrame);
    EXPECT_EQ(bytes[28], 0x55);

    SimOnLine quiet;
    ASSERT_TRUE(quiet.Ready());
    ASSERT_TRUE(quiet.sim.Control("noise"));
    EXPECT_EQ(quiet.line.Read(1), (std::vector<std::uint8_t>{0x55}));
    EXPECT_EQ(quiet.sim.NoiseBytes(), 1);
}

} // namespace
