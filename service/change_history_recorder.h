#pragma once
#include "service/change_history.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes history rows on a thread of its own, so a write to a unit never waits for the store.
// Record() may be called from any thread (the gateway's main thread included) and only queues.
// The store is opened on the first row; a store that cannot be opened or written is told once,
// through `onProblem` (called on the recorder's thread), and the rows that meet it are lost:
// the unit's write has happened all the same.
class HistoryRecorder
{
public:
    HistoryRecorder(HistoryLocation location, std::function<void(const QString &)> onProblem);
    // Writes what is queued, then ends the thread.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder &) = delete;
    HistoryRecorder &operator=(const HistoryRecorder &) = delete;

    void Record(HistoryEntry entry);
    // Waits until every row recorded so far is written or given up; false when the time ran out.
    bool Flush(int timeoutMs = 10000);
    // The problem told, if any.
    std::optional<QString> Problem() const;

private:
    void Run();
    HistoryLocation location_;
    std::function<void(const QString &)> onProblem_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::deque<HistoryEntry> queue_;
    std::size_t inFlight_ = 0;
    bool stopping_ = false;
    std::optional<QString> problem_;
    std::thread thread_;
};
