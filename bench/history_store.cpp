// The change history's store on SQLite (WAL): one row's insert, as the recorder's thread makes
// it, with its 99th percentile; and one unit's history among a million rows (the index).
#include "service/history/history_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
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

// One unit's rows among a million: range(0) in every range(1) rows is the unit's (32: a line
// of 32 units that each saw as many writes, 31,250 rows to return; 1000: a unit among many,
// 1,000 rows). The index finds them either way; what is left is building the rows returned.
void HistoryOfOneUnit(benchmark::State &state)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    const int every = static_cast<int>(state.range(0));
    const bool filled = dirs.count(every) > 0;
    if (!filled)
        dirs[every] = std::make_unique<QTemporaryDir>();
    HistoryStore store;
    QString error;
    if (!store.Open(InDir(*dirs[every]), &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    constexpr int Total = 1000000;
    if (!filled) {
        std::vector<HistoryEntry> batch;
        for (int i = 0; i < Total; ++i) {
            batch.push_back(Row(i));
            // Address 5 on every `every`-th row, the others spread over the rest.
            batch.back().address = i % every == 0 ? 5 : (i % 31 < 5 ? i % 31 : i % 31 + 1);
            if (batch.size() == 10000) {
                store.Insert(batch, &error);
                batch.clear();
            }
        }
        store.Insert(batch, &error);
    }
    HistoryFilter filter;
    filter.address = 5;
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto found = store.Query(filter, &error);
        rows = found ? found->size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(HistoryOfOneUnit)->Arg(32)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
