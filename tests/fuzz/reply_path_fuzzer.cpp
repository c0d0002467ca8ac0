// The reply path under any bytes the line can bring: ExecuteCommand and the cyclic receive over
// the scripted port, the fuzzer's input being what the unit answers or streams.
#include "link/device_frame.h"
#include "link/device_link.h"
#include "link/text_log.h"
#include "params/parameter_client.h"
#include "position/cyclic_acquisition.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_serial_driver.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <optional>
#include <sstream>

namespace {

bool IsValidReply(const DeviceFrame &frame)
{
    const std::uint16_t sum = FrameChecksum(frame);
    return frame[FrameByte::Sof] == FrameByte::StartOfFrame &&
           frame[FrameByte::Ack] == FrameByte::ReplyAck &&
           frame[FrameByte::ChecksumHigh] == (sum >> 8) &&
           frame[FrameByte::ChecksumLow] == (sum & 0xFF) &&
           frame[FrameByte::Eof] == FrameByte::EndOfFrame;
}

std::optional<DeviceFrame> FrameOfTraceLine(const QString &line)
{
    std::istringstream in(line.mid(4).toStdString());
    DeviceFrame frame{};
    for (auto &byte : frame) {
        unsigned value = 0;
        if (!(in >> std::hex >> value) || value > 0xFF)
            return std::nullopt;
        byte = static_cast<std::uint8_t>(value);
    }
    std::string rest;
    if (in >> rest)
        return std::nullopt;
    return frame;
}

// The last whole frame that came off the line and passed the frame tests: the reply that was
// judged last.
struct LastValidFrame
{
    std::optional<DeviceFrame> frame;
    void Watch(DeviceLink &link)
    {
        link.setFrameObserver([this](FrameDirection direction, const DeviceFrame &received) {
            if (direction == FrameDirection::Received && IsValidReply(received))
                frame = received;
        });
    }
    DeviceFrame operator*() const { return frame.value_or(DeviceFrame{}); }
};

// Every line of the message trace is a blank separator, a send error or a 63-character frame
// line whose bytes read back; the last "Rx: " line is the last reply judged. Frame lines only
// with tracing on.
void CheckMessageTrace(const LastValidFrame &lastReply, const TextLog &trace, bool tracing)
{
    std::optional<DeviceFrame> lastRx;
    for (const QString &line : trace.Lines()) {
        if (line == QStringLiteral("  ") || line == QStringLiteral("Transmission error"))
            continue;
        const bool tx = line.startsWith(QStringLiteral("Tx: "));
        const bool rx = line.startsWith(QStringLiteral("Rx: "));
        FUZZ_CHECK(tracing && (tx || rx), "unexpected trace line \"%s\"", qPrintable(line));
        FUZZ_CHECK(line.size() == 63, "trace line of %d characters: \"%s\"",
                   static_cast<int>(line.size()), qPrintable(line));
        const auto frame = FrameOfTraceLine(line);
        FUZZ_CHECK(frame.has_value(), "trace line does not read back: \"%s\"", qPrintable(line));
        if (rx)
            lastRx = frame;
    }
    if (lastRx)
        FUZZ_CHECK(*lastRx == *lastReply, "last Rx line %s, last reply %s",
                   FrameHex(*lastRx).c_str(), FrameHex(*lastReply).c_str());
}

void CheckStatusLog(const TextLog &log)
{
    static const QSet<QString> known{
        QStringLiteral("Error on COM port"),
        QStringLiteral("Invalid frame length"),
        QStringLiteral("Start of trasmission byte Error"),
        QStringLiteral("Acknowledge byte Error"),
        QStringLiteral("Checksum bytes Error"),
        QStringLiteral("End of trasmission byte Error"),
        QStringLiteral("Address Error"),
        QStringLiteral("Command bytes Error"),
    };
    for (const QString &line : log.Lines())
        FUZZ_CHECK(known.contains(line), "unexpected status line \"%s\"", qPrintable(line));
}

// One reply as the fuzzer shapes it: raw bytes, or a whole reply frame (with the request's
// address and command or others), damaged or not, with bytes around it.
std::vector<std::uint8_t> ShapedReply(FuzzedDataProvider &in, std::uint8_t address,
                                      const CommandCode &command)
{
    const int kind = in.ConsumeIntegralInRange(0, 3);
    if (kind == 0)
        return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 40));
    std::vector<std::uint8_t> bytes;
    if (kind == 3)
        bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 20));
    const std::uint8_t replyAddress =
        in.ConsumeBool() ? address : in.ConsumeIntegral<std::uint8_t>();
    CommandCode replyCommand = command;
    if (in.ConsumeBool())
        replyCommand[0] = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
    DeviceFrame frame =
        BuildFrame(replyAddress, replyCommand, ValueToData(in.ConsumeIntegral<std::int32_t>()),
                   FrameByte::ReplyAck);
    if (kind == 2) {
        const int at = in.ConsumeIntegralInRange(0, FrameLength - 1);
        frame[at] ^= in.ConsumeIntegralInRange<std::uint8_t>(1, 255);
    }
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    const auto tail = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 20));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

