// px550ctl's change history: the options that say where it lives and why a write is made, and
// the history command that shows it.
#include "cli/history_command.h"

#include "service/history/history_rows.h"
#include "service/history/history_store.h"
#include "service/history/history_texts.h"

#include <QCoreApplication>
#include <QJsonArray>

// A second call keeps the existing recorder and whatever is queued in it. The location is resolved
// before the recorder is made, so a bad one ends the command with a usage error while no unit has
// been written yet.
int CliHistory::Start()
{
    if (recorder_)
        return Exit::Ok;
    QString error;
    const auto where = ChosenHistoryLocation(QString::fromStdString(location), &error);
    if (!where) {
        PrintError(error);
        return Exit::Usage;
    }
    // Told at the end of the run, on the main thread, once.
    recorder_ = std::make_unique<HistoryRecorder>(*where, nullptr);
    return Exit::Ok;
}

HistoryEntry CliHistory::NewEntry(const CliContext &context, int deviceType,
                                  const QString &softwareVersion) const
{
    HistoryEntry entry = HistoryRowOf(
        QStringLiteral("px550ctl ") + QCoreApplication::applicationVersion(),
        QString::fromStdString(context.port), context.address, deviceType, softwareVersion);
    entry.reason = QString::fromStdString(reason);
    return entry;
}

void CliHistory::Record(HistoryEntry entry)
{
    // Without Start the row is dropped silently, so a command that writes to a unit must call
    // Start first or its change leaves no trace.
    if (recorder_)
        recorder_->Record(std::move(entry));
}

void CliHistory::Finish()
{
    if (!recorder_)
        return;
    // The recorder's problem is asked for only after a completed flush, so at most one message is
    // printed. Neither failure reaches the exit code, since this function returns nothing. The 10
    // s in the text is not taken from the recorder, so the two have to be kept in step by hand.
    if (!recorder_->Flush())
        PrintError(QStringLiteral("change history: still not written after 10 s; given up"));
    else if (const auto problem = recorder_->Problem())
        PrintError(*problem + QStringLiteral(" (the unit was written all the same; this write "
                                             "is not in the history)"));
    // Makes a second Finish do nothing, while a later Start would create a new recorder.
    recorder_.reset();
}

// CLI11 keeps references to both strings, so history must outlive the parsing.
void AddHistoryOptions(CLI::App &cli, CliHistory &history)
{
    cli.add_option("--history-db", history.location,
                   "where the change history lives: a SQLite file, or "
                   "postgresql://[USER@]HOST[:PORT]/DATABASE (the password from PGPASSFILE, "
                   "~/.pgpass or ?passfile=FILE); default PX550_HISTORY_DB, else "
                   "$XDG_DATA_HOME/PX550/history.sqlite")
        ->type_name("LOCATION");
    cli.add_option("--reason", history.reason,
                   "why the unit is written (set, apply, position --reset): kept in the change "
                   "history")
        ->type_name("TEXT");
}

