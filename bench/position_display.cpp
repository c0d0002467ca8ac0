// Cost of showing one streamed position (conversion, Edit1, the list line and the graph sample)
// with a short list and with a long one: the log must not slow down as it grows.
#include "app/Unit1.h"
#include "params/device_parameters.h"
#include "tests/support/fake_serial_driver.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

std::map<long, double> nsPerPosition;

void BM_DisplayPosition(benchmark::State &state)
{
    const long listLines = state.range(0);
    FakeSerialDriver driver; // the window lists ports at creation; no port is needed here
    TForm1 form(&driver);
    DeviceParameterRecord &DeviceParameters = form.DeviceParameters();
    DeviceParameters.Type = M_Incr;
    DeviceParameters.ResolutionUm = 10;
    form.show();
    form.Button54Click(); // the graph panel open, as an operator watching would have it
    QStringList lines;
    for (long i = 0; i < listLines; ++i)
        lines << QString::number(i * 0.01, 'f', 2);
    form.Memo2->setPlainText(lines.join(QLatin1Char('\n')));
    QApplication::processEvents();

    double count = 12345;
    for (auto _ : state) {
        DeviceParameters.Position = count;
        form.DisplayPosition(count);
        count += 7;
        // The window repaints between frames; let it, so its cost is part of the figure.
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayPosition)
    ->Arg(100)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            nsPerPosition[run.run_name.args.empty() ? 0 : std::stol(run.run_name.args)] =
                run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (nsPerPosition[100] > 0)
        std::printf("log_growth_ratio=%.3f\n", nsPerPosition[100000] / nsPerPosition[100]);
    return 0;
}
