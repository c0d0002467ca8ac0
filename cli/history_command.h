#pragma once
#include "cli/chosen_command.h"
#include "cli/cli_context.h"
#include "service/history/history_recorder.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

// The change history of one px550ctl run: where it lives (--history-db, PX550_HISTORY_DB, the
// default file), the reason given (--reason) and the recorder the writes go to.
class CliHistory
{
public:
    std::string location; // --history-db
    std::string reason;   // --reason

    // Before a command writes to a unit: the location is checked (exit 2 when it cannot be
    // one) and the recorder started. The store itself is opened off the wire's path.
    int Start();
    // Who writes to the unit at the context's address, stamped now, with the reason given: the
    // part every row of one write shares (service/history/history_rows.h makes the rows).
    HistoryEntry NewEntry(const CliContext &context, int deviceType,
                          const QString &softwareVersion) const;
    // Queues the row (nothing when Start was not called).
    void Record(HistoryEntry entry);
    // At the end of the run: writes what is queued; a store that was away is told once.
    void Finish();

private:
    std::unique_ptr<HistoryRecorder> recorder_;
};

// The global --history-db and --reason.
void AddHistoryOptions(CLI::App &cli, CliHistory &history);
// Adds history: the rows of the change history, filtered, as text, JSON or CSV.
void AddHistoryCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                       CliHistory &history);
