// The hostile unit: what its chaos is made of, and a line that survives it and recovers.
#include "sim/chaos_replies.h"
#include "sim/frame_assembler.h"
#include "tests/sim/raw_line.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Compares twelve of the fourteen bytes and leaves out the two checksum bytes. A frame equal to
// the reply passes as well, so a caller that wants only damaged checksums must rule out the exact
// match first.
bool SameExceptChecksum(const std::vector<std::uint8_t> &bytes, const DeviceFrame &frame)
{
    // The length has to be settled first, because the loop indexes bytes at each position up to
    // FrameLength.
    if (bytes.size() != FrameLength)
        return false;
    for (int i = 0; i < FrameLength; ++i)
        if (i != FrameByte::ChecksumHigh && i != FrameByte::ChecksumLow && bytes[i] != frame[i])
            return false;
    return true;
}

// Copies FrameLength bytes without looking at the size, so the caller must make sure that many are
// there. Both callers do: one tests the size just before, the other cuts slices of exactly that
// length.
DeviceFrame AsFrame(const std::vector<std::uint8_t> &bytes)
{
    DeviceFrame frame{};
    std::copy_n(bytes.begin(), FrameLength, frame.begin());
    return frame;
}

TEST(SimChaos, OneSeedGivesOneMixOfEveryKindOfDamage)
{
    const DeviceFrame reply = BuildFrame(5, MakeCommand("TVER"), {0, 0, 1, 5}, FrameByte::ReplyAck);
    // All three are asked in lockstep with the same reply, so whole sequences of answers are
    // compared and the seed is the only difference.
    ChaosReplies chaos(42), again(42), other(43);
    bool sameAsAgain = true, sameAsOther = true;
    int intact = 0, cutOrRunOn = 0, foreignFrame = 0, badChecksum = 0, split = 0, late = 0;
    for (int request = 0; request < 500; ++request) {
        const auto pieces = chaos.Answer(reply);
        const auto repeated = again.Answer(reply);
        const auto different = other.Answer(reply);
        // The sizes are compared first because this form of std::equal reads as many elements from
        // b as a has. Delays count as well as bytes, so a seed must reproduce the timing too.
        const auto same = [](const auto &a, const auto &b) {
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), [](const auto &x, const auto &y) {
                       return x.after == y.after && x.bytes == y.bytes;
                   });
        };
        // One differing round is enough to clear either flag for good. Seed 43 may therefore agree
        // with seed 42 in some rounds, just not in all 500.
        sameAsAgain = sameAsAgain && same(pieces, repeated);
        sameAsOther = sameAsOther && same(pieces, different);

        SimClock::duration previous{};
        // Each piece's delay counts from a common start, so the pause is the difference from the
        // piece before. Delays of 0 and 5 ms give gaps of 0 and 5, and the second counts as a
        // split.
        for (const ChaosReplies::Piece &piece : pieces) {
            ASSERT_FALSE(piece.bytes.empty());
            ASSERT_LE(piece.bytes.size(), 40u);
            // Between pieces: nothing, a pause inside a split reply, or a late reply's wait.
            const auto gap = piece.after - previous;
            previous = piece.after;
            if (gap >= milliseconds(2) && gap <= milliseconds(9))
                ++split;
            else if (gap >= milliseconds(300) && gap <= milliseconds(700))
                ++late;
            else
                ASSERT_EQ(gap, SimClock::duration::zero());

            const std::vector<std::uint8_t> whole(reply.begin(), reply.end());
            // The order of these tests matters: an intact reply would also pass
            // SameExceptChecksum. The last test compares at most six bytes, which are start byte,
            // address and command. A piece that fits no kind is left uncounted and fails nothing.
            if (piece.bytes == whole)
                ++intact;
            else if (piece.bytes.size() == FrameLength && FrameIsIntact(AsFrame(piece.bytes)))
                ++foreignFrame;
            else if (SameExceptChecksum(piece.bytes, reply))
                ++badChecksum;
            else if (piece.bytes.size() <= ChaosReplies::MaxRandomLength &&
                     piece.bytes.size() != FrameLength &&
                     std::equal(piece.bytes.begin(),
                                piece.bytes.begin() + std::min<long>(piece.bytes.size(), 6),
                                reply.begin()))
                ++cutOrRunOn;
        }
    }
    EXPECT_TRUE(sameAsAgain);
    EXPECT_FALSE(sameAsOther);
    EXPECT_GT(intact, 0);
    EXPECT_GT(cutOrRunOn, 0);
    EXPECT_GT(foreignFrame, 0);
    EXPECT_GT(badChecksum, 0);
    EXPECT_GT(split, 0);
    EXPECT_GT(late, 0);
}

