#include "gateway/line/line_worker.h"

#include "gateway/line/poller.h"
#include "link/qt_serial_driver.h"
#include "service/device_connection.h"

#include <QMutexLocker>
#include <algorithm>

LineWorker::LineWorker(LineSetup setup, int index, GatewayLog log)
    : setup_(std::move(setup))
    , log_(std::move(log))
    , index_(index)
    , alive_(Clock::now().time_since_epoch().count())
{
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
    QMutexLocker lock(&mutex_);
    jobs_.push_back(std::move(job));
    wake_.wakeAll();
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
    GatewayOptions options = setup_.options;
    options.stop = &stop_;
    const QString name = QString::fromStdString(setup_.name);
    options.log = [this, name](const QString &line) {
        if (log_)
            log_(name.isEmpty() ? line : QStringLiteral("line %1: %2").arg(name, line));
    };
    if (options.frames)
        connection.Link.setFrameObserver(options.frames);
    GatewayPoller poller(connection, *this, options, index_);
    QString why;
    if (!poller.Open(setup_.port, &why))
        options.log(QStringLiteral("cannot open %1: %2; opening it again every %3 s")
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
        rounds_ = poller.Rounds();
        positions_ = poller.Positions();
        errors_ = poller.Errors();
        lost_ = poller.LineLost();
        online_ = poller.UnitsOnline();
        tried_ = true;
        MarkAlive();
        auto next = roundStart + std::chrono::milliseconds(options.everyMs);
        if (!polled) // every unit is failing and none is due yet, or the line is lost
            next = std::max(next, poller.NextDue());
        if (!WaitUntil(next, connection, renew))
            break;
    }
    poller.SignOff();
    poller_ = nullptr;
    connection.Link.ClosePort();
    online_ = 0;
    Report({index_, LineReport::Stopped, {}});
}

bool LineWorker::WaitUntil(Clock::time_point until, DeviceConnection &connection,
                           const std::function<void(std::uint8_t)> &renew)
{
    for (;;) {
        MarkAlive();
        LineJob job;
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
        job.run(connection, *this, *poller_);
        renew(job.address);
    }
}

void LineWorker::SetState(const std::string &topic, const QByteArray &payload)
{
    emit message(QByteArray::fromStdString(topic), payload, true);
}

void LineWorker::Send(const std::string &topic, const QByteArray &payload)
{
    emit message(QByteArray::fromStdString(topic), payload, false);
}

void LineWorker::Reading(const UnitReading &reading)
{
    UnitReading indexed = reading;
    indexed.line = index_;
    emit this->reading(indexed);
}

void LineWorker::Report(const LineReport &report)
{
    LineReport indexed = report;
    indexed.line = index_;
    lost_ = report.state == LineReport::Lost;
    if (report.state != LineReport::Open)
        online_ = 0;
    emit this->report(indexed);
}