void CommandPath(FuzzedDataProvider &in)
{
    FakeLinkFixtureState state;
    FUZZ_CHECK(state.OpenFakePort() == 0, "the fake port did not open");
    FakeSerialDriver &fake = state.driver;
    DeviceLink &link = state.device;
    LastValidFrame lastReply;
    lastReply.Watch(link);

    const bool tracing = in.ConsumeBool();
    link.setTraceEnabled(tracing);
    const int attempts = in.ConsumeIntegralInRange(1, CommandAttempts);
    link.setAttempts(attempts);
    const auto address = in.ConsumeIntegral<std::uint8_t>();
    const CommandCode command = MakeCommand(in.PickValueInArray({"TPOS", "TVER", "RDEV", "SPPR"}));
    const FrameData data = ValueToData(in.ConsumeIntegral<std::int32_t>());
    fake.replyLatencyMs = in.ConsumeIntegralInRange(0, 700);
    fake.replyByteMs = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(0, 60);
    if (in.ConsumeIntegral<std::uint8_t>() >= 240)
        fake.readReportsCount = in.ConsumeIntegralInRange(0, 2);

    std::vector<std::vector<std::uint8_t>> replies;
    for (int i = 0; i < attempts; ++i)
        replies.push_back(ShapedReply(in, address, command));
    std::size_t served = 0;
    fake.respond = [&](const DeviceFrame &) {
        return served < replies.size() ? replies[served++] : std::vector<std::uint8_t>{};
    };

    const ExchangeResult exchange = link.ExecuteCommand(address, command, data);
    const bool accepted = exchange.accepted;

    const LinkStatistics &stats = link.Statistics();
    FUZZ_CHECK(stats.transactions == 1, "%d transactions", stats.transactions);
    FUZZ_CHECK(stats.attempts >= 1 && stats.attempts <= attempts, "%d attempts", stats.attempts);
    FUZZ_CHECK(static_cast<int>(fake.writtenFrames.size()) == stats.attempts,
               "%zu requests for %d attempts", fake.writtenFrames.size(), stats.attempts);
    const DeviceFrame request = BuildFrame(address, command, data, FrameByte::RequestAck);
    for (const DeviceFrame &written : fake.writtenFrames)
        FUZZ_CHECK(written == request, "request %s", FrameHex(written).c_str());
    FUZZ_CHECK(stats.timeouts + stats.frameErrors + stats.rejectedReplies + (accepted ? 1 : 0) ==
                   stats.attempts,
               "outcomes %d+%d+%d+%d for %d attempts", stats.timeouts, stats.frameErrors,
               stats.rejectedReplies, accepted ? 1 : 0, stats.attempts);
    FUZZ_CHECK(stats.responseMs.size() == (accepted ? 1u : 0u), "%zu response times",
               stats.responseMs.size());
    if (accepted) {
        FUZZ_CHECK(IsValidReply(exchange.reply), "accepted %s", FrameHex(exchange.reply).c_str());
        FUZZ_CHECK(exchange.reply[FrameByte::Address] == address &&
                       exchange.reply[FrameByte::Command] == static_cast<std::uint8_t>(command[0]),
                   "accepted %s for address %u", FrameHex(exchange.reply).c_str(), address);
        FUZZ_CHECK(exchange.responseMs == stats.responseMs[0], "response %d ms, counted %d ms",
                   exchange.responseMs, stats.responseMs[0]);
        // Timed from the first request: each attempt's budget (checked before each read, so
        // one read time-out can pass it) and the pause before the next try.
        const int limit = stats.attempts * (ReplyTimeBudgetMs + PauseAfterEmptyReadMs +
                                            link.LineTimeouts().readByteMs + PauseBeforeSendMs);
        FUZZ_CHECK(stats.responseMs[0] >= 0 && stats.responseMs[0] <= limit, "response in %d ms",
                   stats.responseMs[0]);
    } else {
        FUZZ_CHECK(stats.attempts == attempts, "gave up after %d of %d attempts", stats.attempts,
                   attempts);
    }
    CheckMessageTrace(lastReply, state.messageTrace, tracing);
    CheckStatusLog(state.statusLog);

    // Where every reply arrives whole well within the budget, the outcome is known in advance:
    // the first attempt whose first 14 bytes are a valid reply from the address with the
    // command is accepted; bytes after them are purged before the next request.
    if (fake.replyByteMs == 0 && fake.replyLatencyMs <= ReplyTimeBudgetMs - 100 &&
        fake.readReportsCount < 0) {
        std::optional<int> acceptedAt;
        DeviceFrame expected{};
        for (int i = 0; i < attempts && !acceptedAt; ++i) {
            if (replies[i].size() < static_cast<std::size_t>(FrameLength))
                continue;
            std::copy(replies[i].begin(), replies[i].begin() + FrameLength, expected.begin());
            if (IsValidReply(expected) && expected[FrameByte::Address] == address &&
                expected[FrameByte::Command] == static_cast<std::uint8_t>(command[0]))
                acceptedAt = i;
        }
        FUZZ_CHECK(accepted == acceptedAt.has_value(), "accepted %d, expected %d", accepted,
                   acceptedAt.has_value());
        if (acceptedAt) {
            FUZZ_CHECK(stats.attempts == *acceptedAt + 1, "accepted at attempt %d, expected %d",
                       stats.attempts, *acceptedAt + 1);
            FUZZ_CHECK(exchange.reply == expected, "reply %s, expected %s",
                       FrameHex(exchange.reply).c_str(), FrameHex(expected).c_str());
        }
    }
}

