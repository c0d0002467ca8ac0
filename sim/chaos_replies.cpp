#include "sim/chaos_replies.h"

#include <algorithm>
#include <array>

namespace {

using std::chrono::milliseconds;

std::vector<std::uint8_t> Bytes(const DeviceFrame &frame)
{
    return {frame.begin(), frame.end()};
}

// Codes a real unit knows, so a random frame often looks like a plausible answer.
constexpr std::array<const char *, 8> KnownCodes{"POS", "ADR", "DEV", "PPR",
                                                 "DIR", "VER", "REF", "STE"};

} // namespace

// splitmix64: tiny, fast, and the same on every standard library (unlike the distributions).
std::uint64_t ChaosReplies::Next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<ChaosReplies::Piece> ChaosReplies::Answer(const DeviceFrame &reply)
{
    std::vector<Piece> pieces;
    SimClock::duration at{};
    const auto add = [&](const std::vector<std::uint8_t> &bytes) {
        if (!bytes.empty())
            pieces.push_back({at, bytes});
    };
    const int count = 1 + static_cast<int>(Below(MaxPiecesPerRequest));
    for (int i = 0; i < count; ++i) {
        switch (Below(7)) {
        case 0: // now and then the truth, so a reader that resynchronises can find it
            add(Bytes(reply));
            break;
        case 1:
            add(RandomLengthReply(reply));
            break;
        case 2:
            add(Bytes(RandomValidFrame()));
            break;
        case 3:
            add(Bytes(BrokenChecksum(reply)));
            break;
        case 4: { // the reply in two to four parts with pauses of a few ms between them
            const int parts = 2 + static_cast<int>(Below(3));
            std::size_t start = 0;
            for (int part = 0; part < parts && start < FrameLength; ++part) {
                const std::size_t left = FrameLength - start;
                const std::size_t length =
                    part + 1 == parts || left == 1 ? left : 1 + Below(left - 1);
                if (part > 0)
                    at += milliseconds(2 + Below(8));
                add({reply.begin() + start, reply.begin() + start + length});
                start += length;
            }
            break;
        }
        case 5: // late: long after a reader's budget for this request ran out
            at += milliseconds(300 + Below(401));
            add(Bytes(reply));
            break;
        default: { // a burst of noise
            std::vector<std::uint8_t> noise(1 + Below(40));
            for (std::uint8_t &byte : noise)
                byte = Byte();
            add(noise);
            break;
        }
        }
    }
    return pieces;
}

std::vector<std::uint8_t> ChaosReplies::RandomLengthReply(const DeviceFrame &reply)
{
    // The start of the true reply, cut short or run on with random bytes.
    std::vector<std::uint8_t> bytes(Below(MaxRandomLength + 1));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = i < reply.size() ? reply[i] : Byte();
    return bytes;
}

DeviceFrame ChaosReplies::RandomValidFrame()
{
    const std::uint8_t address = static_cast<std::uint8_t>(Below(32));
    CommandCode command{};
    if (Below(2) == 0) {
        const char *code = KnownCodes[Below(KnownCodes.size())];
        command = {Below(2) == 0 ? 'T' : 'R', code[0], code[1], code[2]};
    } else {
        for (char &c : command)
            c = static_cast<char>(Byte());
    }
    const FrameData data{Byte(), Byte(), Byte(), Byte()};
    return BuildFrame(address, command, data, FrameByte::ReplyAck);
}

DeviceFrame ChaosReplies::BrokenChecksum(DeviceFrame frame)
{
    const int at = Below(2) == 0 ? FrameByte::ChecksumHigh : FrameByte::ChecksumLow;
    frame[at] ^= static_cast<std::uint8_t>(1 + Below(255));
    return frame;
}
