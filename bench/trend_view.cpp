// The trend with a day of a 100 ms stream in it (864,000 positions): the memory its store
// holds, the thinning of the whole day to the plot's pixel columns, and a whole repaint of the
// chart (thin, hand the points to the chart, render it into a picture) for the last minute and
// for the whole day, and the render alone (what a paint event costs between two redraws).
// Goals: at most 64 MB for the store, at most 8 ms a repaint.
#include "app/trend_window.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int64_t DayOfPoints = 864'000;
constexpr std::int64_t Start = 1'700'000'000'000;

// Resident memory of the process, from the kernel's own count.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A day of a unit moving back and forth with a little jitter, in millimetres.
void FillDay(TrendSeries &series)
{
    std::uint32_t noise = 12345;
    for (std::int64_t i = 0; i < DayOfPoints; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double jitter = static_cast<double>(noise >> 24) / 256.0 - 0.5;
        const double value = 250.0 * std::sin(static_cast<double>(i) / 3000.0) + jitter;
        series.Append({Start + i * 100, value, static_cast<std::int32_t>(value * 100),
                       TrendUnit::Millimetre});
    }
}

TrendSeries &Day()
{
    static TrendSeries series = [] {
        TrendSeries day;
        FillDay(day);
        return day;
    }();
    return series;
}

// Wall-clock and processor time of each benchmark: on a busy machine the wall clock also
// counts the waits for a processor.
std::map<std::string, std::pair<double, double>> msPer;

void BM_ThinTheDay(benchmark::State &state)
{
    const TrendSeries &series = Day();
    std::size_t points = 0;
    for (auto _ : state) {
        const auto thinned =
            series.MinMaxColumns(series.Front().timeMs, series.Back().timeMs, 1000, true);
        points = thinned.size();
        benchmark::DoNotOptimize(thinned.data());
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ThinTheDay)->Unit(benchmark::kMillisecond);

// range(0): the span box's entry: 0 the last minute, 4 the whole day.
void BM_Repaint(benchmark::State &state)
{
    TrendWindow trend(Day(), nullptr);
    trend.show();
    trend.findChild<QComboBox *>(QStringLiteral("trendSpanBox"))
        ->setCurrentIndex(static_cast<int>(state.range(0)));
    QApplication::processEvents();
    auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
    QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        trend.Redraw();
        QPainter painter(&picture);
        view->render(&painter);
    }
    state.SetLabel(state.range(0) == 0 ? "last minute" : "whole day");
    state.counters["width"] = view->width();
}
BENCHMARK(BM_Repaint)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

// The two halves of a repaint of the whole day: thinning and handing the points to the chart,
// then only rendering it.
void BM_RepaintPart(benchmark::State &state)
{
    TrendWindow trend(Day(), nullptr);
    trend.show();
    trend.findChild<QComboBox *>(QStringLiteral("trendSpanBox"))->setCurrentIndex(4);
    QApplication::processEvents();
    auto *view = trend.findChild<QChartView *>(QStringLiteral("trendChart"));
    QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
    const bool render = state.range(0) != 0;
    trend.Redraw();
    for (auto _ : state) {
        if (render) {
            QPainter painter(&picture);
            view->render(&painter);
        } else {
            trend.Redraw();
        }
    }
    state.SetLabel(render ? "render only" : "thin and hand over only");
}
BENCHMARK(BM_RepaintPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            msPer[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const double before = ResidentMb();
    const TrendSeries &day = Day();
    const double after = ResidentMb();
    std::printf("%zu positions: store holds %.1f MB (%zu bytes each, room for %zu), resident "
                "memory grew %.1f MB\n",
                day.Size(), static_cast<double>(day.MemoryBytes()) / 1048576.0, sizeof(TrendPoint),
                day.Capacity(), after - before);

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto figure = [](const char *name) {
        const auto &[wall, cpu] = msPer[name];
        return QStringLiteral("%1 (cpu %2)").arg(wall, 0, 'f', 2).arg(cpu, 0, 'f', 2).toStdString();
    };
    std::printf("trend_store_mb=%.1f trend_thin_day_ms=%s trend_repaint_minute_ms=%s "
                "trend_repaint_day_ms=%s trend_render_only_ms=%s\n",
                static_cast<double>(day.MemoryBytes()) / 1048576.0, figure("BM_ThinTheDay").c_str(),
                figure("BM_Repaint/0").c_str(), figure("BM_Repaint/4").c_str(),
                figure("BM_RepaintPart/1").c_str());
    return 0;
}
