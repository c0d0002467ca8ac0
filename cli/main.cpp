// px550ctl: the command line of PX550 — find units, read and set parameters, back up, compare
// and clone a unit, record its position stream, publish positions to a broker. A thin front
// end over service/. Each family of commands adds itself (its options and its callback) from
// its own file; this one holds the global options and the run from parse to exit code.
#include "cli/chosen_command.h"
#include "cli/command_line.h"
#include "cli/gateway_command.h"
#include "cli/history_command.h"
#include "cli/interrupt.h"
#include "cli/params_command.h"
#include "cli/profile_commands.h"
#include "cli/report_command.h"
#include "cli/scan_commands.h"
#include "cli/stream_command.h"
#include "cli/unit_commands.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <optional>
#include <string_view>

namespace {

const char *const Description =
    "px550ctl: configure and watch PX550 units on a serial line.\n"
    "Exit codes: 0 ok, 1 differences or a failed set/verification, 2 usage or bad input,\n"
    "3 the port could not be opened or the line was lost, 4 no valid reply from the unit (scan:\n"
    "nobody answered; stream: the unit fell silent), 5 the broker refused us,\n"
    "6 an output could not be written (full disk, closed output), 7 the reply came back damaged\n"
    "(cut or a wrong checksum), 128+N stopped by signal N (130 Ctrl-C; 129 hang-up; 143 SIGTERM;\n"
    "141 the reader of the output went away) with the unit left stopped; the gateway, whose\n"
    "normal end is a signal, exits 0 on SIGINT and SIGTERM (SIGHUP reloads its config).";

// --json among the arguments, looked for before they are parsed: a mistake on the command line
// is told as JSON too.
bool AsksForJson(int argc, char **argv)
{
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "--json")
            return true;
    return false;
}

void AddGlobalOptions(CLI::App &cli, CliContext &context)
{
    cli.set_version_flag("--version", std::string("px550ctl ") + PX550_VERSION);
    cli.require_subcommand(1);
    cli.add_option("--port", context.port,
                   "serial port, e.g. /dev/ttyUSB0 or COM3, or a line a running gateway lends: "
                   "px550://HOST:PORT/LINE (px550s:// with TLS)")
        ->type_name("PATH");
    cli.add_option("--token-file", context.tokenFile,
                   "px550://: the file that holds our token for the gateway (default: "
                   "$PX550_TOKEN_FILE)")
        ->type_name("FILE");
    cli.add_option("--lend-cafile", context.caFile,
                   "px550s://: the authority that signed the gateway's certificate")
        ->type_name("FILE");
    cli.add_option("--address", context.address, "bus address of the unit, 0..31 (default 0)")
        ->check(CLI::Range(0, 31))
        ->type_name("N");
    cli.add_flag("--json", context.json, "machine-readable output");
    cli.add_flag("--trace", context.trace,
                 "every frame to stderr: milliseconds, tx/rx, hex; rx! marks a damaged reply");
    cli.add_flag("--stats", context.stats,
                 "at the end: transactions, attempts, timeouts, errors, response times");
}

// The run's exit code when the command line is not one to run (a mistake, --help, --version),
// none when the chosen command may run.
std::optional<int> ParseCommandLine(CLI::App &cli, int argc, char **argv)
{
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
    return std::nullopt;
}

int RunChosen(CliContext &context, const ChosenCommand &chosen)
{
    using Port = ChosenCommand::Port;
    // A command without a port still fails the run when its output could not be written.
    if (chosen.port == Port::Unused)
        return FinalExitCode(chosen.run(), chosen.endsBySignal);
    if (context.port.empty() && chosen.port != Port::Optional) {
        PrintError(QStringLiteral("--port is required (e.g. --port /dev/ttyUSB0; `px550ctl ports` "
                                  "lists them)"));
        return Exit::Usage;
    }
    int result = Exit::Ok;
    if (chosen.port != Port::OpenedFirst || (result = context.Open()) == Exit::Ok)
        result = chosen.run();
    if (context.stats)
        context.PrintStatistics();
    if (context.connection && context.connection->Link.PortIsOpen())
        context.connection->Link.ClosePort();
    return FinalExitCode(result, chosen.endsBySignal);
}

int RunCommandLine(int argc, char **argv)
{
    CliContext context;
    CliHistory history;
    ChosenCommand chosen;
    CLI::App cli{Description, "px550ctl"};
    AddGlobalOptions(cli, context);
    AddHistoryOptions(cli, history);
    // The help lists the commands in the order they are added.
    AddPortsCommand(cli, context, chosen);
    AddParamsCommand(cli, context, chosen);
    AddScanCommand(cli, context, chosen);
    AddUnitCommands(cli, context, chosen, history);
    AddProfileCommands(cli, context, chosen, history);
    AddStreamCommand(cli, context, chosen);
    AddGatewayCommand(cli, context, chosen);
    AddHistoryCommand(cli, context, chosen, history);
    AddReportCommand(cli, context, chosen, history);
    FinishCommandLine(cli);

    if (const auto exitCode = ParseCommandLine(cli, argc, argv))
        return *exitCode;
    // From here on every command stops cleanly on a signal (a stream sends STOP first).
    InstallInterruptHandlers();
    const int result = RunChosen(context, chosen);
    history.Finish();
    return result;
}

} // namespace

// report draws text into a PDF, and Qt's fonts need a GUI application; it shows nothing, so it
// runs on the offscreen platform, display or not. Every other command stays without a GUI.
bool DrawsReport(int argc, char **argv)
{
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "report")
            return true;
    return false;
}

// The offscreen platform looks up a runtime folder it never uses for a report and warns where
// the session has none (a cron job, ssh without a login session); that warning is not ours to
// pass on.
void DropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context,
                              const QString &message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qt_message_output(type, context, message); // reaches here only during the construction
}

int main(int argc, char **argv)
{
    std::unique_ptr<QCoreApplication> app;
    if (DrawsReport(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QtMessageHandler previous = qInstallMessageHandler(DropRuntimeFolderWarning);
        app = std::make_unique<QGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("px550ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PX550_VERSION));
    UseJsonOnStderr(AsksForJson(argc, argv));
    return FinishRun(RunCommandLine(argc, argv));
}
