#pragma once
#include "gateway/config/options.h"
#include "gateway/line/line_facts.h"
#include "service/history/history_entry.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class HistoryRecorder;
class PlantBus;
struct UnitSetDone;

// The gateway's change history: every set made through it (MQTT from the bus; the lent lines
// through the recorder the lending face is given) and every change found at a unit (drift), written
// on the recorder's thread so that no row delays the wire. A store that is away keeps its rows
// waiting.
class HistoryWing
{
public:
    HistoryWing(PlantBus &bus, GatewayLog log);
    ~HistoryWing();

    // Opens the recorder on --history-db (or the default); false with the reason.
    bool Start(const QString &historyDb, QString *error);
    // At the end: what waits is written if it can be; what cannot is said, not hidden.
    void Stop();
    void DeclareLines(const std::vector<LineSetup> &lines);
    // Safe from any thread.
    void Record(HistoryEntry entry);
    HistoryRecorder *Recorder() const { return recorder_.get(); }

    // The program the gateway's rows name: "px550ctl gateway 1.0".
    static QString Program();

private:
    void Drifted(const UnitDrifted &drifted);
    void SetDone(const UnitSetDone &done);

    GatewayLog log_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::vector<LineSetup> lines_;
};
