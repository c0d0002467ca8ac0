#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_output.h"
#include "link/device_link.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <any>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>

struct DeviceConnection;
class GatewayPoller;

// Work for a line between two polls (a set from MQTT, an exchange of a client the line is lent
// to). `run` runs on the line's thread with its connection and holds values only: what it
// learns of the units goes to the poller, what came of it is handed back as a value. `then`
// gets that value back on the main thread, where it was made (it may be empty). The unit at
// `address` is read anew afterwards (NoUnit: none).
struct LineJob
{
    static constexpr std::uint8_t NoUnit = 0xFF;
    std::uint8_t address = NoUnit;
    std::function<std::any(DeviceConnection &connection, GatewayPoller &poller)> run;
    std::function<void(const std::any &result)> then;
};

// One serial line of the gateway on a thread of its own: its own driver and connection, its
// poller, a round every options.everyMs. A slow or lost line keeps only itself waiting. What
// it learns (line/line_facts.h) reaches the main thread by queued signals, in the order it was
// learnt; it counts nothing itself.
class LineWorker : public QThread, private LineOutput
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // `index`: the line's place in the readings and reports (its Modbus unit is index + 1).
    // `frames`, when given, sees every frame of the line on its thread (a trace).
    LineWorker(LineSetup setup, int index, GatewayLog log, FrameObserver frames = {});
    // Stops the line, if it runs, and waits for its thread.
    ~LineWorker() override;

    const LineSetup &Setup() const { return setup_; }
    // The port is opened (or found lost) at once; the polls begin with Go().
    void Go();
    // Asks the line to end: its units are signed off, then the thread ends.
    void Stop();
    // On the main thread.
    void Enqueue(LineJob job);
    // While held, the line polls nothing and runs only jobs (a client's stream or scan).
    void SetHeld(bool held);
    bool Held() const { return held_; }

    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    // The first round was made (or the line found lost): the line was tried.
    bool Tried() const { return tried_; }
    // The last time the thread showed it was alive.
    Clock::time_point LastAlive() const
    {
        return Clock::time_point(Clock::duration(alive_.load()));
    }

signals:
    void read(const UnitReading &reading);
    void known(const UnitKnown &known);
    void failed(const UnitFailed &failed);
    void drifted(const UnitDrifted &drifted);
    void line(const LineReport &report);
    void roundDone(int line);
    // A job's result, to its `then` on the main thread.
    void jobDone(quint64 job, const std::any &result);

protected:
    void run() override;

private:
    void Read(const UnitReading &reading) override;
    void Known(const UnitKnown &known) override;
    void Failed(const UnitFailed &failed) override;
    void Drifted(const UnitDrifted &drifted) override;
    void Line(const LineReport &report) override;
    void RoundDone(int line) override;

    void MarkAlive();
    void JobDone(quint64 job, const std::any &result);
    // Waits until `until`, running the jobs that come meanwhile; false when asked to stop.
    bool WaitUntil(Clock::time_point until, DeviceConnection &connection,
                   const std::function<void(std::uint8_t)> &renew);

    const LineSetup setup_;
    const GatewayLog log_;
    const FrameObserver frames_;
    std::atomic<int> index_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> go_{false};
    std::atomic<bool> tried_{false};
    std::atomic<bool> held_{false};
    std::atomic<Clock::rep> alive_;
    GatewayPoller *poller_ = nullptr; // the thread's own, while it runs
    QMutex mutex_;
    QWaitCondition wake_;
    struct QueuedJob
    {
        quint64 id = 0;
        std::uint8_t address = LineJob::NoUnit;
        std::function<std::any(DeviceConnection &, GatewayPoller &)> run;
    };
    std::deque<QueuedJob> jobs_;
    // Touched on the main thread only: each waiting job's `then`.
    std::map<quint64, std::function<void(const std::any &)>> thens_;
    quint64 nextJob_ = 1;
};

Q_DECLARE_METATYPE(std::any)
