// The gateway's poller on a scripted line with simulated time: what the units do (answer, go
// silent, come back slower, change at the unit) and what the port does (fails, will not open),
// against the facts the poller tells, in order, and the times at which it asks.
#include "gateway/line/line_output.h"
#include "gateway/line/poller.h"
#include "link/device_link.h"
#include "params/device_parameters.h"
#include "service/device_connection.h"
#include "service/unit_profile.h"
#include "tests/support/fake_serial_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int LineIndex = 1;
// Never on disk: an open that fails reads "no such device".
const std::string LinePath = "/dev/px550-test-line";
// What the fake unit takes to answer, as a real one does; a reply in no time at all would
// count as a unit never heard.
constexpr int UnitLatencyMs = 20;

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

std::string Text(const UnitReading &reading)
{
    const std::string online = reading.online ? "online" : "offline";
    const std::string address = std::to_string(reading.address);
    if (reading.answered)
        return "read " + address + ": " + std::to_string(reading.count) + " in " +
               std::to_string(reading.responseMs) + " ms, " + online;
    const std::string last =
        reading.hasPosition ? "last " + std::to_string(reading.count) : "no position";
    return "silent " + address + ": " + last + ", " + online;
}

std::string Text(const UnitKnown &known)
{
    const UnitDisplay &display = known.described.display;
    return "known " + std::to_string(known.address) + ": type " + std::to_string(display.type) +
           ", unit " + std::to_string(display.unit) + ", " + std::to_string(display.decimals) +
           " decimals, " + known.described.softwareVersion;
}

std::string Text(const UnitFailed &failed)
{
    return "failed " + std::to_string(failed.address) + ": " + Utf8(failed.error);
}

std::string Text(const UnitDrifted &drifted)
{
    std::string text = "drifted " + std::to_string(drifted.address) + ":";
    for (const DriftChange &change : drifted.changes)
        text += " " + Utf8(change.code) + " " + Utf8(change.before) + "->" + Utf8(change.after);
    return text;
}

std::string Text(const LineReport &report)
{
    if (report.state == LineReport::Open)
        return "open";
    if (report.state == LineReport::Stopped)
        return "stopped";
    return "lost: " + Utf8(report.why) + (report.error.isEmpty() ? "" : " / " + Utf8(report.error));
}

// Every fact the poller tells, each kept as it came and as a line of text in the order told;
// the ends of rounds are counted.
class RecordingOutput : public LineOutput
{
public:
    explicit RecordingOutput(const FakeSerialDriver &clock)
        : clock_(clock)
    {
    }

    struct TimedReading
    {
        std::int64_t atMs;
        UnitReading reading;
    };

    std::string stamp; // put before each text (a table's tick)
    std::vector<std::string> told;
    std::vector<TimedReading> readings;
    std::vector<UnitKnown> known;
    std::vector<UnitFailed> failed;
    std::vector<UnitDrifted> drifted;
    std::vector<LineReport> lines;
    int roundsDone = 0;

    void Read(const UnitReading &reading) override
    {
        readings.push_back({clock_.now, reading});
        Keep(reading);
    }
    void Known(const UnitKnown &fact) override { known.push_back(Keep(fact)); }
    void Failed(const UnitFailed &fact) override { failed.push_back(Keep(fact)); }
    void Drifted(const UnitDrifted &fact) override { drifted.push_back(Keep(fact)); }
    void Line(const LineReport &report) override { lines.push_back(Keep(report)); }
    void RoundDone(int line) override
    {
        EXPECT_EQ(line, LineIndex);
        ++roundsDone;
    }

private:
    template<typename Fact> const Fact &Keep(const Fact &fact)
    {
        EXPECT_EQ(fact.line, LineIndex) << Text(fact);
        told.push_back(stamp + Text(fact));
        return fact;
    }

    const FakeSerialDriver &clock_;
};

