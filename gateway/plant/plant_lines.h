#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_worker.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class PlantBus;

// The gateway's lines: a worker thread each, in the order given (the first is Modbus unit 1),
// whose facts go onto the bus as they come; started, stopped and reloaded here only.
class PlantLines
{
public:
    PlantLines(PlantBus &bus, GatewayLog log, FrameObserver frames);
    ~PlantLines();

    void Start(const LineSetup &setup, int index);
    // Waits for the first open of the line at `index`; false with why it failed.
    bool WaitForFirstOpen(int index, QString *why);
    void GoAll();
    // Every line at once: each signs off while the others end too; what they said is on the
    // bus before this returns.
    void StopAll();
    void Clear();

    void Enqueue(int index, LineJob job);
    LineWorker *Named(const QString &name) const;
    int IndexOf(const QString &name) const;
    std::vector<LineSetup> Setups() const;
    // Every line made its first round (or found its port lost).
    bool AllTried() const;
    // Every line's thread runs and showed life lately (the watchdog's food).
    bool AllAlive() const;

    struct Reloaded
    {
        int kept = 0, restarted = 0, started = 0, removed = 0;
    };
    // Unchanged lines keep running under their new place; the rest stop before any new line
    // starts, so that a line that moved keeps its port free for its successor. `start` starts
    // each new line (and tells the wings).
    Reloaded Reload(const std::vector<LineSetup> &next,
                    const std::function<void(const LineSetup &, int)> &start);

private:
    struct Line
    {
        std::unique_ptr<LineWorker> worker;
        bool opened = false; // its first open was reported
        bool openFailed = false;
        QString openFailure;
    };
    void Stop(Line &line);

    PlantBus &bus_;
    const GatewayLog log_;
    const FrameObserver frames_;
    std::vector<std::unique_ptr<Line>> lines_;
};
