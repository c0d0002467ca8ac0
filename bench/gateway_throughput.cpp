// The line gateway polling three units as fast as the paced virtual line allows, publishing to
// a broker on loopback: messages per second against the wire floor (three TPOS transactions
// per round, each 10 ms + 2 × 14 bytes at 9600 baud), and the latency from a reply frame read
// off the line to its message at a subscriber.
#include "link/qt_serial_driver.h"
#include "position/device_connection.h"
#include "service/line_gateway.h"
#include "service/mosquitto_publisher.h"
#include "tests/gateway/broker_fixture.h"
#include "tests/support/sim_process.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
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

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void BM_GatewayThreeUnitsPaced(benchmark::State &state)
{
    BrokerProcess broker;
    SimProcess sim({"--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr", "--unit", "17:E_SSI"});
    QtSerialDriver driver;
    DeviceConnection connection(driver);
    if (!broker.Running() || !sim.Started() || OpenLikeStart(connection.Link, sim.Path()) != 0) {
        state.SkipWithError("cannot start the broker or the virtual line");
        return;
    }
    TestSubscriber subscriber(broker.Port(), {"bench/+/position"});
    if (!subscriber.WaitSubscribed(5000)) {
        state.SkipWithError("subscriber did not subscribe");
        return;
    }
    // Each reply read off the line, by (address, count), in order.
    std::map<std::pair<int, qint64>, std::deque<Clock::time_point>> replies;
    connection.Link.setFrameObserver([&](FrameDirection direction, const DeviceFrame &frame) {
        if (direction == FrameDirection::Received)
            replies[{frame[FrameByte::Address], DataToValue(FrameDataOf(frame))}].push_back(
                Clock::now());
    });

    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
            stop = true;
        });
        GatewayOptions options;
        options.addresses = {0, 5, 17};
        options.everyMs = 0;
        options.prefix = "bench";
        options.stop = &stop;
        BrokerSettings settings;
        settings.host = "127.0.0.1";
        settings.port = broker.Port();
        settings.clientId = "bench-gateway";
        const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
        QString error;
        const auto stats = RunGateway(connection, *publisher, settings, options, &error);
        timer.join();
        if (!stats) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        subscriber.WaitFor(
            [&](const auto &m) { return static_cast<long long>(m.size()) >= stats->positions; },
            5000);
    }

    const std::vector<ReceivedMessage> messages = subscriber.Messages();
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
    // The rate in the steady state: from the first position message to the last.
    double perSecond = 0;
    if (messages.size() > 1)
        perSecond = static_cast<double>(messages.size() - 1) /
                    std::chrono::duration<double>(messages.back().at - messages.front().at).count();
    rateRatio = perSecond / FloorPerSecond;
    medianMs = Percentile(latencies, 0.5);
    p99Ms = Percentile(latencies, 0.99);
    state.counters["messages"] = static_cast<double>(messages.size());
    state.counters["per_s"] = perSecond;
    state.counters["floor_per_s"] = FloorPerSecond;
    state.counters["ratio"] = rateRatio;
    state.counters["latency_median_ms"] = medianMs;
    state.counters["latency_p99_ms"] = p99Ms;
    std::printf("%zu messages from %d units, %.2f/s against a floor of %.2f/s (round %.2f ms); "
                "%zu latencies matched\n",
                messages.size(), Units, perSecond, FloorPerSecond, Units * TransactionFloorMs,
                latencies.size());
    connection.Link.ClosePort();
}
BENCHMARK(BM_GatewayThreeUnitsPaced)->Iterations(1)->Unit(benchmark::kSecond);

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
    std::printf("gateway_rate_ratio=%.4f latency_median_ms=%.3f latency_p99_ms=%.3f\n", rateRatio,
                medianMs, p99Ms);
    return 0;
}
