#include "gateway/line/line_worker.h"

#include "gateway/line/poller.h"
#include "link/qt_serial_driver.h"
#include "service/device_connection.h"

#include <QMutexLocker>
#include <algorithm>

LineWorker::LineWorker(LineSetup setup, int index, GatewayLog log, FrameObserver frames)
    : setup_(std::move(setup))
    , log_(std::move(log))
    , frames_(std::move(frames))
    , index_(index)
    , alive_(Clock::now().time_since_epoch().count())
{
    qRegisterMetaType<std::any>();
    // This object lives on the main thread: the result comes back there.
    connect(this, &LineWorker::jobDone, this, &LineWorker::JobDone, Qt::QueuedConnection);
}

LineWorker::~LineWorker()
{
    Stop();
    wait();
}

void LineWorker::Go()
{
    QMutexLocker lock(&mutex_);
    go_ = true;
    wake_.wakeAll();
}

void LineWorker::Stop()
{
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
}

void LineWorker::Enqueue(LineJob job)
{
    const quint64 id = nextJob_++;
    if (job.then)
        thens_.emplace(id, std::move(job.then));
    QMutexLocker lock(&mutex_);
    jobs_.push_back({id, job.address, std::move(job.run)});
    wake_.wakeAll();
}

void LineWorker::JobDone(quint64 job, const std::any &result)
{
    const auto then = thens_.find(job);
    if (then == thens_.end())
        return;
    const auto done = std::move(then->second);
    thens_.erase(then);
    done(result);
}

void LineWorker::SetHeld(bool held)
{
    QMutexLocker lock(&mutex_);
    held_ = held;
    wake_.wakeAll();
}

void LineWorker::MarkAlive()
{
    alive_ = Clock::now().time_since_epoch().count();
}

void LineWorker::run()
{
    // The driver's port lives on this thread: made here, used here only.
    QtSerialDriver driver;
    DeviceConnection connection(driver);
    const GatewayOptions &options = setup_.options;
    const QString name = QString::fromStdString(setup_.name);
    const GatewayPoller::Log log = [this, name](const QString &line) {
        if (log_)
            log_(name.isEmpty() ? line : QStringLiteral("line %1: %2").arg(name, line));
    };
    if (frames_)
        connection.Link.setFrameObserver(frames_);
    GatewayPoller poller(connection, *this, options, index_, log, &stop_);
    QString why;
    if (!poller.Open(setup_.port, &why))
        log(QStringLiteral("cannot open %1: %2; opening it again every %3 s")
                .arg(QString::fromStdString(setup_.port), why)
                .arg(options.reopenMs / 1000.0));
    const auto renew = [&poller](std::uint8_t address) { poller.Renew(address); };
    poller_ = &poller;
    // The broker is asked first, so that the first positions are not made for nobody.
    while (!go_ && !stop_)
        WaitUntil(Clock::now() + std::chrono::milliseconds(200), connection, {});

    while (!stop_) {
        if (held_) { // lent whole: only the client's exchanges
            tried_ = true;
            if (!WaitUntil(Clock::now() + std::chrono::milliseconds(200), connection, renew))
                break;
            continue;
        }
        const auto roundStart = Clock::now();
        // A client's exchange runs between two polls, not only between two rounds; once the
        // line is held (a client's stream), the round ends.
        const bool polled = poller.Round(
            [&] { return !held_ && WaitUntil(Clock::now(), connection, renew) && !held_; });
        tried_ = true;
        MarkAlive();
        auto next = roundStart + std::chrono::milliseconds(options.everyMs);
        if (!polled) // every unit is failing and none is due yet, or the line is lost
            next = std::max(next, Clock::now() + poller.DueIn());
        if (!WaitUntil(next, connection, renew))
            break;
    }
    poller_ = nullptr;
    connection.Link.ClosePort();
    // Its units are signed off on the main thread.
    Line({index_, LineReport::Stopped, {}, {}, QDateTime::currentDateTimeUtc()});
}

bool LineWorker::WaitUntil(Clock::time_point until, DeviceConnection &connection,
                           const std::function<void(std::uint8_t)> &renew)
{
    for (;;) {
        MarkAlive();
        QueuedJob job;
        {
            QMutexLocker lock(&mutex_);
            if (stop_)
                return false;
            if (jobs_.empty() || !renew) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                if (left.count() <= 0)
                    return true;
                // Woken by a job or a stop; at least every second to show it is alive.
                wake_.wait(&mutex_,
                           static_cast<unsigned long>(std::min<long long>(left.count(), 1000)));
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::any result = job.run(connection, *poller_);
        emit jobDone(job.id, result);
        renew(job.address);
    }
}

namespace {

// Each fact leaves with the line's index of now: a reload may have moved the line.
template<typename Fact> Fact Indexed(Fact fact, int index)
{
    fact.line = index;
    return fact;
}

} // namespace

void LineWorker::Read(const UnitReading &reading)
{
    emit read(Indexed(reading, index_));
}

void LineWorker::Known(const UnitKnown &fact)
{
    emit known(Indexed(fact, index_));
}

void LineWorker::Failed(const UnitFailed &fact)
{
    emit failed(Indexed(fact, index_));
}

void LineWorker::Drifted(const UnitDrifted &fact)
{
    emit drifted(Indexed(fact, index_));
}

void LineWorker::Line(const LineReport &report)
{
    emit line(Indexed(report, index_));
}

void LineWorker::RoundDone(int)
{
    emit roundDone(index_);
}