// A unit on the fake line: what it answers to each read, by the request's four characters. A
// silent unit, or a request it holds nothing for, gets no reply.
struct FakeUnit
{
    bool silent = false;
    std::map<std::string, std::int32_t> holds{
        {"TDEV", E_SSI}, {"TUNI", 0},    {"TDEC", 2}, {"TVER", 0x0105}, // data 00 00 01 05: "H1-S5"
        {"TPOS", 12345}, {"TPPR", 2048},
    };
};

// One line of units on the fake driver, its poller and what the poller told. Set the options
// and the units, then Start().
class PolledLine
{
public:
    explicit PolledLine(std::vector<std::uint8_t> addresses)
    {
        options.addresses = std::move(addresses);
        options.refreshS = 0;
        for (std::uint8_t address : options.addresses)
            units[address] = FakeUnit{};
        driver.replyLatencyMs = UnitLatencyMs;
        driver.respond = [this](const DeviceFrame &request) { return Answer(request); };
    }
    PolledLine(const PolledLine &) = delete;
    PolledLine &operator=(const PolledLine &) = delete;

    struct Request
    {
        std::int64_t atMs;
        std::uint8_t address;
        std::string command;
    };

    FakeSerialDriver driver;
    std::map<std::uint8_t, FakeUnit> units;
    std::vector<Request> asked; // every request written, with the simulated time it left
    GatewayOptions options;
    DeviceConnection connection{driver};
    RecordingOutput output{driver};
    std::unique_ptr<GatewayPoller> poller;

    // Makes the poller and opens the line; what Open said, with `why` when it failed.
    bool Start(QString *why = nullptr)
    {
        poller = std::make_unique<GatewayPoller>(connection, output, options, LineIndex);
        return poller->Open(LinePath, why);
    }

    // Rounds as the line's worker runs them, but on simulated time: a round that asks nothing
    // moves the clock on by 1 ms. Until `done`, or `limitMs` of simulated time have passed.
    void RunUntil(const std::function<bool()> &done, std::int64_t limitMs)
    {
        const std::int64_t end = driver.now + limitMs;
        while (!done() && driver.now < end)
            if (!poller->Round())
                ++driver.now;
    }

    std::vector<std::string> CommandsSince(std::size_t first) const
    {
        std::vector<std::string> commands;
        for (std::size_t i = first; i < asked.size(); ++i)
            commands.push_back(asked[i].command);
        return commands;
    }

    std::size_t CountAsked(const std::string &command, std::size_t first = 0) const
    {
        return static_cast<std::size_t>(
            std::count_if(asked.begin() + static_cast<std::ptrdiff_t>(first), asked.end(),
                          [&](const Request &request) { return request.command == command; }));
    }

private:
    std::vector<std::uint8_t> Answer(const DeviceFrame &request)
    {
        const std::uint8_t address = request[FrameByte::Address];
        const CommandCode code = CommandOf(request);
        const std::string command(code.begin(), code.end());
        asked.push_back({driver.now, address, command});
        const auto unit = units.find(address);
        if (unit == units.end() || unit->second.silent)
            return {};
        const auto value = unit->second.holds.find(command);
        if (value == unit->second.holds.end())
            return {};
        return Bytes(ReplyFrame(address, command, value->second));
    }
};

const std::vector<std::string> IdentifyAndRead = {"TDEV", "TUNI", "TDEC", "TVER", "TPOS"};

// --- the table: what the line does, tick by tick, against what the poller tells ---

// A round every second (the worker's --every 1000). At each tick the steps of that tick change
// the line, then one round runs (the first after the line is opened).
struct Step
{
    int tick;
    void (*change)(PolledLine &line);
};

struct Scenario
{
    const char *name;
    std::vector<std::uint8_t> addresses;
    int refreshS;
    std::vector<Step> steps;
    int ticks;
    std::vector<std::string> facts;
};

// Hand timings of the fake line: an exchange with an answering unit takes 10 ms before the send
// and 20 ms for the reply; a silent one the whole half-second budget, three tries for a known
// unit (about 1.55 s), one for a probe. A probe waits twice the unit's slowest answer (40 ms),
// at least 100 ms, then twice as long after each silent one. The next probe comes 1, 2, 4 s
// after the end of the last failure, at the first tick after that.
const std::string Known5 = "known 5: type 6, unit 0, 2 decimals, H1-S5";
const std::string Read5 = "read 5: 12345 in 20 ms, online";
const std::string Lost = "the serial line /dev/px550-test-line is lost";