// Arbitrary bursts at arbitrary times: whatever comes, a position is only ever taken from a
// valid frame of the streaming unit, and the loop always ends.
void RawStream(FuzzedDataProvider &in, FakeSerialDriver &fake, CyclicAcquisition &acquisition,
               std::uint8_t streamAddress, const LastValidFrame &lastReply)
{
    std::int64_t at = fake.now;
    std::int64_t lastArrival = fake.now;
    int bytesDelivered = 0;
    const int bursts = in.ConsumeIntegralInRange(1, 20);
    for (int i = 0; i < bursts; ++i) {
        at += in.ConsumeIntegralInRange(0, 700);
        const int byteMs = in.ConsumeIntegralInRange(0, 8);
        std::vector<std::uint8_t> bytes;
        if (in.ConsumeBool()) {
            const std::uint8_t address =
                in.ConsumeBool() ? streamAddress : in.ConsumeIntegral<std::uint8_t>();
            const char first = in.ConsumeBool() ? '\0' : in.ConsumeIntegral<char>();
            bytes = Bytes(BuildFrame(address, {first, 'P', 'O', 'S'},
                                     ValueToData(in.ConsumeIntegral<std::int32_t>()),
                                     FrameByte::ReplyAck));
        } else {
            bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 40));
        }
        fake.Deliver(bytes, at, byteMs);
        if (!bytes.empty())
            lastArrival = at + static_cast<std::int64_t>(bytes.size() - 1) * byteMs;
        bytesDelivered += static_cast<int>(bytes.size());
        at = lastArrival;
    }

    // Each call takes at least one byte or waits out the budget.
    const int callLimit = bytesDelivered + static_cast<int>(lastArrival / ReplyTimeBudgetMs) + 4;
    int calls = 0;
    while (fake.now <= lastArrival + ReplyTimeBudgetMs) {
        FUZZ_CHECK(++calls <= callLimit, "%d calls for %d bytes over %lld ms", calls,
                   bytesDelivered, static_cast<long long>(lastArrival));
        const CyclicReceipt receipt = acquisition.ReceiveCyclicFrame();
        const CyclicFrame outcome = receipt.frame;
        if (outcome == CyclicFrame::None)
            continue;
        const DeviceFrame taken = *lastReply;
        FUZZ_CHECK(lastReply.frame.has_value(), "took a frame that never came");
        const bool ours =
            taken[FrameByte::Address] == streamAddress && taken[FrameByte::Command] == 0;
        if (outcome == CyclicFrame::Position) {
            FUZZ_CHECK(ours, "position from %s", FrameHex(taken).c_str());
            FUZZ_CHECK(receipt.count == DataToValue(FrameDataOf(taken)), "position %lld from %s",
                       static_cast<long long>(receipt.count), FrameHex(taken).c_str());
        } else {
            FUZZ_CHECK(!ours, "rejected %s", FrameHex(taken).c_str());
        }
    }
}

