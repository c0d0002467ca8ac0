// Wall time of one TPOS transaction against the virtual unit at true 9600-baud pacing, and its
// ratio to the floor: the 10 ms pause before the request plus 14 bytes each way on the wire.
#include "link/device_link.h"
#include "link/qt_serial_driver.h"
#include "link/text_log.h"
#include "tests/support/sim_process.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr double ByteTimeMs = 10.0 / 9.6; // 10 bits per byte at 9600 baud
constexpr double FloorMs = 10.0 + 2 * 14 * ByteTimeMs;

double totalMs = 0;
long transactions = 0;

void BM_TposTransactionPaced(benchmark::State &state)
{
    SimProcess sim({"--pace", "--still"});
    QtSerialDriver driver;
    TextLog statusLog;
    TextLog messageTrace;
    DeviceLink device{driver, statusLog, messageTrace};
    if (!sim.Started() || OpenLikeStart(device, sim.Path()) != 0) {
        state.SkipWithError("cannot open the virtual unit");
        return;
    }
    const CommandCode tpos = MakeCommand("TPOS");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = device.ExecuteCommand(0, tpos, ValueToData(0)).accepted;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (!ok) {
            state.SkipWithError("transaction failed");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        ++transactions;
    }
    state.counters["floor_ms"] = FloorMs;
    state.counters["ratio"] = transactions ? totalMs / transactions / FloorMs : 0;
    device.ClosePort();
}
BENCHMARK(BM_TposTransactionPaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (transactions > 0)
        std::printf("transaction_ratio=%.4f\n", totalMs / transactions / FloorMs);
    return 0;
}
