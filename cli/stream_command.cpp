// px550ctl stream: a unit's cyclic position stream recorded as CSV or JSON Lines.
#include "cli/stream_command.h"

#include "cli/interrupt.h"
#include "cli/unit_output.h"

#include "service/stream_recorder.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

struct StreamCommandOptions
{
    int cycleMs = 0;
    std::optional<long long> count;
    std::optional<double> durationS;
    std::string outPath;    // empty or "-": standard output
    bool overwrite = false; // replace an existing file
};

// Says where a failed output stopped: what was written before the failure is there, each row
// whole. CSV starts with its header; JSON Lines are rows alone.
int WriteFailure(const DirectOutput &out, bool toStdout, bool json)
{
    const qint64 written = out.WholeWrites();
    const QString header = json ? QString() : QStringLiteral("the header and ");
    const qint64 rows = json ? written : written - 1;
    QString where = QStringLiteral("nothing was written");
    if (written > 0)
        where = toStdout
                    ? QStringLiteral("%1%2 rows were written").arg(header).arg(rows)
                    : QStringLiteral("the file holds %1the first %2 rows").arg(header).arg(rows);
    PrintError(QStringLiteral("%1: %2; %3").arg(out.Name(), SystemReason(out.Error()), where));
    return Exit::Write;
}

int StreamCommand(CliContext &context, const StreamCommandOptions &stream)
{
    // Each row goes to the system as it is made: a kill loses at most the row in flight.
    DirectOutput out;
    const bool toStdout = stream.outPath.empty() || stream.outPath == "-";
    if (toStdout) {
        out.OpenStdout();
    } else {
        QString error;
        if (!out.OpenFile(QString::fromStdString(stream.outPath), stream.overwrite, &error)) {
            PrintError(error);
            // The system's refusal (a read-only file system, no permission) is a failed write.
            return out.Error() != 0 ? Exit::Write : Exit::Usage;
        }
    }
    StreamOptions options;
    options.cycleMs = stream.cycleMs;
    options.format = context.json ? StreamFormat::JsonLines : StreamFormat::Csv;
    options.count = stream.count;
    options.durationS = stream.durationS;
    // A signal, a reader that went away and a failed write all end the recording with STOP.
    options.stop = &StopRequested();
    UnitFailure failure;
    const auto result =
        RecordStream(*context.connection, context.Address(), options, out, &failure);
    out.close();
    if (result && JsonOnStderr())
        PrintStderrJson({{QStringLiteral("rows"), result->rows},
                         {QStringLiteral("cycleMs"), result->cycleMs},
                         {QStringLiteral("streamEnded"), result->streamEnded}});
    else if (result)
        PrintError(QStringLiteral("%1 rows, cycle %2 ms, stream %3")
                       .arg(result->rows)
                       .arg(result->cycleMs)
                       .arg(result->streamEnded ? QStringLiteral("ended")
                                                : QStringLiteral("NOT confirmed ended")));
    if (out.Error() != 0 && out.Error() != EPIPE)
        return WriteFailure(out, toStdout, context.json);
    if (!result)
        return Failed(failure);
    if (result->lineLost) {
        PrintError(QStringLiteral("the line %1 is lost: no position can come any more")
                       .arg(QString::fromStdString(context.port)));
        return Exit::Port;
    }
    if (result->unitSilent) {
        PrintError(QStringLiteral("address %1 sent no position for %2 s (cycle %3 ms): the "
                                  "recording ended")
                       .arg(context.address)
                       .arg(result->silenceLimitMs / 1000.0)
                       .arg(result->cycleMs));
        return Exit::NoReply;
    }
    return result->streamEnded ? Exit::Ok : Exit::Differences;
}

// The options as given, kept until the command runs: --count and --duration count only when
// they were given.
struct StreamCommandLine
{
    StreamCommandOptions options;
    long long count = 0;
    double duration = 0;
    CLI::Option *countOption = nullptr;
    CLI::Option *durationOption = nullptr;

    StreamCommandOptions Given() const
    {
        StreamCommandOptions given = options;
        if (countOption->count())
            given.count = count;
        if (durationOption->count())
            given.durationS = duration;
        return given;
    }
};

// A count of rows: a whole number, 1 or more.
const CLI::Validator RowCount(
    [](std::string &text) {
        std::size_t used = 0;
        try {
            if (std::stoll(text, &used) >= 1 && used == text.size())
                return std::string();
        } catch (const std::exception &) {
        }
        return "must be a whole number of rows, 1 or more, not " + text;
    },
    "ROWS");

// A duration: a finite number of seconds above 0 (no "nan", no "inf").
const CLI::Validator Seconds(
    [](std::string &text) {
        std::size_t used = 0;
        try {
            const double seconds = std::stod(text, &used);
            if (used == text.size() && std::isfinite(seconds) && seconds > 0)
                return std::string();
        } catch (const std::exception &) {
        }
        return "must be a number of seconds above 0, not " + text;
    },
    "SECONDS");

} // namespace

void AddStreamCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    const auto line = std::make_shared<StreamCommandLine>();
    CLI::App *stream = cli.add_subcommand(
        "stream", "record the unit's cyclic position stream as CSV (Ctrl-C stops it cleanly)");
    stream->add_option("--cycle", line->options.cycleMs, "cycle time in ms, 100..10000")
        ->required()
        ->check(CLI::Range(100, 10000));
    line->countOption =
        stream->add_option("--count", line->count, "stop after N rows")->check(RowCount);
    line->durationOption = stream->add_option("--duration", line->duration, "stop after S seconds")
                               ->check(Seconds)
                               ->excludes(line->countOption);
    stream->add_option("-o,--output", line->options.outPath,
                       "new CSV file, written row by row (default: standard output)");
    stream->add_flag("--overwrite", line->options.overwrite, "replace an existing file");
    ChooseOnParse(*stream, chosen,
                  {[&context, line] { return StreamCommand(context, line->Given()); },
                   ChosenCommand::Port::OpenedFirst});
}
