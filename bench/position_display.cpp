// Cost of reading and showing one position (the exchange on a scripted port, conversion,
// positionEdit, the list line and the graph sample) with a short list and with a long one: the
// log must not slow down as it grows.
#include "app/main_window.h"
#include "tests/app/window_controls.h"
#include "tests/support/fake_serial_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <vector>

namespace {

std::map<long, double> nsPerPosition;

// A shown window with the graph panel open, as an operator watching would have it, and
// `listLines` lines in its list. Its unit is an M_Incr at 0.01 mm that answers at once (the
// scripted port's time is simulated), so each "read" costs the window's own work.
struct WatchedWindow
{
    explicit WatchedWindow(long listLines)
        : window(&driver)
    {
        driver.respond = [this](const DeviceFrame &request) {
            if (CommandOf(request) == MakeCommand("TPOS"))
                return Bytes(ReplyFrame(request[FrameByte::Address], "TPOS", count));
            return Bytes(BuildFrame(request[FrameByte::Address], CommandOf(request),
                                    FrameDataOf(request), FrameByte::ReplyAck));
        };
        window.show();
        auto *resolution = ControlNamed<QComboBox>(window, "resolutionEditor");
        auto *radio = ControlNamed<QRadioButton>(window, "mIncrRadio");
        list = ControlNamed<QPlainTextEdit>(window, "positionList");
        if (!ClickNamed(window, "startButton") || !radio || !list || !resolution)
            return;
        radio->click();
        resolution->setEditText(QStringLiteral("0.01"));
        if (!ClickNamed(window, "resolutionSetButton") || !ClickNamed(window, "graphButton"))
            return;
        QStringList lines;
        for (long i = 0; i < listLines; ++i)
            lines << QString::number(i * 0.01, 'f', 2);
        list->setPlainText(lines.join(QLatin1Char('\n')));
        QApplication::processEvents();
        ready = true;
    }
    void ShowNextPosition()
    {
        count += 7;
        ClickNamed(window, "positionReadButton");
        // The window repaints between frames; let it, so its cost is part of the figure.
        QApplication::processEvents();
    }
    FakeSerialDriver driver;
    MainWindow window;
    QPlainTextEdit *list = nullptr;
    std::int32_t count = 12345;
    bool ready = false;
};

void BM_DisplayPosition(benchmark::State &state)
{
    WatchedWindow window(state.range(0));
    if (!window.ready) {
        state.SkipWithError("cannot set up the window");
        return;
    }
    const int linesBefore = window.list->document()->blockCount();
    for (auto _ : state)
        window.ShowNextPosition();
    if (window.list->document()->blockCount() != linesBefore + state.iterations())
        state.SkipWithError("not every position read was listed");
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

// The machine is shared and its load drifts between the two runs above. Positions shown in turns
// on a short and a long list see the same load; the median of their ratios is the steadier
// figure.
double InterleavedMedianRatio(int pairs)
{
    WatchedWindow shortList(100), longList(100000);
    if (!shortList.ready || !longList.ready)
        return 0;
    std::vector<double> ratio;
    QElapsedTimer timer;
    for (int i = 0; i < pairs; ++i) {
        double ns[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool isLong = (turn == 0) == (i % 2 == 0); // each goes first every other pair
            timer.start();
            (isLong ? longList : shortList).ShowNextPosition();
            ns[isLong ? 1 : 0] = static_cast<double>(timer.nsecsElapsed());
        }
        ratio.push_back(ns[1] / ns[0]);
    }
    std::nth_element(ratio.begin(), ratio.begin() + ratio.size() / 2, ratio.end());
    return ratio[ratio.size() / 2];
}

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
        std::printf("means above: 100,000 lines / 100 lines %.3f\n",
                    nsPerPosition[100000] / nsPerPosition[100]);
    std::printf("log_growth_ratio=%.3f (median of 2000 pairs shown in turns)\n",
                InterleavedMedianRatio(2000));
    return 0;
}
