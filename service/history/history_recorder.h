#pragma once
#include "service/history/history_entry.h"
#include "service/history/history_location.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class HistoryStore;

// Writes history rows on a thread of its own, so a write to a unit never waits for the store.
// Record() may be called from any thread (the gateway's main thread included) and only queues.
// The store is opened on the first row. A store that cannot be opened or written is told once
// (`onProblem`, on the recorder's thread) until it is back; the rows that met it wait, in their
// order, and are tried again with the next row or every `retryMs`, so a store that was away a
// while (a database server restarted) loses nothing of a program that runs on. `onBack` tells
// that the store took the waiting rows. Beyond MaxWaiting rows the oldest are given up. A row
// that a store taking writes refuses is given up alone and told, so that it holds up no other.
// Rows still waiting when the recorder ends are lost: the unit's write has happened all the same.
class HistoryRecorder
{
public:
    static constexpr std::size_t MaxWaiting = 10000;
    struct Back
    {
        std::size_t written = 0; // rows that waited and are now in the store
        std::size_t lost = 0;    // rows given up meanwhile (more than MaxWaiting)
    };

    HistoryRecorder(HistoryLocation location, std::function<void(const QString &)> onProblem,
                    std::function<void(const Back &)> onBack = nullptr, int retryMs = 5000);
    // Writes what has not been tried yet, then ends the thread.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder &) = delete;
    HistoryRecorder &operator=(const HistoryRecorder &) = delete;

    void Record(HistoryEntry entry);
    // Waits until every row recorded so far is written or has met the store away; false when
    // the time ran out.
    bool Flush(int timeoutMs = 10000);
    // The last problem told: the store away (until it is back) or rows it refused.
    std::optional<QString> Problem() const;
    // Rows that met the store away and are not written yet.
    std::size_t Waiting() const;

private:
    struct Batch;
    struct Refusals;
    void Run();
    static bool InsertEachAlone(HistoryStore &store, Batch &batch, Refusals &refused);
    // Waits for rows to write and takes them; false when the recorder ends.
    bool TakeBatch(Batch &batch);
    // After a write: the rows that met a problem wait, the problem or the store's return is
    // told, and Flush learns that the rows were tried.
    void Settle(Batch &batch, bool ok, const QString &error, const Refusals &refused);
    HistoryLocation location_;
    std::function<void(const QString &)> onProblem_;
    std::function<void(const Back &)> onBack_;
    int retryMs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<HistoryEntry> waiting_; // rows that met a problem, oldest first
    std::deque<HistoryEntry> queue_;   // rows not tried yet
    std::size_t inFlight_ = 0;
    std::size_t retrying_ = 0; // of them, rows that waited
    std::size_t lost_ = 0;     // given up since the problem was told
    bool awayTold_ = false;
    bool stopping_ = false;
    std::optional<QString> problem_;
    std::thread thread_;
};