// A clean stream of frames at any spacing, some of them led by a burst of line noise and
// followed by a short quiet gap: every frame without noise arrives, in order; a noisy one costs
// that frame alone.
void StructuredStream(FuzzedDataProvider &in, FakeSerialDriver &fake,
                      CyclicAcquisition &acquisition, std::uint8_t streamAddress,
                      const LastValidFrame &lastReply)
{
    struct Expected
    {
        CyclicFrame outcome;
        std::int32_t count;
    };
    std::vector<Expected> expected;
    int noisyFrames = 0;
    const int byteMs = in.ConsumeIntegralInRange(0, 3);
    std::int64_t at = fake.now;
    const int frames = in.ConsumeIntegralInRange(1, 30);
    for (int i = 0; i < frames; ++i) {
        const std::int32_t count = in.ConsumeIntegral<std::int32_t>();
        const bool ours = in.ConsumeIntegralInRange(0, 7) != 0;
        const std::uint8_t address = ours ? streamAddress : in.ConsumeIntegral<std::uint8_t>();
        const char first = ours ? '\0' : in.ConsumeIntegral<char>();
        auto bytes = Bytes(
            BuildFrame(address, {first, 'P', 'O', 'S'}, ValueToData(count), FrameByte::ReplyAck));
        const bool noisy = in.ConsumeIntegralInRange(0, 5) == 0;
        if (noisy) {
            auto noise = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 30));
            if (noise.empty() || noise[0] == FrameByte::StartOfFrame)
                noise.insert(noise.begin(), 0x00); // the read must not start on a frame
            bytes.insert(bytes.begin(), noise.begin(), noise.end());
            ++noisyFrames;
        } else {
            const bool accepted = address == streamAddress && first == '\0';
            expected.push_back({accepted ? CyclicFrame::Position : CyclicFrame::Rejected, count});
        }
        fake.Deliver(bytes, at, byteMs);
        at += static_cast<std::int64_t>(bytes.size() - 1) * byteMs;
        // A noisy frame needs a quiet gap after it to end the resync; otherwise any gap that
        // keeps the next frame inside one reply budget.
        const int minimumGap = noisy ? StreamResyncQuietMs + 5 : 0;
        at += in.ConsumeIntegralInRange(minimumGap, 300);
    }

    std::vector<Expected> seen;
    int nones = 0;
    for (int call = 0; call < frames + 1; ++call) {
        const CyclicReceipt receipt = acquisition.ReceiveCyclicFrame();
        const CyclicFrame outcome = receipt.frame;
        if (outcome == CyclicFrame::None) {
            ++nones;
            continue;
        }
        seen.push_back({outcome, DataToValue(FrameDataOf(*lastReply))});
        if (outcome == CyclicFrame::Position)
            FUZZ_CHECK(receipt.count == seen.back().count, "position %lld",
                       static_cast<long long>(receipt.count));
    }
    FUZZ_CHECK(seen.size() == expected.size(), "%zu frames taken of %zu (%d noisy)", seen.size(),
               expected.size(), noisyFrames);
    for (std::size_t i = 0; i < seen.size(); ++i)
        FUZZ_CHECK(seen[i].outcome == expected[i].outcome && seen[i].count == expected[i].count,
                   "frame %zu: outcome %d count %d, expected %d count %d", i,
                   static_cast<int>(seen[i].outcome), seen[i].count,
                   static_cast<int>(expected[i].outcome), expected[i].count);
    // One call per noisy frame and the last one on the quiet line come back empty.
    FUZZ_CHECK(nones == noisyFrames + 1, "%d empty receives for %d noisy frames", nones,
               noisyFrames);
}

void CyclicPath(FuzzedDataProvider &in)
{
    FakeLinkFixtureState state;
    FUZZ_CHECK(state.OpenFakePort() == 0, "the fake port did not open");
    const bool tracing = in.ConsumeBool();
    state.device.setTraceEnabled(tracing);
    ParameterClient client(state.device);
    CyclicAcquisition acquisition(client);
    LastValidFrame lastReply;
    lastReply.Watch(state.device);
    const auto streamAddress = in.ConsumeIntegral<std::uint8_t>();
    // The stream belongs to the last request: a start the unit does not answer here.
    state.device.SendKeepingInput(streamAddress, MakeCommand("STAR"), ValueToData(100));

    if (in.ConsumeBool())
        StructuredStream(in, state.driver, acquisition, streamAddress, lastReply);
    else
        RawStream(in, state.driver, acquisition, streamAddress, lastReply);
    CheckMessageTrace(lastReply, state.messageTrace, tracing);
    CheckStatusLog(state.statusLog);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        CyclicPath(in);
    else
        CommandPath(in);
    return 0;
}
