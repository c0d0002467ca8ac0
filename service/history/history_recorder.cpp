#include "service/history/history_recorder.h"

#include "service/history/history_store.h"

#include <chrono>

HistoryRecorder::HistoryRecorder(HistoryLocation location,
                                 std::function<void(const QString &)> onProblem,
                                 std::function<void(const Back &)> onBack, int retryMs)
    : location_(std::move(location))
    , onProblem_(std::move(onProblem))
    , onBack_(std::move(onBack))
    , retryMs_(retryMs)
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

std::size_t HistoryRecorder::Waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size() + retrying_;
}

// Rows taken from the queues for one write: the first `waited` of them had met the store away.
struct HistoryRecorder::Batch
{
    std::vector<HistoryEntry> rows;
    std::size_t waited = 0;
};

// Rows a store taking writes refused: how many, how many of them had waited, and why.
struct HistoryRecorder::Refusals
{
    std::size_t rows = 0;
    std::size_t ofWaiting = 0;
    QString why;
};

// A batch the store refused while it takes writes: one of its rows is at fault, not the store.
// Each row is tried alone; those refused are given up. Rows left when the store stops taking
// writes stay in the batch; true when none is left.
bool HistoryRecorder::InsertEachAlone(HistoryStore &store, Batch &batch, Refusals &refused)
{
    std::size_t done = 0;
    for (; done < batch.rows.size(); ++done) {
        QString error;
        if (store.Insert({batch.rows[done]}, &error))
            continue;
        if (!store.TakesWrites())
            break;
        ++refused.rows;
        refused.ofWaiting += done < batch.waited ? 1 : 0;
        refused.why = error;
    }
    batch.rows.erase(batch.rows.begin(), batch.rows.begin() + static_cast<std::ptrdiff_t>(done));
    return batch.rows.empty();
}

void HistoryRecorder::Run()
{
    // Qt SQL's connections belong to the thread that opens them: this one's store lives here.
    HistoryStore store;
    bool opened = false;
    Batch batch;
    while (TakeBatch(batch)) {
        QString error;
        bool ok = opened || (opened = store.Open(location_, &error));
        Refusals refused;
        if (ok && store.Insert(batch.rows, &error))
            batch.rows.clear();
        else if (ok)
            ok = store.TakesWrites() && InsertEachAlone(store, batch, refused);
        if (!ok)
            opened = false; // a server that went away is connected to again
        Settle(batch, ok, error, refused);
    }
}

bool HistoryRecorder::TakeBatch(Batch &batch)
{
    std::unique_lock lock(mutex_);
    // Rows waiting for the store are tried again with the next new row or after a while; at
    // the end only rows never tried are, so a store that is away does not hold up the
    // program's exit.
    const auto due = [this] { return stopping_ || !queue_.empty(); };
    if (waiting_.empty())
        wake_.wait(lock, due);
    else
        wake_.wait_for(lock, std::chrono::milliseconds(retryMs_), due);
    if (queue_.empty() && (stopping_ || waiting_.empty()))
        return false; // stopping, and everything that could be written is
    batch.rows.clear();
    batch.waited = 0;
    if (!stopping_) {
        batch.waited = waiting_.size();
        batch.rows.assign(std::make_move_iterator(waiting_.begin()),
                          std::make_move_iterator(waiting_.end()));
        waiting_.clear();
    }
    batch.rows.insert(batch.rows.end(), std::make_move_iterator(queue_.begin()),
                      std::make_move_iterator(queue_.end()));
    queue_.clear();
    inFlight_ = batch.rows.size();
    retrying_ = batch.waited;
    return true;
}

void HistoryRecorder::Settle(Batch &batch, bool ok, const QString &error, const Refusals &refused)
{
    QString told;
    Back back;
    {
        std::lock_guard lock(mutex_);
        retrying_ = 0;
        if (ok && awayTold_ && batch.waited > 0) {
            back = {batch.waited - refused.ofWaiting, lost_};
            lost_ = 0;
            awayTold_ = false; // a later outage is told again
            problem_.reset();
        } else if (!ok) {
            if (!awayTold_)
                told = error;
            awayTold_ = true;
            waiting_.insert(waiting_.end(), std::make_move_iterator(batch.rows.begin()),
                            std::make_move_iterator(batch.rows.end()));
            while (waiting_.size() > MaxWaiting) {
                waiting_.pop_front();
                ++lost_;
            }
        }
        if (refused.rows > 0)
            told = QStringLiteral("%1 (the store refused %2 row(s); they are given up)")
                       .arg(refused.why)
                       .arg(refused.rows);
        if (!told.isEmpty())
            problem_ = told;
    }
    // Told before the rows count as tried, so a flush returns with the word given.
    if (!told.isEmpty() && onProblem_)
        onProblem_(told);
    if (back.written > 0 && onBack_)
        onBack_(back);
    {
        std::lock_guard lock(mutex_);
        inFlight_ = 0;
    }
    written_.notify_all();
}