// Whether `bytes` are nothing but intact replies from `address`, one after the other.
bool OnlyIntactReplies(const std::vector<std::uint8_t> &bytes, std::uint8_t address)
{
    // Empty input passes, since 0 is a multiple of FrameLength and the loop never runs. The
    // hostility check below would therefore also fail if the unit had sent nothing at all.
    if (bytes.size() % FrameLength != 0)
        return false;
    for (std::size_t at = 0; at < bytes.size(); at += FrameLength) {
        const DeviceFrame frame = AsFrame({bytes.begin() + at, bytes.begin() + at + FrameLength});
        if (!FrameIsIntact(frame) || frame[FrameByte::Address] != address)
            return false;
    }
    return true;
}

TEST(SimChaos, LineSurvivesHundredsOfRequestsAndAnswersRightOnceChaosEnds)
{
    SimOnLine bus({"--unit", "0:E_Incr", "--unit", "5:E_SSI", "--fault", "5:chaos=1234"});
    ASSERT_TRUE(bus.Ready());
    const char *commands[] = {"TVER", "TPOS", "RPPR", "TDEV", "RDIR", "ZERO", "XXXX", "TINX"};
    std::vector<std::uint8_t> seen;
    const int requests = 300;
    for (int i = 0; i < requests; ++i) {
        ASSERT_TRUE(bus.line.Send(Request(5, commands[i % std::size(commands)], i)));
        if (i % 25 == 0) { // now and then garbage of our own, start bytes included
            // The 0x7C bytes are false starts that run on into the next request, yet all 300
            // requests must still be received.
            ASSERT_TRUE(bus.line.Write({0x7C, 0x05, 0x54, 0x00, 0x04, 0x7C, 0xFF}));
        }
        const auto got = bus.line.Read(4096, 2);
        seen.insert(seen.end(), got.begin(), got.end());
    }
    // Still listening: every request was read as a frame, and control lines are answered.
    ASSERT_TRUE(Settle(bus.sim));
    EXPECT_TRUE(bus.sim.WaitForReceived(requests));
    EXPECT_FALSE(OnlyIntactReplies(seen, 5)) << "the unit was hostile";

    ASSERT_TRUE(bus.sim.Control("unit 5 clear-faults"));
    // Reads until the line stays quiet, so that leftovers cannot pass for a late reply. The 800 ms
    // wait that follows outlasts the longest late gap the first test accepts, 700 ms.
    while (!bus.line.Read(4096, 100).empty()) {
    }
    // Late replies that were still to come were dropped with the chaos.
    EXPECT_TRUE(bus.line.Read(1, 800).empty());
    const DeviceFrame version = Request(5, "TVER");
    const auto reply = bus.line.Transact(version);
    ASSERT_TRUE(reply);
    EXPECT_EQ(FrameHex(*reply),
              FrameHex(BuildFrame(5, MakeCommand("TVER"), {0, 0, 1, 5}, FrameByte::ReplyAck)));
    // The fault was given to unit 5 alone, so unit 0 on the same line must still report its own
    // type, 4 for E_Incr.
    const auto neighbour = bus.line.Transact(Request(0, "TDEV"));
    ASSERT_TRUE(neighbour);
    EXPECT_EQ(FrameHex(*neighbour),
              FrameHex(BuildFrame(0, MakeCommand("TDEV"), {0, 0, 0, 4}, FrameByte::ReplyAck)));
}

} // namespace