const Scenario Scenarios[] = {
    {"a unit that answers is identified, then read as it counts",
     {5},
     0,
     {{1, [](PolledLine &line) { line.units[5].holds["TPOS"] = -40000; }}},
     2,
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5,
      "tick 1: read 5: -40000 in 20 ms, online"}},
    {"a unit that goes silent fails once, is probed after 1, 2, 4 s and identified anew",
     {5},
     0,
     {{1, [](PolledLine &line) { line.units[5].silent = true; }},
      {8, [](PolledLine &line) { line.units[5].silent = false; }}},
     13,
     // Failed at 2.55 s: a probe is due at 3.55 s (tick 4) and ends 110 ms later; the next,
     // due at 6.12 s (tick 7), ends at 7.23 s; the one due at 11.23 s (tick 12) hears it.
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5, "tick 1: failed 5: no reply to TPOS",
      "tick 1: silent 5: last 12345, offline", "tick 4: silent 5: last 12345, offline",
      "tick 7: silent 5: last 12345, offline", "tick 12: " + Known5, "tick 12: " + Read5}},
    {"a unit never heard is asked once a probe, and does not hold up the others",
     {5, 7},
     0,
     {{0, [](PolledLine &line) { line.units[7].silent = true; }}},
     6,
     // Unit 7's one try ends at 0.67 s: a probe is due at 1.67 s (tick 2), ends at 2.55 s,
     // and the next is due at 4.55 s (tick 5).
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5,
      "tick 0: failed 7: no reply to the device type", "tick 0: silent 7: no position, offline",
      "tick 1: " + Read5, "tick 2: " + Read5, "tick 2: silent 7: no position, offline",
      "tick 3: " + Read5, "tick 4: " + Read5, "tick 5: " + Read5,
      "tick 5: silent 7: no position, offline"}},
    {"a unit that reports an unknown device type is not known",
     {5},
     0,
     {{0, [](PolledLine &line) { line.units[5].holds["TDEV"] = 9; }}},
     1,
     {"tick 0: open", "tick 0: failed 5: the reply to the device type carried unexpected data",
      "tick 0: silent 5: no position, offline"}},
    {"a unit that does not tell its version is not known",
     {5},
     0,
     {{0, [](PolledLine &line) { line.units[5].holds.erase("TVER"); }}},
     1,
     {"tick 0: open", "tick 0: failed 5: no reply to the software version",
      "tick 0: silent 5: no position, offline"}},
    {"a display changed at the unit is known anew at the next refresh",
     {5},
     2,
     {{1, [](PolledLine &line) { line.units[5].holds["TDEC"] = 3; }}},
     4,
     // Identified at 0.12 s: the refresh is due at 2.12 s, so at tick 3.
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5, "tick 1: " + Read5,
      "tick 2: " + Read5, "tick 3: known 5: type 6, unit 0, 3 decimals, H1-S5",
      "tick 3: " + Read5}},
    {"a port whose writes fail is a lost line, opened again every second, its units met anew",
     {5},
     0,
     {{1,
       [](PolledLine &line) {
           line.driver.fail.write = true;
           line.driver.openablePaths = {"/dev/px550-other-line"}; // the adapter is gone
       }},
      {4,
       [](PolledLine &line) {
           line.driver.fail.write = false;
           line.driver.openablePaths.clear();
       }}},
     5,
     // Lost at 1.03 s: a try is due at 2.03 s (tick 3, the port is still gone), the next at
     // 4 s (tick 4).
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5,
      "tick 1: lost: cannot write the TPOS request to the port / " + Lost +
          " (cannot write the TPOS request to the port)",
      "tick 4: open", "tick 4: " + Known5, "tick 4: " + Read5}},
    {"a port whose reads fail is a lost line, not a silent unit",
     {5},
     0,
     {{1, [](PolledLine &line) { line.driver.fail.read = true; }},
      {2, [](PolledLine &line) { line.driver.fail.read = false; }}},
     4,
     {"tick 0: open", "tick 0: " + Known5, "tick 0: " + Read5,
      "tick 1: lost: no reply to TPOS / " + Lost + " (no reply to TPOS)", "tick 3: open",
      "tick 3: " + Known5, "tick 3: " + Read5}},
    {"a port that will not open at the start is opened again every second",
     {5},
     0,
     {{0, [](PolledLine &line) { line.driver.fail.open = true; }},
      {2, [](PolledLine &line) { line.driver.fail.open = false; }}},
     3,
     {"tick 0: lost: /dev/px550-test-line: no such device (is the adapter plugged in?)",
      "tick 2: open", "tick 2: " + Known5, "tick 2: " + Read5}},
};

