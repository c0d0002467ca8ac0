// The gateway polling units as fast as the paced virtual line allows, publishing to a broker on
// loopback: with three units, messages per second against the wire floor (one TPOS transaction
// per message, each 10 ms + 2 × 14 bytes at 9600 baud) and the latency from a reply frame read
// off the line to its message at a subscriber; with two units, and with the same two and an
// address nobody answers, what the absent one costs the others; four lines of three units in one
// process: each line's rate against its own floor, the CPU time and the memory per line.
#include "bench/percentile.h"
#include "gateway/config/listener.h"
#include "gateway/mqtt/mosquitto_publisher.h"
#include "gateway/plant/plant_gateway.h"
#include "link/qt_serial_driver.h"
#include "service/device_connection.h"
#include "tests/gateway/broker_fixture.h"
#include "tests/support/sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double ByteTimeMs = 10.0 / 9.6;
constexpr double TransactionFloorMs = 10.0 + 2 * 14 * ByteTimeMs;
constexpr int Units = 3;
constexpr double FloorPerSecond = 1000.0 / TransactionFloorMs; // one message per transaction

int runSeconds = 20;
double rateRatio = 0;
double medianMs = 0;
double p99Ms = 0;
double twoPerSecond = 0;
double twoWithAbsentPerSecond = 0;
double worstLineRatio = 0;
double cpuPerLinePercent = 0;
double rssPerLineMb = 0;
double modbusP99Ms = 0;

// The resident memory of this process, in MB (/proc/self/status VmRSS).
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double ProcessCpuSeconds()
{
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
}

// Runs the gateway for runSeconds on the line of `sim`, polling `addresses`, `frames` seeing
// its frames; the subscriber that saw its positions, none (with the reason in the state) when
// something would not start.
std::unique_ptr<TestSubscriber> RunOnLine(benchmark::State &state,
                                          const std::vector<std::uint8_t> &addresses,
                                          const FrameObserver &frames, BrokerProcess &broker,
                                          SimProcess &sim)
{
    if (!broker.Running() || !sim.Started()) {
        state.SkipWithError("cannot start the broker or the virtual line");
        return nullptr;
    }
    auto subscriber = std::make_unique<TestSubscriber>(
        broker.Port(), std::vector<std::string>{"bench/+/position"});
    if (!subscriber->WaitSubscribed(5000)) {
        state.SkipWithError("subscriber did not subscribe");
        return nullptr;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
            stop = true;
        });
        GatewaySetup setup;
        setup.options.prefix = "bench";
        LineSetup line{"", sim.Path(), setup.options};
        line.options.addresses = addresses;
        line.options.everyMs = 0;
        setup.lines = {line};
        setup.broker.host = "127.0.0.1";
        setup.broker.port = broker.Port();
        setup.broker.clientId = "bench-gateway";
        PlantHooks hooks;
        hooks.stop = &stop;
        hooks.frames = frames;
        const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
        QString error;
        const auto stats = RunPlantGateway(*publisher, setup, hooks, &error);
        timer.join();
        if (!stats || !stats->portFailure.isEmpty()) {
            state.SkipWithError(stats ? stats->portFailure.toStdString().c_str()
                                      : error.toStdString().c_str());
            return nullptr;
        }
        subscriber->WaitFor(
            [&](const auto &m) { return static_cast<long long>(m.size()) >= stats->positions; },
            5000);
    }
    return subscriber;
}

// Messages per second over the whole run, from the first message to the last.
double PerSecond(const std::vector<ReceivedMessage> &messages)
{
    if (messages.size() < 2)
        return 0;
    return static_cast<double>(messages.size() - 1) /
           std::chrono::duration<double>(messages.back().at - messages.front().at).count();
}

// Messages per second in the steady state: from the moment every unit has published (each
// one's type, display settings and version are read before its first position) to the last.
double SteadyPerSecond(const std::vector<ReceivedMessage> &messages)
{
    std::map<std::string, Clock::time_point> firsts;
    for (const ReceivedMessage &message : messages)
        firsts.try_emplace(message.topic, message.at);
    Clock::time_point start{};
    for (const auto &[topic, at] : firsts)
        start = std::max(start, at);
    const auto from = std::find_if(messages.begin(), messages.end(),
                                   [&](const ReceivedMessage &m) { return m.at >= start; });
    return PerSecond(std::vector<ReceivedMessage>(from, messages.end()));
}

