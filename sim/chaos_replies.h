#pragma once
#include "link/device_frame.h"
#include "sim/sim_clock.h"

#include <cstdint>
#include <vector>

// A hostile unit for robustness tests: each request gets a random mix of damaged, stray, split
// and late output in place of its reply. The same seed and the same requests give the same
// bytes, so a failure found with a seed can be run again.
class ChaosReplies
{
public:
    // A run of bytes that goes on the line `after` the moment the reply was due.
    struct Piece
    {
        SimClock::duration after{};
        std::vector<std::uint8_t> bytes;
    };
    static constexpr std::size_t MaxRandomLength = 30;
    static constexpr int MaxPiecesPerRequest = 4;

    explicit ChaosReplies(std::uint64_t seed)
        : state_(seed)
    {
    }

    // The output for one request whose correct reply is `reply`; in the order it is to be sent.
    std::vector<Piece> Answer(const DeviceFrame &reply);

private:
    std::uint64_t Next();
    // 0 .. bound-1
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }

    std::vector<std::uint8_t> RandomLengthReply(const DeviceFrame &reply);
    DeviceFrame RandomValidFrame();
    DeviceFrame BrokenChecksum(DeviceFrame frame);

    std::uint64_t state_;
};