TEST(GatewayPollerTest, TellsWhatTheLineDoesInOrder)
{
    for (const Scenario &scenario : Scenarios) {
        SCOPED_TRACE(scenario.name);
        PolledLine line(scenario.addresses);
        line.options.refreshS = scenario.refreshS;
        for (int tick = 0; tick < scenario.ticks; ++tick) {
            for (const Step &step : scenario.steps)
                if (step.tick == tick)
                    step.change(line);
            line.driver.now = std::max<std::int64_t>(line.driver.now, tick * 1000LL);
            line.output.stamp = "tick " + std::to_string(tick) + ": ";
            if (tick == 0) {
                QString why;
                const bool opened = line.Start(&why);
                ASSERT_EQ(line.output.lines.size(), 1u);
                EXPECT_EQ(opened, line.output.lines[0].state == LineReport::Open);
                EXPECT_EQ(why, line.output.lines[0].why);
            }
            line.poller->Round();
        }
        EXPECT_EQ(line.output.told, scenario.facts);
        EXPECT_EQ(line.output.roundsDone, scenario.ticks) << "each round ends once, lost or not";
    }
}

// --- focused: the back-off's times, the probe's budget, drift, Renew, Streamed ---

TEST(GatewayPollerTest, ASilentUnitIsProbedAfterOneTwoFourEightSixteenThenEveryThirtySeconds)
{
    PolledLine line({5});
    line.options.retryMs = 1000;
    line.options.retryMaxMs = 30000;
    ASSERT_TRUE(line.Start());
    line.poller->Round();
    line.units[5].silent = true;
    line.poller->Round();
    ASSERT_EQ(line.output.failed.size(), 1u);

    const auto probeAfter = [&line](int backoffMs) {
        SCOPED_TRACE(backoffMs);
        const std::int64_t failedAt = line.output.readings.back().atMs;
        EXPECT_EQ(line.poller->DueIn().count(), backoffMs);
        const std::size_t before = line.asked.size();
        line.RunUntil([&] { return line.asked.size() > before; }, 60000);
        ASSERT_GT(line.asked.size(), before);
        EXPECT_EQ(line.asked[before].command, "TDEV") << "a probe identifies it anew";
        // The round that asks comes at the failure's time plus the back-off; the link waits
        // its pause before it writes.
        EXPECT_EQ(line.asked[before].atMs, failedAt + backoffMs + PauseBeforeSendMs);
        EXPECT_EQ(line.asked.size(), before + 1) << "one try a probe";
    };
    for (int backoffMs : {1000, 2000, 4000, 8000, 16000, 30000, 30000})
        probeAfter(backoffMs);
    EXPECT_EQ(line.output.failed.size(), 1u) << "the probes that find it silent say nothing new";
    for (std::size_t i = 1; i < line.output.readings.size(); ++i) {
        const UnitReading &reading = line.output.readings[i].reading;
        EXPECT_FALSE(reading.answered);
        EXPECT_FALSE(reading.online);
        EXPECT_EQ(reading.count, 12345) << "the last position read";
    }

    // Back, then silent again: a new failure, and the back-off starts over.
    line.units[5].silent = false;
    line.RunUntil([&] { return line.output.known.size() == 2; }, 60000);
    ASSERT_EQ(line.output.known.size(), 2u);
    EXPECT_TRUE(line.output.readings.back().reading.online);
    line.units[5].silent = true;
    line.RunUntil([&] { return line.output.failed.size() == 2; }, 5000);
    ASSERT_EQ(line.output.failed.size(), 2u);
    probeAfter(1000);
}

