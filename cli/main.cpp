// px550ctl: the command line of PX550 — find units, read and set parameters, back up, compare
// and clone a unit, record its position stream, publish positions to a broker. A thin front
// end over service/.
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/params_command.h"
#include "service/unit_profile.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>

namespace {

const char *const Description =
    "px550ctl: configure and watch PX550 units on a serial line.\n"
    "Exit codes: 0 ok, 1 differences or a failed set/verification, 2 usage or bad input,\n"
    "3 the port could not be opened, 4 no valid reply from the unit, 6 an output could not be\n"
    "written (full disk, closed output), 7 the reply came back damaged (cut, wrong checksum),\n"
    "128+N stopped by signal N (130 Ctrl-C, 129 hang-up, 143 SIGTERM, 141 the reader of the\n"
    "output went away); the unit is left stopped.";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("px550ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PX550_VERSION));

    CliContext context;
    CLI::App cli{Description, "px550ctl"};
    cli.set_version_flag("--version", std::string("px550ctl ") + PX550_VERSION);
    cli.require_subcommand(1);
    cli.add_option("--port", context.port, "serial port, e.g. /dev/ttyUSB0 or COM3");
    cli.add_option("--address", context.address, "bus address of the unit (default 0)")
        ->check(CLI::Range(0, 31));
    cli.add_flag("--json", context.json, "machine-readable output");
    cli.add_flag("--trace", context.trace,
                 "every frame to stderr: milliseconds, tx/rx, hex; rx! marks a damaged reply");
    cli.add_flag("--stats", context.stats,
                 "at the end: transactions, attempts, timeouts, errors, response times");

    cli.add_subcommand("ports", "list the serial ports with description, USB ids, serial number");
    cli.add_subcommand("params", "the parameter codes: caption, device types, list values");
    int from = 0, to = 31;
    CLI::App *scan = cli.add_subcommand("scan", "find the units on the line (one short try each)");
    scan->add_option("--from", from, "first address")->check(CLI::Range(0, 31));
    scan->add_option("--to", to, "last address")->check(CLI::Range(0, 31));
    cli.add_subcommand("info", "device type, software version and position count of the unit");
    std::vector<std::string> codes;
    CLI::App *get = cli.add_subcommand("get", "read parameters by code: PPR DIR 360 ...");
    get->add_option("CODE", codes, "parameter codes (any case)")->required();
    std::vector<std::string> assignments;
    bool verify = false;
    CLI::App *set = cli.add_subcommand("set", "set parameters: PPR=2048 DIR=Down UNI=Inch ...");
    set->add_option("CODE=VALUE", assignments, "numbers, list texts or their codes")->required();
    set->add_flag("--verify", verify, "read each value back after its set");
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
    ApplyOptions applyOptions;
    CLI::App *apply = cli.add_subcommand(
        "apply", "set the profile's differing parameters, then read every one back");
    apply->add_option("FILE", profilePath, "profile file")->required();
    apply->add_flag("--dry-run", applyOptions.dryRun, "show what would be set, send no set");
    apply->add_flag("--all", applyOptions.all, "set every parameter, not only differing ones");
    apply->add_flag("--set-address", applyOptions.setAddress,
                    "also give the unit the profile's address (last)");
    apply->add_flag("--type-too", applyOptions.typeToo,
                    "accept a profile of another device type: set the type first");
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
    GatewayCommandOptions gatewayOptions;
    CLI::App *gateway = cli.add_subcommand(
        "gateway", "poll the units' positions and publish them to an MQTT broker until Ctrl-C");
    gateway->add_option("--addresses", gatewayOptions.addresses, "units to poll, e.g. 0,5,17")
        ->required()
        ->delimiter(',')
        ->check(CLI::Range(0, 31));
    gateway
        ->add_option("--every", gatewayOptions.everyMs,
                     "start a round over the units every MS ms (0: as fast as the line allows)")
        ->required()
        ->check(CLI::Range(0, 3600000));
    gateway
        ->add_option("--mqtt", gatewayOptions.url,
                     "broker and topic prefix: mqtt://HOST[:PORT][/PREFIX] (1883, px550)")
        ->required();
    gateway->add_option("--client-id", gatewayOptions.clientId,
                        "MQTT client id (default px550ctl-HOSTNAME-PID)");
    gateway
        ->add_option("--qos", gatewayOptions.qos,
                     "0 or 1; with 1 what the broker missed is queued and sent later")
        ->check(CLI::IsMember({0, 1}));
    gateway
        ->add_option("--queue", gatewayOptions.queue,
                     "QoS 1: messages kept while the broker is away, oldest dropped first "
                     "(default 10000)")
        ->check(CLI::Range(1, 10000000));

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return FinalExitCode(cli.exit(error) == 0 ? Exit::Ok : Exit::Usage, false);
    }
    // From here on every command stops cleanly on a signal (a stream sends STOP first).
    InstallInterruptHandlers();

    if (cli.got_subcommand("ports"))
        return PortsCommand(context);
    if (cli.got_subcommand("params"))
        return ParamsCommand(context);
    if (context.port.empty()) {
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
        result = GatewayCommand(context, gatewayOptions);
    else if ((result = context.Open()) == Exit::Ok) {
        if (scan->parsed())
            result = ScanCommand(context, from, to);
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
