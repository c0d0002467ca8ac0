#include "service/change_history_recorder.h"

#include <chrono>

HistoryRecorder::HistoryRecorder(HistoryLocation location,
                                 std::function<void(const QString &)> onProblem)
    : location_(std::move(location))
    , onProblem_(std::move(onProblem))
    , thread_([this] { Run(); })
{
}

HistoryRecorder::~HistoryRecorder()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HistoryRecorder::Record(HistoryEntry entry)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(entry));
    }
    wake_.notify_all();
}

bool HistoryRecorder::Flush(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return queue_.empty() && inFlight_ == 0; });
}

std::optional<QString> HistoryRecorder::Problem() const
{
    std::lock_guard lock(mutex_);
    return problem_;
}

void HistoryRecorder::Run()
{
    // Qt SQL's connections belong to the thread that opens them: this one's store lives here.
    HistoryStore store;
    bool opened = false;
    bool told = false;
    for (;;) {
        std::vector<HistoryEntry> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping, and everything is written
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.end()));
            queue_.clear();
            inFlight_ = batch.size();
        }
        QString error;
        // A store that was away is tried again with the next rows.
        const bool ok =
            (opened || (opened = store.Open(location_, &error))) && store.Insert(batch, &error);
        if (!ok)
            opened = false; // a server that went away is connected to again
        if (!ok && !told) {
            told = true;
            {
                std::lock_guard lock(mutex_);
                problem_ = error;
            }
            if (onProblem_)
                onProblem_(error);
        }
        {
            std::lock_guard lock(mutex_);
            inFlight_ = 0;
        }
        written_.notify_all();
    }
}
