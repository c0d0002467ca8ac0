#include "gateway/plant/history_wing.h"

#include "gateway/plant/plant_bus.h"
#include "params/device_parameters.h"
#include "service/history/history_recorder.h"
#include "service/history/history_rows.h"

#include <QCoreApplication>

HistoryWing::HistoryWing(PlantBus &bus, GatewayLog log)
    : log_(std::move(log))
{
    QObject::connect(&bus, &PlantBus::drifted, &bus,
                     [this](const UnitDrifted &drifted) { Drifted(drifted); });
    QObject::connect(&bus, &PlantBus::unitSetDone, &bus,
                     [this](const UnitSetDone &done) { SetDone(done); });
}

HistoryWing::~HistoryWing() = default;

QString HistoryWing::Program()
{
    return QStringLiteral("px550ctl gateway %1").arg(QCoreApplication::applicationVersion());
}

bool HistoryWing::Start(const QString &historyDb, QString *error)
{
    const std::optional<HistoryLocation> where = ChosenHistoryLocation(historyDb, error);
    if (!where)
        return false;
    const GatewayLog log = log_;
    const auto problem = [log](const QString &why) {
        if (log)
            log(QStringLiteral("the change history cannot be written; the sets go on and their "
                               "rows wait here until it can: %1")
                    .arg(why));
    };
    const auto back = [log](const HistoryRecorder::Back &returned) {
        if (!log)
            return;
        QString text =
            QStringLiteral("the change history is written again, with the %1 rows that waited "
                           "for it")
                .arg(returned.written);
        if (returned.lost > 0)
            text += QStringLiteral("; %1 older ones were given up, more than %2 waited")
                        .arg(returned.lost)
                        .arg(HistoryRecorder::MaxWaiting);
        log(text);
    };
    recorder_ = std::make_unique<HistoryRecorder>(*where, problem, back);
    return true;
}

void HistoryWing::Stop()
{
    if (!recorder_)
        return;
    recorder_->Flush(2000);
    if (const std::size_t waiting = recorder_->Waiting(); waiting > 0 && log_)
        log_(QStringLiteral("the change history never came back; rows of sets made through "
                            "the gateway that are not in it: %1")
                 .arg(waiting));
}

void HistoryWing::DeclareLines(const std::vector<LineSetup> &lines)
{
    lines_ = lines;
}

void HistoryWing::Record(HistoryEntry entry)
{
    if (recorder_)
        recorder_->Record(std::move(entry));
}

void HistoryWing::SetDone(const UnitSetDone &done)
{
    if (!recorder_)
        return;
    HistoryEntry by = NewHistoryEntry(Program(), done.line, done.address);
    by.reason = done.reason;
    for (HistoryEntry &entry : UnitSetRows(by, done.result))
        Record(std::move(entry));
}

void HistoryWing::Drifted(const UnitDrifted &drifted)
{
    if (!recorder_ || drifted.line < 0 || drifted.line >= static_cast<int>(lines_.size()))
        return;
    const QString line = LineLabel(lines_[drifted.line]);
    for (const DriftChange &change : drifted.changes) {
        HistoryEntry unit =
            HistoryRowOf(Program(), line, drifted.address, drifted.described.display.type,
                         QString::fromStdString(drifted.described.softwareVersion));
        unit.reason = QStringLiteral("found against %1").arg(drifted.referenceFile);
        Record(UnitChangeRow(std::move(unit), change.code, change.before, change.after));
    }
}
