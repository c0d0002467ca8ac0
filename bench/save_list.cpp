// Saving a million-line position list against writing the same bytes with one plain write.
// The save replaces the old file only once the new one is on the disk (it syncs before the
// rename), so the fair baseline is a plain write that syncs too; the unsynced write is shown
// alongside.
#include "position/data_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The list as the memo holds it.
const QString &MillionLines()
{
    static const QString text = [] {
        QStringList list;
        list.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            list << QString::number((i - 500000) * 0.001, 'f', 3);
        return list.join(QLatin1Char('\n'));
    }();
    return text;
}

double saveMs = 0, plainMs = 0, syncedMs = 0;

QByteArray CrLfBytes()
{
    QString crlf = MillionLines();
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return (crlf + QLatin1String("\r\n")).toLocal8Bit();
}

bool SyncedPlainWrite(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           fdatasync(file.handle()) == 0;
}

void BM_SavePositionList(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Position_list.txt");
    QString error;
    for (auto _ : state)
        if (!SavePositionList(path, MillionLines(), &error))
            state.SkipWithError(qPrintable(error));
}

void PlainWrite(benchmark::State &state, bool sync)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.txt");
    const QByteArray bytes = CrLfBytes();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.flush() || (sync && fdatasync(file.handle()) != 0))
            state.SkipWithError("plain write failed");
    }
}
void BM_PlainWrite(benchmark::State &state)
{
    PlainWrite(state, false);
}
void BM_PlainWriteSynced(benchmark::State &state)
{
    PlainWrite(state, true);
}

BENCHMARK(BM_SavePositionList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainWriteSynced)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            (name == "BM_PlainWrite"         ? plainMs
             : name == "BM_PlainWriteSynced" ? syncedMs
                                             : saveMs) = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The machine is shared, and its load drifts over the seconds each benchmark above runs. A
// save and a synced plain write taken one right after the other see the same load: the median
// of their ratios over many such pairs is the steadier figure.
double InterleavedMedianRatio(int pairs)
{
    QTemporaryDir dir;
    const QString savePath = dir.filePath("Position_list.txt");
    const QString plainPath = dir.filePath("plain.txt");
    const QByteArray bytes = CrLfBytes();
    std::vector<double> save, plain, ratio;
    QString error;
    QElapsedTimer timer;
    for (int i = 0; i < pairs; ++i) {
        double ms[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool saving = (turn == 0) == (i % 2 == 0); // each goes first every other pair
            timer.start();
            const bool ok = saving ? SavePositionList(savePath, MillionLines(), &error)
                                   : SyncedPlainWrite(plainPath, bytes);
            if (!ok)
                return 0;
            ms[saving ? 0 : 1] = timer.nsecsElapsed() / 1e6;
        }
        save.push_back(ms[0]);
        plain.push_back(ms[1]);
        ratio.push_back(ms[0] / ms[1]);
    }
    auto median = [](std::vector<double> &v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    std::printf("in turns, %d pairs: save %.1f ms, synced plain write %.1f ms (medians)\n", pairs,
                median(save), median(plain));
    return median(ratio);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MillionLines();
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (plainMs > 0 && syncedMs > 0)
        std::printf("means above: save / synced write %.3f, save / unsynced write %.3f\n",
                    saveMs / syncedMs, saveMs / plainMs);
    std::printf("save_ratio=%.3f\n", InterleavedMedianRatio(100));
    return 0;
}