void BM_GatewayThreeUnitsPaced(benchmark::State &state)
{
    BrokerProcess broker;
    SimProcess sim({"--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr", "--unit", "17:E_SSI"});
    // Each reply read off the line, by (address, count), in order; written on the line's
    // thread, read once the run is over.
    std::map<std::pair<int, qint64>, std::deque<Clock::time_point>> replies;
    const auto frames = [&](FrameDirection direction, const DeviceFrame &frame) {
        if (direction == FrameDirection::Received)
            replies[{frame[FrameByte::Address], DataToValue(FrameDataOf(frame))}].push_back(
                Clock::now());
    };
    const auto subscriber = RunOnLine(state, {0, 5, 17}, frames, broker, sim);
    if (!subscriber)
        return;

    const std::vector<ReceivedMessage> messages = subscriber->Messages();
    std::vector<double> latencies;
    for (const ReceivedMessage &message : messages) {
        const QJsonObject object = QJsonDocument::fromJson(message.payload).object();
        auto &times = replies[{object.value("address").toInt(), object.value("count").toInteger()}];
        if (times.empty())
            continue;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(message.at - times.front()).count());
        times.pop_front();
    }
    const double perSecond = SteadyPerSecond(messages);
    rateRatio = perSecond / FloorPerSecond;
    medianMs = Percentile(latencies, 0.5);
    p99Ms = Percentile(latencies, 0.99);
    state.counters["messages"] = static_cast<double>(messages.size());
    state.counters["per_s"] = perSecond;
    state.counters["floor_per_s"] = FloorPerSecond;
    state.counters["ratio"] = rateRatio;
    state.counters["latency_median_ms"] = medianMs;
    state.counters["latency_p99_ms"] = p99Ms;
    std::printf("%zu messages from %d units, %.2f/s steady (%.2f/s over the whole run) against a "
                "floor of %.2f/s (round %.2f ms); %zu latencies matched\n",
                messages.size(), Units, perSecond, PerSecond(messages), FloorPerSecond,
                Units * TransactionFloorMs, latencies.size());
}
BENCHMARK(BM_GatewayThreeUnitsPaced)->Iterations(1)->Unit(benchmark::kSecond);

// Two units alone, then the same two with an address on the list that nobody answers: the
// present units' rate with the absent one against their rate without it.
void GatewayTwoUnits(benchmark::State &state, bool withAbsent)
{
    BrokerProcess broker;
    SimProcess sim({"--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr"});
    const auto subscriber = RunOnLine(
        state, withAbsent ? std::vector<std::uint8_t>{0, 9, 5} : std::vector<std::uint8_t>{0, 5},
        {}, broker, sim);
    if (!subscriber)
        return;
    const std::vector<ReceivedMessage> messages = subscriber->Messages();
    const double perSecond = SteadyPerSecond(messages);
    (withAbsent ? twoWithAbsentPerSecond : twoPerSecond) = perSecond;
    state.counters["per_s"] = perSecond;
    std::printf("%zu messages from 2 units%s: %.2f/s steady (%.2f/s over the whole run)\n",
                messages.size(), withAbsent ? " and 1 absent" : "", perSecond, PerSecond(messages));
}
void BM_GatewayTwoUnitsPaced(benchmark::State &state)
{
    GatewayTwoUnits(state, false);
}
void BM_GatewayTwoUnitsAndOneAbsentPaced(benchmark::State &state)
{
    GatewayTwoUnits(state, true);
}
BENCHMARK(BM_GatewayTwoUnitsPaced)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GatewayTwoUnitsAndOneAbsentPaced)->Iterations(1)->Unit(benchmark::kSecond);

// Four paced lines of three units each, polled back to back by one gateway: each line's steady
// rate against the floor of one line, and what the process spends per line (its CPU time over
// the run and the memory it grew by, both divided by the lines).
void BM_GatewayFourLinesPaced(benchmark::State &state)
{
    constexpr int Lines = 4;
    BrokerProcess broker;
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int line = 0; line < Lines; ++line) {
        sims.push_back(std::make_unique<SimProcess>(QStringList{
            "--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr", "--unit", "17:E_SSI"}));
        if (!sims.back()->Started()) {
            state.SkipWithError("cannot start a virtual line");
            return;
        }
    }
    TestSubscriber subscriber(broker.Port(), {"bench/+/+/position"});
    if (!broker.Running() || !subscriber.WaitSubscribed(5000)) {
        state.SkipWithError("cannot start the broker");
        return;
    }
    GatewaySetup setup;
    setup.options.prefix = "bench";
    for (int line = 0; line < Lines; ++line) {
        LineSetup named{"line" + std::to_string(line + 1), sims[line]->Path(), setup.options};
        named.options.prefix = "bench/" + named.name;
        named.options.addresses = {0, 5, 17};
        named.options.everyMs = 0;
        setup.lines.push_back(named);
    }
    setup.broker.host = "127.0.0.1";
    setup.broker.port = broker.Port();
    setup.broker.clientId = "bench-gateway-lines";
    const double rssBefore = ResidentMb();
    const double cpuBefore = ProcessCpuSeconds();
    double rssAfter = 0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
            rssAfter = ResidentMb(); // while every line still runs
            stop = true;
        });
        PlantHooks hooks;
        hooks.stop = &stop;
        const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
        QString error;
        const auto stats = RunPlantGateway(*publisher, setup, hooks, &error);
        timer.join();
        if (!stats) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        subscriber.WaitFor(
            [&](const auto &m) { return static_cast<long long>(m.size()) >= stats->positions; },
            5000);
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const std::vector<ReceivedMessage> messages = subscriber.Messages();
    worstLineRatio = 1e9;
    for (int line = 0; line < Lines; ++line) {
        const std::string prefix = "bench/line" + std::to_string(line + 1) + "/";
        std::vector<ReceivedMessage> own;
        for (const ReceivedMessage &message : messages) {
            if (message.topic.rfind(prefix, 0) == 0)
                own.push_back(message);
        }
        const double ratio = SteadyPerSecond(own) / FloorPerSecond;
        worstLineRatio = std::min(worstLineRatio, ratio);
        state.counters["line" + std::to_string(line + 1) + "_ratio"] = ratio;
    }
    cpuPerLinePercent = 100.0 * cpu / runSeconds / Lines;
    rssPerLineMb = (rssAfter - rssBefore) / Lines;
    state.counters["worst_line_ratio"] = worstLineRatio;
    state.counters["cpu_per_line_pct"] = cpuPerLinePercent;
    state.counters["rss_per_line_mb"] = rssPerLineMb;
    std::printf("%zu messages from %d lines of 3 units in %d s: worst line %.3f of its floor "
                "(%.2f/s); CPU %.2f%% of a core per line; memory %.2f MB per line (%.1f MB "
                "before, %.1f MB while running)\n",
                messages.size(), Lines, runSeconds, worstLineRatio, FloorPerSecond,
                cpuPerLinePercent, rssPerLineMb, rssBefore, rssAfter);
}
BENCHMARK(BM_GatewayFourLinesPaced)->Iterations(1)->Unit(benchmark::kSecond);