namespace {

struct HistoryCommandLine
{
    std::string code;
    std::string since;
    std::string until;
    // 0 stands for no --limit: the option's check accepts only positive numbers, so it cannot be
    // typed.
    int limit = 0;
    bool csv = false;
};

QString ValueText(const std::optional<QString> &value)
{
    // Only an absent value becomes "?"; one that is present but empty prints as empty text.
    return value.value_or(QStringLiteral("?"));
}

// 2024-05-01T10:00:00.250Z  05 E_SSI H1-S5  PPR 1024 -> 2048, reads 2048  verified  ...
QString HistoryLine(const HistoryEntry &entry)
{
    // The address is padded to two digits with zeros: 5 prints as 05, 17 as 17. The five strings
    // after it share one arg call, so a percent sign in one of them is not taken for a
    // placeholder.
    QString line =
        QStringLiteral("%1  %2 %3 %4  %5 %6 -> %7")
            .arg(HistoryTimeText(entry.time))
            .arg(entry.address, 2, 10, QLatin1Char('0'))
            .arg(entry.deviceType.isEmpty() ? QStringLiteral("?") : entry.deviceType,
                 entry.softwareVersion.isEmpty() ? QStringLiteral("?") : entry.softwareVersion,
                 entry.code, ValueText(entry.before), ValueText(entry.sent));
    // This piece and the later ones are formatted on their own and then appended, so the text
    // already in the line is not scanned for placeholders again.
    if (entry.readBack)
        line += QStringLiteral(", reads %1").arg(*entry.readBack);
    line += QStringLiteral("  %1  %2@%3 %4 %5")
                .arg(entry.outcome, entry.user, entry.host, entry.program, entry.line);
    if (!entry.reason.isEmpty())
        line += QStringLiteral("  \"%1\"").arg(entry.reason);
    return line;
}

bool ReadTime(const std::string &text, const char *option, std::optional<QDateTime> &time)
{
    // An option left out is a success with time unset, which leaves the filter open on that side.
    // False is returned only for text that does not parse, after the message has been printed.
    if (text.empty())
        return true;
    time = ParseHistoryTime(QString::fromStdString(text));
    if (!time)
        PrintError(QStringLiteral("%1 %2: write a date or a date and time, e.g. 2024-05-01 or "
                                  "2024-05-01T14:30:00Z (no zone: UTC)")
                       .arg(QLatin1String(option), QString::fromStdString(text)));
    return time.has_value();
}

int HistoryCommand(CliContext &context, const CliHistory &history, const HistoryCommandLine &line,
                   bool addressGiven)
{
    HistoryFilter filter;
    // Without a typed --address the filter stays unset and the rows of every unit are wanted,
    // whatever number the context holds.
    if (addressGiven)
        filter.address = context.address;
    filter.code = QString::fromStdString(line.code);
    filter.limit = line.limit;
    // A bad --since ends the test, so --until is not read and only one message appears.
    if (!ReadTime(line.since, "--since", filter.since) ||
        !ReadTime(line.until, "--until", filter.until))
        return Exit::Usage;
    if (context.json && line.csv) {
        PrintError(QStringLiteral("--json or --csv, not both"));
        return Exit::Usage;
    }
    QString error;
    // Resolved the same way as in Start, so the same options lead to the store that the writes
    // went to.
    const auto where = ChosenHistoryLocation(QString::fromStdString(history.location), &error);
    if (!where) {
        PrintError(error);
        return Exit::Usage;
    }
    HistoryStore store;
    std::optional<std::vector<HistoryEntry>> entries;
    // entries stays unset when either opening or querying fails, so the one test below covers
    // both. A query without matches gives an empty list instead, which is a success.
    if (store.Open(*where, &error))
        entries = store.Query(filter, &error);
    if (!entries) {
        PrintError(error);
        return Exit::Write; // the store could not be read: no output was made
    }
    if (line.csv)
        WriteStdout(HistoryCsv(*entries));
    else if (context.json) {
        // The rows are gathered into one array, so the output is a single JSON document, and an
        // empty array when nothing matched.
        QJsonArray rows;
        for (const HistoryEntry &entry : *entries)
            rows.append(HistoryJson(entry));
        PrintJson(rows);
    } else {
        for (const HistoryEntry &entry : *entries)
            PrintLine(HistoryLine(entry));
    }
    return Exit::Ok;
}

} // namespace

void AddHistoryCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen,
                       CliHistory &history)
{
    // Shared with the lambda below, which keeps the bound strings alive until the command runs.
    const auto line = std::make_shared<HistoryCommandLine>();
    CLI::App *command = cli.add_subcommand(
        "history", "the change history: every write to a unit, oldest first (--address: one "
                   "unit's)");
    command->add_option("--code", line->code, "one parameter's rows (PPR, ADR, DEV, ZERO, ...)")
        ->type_name("CODE");
    command
        ->add_option("--since", line->since, "rows from this time on (UTC unless a zone is given)")
        ->type_name("TIME");
    command->add_option("--until", line->until, "rows before this time")->type_name("TIME");
    command->add_option("--limit", line->limit, "only the newest N rows")
        ->check(CLI::PositiveNumber)
        ->type_name("N");
    command->add_flag("--csv", line->csv, "CSV with a header line");
    // CLI11 throws when the option does not exist, so the global --address must be added to cli
    // before this function is called.
    const CLI::Option *address = cli.get_option("--address");
    ChooseOnParse(*command, chosen,
                  {[&context, &history, line, address] {
                       // Counted when the command runs, because nothing has been parsed yet at
                       // registration.
                       return HistoryCommand(context, history, *line, address->count() > 0);
                   },
                   ChosenCommand::Port::Unused});
}
