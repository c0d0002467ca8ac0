// One line appended to a log shown in its memo: with a short log under its bound, and with logs
// at bounds of 10,000 and 100,000 lines, where every append also drops the oldest line from
// the log and the memo. Dropping costs the same at any length: the last two figures match.
#include "app/text_log_view.h"
#include "link/text_log.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

std::map<long, double> usPerLine;

void BM_AppendShownLine(benchmark::State &state)
{
    const long lines = state.range(0);
    const bool atBound = state.range(1) != 0;
    TextLog log({}, atBound ? lines : TextLog::DefaultMaxLines);
    QPlainTextEdit memo;
    memo.resize(249, 113);
    memo.show();
    ShowTextLog(log, &memo);
    for (long i = 0; i < lines; ++i)
        log.Append(QStringLiteral("Invalid frame length %1").arg(i));
    QApplication::processEvents();
    long i = 0;
    for (auto _ : state) {
        log.Append(QStringLiteral("Error on COM port %1").arg(i++));
        QApplication::processEvents(); // the memo repaints as in the window
    }
    state.SetLabel(atBound ? "at the bound: drops a line each" : "under the bound");
}
BENCHMARK(BM_AppendShownLine)
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({TextLog::DefaultMaxLines, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5000);

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            usPerLine[std::stol(run.run_name.args)] = run.GetAdjustedRealTime();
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
    if (usPerLine[10000] > 0)
        std::printf("bound_growth_ratio=%.3f (100,000-line bound to 10,000-line bound)\n",
                    usPerLine[TextLog::DefaultMaxLines] / usPerLine[10000]);
    return 0;
}