// A second process reads the Modbus TCP face 200 times a second while the gateway polls three
// paced units back to back: the latency of its answers.
void BM_GatewayModbusReadsWhilePolling(benchmark::State &state)
{
    BrokerProcess broker;
    SimProcess sim({"--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr", "--unit", "17:E_SSI"});
    if (!broker.Running() || !sim.Started()) {
        state.SkipWithError("cannot start the broker or the virtual line");
        return;
    }
    GatewaySetup setup;
    setup.options.prefix = "bench";
    LineSetup line{"", sim.Path(), setup.options};
    line.options.addresses = {0, 5, 17};
    line.options.everyMs = 0;
    setup.lines = {line};
    setup.modbus = *ParseListener(QStringLiteral("127.0.0.1:0"), nullptr);
    setup.broker.host = "127.0.0.1";
    setup.broker.port = broker.Port();
    setup.broker.clientId = "bench-gateway-modbus";
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int> port{0};
        PlantHooks hooks;
        hooks.stop = &stop;
        hooks.log = [&](const QString &text) {
            const auto match =
                QRegularExpression(QStringLiteral("Modbus TCP.* on 127\\.0\\.0\\.1:(\\d+)"))
                    .match(text);
            if (match.hasMatch())
                port = match.captured(1).toInt();
        };
        QByteArray result;
        std::thread reader([&] {
            while (port == 0 && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QProcess load;
            load.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(BENCH_SOURCE_DIR "/modbus_load.py"), QString::number(port),
                        QStringLiteral("200"), QString::number(runSeconds)});
            load.waitForFinished(1000 * (runSeconds + 30));
            result = load.readAllStandardOutput();
            stop = true;
        });
        const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
        QString error;
        const auto stats = RunPlantGateway(*publisher, setup, hooks, &error);
        stop = true;
        reader.join();
        if (!stats) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const QJsonObject figures = QJsonDocument::fromJson(result).object();
        modbusP99Ms = figures.value("p99_ms").toDouble();
        state.counters["requests"] = figures.value("requests").toDouble();
        state.counters["failed"] = figures.value("failed").toDouble();
        state.counters["median_ms"] = figures.value("median_ms").toDouble();
        state.counters["p99_ms"] = modbusP99Ms;
        std::printf("Modbus reads at 200/s while polling: %s\n", result.trimmed().constData());
    }
}
BENCHMARK(BM_GatewayModbusReadsWhilePolling)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// bench_gateway_throughput [SECONDS] (default 20)
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        runSeconds = std::max(1, std::atoi(argv[1]));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("gateway_rate_ratio=%.4f latency_median_ms=%.3f latency_p99_ms=%.3f "
                "absent_unit_rate_ratio=%.4f four_lines_worst_ratio=%.4f cpu_per_line_pct=%.2f "
                "rss_per_line_mb=%.2f modbus_p99_ms=%.3f\n",
                rateRatio, medianMs, p99Ms,
                twoPerSecond > 0 ? twoWithAbsentPerSecond / twoPerSecond : 0.0, worstLineRatio,
                cpuPerLinePercent, rssPerLineMb, modbusP99Ms);
    return 0;
}
