// The change history's store on SQLite (WAL): one row's insert, as the recorder's thread makes
// it, with its 99th percentile; and one unit's history among a million rows (the index).
#include "service/change_history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// One benchmark times each insert by itself and sorts the times, so that percentiles can stand
// beside the library's own average; the other fills a database once and then times the same
// filtered query over it. Both take their rows from this function, where the index alone makes
// rows differ: row 37 gets address 5 (37 % 32), a time 37 seconds past the start, 37 as the old
// value and 38 as the sent one.
HistoryEntry Row(int i)
{
    HistoryEntry entry =
        NewHistoryEntry(QStringLiteral("px550ctl 1.0"), QStringLiteral("/dev/ttyUSB0"), i % 32);
    entry.time = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
    entry.deviceType = QStringLiteral("E_SSI");
    entry.softwareVersion = QStringLiteral("H1-S5");
    entry.code = QStringLiteral("PPR");
    entry.before = QString::number(i);
    entry.sent = QString::number(i + 1);
    entry.readBack = entry.sent;
    entry.outcome = HistoryOutcome::Verified;
    entry.reason = QStringLiteral("commissioning");
    return entry;
}

// The file name is fixed, so opening a store twice on one directory reaches the same database.
HistoryLocation InDir(const QTemporaryDir &dir)
{
    QString error;
    return *ParseHistoryLocation(dir.filePath(QStringLiteral("history.sqlite")), &error);
}

void HistoryInsert(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store;
    QString error;
    if (!store.Open(InDir(dir), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    std::vector<double> micros;
    int i = 0;
    for (auto _ : state) {
        // The span covers building the row as well as storing it, but not the bookkeeping in the
        // vector.
        QElapsedTimer timer;
        timer.start();
        store.Insert({Row(i++)}, &error);
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    // Multiplying first keeps the integer division useful: 5000 * 99 / 100 picks index 4950, with
    // 49 slower inserts after it.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["p50_us"] = micros[micros.size() / 2];
}
BENCHMARK(HistoryInsert)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void HistoryOfOneUnit(benchmark::State &state)
{
    // The library may call this function more than once; the statics keep the filled database for
    // later calls.
    static QTemporaryDir dir;
    static bool filled = false;
    HistoryStore store;
    QString error;
    if (!store.Open(InDir(dir), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const int total = static_cast<int>(state.range(0));
    if (!filled) {
        std::vector<HistoryEntry> batch;
        for (int i = 0; i < total; ++i) {
            batch.push_back(Row(i));
            if (batch.size() == 10000) {
                store.Insert(batch, &error);
                batch.clear();
            }
        }
        // Takes the remainder below 10,000; for a million rows the loop has already stored all 100
        // batches and this one is empty.
        store.Insert(batch, &error);
        filled = true;
    }
    HistoryFilter filter;
    // Addresses repeat every 32 rows, so 31,250 of the million carry this one.
    filter.address = 5;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto found = store.Query(filter, &error);
        rows = found ? found->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(HistoryOfOneUnit)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
