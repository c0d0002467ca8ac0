// px550ctl: the command line of PX550 — find units, read and set parameters, back up, compare
// and clone a unit, record its position stream, publish positions to a broker. A thin front
// end over service/.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/gateway_command.h"
#include "cli/interrupt.h"
#include "cli/params_command.h"
#include "service/unit_profile.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <string_view>

namespace {

const char *const Description =
    "px550ctl: configure and watch PX550 units on a serial line.\n"
    "Exit codes: 0 ok, 1 differences or a failed set/verification, 2 usage or bad input,\n"
    "3 the port could not be opened, 4 no valid reply from the unit, 5 the broker refused us,\n"
    "6 an output could not be written (full disk, closed output), 7 the reply came back damaged\n"
    "(cut or a wrong checksum), 128+N stopped by signal N (130 Ctrl-C; 129 hang-up; 143 SIGTERM;\n"
    "141 the reader of the output went away) with the unit left stopped.";

// --json among the arguments, looked for before they are parsed: a mistake on the command line
// is told as JSON too.
bool AsksForJson(int argc, char **argv)
{
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "--json")
            return true;
    return false;
}

int RunCommandLine(int argc, char **argv)
{
    CliContext context;
    CLI::App cli{Description, "px550ctl"};
    cli.set_version_flag("--version", std::string("px550ctl ") + PX550_VERSION);
    cli.require_subcommand(1);
    cli.add_option("--port", context.port, "serial port, e.g. /dev/ttyUSB0 or COM3")
        ->type_name("PATH");
    cli.add_option("--address", context.address, "bus address of the unit, 0..31 (default 0)")
        ->check(CLI::Range(0, 31))
        ->type_name("N");
    cli.add_flag("--json", context.json, "machine-readable output");
    cli.add_flag("--trace", context.trace,
                 "every frame to stderr: milliseconds, tx/rx, hex; rx! marks a damaged reply");
    cli.add_flag("--stats", context.stats,
                 "at the end: transactions, attempts, timeouts, errors, response times");

    cli.add_subcommand("ports", "list the serial ports with description, USB ids, serial number");
    bool markdown = false;
    cli.add_subcommand("params", "every parameter: caption, kind, unit, range or list entries, "
                                 "device types")
        ->add_flag("--markdown", markdown, "the table of docs/parameters.md");
    int from = 0, to = 31;
    bool thorough = false;
    CLI::App *scan = cli.add_subcommand(
        "scan", "find the units on the line (a quick look at each address, then each unit found "
                "is confirmed)");
    scan->add_option("--from", from, "first address")->check(CLI::Range(0, 31));
    scan->add_option("--to", to, "last address")->check(CLI::Range(0, 31));
    scan->add_flag("--thorough", thorough,
                   "ask every address with the full transaction (3 tries, 500 ms): up to 1.5 s "
                   "per empty address");
    cli.add_subcommand("info", "device type, software version and position count of the unit");
    std::vector<std::string> codes;
    CLI::App *get = cli.add_subcommand("get", "read parameters by code: PPR DIR 360 ...");
    get->add_option("CODE", codes, "parameter codes (any case)")->required();
    std::vector<std::string> assignments;
    bool verify = false;
    CLI::App *set = cli.add_subcommand("set", "set parameters: PPR=2048 DIR=Down UNI=Inch ...");
    set->add_option("CODE=VALUE", assignments, "numbers, list texts or their codes")->required();
    set->add_flag("--verify", verify, "read each value back after its set");
    const char *const forceHelp = "send values outside their parameter's range anyway (never one "
                                  "the unit's field would cut)";
    set->add_flag("--force", context.force, forceHelp);
    bool reset = false;
    CLI::App *position = cli.add_subcommand("position", "read the position count");
    position->add_flag("--reset", reset, "reset the position first");
    std::string outPath;
    CLI::App *backup = cli.add_subcommand("backup", "save the unit's configuration as a profile");
    backup->add_option("-o,--output", outPath, "profile file (default: standard output)");
    std::string profilePath;
    CLI::App *diff =
        cli.add_subcommand("diff", "compare a profile with the unit (exit 1: differs)");
    diff->add_option("FILE", profilePath, "profile file")->required();
    diff->add_flag("--force", context.force, "read a profile with values outside their range");
    ApplyOptions applyOptions;
    CLI::App *apply = cli.add_subcommand(
        "apply", "set the profile's differing parameters, then read every one back");
    apply->add_option("FILE", profilePath, "profile file")->required();
    apply->add_flag("--dry-run", applyOptions.dryRun, "show what would be set, send no set");
    apply->add_flag("--all", applyOptions.all, "set every parameter, not only differing ones");
    apply->add_flag("--set-address", applyOptions.setAddress,
                    "also give the unit the profile's address (last), when no other unit "
                    "answers there");
    apply->add_flag("--type-too", applyOptions.typeToo,
                    "accept a profile of another device type: set the type first");
    apply->add_flag("--force", context.force,
                    std::string(forceHelp) + "; --set-address: even where another unit answers");
    StreamCommandOptions streamOptions;
    long long count = 0;
    double duration = 0;
    CLI::App *stream = cli.add_subcommand(
        "stream", "record the unit's cyclic position stream as CSV (Ctrl-C stops it cleanly)");
    stream->add_option("--cycle", streamOptions.cycleMs, "cycle time in ms, 100..10000")
        ->required()
        ->check(CLI::Range(100, 10000));
    CLI::Option *countOption =
        stream->add_option("--count", count, "stop after N rows")->check(CLI::PositiveNumber);
    stream->add_option("--duration", duration, "stop after S seconds")
        ->check(CLI::PositiveNumber)
        ->excludes(countOption);
    stream->add_option("-o,--output", streamOptions.outPath,
                       "new CSV file, written row by row (default: standard output)");
    stream->add_flag("--overwrite", streamOptions.overwrite, "replace an existing file");
    GatewayCommandLine gatewayLine;
    CLI::App *gateway = AddGatewayCommand(cli, gatewayLine);

    FinishCommandLine(cli);
    if (const auto unknown = UnknownCommandMessage(cli, argc, argv)) {
        PrintError(*unknown);
        return Exit::Usage;
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0) // --help, --version
            return FinalExitCode(cli.exit(error) == 0 ? Exit::Ok : Exit::Usage, false);
        PrintError(ParseErrorMessage(cli, error));
        PrintError(QStringLiteral("see px550ctl --help, or px550ctl COMMAND --help"));
        return Exit::Usage;
    }
    // From here on every command stops cleanly on a signal (a stream sends STOP first).
    InstallInterruptHandlers();

    if (cli.got_subcommand("ports"))
        return PortsCommand(context);
    if (cli.got_subcommand("params"))
        return ParamsCommand(context, markdown);
    // The gateway may take its port from its config file.
    if (context.port.empty() && !gateway->parsed()) {
        PrintError(QStringLiteral("--port is required (e.g. --port /dev/ttyUSB0; `px550ctl ports` "
                                  "lists them)"));
        return Exit::Usage;
    }
    if (scan->parsed() && from > to) {
        PrintError(QStringLiteral("--from %1 is above --to %2").arg(from).arg(to));
        return Exit::Usage;
    }

    int result = Exit::Ok;
    // These read and check their input before they open the port.
    if (get->parsed())
        result = GetCommand(context, codes);
    else if (set->parsed())
        result = SetCommand(context, assignments, verify);
    else if (diff->parsed())
        result = DiffCommand(context, profilePath);
    else if (apply->parsed())
        result = ApplyCommand(context, profilePath, applyOptions);
    else if (gateway->parsed())
        result = GatewayCommand(context, gatewayLine);
    else if ((result = context.Open()) == Exit::Ok) {
        if (scan->parsed())
            result = ScanCommand(context, from, to, thorough);
        else if (cli.got_subcommand("info"))
            result = InfoCommand(context);
        else if (position->parsed())
            result = PositionCommand(context, reset);
        else if (backup->parsed())
            result = BackupCommand(context, outPath);
        else if (stream->parsed()) {
            if (stream->count("--count"))
                streamOptions.count = count;
            if (stream->count("--duration"))
                streamOptions.durationS = duration;
            result = StreamCommand(context, streamOptions);
        }
    }
    if (context.stats)
        context.PrintStatistics();
    if (context.connection && context.connection->Link.PortIsOpen())
        context.connection->Link.ClosePort();
    return FinalExitCode(result, gateway->parsed());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("px550ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PX550_VERSION));
    UseJsonOnStderr(AsksForJson(argc, argv));
    return FinishRun(RunCommandLine(argc, argv));
}
