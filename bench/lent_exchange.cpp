// A lent TPOS against the local floor: the gateway (px550ctl gateway, a process of its own as in
// a plant) polls three units on a paced virtual line as fast as the line allows and lends it; a
// client reads TPOS back to back through the lent line. The time of each lent TPOS, against the
// same TPOS on a port of our own with nobody polling (the floor, measured here too), and the
// polls' rate while the client reads against their rate without it (positions reaching the
// broker: one per poll).
#include "bench/percentile.h"
#include "lend/lent_line.h"
#include "link/qt_serial_driver.h"
#include "params/command_codes.h"
#include "service/device_connection.h"
#include "tests/gateway/gateway_process.h"
#include "tests/support/sim_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

int runSeconds = 10;
double floorMedianMs = 0, floorP99Ms = 0;
double lentMedianMs = 0, lentP99Ms = 0;
double pollsAlonePerSecond = 0, pollsWithClientPerSecond = 0;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// TPOS of `address` back to back for runSeconds; each one's time, none when a reply failed.
std::vector<double> TposBackToBack(ExchangeLine &line, std::uint8_t address,
                                   benchmark::State &state)
{
    const CommandCode tpos = RequestCommand(CommandEntry("TPOS"), false);
    std::vector<double> times;
    const auto end = Clock::now() + std::chrono::seconds(runSeconds);
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const ExchangeResult result = line.ExecuteCommand(address, tpos, {0, 0, 0, 0});
        if (!result.accepted) {
            state.SkipWithError("a TPOS was not answered");
            return {};
        }
        times.push_back(Ms(Clock::now() - start));
    }
    return times;
}

// Positions that reached the broker between `from` and `to`, per second.
double PerSecond(TestSubscriber &subscriber, Clock::time_point from, Clock::time_point to)
{
    const std::vector<ReceivedMessage> messages = subscriber.Messages();
    const auto count = std::count_if(messages.begin(), messages.end(),
                                     [&](const auto &m) { return m.at >= from && m.at < to; });
    return static_cast<double>(count) / std::chrono::duration<double>(to - from).count();
}

void BM_LocalTposFloor(benchmark::State &state)
{
    SimProcess sim({"--pace", "--unit", "5:E_SSI"});
    if (!sim.Started()) {
        state.SkipWithError("cannot start the virtual line");
        return;
    }
    QtSerialDriver driver;
    DeviceConnection connection(driver);
    if (connection.Link.OpenLine(sim.Path(), 9600) != 0) {
        state.SkipWithError("cannot open the virtual line");
        return;
    }
    std::vector<double> times;
    for (auto _ : state)
        times = TposBackToBack(connection.Link, 5, state);
    floorMedianMs = Percentile(times, 0.5);
    floorP99Ms = Percentile(times, 0.99);
    state.counters["tpos"] = static_cast<double>(times.size());
    state.counters["median_ms"] = floorMedianMs;
    state.counters["p99_ms"] = floorP99Ms;
}
BENCHMARK(BM_LocalTposFloor)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LentTposWhileThreeUnitsPolled(benchmark::State &state)
{
    BrokerProcess broker;
    SimProcess sim({"--pace", "--unit", "0:M_Sens", "--unit", "5:E_Incr", "--unit", "17:E_SSI"});
    QTemporaryDir dir;
    QFile tokens(dir.filePath(QStringLiteral("tokens")));
    if (!broker.Running() || !sim.Started() || !tokens.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot start the broker or the virtual line");
        return;
    }
    tokens.write("bench a-token-for-the-benchmark\n");
    tokens.close();
    TestSubscriber subscriber(broker.Port(), {"bench/press/+/position"});
    if (!subscriber.WaitSubscribed(5000)) {
        state.SkipWithError("subscriber did not subscribe");
        return;
    }
    GatewayProcess gateway(
        QStringList{"gateway", "--line", QStringLiteral("press=%1@0,5,17").arg(sim.Path().c_str()),
                    "--every", "0", "--mqtt", QString::fromStdString(broker.Url("bench")), "--lend",
                    "127.0.0.1:0", "--lend-token-file", tokens.fileName()});
    if (!gateway.WaitForLog(QStringLiteral("lending the lines"), 10000)) {
        state.SkipWithError("the gateway did not start lending");
        return;
    }
    const auto match = QRegularExpression(QStringLiteral("px550://127\\.0\\.0\\.1:(\\d+)/LINE"))
                           .match(gateway.Log());
    // Steady polls: every unit has published (its settings are read before its first position).
    const bool steady = subscriber.WaitFor(
        [](const std::vector<ReceivedMessage> &messages) {
            std::set<std::string> topics;
            for (const ReceivedMessage &message : messages)
                topics.insert(message.topic);
            return topics.size() == 3 && messages.size() >= 30;
        },
        15000);
    if (!match.hasMatch() || !steady) {
        state.SkipWithError("the gateway's polls did not settle");
        return;
    }
    for (auto _ : state) {
        const auto aloneFrom = Clock::now();
        QThread::sleep(static_cast<unsigned long>(runSeconds));
        const auto aloneTo = Clock::now();
        LentLine lent;
        QString error;
        if (!lent.Connect(QStringLiteral("px550://127.0.0.1:%1/press").arg(match.captured(1)),
                          "a-token-for-the-benchmark", {}, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const auto clientFrom = Clock::now();
        const std::vector<double> times = TposBackToBack(lent, 5, state);
        const auto clientTo = Clock::now();
        // What the broker got meanwhile has arrived by now.
        QThread::msleep(200);
        pollsAlonePerSecond = PerSecond(subscriber, aloneFrom, aloneTo);
        pollsWithClientPerSecond = PerSecond(subscriber, clientFrom, clientTo);
        lentMedianMs = Percentile(times, 0.5);
        lentP99Ms = Percentile(times, 0.99);
        state.counters["tpos"] = static_cast<double>(times.size());
    }
    state.counters["median_ms"] = lentMedianMs;
    state.counters["p99_ms"] = lentP99Ms;
    state.counters["polls_alone_per_s"] = pollsAlonePerSecond;
    state.counters["polls_with_client_per_s"] = pollsWithClientPerSecond;
}
BENCHMARK(BM_LentTposWhileThreeUnitsPolled)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        runSeconds = std::max(1, std::atoi(argv[1]));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ratio = floorMedianMs > 0 ? lentMedianMs / floorMedianMs : 0;
    const double share =
        pollsAlonePerSecond > 0 ? pollsWithClientPerSecond / pollsAlonePerSecond : 0;
    std::printf("local TPOS floor: median %.2f ms, p99 %.2f ms\n", floorMedianMs, floorP99Ms);
    std::printf("lent TPOS while 3 units are polled: median %.2f ms, p99 %.2f ms "
                "(median %.2f x the floor; goal <= 2.0)\n",
                lentMedianMs, lentP99Ms, ratio);
    std::printf("polls: %.2f/s alone, %.2f/s with the client reading back to back "
                "(share %.2f; goal >= 0.5)\n",
                pollsAlonePerSecond, pollsWithClientPerSecond, share);
    std::printf("lent_median_ratio=%.3f lent_p99_ms=%.2f poll_share=%.3f\n", ratio, lentP99Ms,
                share);
    return 0;
}
