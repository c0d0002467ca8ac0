// Faults the virtual unit puts on its replies and its stream, as a program would see them.
#include "tests/sim/raw_line.h"

#include <gtest/gtest.h>

namespace {

// The intact reply to TPOS at address 0 with the position 4096 is
// 7C 00 54 50 4F 53 3A 00 00 10 00 02 0C 04; each case below changes it by hand.
struct FaultCase
{
    const char *kind;
    const char *reply; // nullptr: no reply at all
};
const FaultCase FaultCases[] = {
    {"bad-checksum", "7C 00 54 50 4F 53 3A 00 00 10 00 02 F3 04"},  // low byte broken
    {"wrong-address", "7C 01 54 50 4F 53 3A 00 00 10 00 02 0D 04"}, // sealed anew
    {"wrong-command", "7C 00 52 50 4F 53 3A 00 00 10 00 02 0A 04"}, // 'T' answered as 'R'
    {"bad-echo", "7C 00 54 50 4F 53 3A FF 00 10 00 03 0B 04"},      // DATA[0] differs
    {"silent", nullptr},
};

class SimFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SimFault, DamagesOnlyTheRepliesToItsCommand)
{
    const FaultCase &c = GetParam();
    SimOnLine unit({"--still", "--param", "POS=4096", "--fault", QString(c.kind) + "=TPOS"});
    ASSERT_TRUE(unit.Ready());
    ASSERT_TRUE(unit.line.Send(Request(0, "TPOS")));
    ASSERT_TRUE(unit.line.Send(Request(0, "TVER")));
    const auto first = unit.line.ReadFrame();
    ASSERT_TRUE(first);
    if (c.reply) {
        EXPECT_EQ(FrameHex(*first), c.reply);
        const auto second = unit.line.ReadFrame();
        ASSERT_TRUE(second);
        EXPECT_EQ(FrameHex(*second), "7C 00 54 56 45 52 3A 00 00 01 05 01 FD 04");
    } else {
        EXPECT_EQ(FrameHex(*first), "7C 00 54 56 45 52 3A 00 00 01 05 01 FD 04")
            << "the silenced TPOS left nothing on the line";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SimFault, ::testing::ValuesIn(FaultCases), [](const auto &info) {
    std::string name = info.param.kind;
    std::erase(name, '-');
    return name;
});

TEST(SimFaults, SilentUnitIgnoresTheRequestItself)
{
    SimOnLine unit({"--fault", "silent=RPPR"});
    ASSERT_TRUE(unit.Ready());
    ASSERT_TRUE(unit.line.Send(Request(0, "RPPR", 1)));
    const auto reply = unit.line.Transact(Request(0, "TPPR"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(DataToValue(FrameDataOf(*reply)), 4096);
}

TEST(SimFaults, ControlLinesAddAndClearFaultsForEveryReply)
{
    SimOnLine unit;
    ASSERT_TRUE(unit.Ready());
    ASSERT_TRUE(unit.sim.Control("fault wrong-command"));
    auto reply = unit.line.Transact(Request(0, "RDIR", 1));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[FrameByte::Command], 'T');

    ASSERT_TRUE(unit.sim.Control("fault silent"));
    ASSERT_TRUE(unit.line.Send(Request(0, "TVER")));
    ASSERT_TRUE(unit.sim.WaitForReceived(2));
    // The acknowledgement comes after whatever the unit sent for the frame it read.
    ASSERT_TRUE(unit.sim.Control("clear-faults"));
    EXPECT_EQ(unit.sim.Sent().size(), 1u);

    reply = unit.line.Transact(Request(0, "TDIR"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply),
              FrameHex(BuildFrame(0, MakeCommand("TDIR"), {0, 0, 0, 1}, FrameByte::ReplyAck)));
}

TEST(SimFaults, StreamFaultsLeaveRepliesAlone)
{
    SimOnLine unit({"--fault", "wrong-command=stream", "--fault", "wrong-address=stream"});
    ASSERT_TRUE(unit.Ready());
    const auto echo = unit.line.Transact(Request(0, "STAR", 20));
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)[FrameByte::Command], 'S');
    EXPECT_EQ((*echo)[FrameByte::Address], 0);
    const auto frame = unit.line.ReadFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[FrameByte::Command], 'X');
    EXPECT_EQ((*frame)[FrameByte::Address], 1);
    EXPECT_EQ(FrameChecksum(*frame),
              ((*frame)[FrameByte::ChecksumHigh] << 8) | (*frame)[FrameByte::ChecksumLow]);
}

} // namespace