TEST(GatewayPollerTest, AProbeWaitsTwiceTheSlowestAnswerAtLeastTheShortestUpToTheWholeReplyTime)
{
    const struct
    {
        const char *name;
        int slowestMs;   // how long the unit took to answer its positions before it fell silent
        int comesBackMs; // how long it takes once it answers again
        std::size_t heardAtProbe; // 0: not within six probes
    } cases[] = {
        {"a fast unit's probe waits at least 100 ms", 20, 90, 1},
        {"twice its slowest answer: 120 ms", 60, 110, 1},
        {"slower still: missed at 120 ms, heard at 240 ms", 60, 200, 2},
        {"never longer than the whole half second", 200, 700, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PolledLine line({5});
        line.driver.replyLatencyMs = c.slowestMs;
        ASSERT_TRUE(line.Start());
        line.poller->Round();
        line.units[5].silent = true;
        line.poller->Round();
        ASSERT_EQ(line.output.failed.size(), 1u);
        const std::size_t failedAt = line.asked.size();
        line.units[5].silent = false;
        line.driver.replyLatencyMs = c.comesBackMs;
        const auto probes = [&] { return line.CountAsked("TDEV", failedAt); };
        line.RunUntil([&] { return line.output.known.size() > 1 || probes() >= 6; }, 120000);
        EXPECT_EQ(line.output.known.size() > 1 ? probes() : 0, c.heardAtProbe);
    }
}

std::shared_ptr<const std::map<std::uint8_t, ReferenceProfile>> ReferenceOfUnit5()
{
    QString error;
    const std::optional<UnitProfile> profile = ProfileFromJson(
        R"({"format": "px550-unit-profile", "formatVersion": 1, "tool": "px550ctl 1.0",
            "time": "2026-01-02T03:04:05.678Z", "address": 5, "deviceType": "E_SSI",
            "softwareVersion": "H1-S5", "parameters": {"PPR": 2048}})",
        &error);
    EXPECT_TRUE(profile) << error.toStdString();
    auto reference = std::make_shared<std::map<std::uint8_t, ReferenceProfile>>();
    (*reference)[5] = {QStringLiteral("press-5.json"), profile.value_or(UnitProfile{})};
    return reference;
}

std::vector<std::string> Differences(const UnitDrifted &drifted)
{
    std::vector<std::string> texts;
    for (const ProfileDifference &difference : drifted.differences)
        texts.push_back(difference.info.code + " " + Utf8(difference.fileText) + " vs " +
                        Utf8(difference.unitText));
    return texts;
}

TEST(GatewayPollerTest, ValueChangedAtTheUnitBetweenTwoLooksIsToldWithBothValues)
{
    PolledLine line({5});
    line.options.reference = ReferenceOfUnit5();
    line.options.refreshS = 60;
    ASSERT_TRUE(line.Start());
    line.poller->Round();
    EXPECT_TRUE(line.output.drifted.empty()) << "identified first, looked at the next poll";
    line.poller->Round();
    ASSERT_EQ(line.output.drifted.size(), 1u);
    EXPECT_EQ(line.output.drifted[0].referenceFile, "press-5.json");
    EXPECT_EQ(Differences(line.output.drifted[0]), std::vector<std::string>{});
    EXPECT_EQ(Text(line.output.drifted[0]), "drifted 5:") << "the first look only looks";

    line.units[5].holds["TPPR"] = 1024;
    line.driver.now += 60000;
    line.RunUntil([&] { return line.output.drifted.size() == 2; }, 5000);
    ASSERT_EQ(line.output.drifted.size(), 2u);
    EXPECT_EQ(Differences(line.output.drifted[1]), std::vector<std::string>{"PPR 2048 vs 1024"});
    EXPECT_EQ(Text(line.output.drifted[1]), "drifted 5: PPR 2048->1024");

    // Changed while it was silent: the look when it is back tells it.
    line.units[5].silent = true;
    line.RunUntil([&] { return !line.output.failed.empty(); }, 5000);
    line.units[5].holds["TPPR"] = 4096;
    line.units[5].silent = false;
    line.RunUntil([&] { return line.output.drifted.size() == 3; }, 10000);
    ASSERT_EQ(line.output.drifted.size(), 3u);
    EXPECT_EQ(Text(line.output.drifted[2]), "drifted 5: PPR 1024->4096");
}

