#include "gateway/plant/plant_lines.h"

#include "gateway/plant/plant_bus.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>

namespace {

// A line thread that has shown no life for this long is stuck: the watchdog is no longer fed.
// A round of silent units is many short probes, each of which shows life.
constexpr auto StuckAfter = std::chrono::seconds(10);

} // namespace

PlantLines::PlantLines(PlantBus &bus, GatewayLog log, FrameObserver frames)
    : bus_(bus)
    , log_(std::move(log))
    , frames_(std::move(frames))
{
    qRegisterMetaType<UnitReading>();
    qRegisterMetaType<UnitKnown>();
    qRegisterMetaType<UnitFailed>();
    qRegisterMetaType<UnitDrifted>();
    qRegisterMetaType<LineReport>();
}

PlantLines::~PlantLines() = default;

void PlantLines::Start(const LineSetup &setup, int index)
{
    auto line = std::make_unique<Line>();
    line->worker = std::make_unique<LineWorker>(setup, index, log_, frames_);
    LineWorker *worker = line->worker.get();
    Line *state = line.get();
    // Queued to this thread: the worker's thread never touches the bus or a wing.
    PlantBus *bus = &bus_;
    QObject::connect(worker, &LineWorker::read, bus, &PlantBus::read);
    QObject::connect(worker, &LineWorker::known, bus, &PlantBus::known);
    QObject::connect(worker, &LineWorker::failed, bus, &PlantBus::failed);
    QObject::connect(worker, &LineWorker::drifted, bus, &PlantBus::drifted);
    QObject::connect(worker, &LineWorker::roundDone, bus, &PlantBus::roundDone);
    QObject::connect(worker, &LineWorker::line, bus, [bus, state](const LineReport &report) {
        emit bus->lineChanged(report);
        if (state->opened)
            return;
        state->opened = true;
        state->openFailed = report.state == LineReport::Lost;
        state->openFailure = report.why;
    });
    worker->start();
    lines_.push_back(std::move(line));
}

bool PlantLines::WaitForFirstOpen(int index, QString *why)
{
    Line &line = *lines_.at(index);
    while (!line.opened && line.worker->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(&bus_);
    if (why)
        *why = line.openFailure;
    return line.opened && !line.openFailed;
}

void PlantLines::GoAll()
{
    for (const auto &line : lines_)
        line->worker->Go();
}

// The line's thread signs its units off and ends; what it said on the way is delivered.
void PlantLines::Stop(Line &line)
{
    line.worker->Stop();
    line.worker->wait();
    QCoreApplication::sendPostedEvents(&bus_);
}

void PlantLines::StopAll()
{
    for (const auto &line : lines_)
        line->worker->Stop();
    for (const auto &line : lines_)
        Stop(*line);
}

void PlantLines::Clear()
{
    for (const auto &line : lines_)
        line->worker->Stop();
    lines_.clear();
}

void PlantLines::Enqueue(int index, LineJob job)
{
    if (index >= 0 && index < static_cast<int>(lines_.size()) && lines_[index])
        lines_[index]->worker->Enqueue(std::move(job));
}

LineWorker *PlantLines::Named(const QString &name) const
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : lines_[index]->worker.get();
}

int PlantLines::IndexOf(const QString &name) const
{
    for (std::size_t index = 0; index < lines_.size(); ++index)
        if (lines_[index] && QString::fromStdString(lines_[index]->worker->Setup().name) == name)
            return static_cast<int>(index);
    return -1;
}

std::vector<LineSetup> PlantLines::Setups() const
{
    std::vector<LineSetup> setups;
    for (const auto &line : lines_)
        setups.push_back(line->worker->Setup());
    return setups;
}

bool PlantLines::AllTried() const
{
    return std::all_of(lines_.begin(), lines_.end(),
                       [](const auto &line) { return line->worker->Tried(); });
}

bool PlantLines::AllAlive() const
{
    const auto now = LineWorker::Clock::now();
    return std::all_of(lines_.begin(), lines_.end(), [&](const auto &line) {
        return line->worker->isRunning() && now - line->worker->LastAlive() < StuckAfter;
    });
}

PlantLines::Reloaded PlantLines::Reload(const std::vector<LineSetup> &next,
                                        const std::function<void(const LineSetup &, int)> &start)
{
    std::vector<std::unique_ptr<Line>> kept(next.size());
    for (std::size_t index = 0; index < next.size(); ++index) {
        const auto same = std::find_if(lines_.begin(), lines_.end(), [&](const auto &line) {
            return line && SameLineSetup(line->worker->Setup(), next[index]);
        });
        if (same == lines_.end())
            continue;
        (*same)->worker->SetIndex(static_cast<int>(index));
        kept[index] = std::move(*same);
    }
    Reloaded counts;
    for (auto &line : lines_) {
        if (!line)
            continue;
        const std::string &name = line->worker->Setup().name;
        const bool changed = std::any_of(
            next.begin(), next.end(), [&](const LineSetup &wanted) { return wanted.name == name; });
        Stop(*line);
        ++(changed ? counts.restarted : counts.removed);
    }
    lines_.clear();
    int begun = 0;
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (kept[index])
            continue;
        start(next[index], static_cast<int>(index));
        lines_.back()->worker->Go();
        kept[index] = std::move(lines_.back());
        lines_.pop_back();
        ++begun;
    }
    lines_ = std::move(kept);
    counts.kept = static_cast<int>(lines_.size()) - begun;
    counts.started = begun - counts.restarted;
    return counts;
}
