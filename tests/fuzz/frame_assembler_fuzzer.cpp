// The virtual unit's frame assembler on any byte stream at any timing, against a plain scan of
// the same bytes.
#include "sim/frame_assembler.h"
#include "tests/fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <optional>
#include <vector>

namespace {

struct Found
{
    DeviceFrame frame;
    SimTime firstByte;
    bool operator==(const Found &) const = default;
};

struct TimedByte
{
    std::uint8_t value;
    SimTime arrival;
};

// The rule read as a scan: a candidate starts at each start byte in turn; an intact one is a
// frame and the scan goes on after it. Returns where the unfinished tail begins.
std::size_t Scan(const std::vector<TimedByte> &bytes, std::vector<Found> &found)
{
    std::size_t at = 0;
    for (;;) {
        while (at < bytes.size() && bytes[at].value != FrameByte::StartOfFrame)
            ++at;
        if (bytes.size() - at < static_cast<std::size_t>(FrameLength))
            return at;
        DeviceFrame frame{};
        for (int i = 0; i < FrameLength; ++i)
            frame[i] = bytes[at + i].value;
        if (FrameIsIntact(frame)) {
            found.push_back({frame, bytes[at].arrival});
            at += FrameLength;
        } else {
            ++at;
        }
    }
}

std::vector<std::uint8_t> Chunk(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 32));
    default: {
        // A request as a master sends it, whole, cut, or with one byte changed.
        const auto fields = in.ConsumeBytes<std::uint8_t>(10);
        CommandCode command{'T', 'P', 'O', 'S'};
        FrameData data{};
        for (std::size_t i = 0; i < fields.size() && i < 4; ++i)
            command[i] = static_cast<char>(fields[i]);
        for (std::size_t i = 4; i < fields.size() && i < 8; ++i)
            data[i - 4] = fields[i];
        const std::uint8_t address = fields.size() > 8 ? fields[8] : 0;
        DeviceFrame frame = BuildFrame(address, command, data);
        std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
        const int shape = in.ConsumeIntegralInRange(0, 3);
        if (shape == 1)
            bytes.resize(in.ConsumeIntegralInRange<std::size_t>(0, FrameLength - 1));
        else if (shape == 2)
            bytes[in.ConsumeIntegralInRange(0, FrameLength - 1)] ^=
                in.ConsumeIntegralInRange<std::uint8_t>(1, 255);
        return bytes;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    FrameAssembler assembler;
    std::vector<Found> emitted;
    const FrameAssembler::FrameHandler collect = [&](const DeviceFrame &frame, SimTime first) {
        FUZZ_CHECK(FrameIsIntact(frame), "emitted %s", FrameHex(frame).c_str());
        emitted.push_back({frame, first});
    };

    std::vector<Found> expected;
    std::vector<TimedByte> segment; // the bytes since the line was last quiet long enough
    SimTime now{};
    std::optional<SimTime> lastArrival;
    while (in.remaining_bytes() > 0) {
        now += std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 40));
        // The unit's loop drops a stale partial frame before reading on.
        assembler.DropIfQuiet(now);
        if (lastArrival && now - *lastArrival >= FrameAssembler::QuietGap) {
            segment.clear();
            FUZZ_CHECK(assembler.Buffered() == 0, "%zu bytes kept over a quiet gap",
                       assembler.Buffered());
        }
        const std::vector<std::uint8_t> chunk = Chunk(in);
        assembler.Feed(chunk.data(), chunk.size(), now, collect);
        for (std::uint8_t byte : chunk)
            segment.push_back({byte, now});
        if (!chunk.empty())
            lastArrival = now;

        // Frames found so far, and the tail still waiting (what the assembler must hold).
        std::vector<Found> found;
        const std::size_t tail = Scan(segment, found);
        expected.insert(expected.end(), found.begin(), found.end());
        segment.erase(segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(tail));
        FUZZ_CHECK(emitted == expected, "%zu frames emitted, %zu expected", emitted.size(),
                   expected.size());
        FUZZ_CHECK(assembler.Buffered() == segment.size(), "%zu bytes buffered, %zu expected",
                   assembler.Buffered(), segment.size());
        FUZZ_CHECK(assembler.Buffered() < static_cast<std::size_t>(FrameLength),
                   "%zu bytes buffered", assembler.Buffered());
        const auto deadline = assembler.QuietDeadline();
        FUZZ_CHECK(deadline.has_value() == (assembler.Buffered() > 0), "deadline without bytes");
        if (deadline)
            FUZZ_CHECK(*deadline == *lastArrival + FrameAssembler::QuietGap, "deadline off");
    }
    return 0;
}
