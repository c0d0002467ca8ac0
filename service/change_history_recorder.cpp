#include "service/change_history_recorder.h"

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

namespace {

// Rows a store taking writes refused: how many, how many of them had waited, and why.
struct Refusals
{
    std::size_t rows = 0;
    std::size_t ofWaiting = 0;
    QString why;
};

// A batch the store refused while it takes writes: one of its rows is at fault, not the store.
// Each row is tried alone; those refused are given up. Rows left when the store stops taking
// writes stay in `batch` (its first `waited` rows had waited); true when none is left.
bool InsertEachAlone(HistoryStore &store, std::vector<HistoryEntry> &batch, std::size_t waited,
                     Refusals &refused)
{
    std::size_t done = 0;
    for (; done < batch.size(); ++done) {
        QString error;
        if (store.Insert({batch[done]}, &error))
            continue;
        if (!store.TakesWrites())
            break;
        ++refused.rows;
        refused.ofWaiting += done < waited ? 1 : 0;
        refused.why = error;
    }
    batch.erase(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(done));
    return batch.empty();
}

} // namespace

void HistoryRecorder::Run()
{
    // Qt SQL's connections belong to the thread that opens them: this one's store lives here.
    HistoryStore store;
    bool opened = false;
    for (;;) {
        std::vector<HistoryEntry> batch;
        std::size_t waited = 0;
        {
            std::unique_lock lock(mutex_);
            // Rows waiting for the store are tried again with the next new row or after a
            // while; at the end only rows never tried are, so a store that is away does not
            // hold up the program's exit.
            const auto due = [this] { return stopping_ || !queue_.empty(); };
            if (waiting_.empty())
                wake_.wait(lock, due);
            else
                wake_.wait_for(lock, std::chrono::milliseconds(retryMs_), due);
            if (queue_.empty() && (stopping_ || waiting_.empty()))
                return; // stopping, and everything that could be written is
            if (!stopping_) {
                waited = waiting_.size();
                batch.assign(std::make_move_iterator(waiting_.begin()),
                             std::make_move_iterator(waiting_.end()));
                waiting_.clear();
            }
            batch.insert(batch.end(), std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.end()));
            queue_.clear();
            inFlight_ = batch.size();
            retrying_ = waited;
        }
        QString error;
        bool ok = opened || (opened = store.Open(location_, &error));
        Refusals refused;
        if (ok && store.Insert(batch, &error))
            batch.clear();
        else if (ok)
            ok = store.TakesWrites() && InsertEachAlone(store, batch, waited, refused);
        if (!ok)
            opened = false; // a server that went away is connected to again
        QString told;
        Back back;
        {
            std::lock_guard lock(mutex_);
            retrying_ = 0;
            if (ok && awayTold_ && waited > 0) {
                back = {waited - refused.ofWaiting, lost_};
                lost_ = 0;
                awayTold_ = false; // a later outage is told again
                problem_.reset();
            } else if (!ok) {
                if (!awayTold_)
                    told = error;
                awayTold_ = true;
                waiting_.insert(waiting_.end(), std::make_move_iterator(batch.begin()),
                                std::make_move_iterator(batch.end()));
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
}
