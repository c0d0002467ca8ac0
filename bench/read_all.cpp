// Wall time of "Read all parameters" under E_SSI (16 reads) through the real main window,
// offscreen, against the virtual unit at true 9600-baud pacing, and its ratio to the floor:
// per read the 10 ms pause before the request plus 14 bytes each way on the wire.
#include "app/main_window.h"
#include "link/qt_serial_driver.h"
#include "tests/app/window_controls.h"
#include "tests/support/sim_process.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

namespace {

constexpr int ESsiReads = 16;
constexpr double ByteTimeMs = 10.0 / 9.6; // 10 bits per byte at 9600 baud
constexpr double FloorMs = ESsiReads * (10.0 + 2 * 14 * ByteTimeMs);

double totalMs = 0;
long runs = 0;

void BM_ReadAllESsiPaced(benchmark::State &state)
{
    SimProcess sim({"--pace", "--still"});
    QtSerialDriver driver;
    {
        MainWindow window(&driver);
        if (!sim.Started()) {
            state.SkipWithError("cannot start the virtual unit");
            return;
        }
        window.PresetPort(QString::fromStdString(sim.Path()));
        auto *statusLog = ControlNamed<QPlainTextEdit>(window, "statusLog");
        auto *radio = ControlNamed<QRadioButton>(window, "eSsiRadio");
        auto *typeValue = ControlNamed<QLabel>(window, "deviceTypeValue");
        if (!ClickNamed(window, "startButton") || !statusLog || !radio || !typeValue) {
            state.SkipWithError("cannot open the virtual unit's port");
            return;
        }
        radio->click();
        if (typeValue->text() != QStringLiteral("E_SSI")) {
            state.SkipWithError("cannot select E_SSI on the virtual unit");
            return;
        }
        for (auto _ : state) {
            const int linesBefore = statusLog->document()->blockCount();
            const auto start = std::chrono::steady_clock::now();
            const bool clicked = ClickNamed(window, "readAllButton");
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // One status line per row, none of them a failure.
            const QStringList lines = statusLog->toPlainText().split(QLatin1Char('\n'));
            const QStringList added = lines.mid(linesBefore);
            if (!clicked || added.size() != ESsiReads ||
                !added.filter(QRegularExpression(QStringLiteral("FAIL$"))).isEmpty()) {
                state.SkipWithError("read-all did not read 16 rows cleanly");
                break;
            }
            state.SetIterationTime(ms / 1000.0);
            totalMs += ms;
            ++runs;
        }
        state.counters["floor_ms"] = FloorMs;
        state.counters["ratio"] = runs ? totalMs / runs / FloorMs : 0;
    }
}
BENCHMARK(BM_ReadAllESsiPaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (runs > 0)
        std::printf("read_all_ratio=%.4f\n", totalMs / runs / FloorMs);
    return 0;
}
