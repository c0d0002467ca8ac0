/*
 * Pins the 14-byte frame format and the functions that build a frame, take it apart and print it,
 * with no port or link involved. The fields run SOF, address, four command bytes, ACK, four data
 * bytes, two checksum bytes, EOF. BuildFrame goes from fields to bytes, while CommandOf,
 * FrameDataOf and DataToValue go back. Both directions are held against the same table of fixed
 * bytes, so matching mistakes in the two cannot cancel out. The last test checks that the printed
 * form lines up with the monitor's header.
 */
#include "link/device_frame.h"

#include <gtest/gtest.h>

namespace {

// At most 14 values fit, the size of a frame; with fewer, the remaining bytes stay zero.
DeviceFrame Hex(std::initializer_list<int> bytes)
{
    DeviceFrame frame{};
    int i = 0;
    for (int b : bytes)
        frame[i++] = static_cast<std::uint8_t>(b);
    return frame;
}

struct GoldenFrame
{
    const char *source;
    std::uint8_t address;
    const char *command;
    std::int32_t value;
    // The two worked examples show 0x00 in a request and 0x3A in a reply.
    std::uint8_t ack;
    DeviceFrame bytes;
};

// Vectors from the worked example of the protocol and from hand computation.
const GoldenFrame goldenFrames[] = {
    {"worked example: TPOS request to unit 1", 1, "TPOS", 0, 0x00,
     Hex({0x7C, 0x01, 0x54, 0x50, 0x4F, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC3, 0x04})},
    {"worked example: its reply carrying 4096", 1, "TPOS", 4096, 0x3A,
     Hex({0x7C, 0x01, 0x54, 0x50, 0x4F, 0x53, 0x3A, 0x00, 0x00, 0x10, 0x00, 0x02, 0x0D, 0x04})},
    {"hand: RPPR 2048 to unit 0", 0, "RPPR", 2048, 0x00,
     Hex({0x7C, 0x00, 0x52, 0x50, 0x50, 0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0xC8, 0x04})},
    {"hand: negative value -2, two's complement", 31, "TPOS", -2, 0x3A,
     Hex({0x7C, 0x1F, 0x54, 0x50, 0x4F, 0x53, 0x3A, 0xFF, 0xFF, 0xFF, 0xFE, 0x06, 0x16, 0x04})},
    {"hand: 0x7C and 0x04 inside DATA need no escaping", 0, "RREF", 0x7C04047C, 0x3A,
     Hex({0x7C, 0x00, 0x52, 0x52, 0x45, 0x46, 0x3A, 0x7C, 0x04, 0x04, 0x7C, 0x02, 0xE5, 0x04})},
    {"hand: address above 31 is one binary byte", 200, "TADR", 0, 0x00,
     Hex({0x7C, 0xC8, 0x54, 0x41, 0x44, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x6F, 0x04})},
};

TEST(DeviceFrame, GoldenFramesBuildAndParseBothWays)
{
    for (const GoldenFrame &g : goldenFrames) {
        SCOPED_TRACE(g.source);
        // fields -> bytes
        EXPECT_EQ(BuildFrame(g.address, MakeCommand(g.command), ValueToData(g.value), g.ack),
                  g.bytes);
        // bytes -> fields
        EXPECT_EQ(g.bytes[FrameByte::Address], g.address);
        const CommandCode command = CommandOf(g.bytes);
        // A CommandCode is four characters with no terminating zero among them, so the string is
        // built from its range.
        EXPECT_EQ(std::string(command.begin(), command.end()), g.command);
        EXPECT_EQ(DataToValue(FrameDataOf(g.bytes)), g.value);
        const std::uint16_t sum = FrameChecksum(g.bytes);
        EXPECT_EQ(g.bytes[11], sum >> 8);
        EXPECT_EQ(g.bytes[12], sum & 0xFF);
    }
}

TEST(DeviceFrame, ChecksumOfElevenFFBytesIs0AF5)
{
    DeviceFrame frame{};
    // All 14 bytes are 0xFF, yet the sum is 11 x 255 = 2805 = 0x0AF5: the checksum and EOF bytes
    // are left out, and the total is not cut to eight bits.
    frame.fill(0xFF);
    EXPECT_EQ(FrameChecksum(frame), 0x0AF5);
    frame.fill(0);
    EXPECT_EQ(FrameChecksum(frame), 0);
}

TEST(DeviceFrame, DataLayoutIsTwosComplementMostSignificantFirst)
{
    const struct
    {
        // As an example, -250 is stored as 2^32 - 250 = 0xFFFFFF06. Each row is checked in both
        // directions.
        std::int32_t value;
        FrameData data;
    } cases[] = {
        {0, {0, 0, 0, 0}},
        {-2, {0xFF, 0xFF, 0xFF, 0xFE}},
        {-250, {0xFF, 0xFF, 0xFF, 0x06}},
        {INT32_MIN, {0x80, 0, 0, 0}},
        {INT32_MAX, {0x7F, 0xFF, 0xFF, 0xFF}},
        {0x01020304, {1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ValueToData(c.value), c.data) << c.value;
        EXPECT_EQ(DataToValue(c.data), c.value) << c.value;
    }
}

TEST(FrameTraceLine, SpacesPutEachFieldUnderItsHeader)
{
    const DeviceFrame request = BuildFrame(1, MakeCommand("TPOS"), ValueToData(0));
    const std::string line = FrameTraceLine("Tx: ", request);
    EXPECT_EQ(line, "Tx: 7C    01    54 50 4F 53    00    00 00 00 00    01 C3    04");
    // The prefix takes 4 characters and the bytes 28 digits; six gaps of four spaces and seven
    // single spaces make up the 63.
    EXPECT_EQ(line.size(), 63u);

    // The monitor's header names each field above its first digit.
    const std::string header = "    SOF   ADD   CMD            ACK   DATA           CHK      EOF";
    const DeviceFrame reply = BuildFrame(1, MakeCommand("TPOS"), ValueToData(4096), 0x3A);
    const std::string rx = FrameTraceLine("Rx: ", reply);
    const struct
    {
        const char *name;
        int byte;
    } fields[] = {{"SOF", 0},  {"ADD", 1},  {"CMD", 2}, {"ACK", 6},
                  {"DATA", 7}, {"CHK", 11}, {"EOF", 13}};
    char hex[3];
    for (const auto &f : fields) {
        // The header gives the column: ACK starts at column 31, and so must the 3A in the reply's
        // line.
        const std::size_t column = header.find(f.name);
        std::snprintf(hex, sizeof hex, "%02X", reply[f.byte]);
        EXPECT_EQ(rx.substr(column, 2), hex) << f.name;
    }
}

} // namespace