TEST(GatewayPollerTest, AChangeMadeWhileTheLineWasLostIsToldOnceItIsBack)
{
    PolledLine line({5});
    line.options.reference = ReferenceOfUnit5();
    ASSERT_TRUE(line.Start());
    line.poller->Round();
    line.poller->Round(); // the first look
    ASSERT_EQ(line.output.drifted.size(), 1u);
    line.driver.fail.write = true;
    line.poller->Round();
    ASSERT_EQ(line.output.lines.back().state, LineReport::Lost);
    line.units[5].holds["TPPR"] = 1024; // set at the unit while the adapter was out
    line.driver.fail.write = false;
    line.RunUntil([&] { return line.output.drifted.size() == 2; }, 10000);
    ASSERT_EQ(line.output.drifted.size(), 2u);
    EXPECT_EQ(Text(line.output.drifted[1]), "drifted 5: PPR 2048->1024");
}

TEST(GatewayPollerTest, RenewedUnitIsIdentifiedAgainAndItsNextLookTellsNoChange)
{
    PolledLine line({5});
    line.options.reference = ReferenceOfUnit5();
    ASSERT_TRUE(line.Start());
    line.poller->Round();
    line.poller->Round(); // the first look
    std::size_t first = line.asked.size();
    line.poller->Round();
    EXPECT_EQ(line.CommandsSince(first), std::vector<std::string>{"TPOS"});

    line.units[5].holds["TPPR"] = 512; // the gateway's own set
    line.poller->Renew(5);
    first = line.asked.size();
    line.poller->Round();
    EXPECT_EQ(line.CommandsSince(first), IdentifyAndRead);
    ASSERT_EQ(line.output.known.size(), 2u);
    EXPECT_EQ(Text(line.output.known[1]), Known5);

    line.poller->Round();
    ASSERT_EQ(line.output.drifted.size(), 2u);
    EXPECT_EQ(Differences(line.output.drifted[1]), std::vector<std::string>{"PPR 2048 vs 512"});
    EXPECT_EQ(Text(line.output.drifted[1]), "drifted 5:") << "a set the gateway made";
}

TEST(GatewayPollerTest, StreamedPositionIsAnAnsweredReadingWithoutAnExchange)
{
    PolledLine line({5, 7});
    line.units[7].silent = true;
    ASSERT_TRUE(line.Start());
    line.poller->Round();
    ASSERT_EQ(line.output.known.size(), 1u);
    const std::size_t written = line.driver.writtenFrames.size();
    const std::size_t readings = line.output.readings.size();

    line.poller->Streamed(5, -777);
    line.poller->Streamed(7, 1); // not known: nothing to tell
    line.poller->Streamed(9, 1); // not on this line
    EXPECT_EQ(line.driver.writtenFrames.size(), written);
    ASSERT_EQ(line.output.readings.size(), readings + 1);
    const UnitReading &streamed = line.output.readings.back().reading;
    EXPECT_EQ(streamed.address, 5);
    EXPECT_TRUE(streamed.answered);
    EXPECT_TRUE(streamed.online);
    EXPECT_TRUE(streamed.hasPosition);
    EXPECT_EQ(streamed.count, -777);
    EXPECT_EQ(streamed.responseMs, -1);
    EXPECT_EQ(streamed.display, line.output.known[0].described.display);
}

} // namespace
