#include "cli/gateway_command.h"

#include "cli/interrupt.h"
#include "gateway/config/config_file.h"
#include "gateway/config/gateway_flags.h"
#include "gateway/config/gateway_setup.h"
#include "gateway/config/named_lines.h"
#include "gateway/faces/service_notifier.h"
#include "gateway/mqtt/mosquitto_publisher.h"
#include "gateway/plant/plant_gateway.h"

#include <QDateTime>
#include <QStringList>
#include <map>
#include <memory>
#include <string>

namespace {

// The gateway's options as typed, kept until it runs: a flag counts only when it was given.
struct GatewayCommandLine
{
    std::string config;
    std::vector<std::string> lines;            // --line NAME=PORT@ADDRESSES, as typed
    // CLI11 keeps a reference to each value. Map entries do not move when others are inserted, so
    // those references hold while more options are added; a vector would break them.
    std::map<std::string, std::string> values; // by option name, as typed
    // An option not typed and one typed without a value both leave empty text; count() on the
    // pointer tells them apart.
    std::map<std::string, CLI::Option *> options;
};

void Log(const QString &line)
{
    PrintLog(QStringLiteral("gateway: ") + line);
}

// What one line polls: "0,5,17 on /dev/ttyUSB0 every 1000 ms" (with its name when it has one).
QString LineText(const LineSetup &line)
{
    QStringList addresses;
    for (std::uint8_t address : line.options.addresses)
        addresses << QString::number(address);
    QString text = QStringLiteral("%1 on %2 every %3 ms")
                       .arg(addresses.join(QLatin1Char(',')), QString::fromStdString(line.port))
                       .arg(line.options.everyMs);
    // Zero is a real threshold and prints "on a change over 0"; only a negative count leaves the
    // clause out.
    if (line.options.onChangeCounts >= 0)
        text += QStringLiteral(" (published on a change over %1, at least every %2 s)")
                    .arg(line.options.onChangeCounts)
                    .arg(line.options.heartbeatS);
    // Both strings go into one arg call, which substitutes in a single pass, so a name containing
    // %2 is printed as it is.
    if (!line.name.empty())
        text = QStringLiteral("line %1: %2").arg(QString::fromStdString(line.name), text);
    return text;
}

// The start line: what is polled and where it goes; never the password.
QString StartLine(const GatewaySetup &setup)
{
    const GatewayOptions &options = setup.options;
    const BrokerSettings &broker = setup.broker;
    QStringList lines;
    for (const LineSetup &line : setup.lines)
        lines << LineText(line);
    QString text =
        QStringLiteral("polling %1; publishing to %2://%3:%4 under %5/ as %6, QoS %7")
            .arg(lines.join(QStringLiteral("; ")),
                 broker.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"),
                 QString::fromStdString(broker.host))
            .arg(broker.port)
            .arg(QString::fromStdString(options.prefix), QString::fromStdString(broker.clientId))
            .arg(options.qos);
    // Only the presence of a password is told, and only beside a user name.
    if (!broker.username.empty())
        text += QStringLiteral(", user %1%2")
                    .arg(QString::fromStdString(broker.username),
                         broker.password.empty() ? QString() : QStringLiteral(" with a password"));
    if (!broker.certFile.empty())
        text +=
            QStringLiteral(", client certificate %1").arg(QString::fromStdString(broker.certFile));
    if (!options.discoveryPrefix.empty())
        text += QStringLiteral(", Home Assistant discovery under %1/")
                    .arg(QString::fromStdString(options.discoveryPrefix));
    if (setup.allowSet)
        text += QStringLiteral(", sets taken from %1/.../set")
                    .arg(QString::fromStdString(options.prefix));
    return text;
}

// The options as given: flags first, then the config file (when there is one) below them.
std::optional<GatewaySetup> ReadSetup(const CliContext &context, const GatewayCommandLine &line,
                                      QString *error)
{
    GivenOptions given;
    for (const GatewayFlag &flag : GatewayFlags()) {
        // An option that was not typed must stay out of given: an entry would count as a flag and
        // hide the config file's value. The port is not registered by AddGatewayCommand, so it is
        // skipped here and taken from context.port below.
        const auto option = line.options.find(flag.name);
        if (option == line.options.end() || option->second->count() == 0)
            continue;
        // at() finds the entry because AddGatewayCommand fills values and options under the same
        // names.
        const std::string &text = line.values.at(flag.name);
        // A bare flag leaves empty text, so its implicit value stands in; a typed value is used as
        // it is. The second string names the source of the value.
        given[flag.name] = {QString::fromStdString(text.empty() ? flag.implicit : text),
                            QStringLiteral("--") + QLatin1String(flag.name)};
    }
    if (!context.port.empty())
        given["port"] = {QString::fromStdString(context.port), QStringLiteral("--port")};
    std::vector<GivenLine> lines;
    for (const std::string &text : line.lines) {
        // The first --line that does not parse ends the reading, and the later ones are not looked
        // at.
        auto parsed = ParseLineFlag(QString::fromStdString(text), error);
        if (!parsed)
            return std::nullopt;
        lines.push_back(std::move(*parsed));
    }
    // Read after the flags and --line entries are collected, because the config reader needs to
    // know what was already given. Without --config the command line alone makes the setup.
    if (!line.config.empty() &&
        !ReadGatewayConfig(QString::fromStdString(line.config), given, lines, error))
        return std::nullopt;
    return MakeGatewaySetup(given, lines, error);
}

// Reads the options (flags win over the config file), then polls and publishes until SIGINT or
// SIGTERM, or until the broker refuses us (Exit::Broker); SIGHUP reloads the config. A signal
// is how a service manager stops a service: that end is a success, exit 0.
int GatewayCommand(CliContext &context, const GatewayCommandLine &line)
{
    QString error;
    auto setup = ReadSetup(context, line, &error);
    if (!setup) {
        PrintError(error);
        return Exit::Usage;
    }
    // Replaces the SIGHUP binding made by InstallInterruptHandlers, so it has to run after that
    // function; in the other order a hang-up would stop the gateway instead of reloading it.
    ReloadOnHangUp();
    ServiceNotifier notifier; // systemd's, when it runs us
    PlantHooks hooks;
    // Points at an atomic of static lifetime, so the pointer stays valid however long the gateway
    // runs.
    hooks.stop = &StopRequested();
    hooks.log = Log;
    hooks.service = notifier.Hooks();
    // Reading the request also clears it, so several SIGHUPs between two polls lead to one reload.
    hooks.takeReload = TakeReloadRequest;
    // The captured references are valid because RunPlantGateway is called from this same frame.
    // Without --config there is nothing to read again, and the result is empty with why untouched.
    // Otherwise the typed flags are merged over the new file content, so an edited file cannot
    // override them.
    hooks.reread = [&](QString *why) -> std::optional<GatewaySetup> {
        if (line.config.empty())
            return std::nullopt;
        Log(QStringLiteral("SIGHUP: reading %1 again").arg(QString::fromStdString(line.config)));
        return ReadSetup(context, line, why);
    };
    Log(StartLine(*setup));
    for (const QString &warning : setup->warnings)
        Log(warning);
    if (setup->broker.tlsInsecure)
        Log(QStringLiteral("--tls-insecure: the broker's certificate is not checked"));
    // Needs both conditions: without TLS but also without a password, there is no secret to warn
    // about.
    if (!setup->broker.tls && !setup->broker.password.empty())
        Log(QStringLiteral("the password goes unencrypted over mqtt://; mqtts:// protects it"));

    const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
    const auto stats = RunPlantGateway(*publisher, *setup, hooks, &error);
    // No stats at all is treated like unusable options. A failure met while running comes back
    // inside stats, as portFailure or refusal.
    if (!stats) {
        PrintError(error);
        return Exit::Usage;
    }
    // Wins over a refusal when both are set, and returns before the totals are logged.
    if (!stats->portFailure.isEmpty()) {
        PrintError(stats->portFailure);
        return Exit::Port;
    }
    const DeliveryStats &delivery = stats->delivery;
    // Each arg call fills the lowest placeholder left, so the calls must keep the order of the
    // numbers in the text.
    Log(QStringLiteral("stopped: rounds %1, positions %2, errors %3, sent %4, delivered %5, "
                       "dropped %6, undelivered %7, connections %8, status offline %9")
            .arg(stats->rounds)
            .arg(stats->positions)
            .arg(stats->errors)
            .arg(delivery.sent)
            .arg(delivery.delivered)
            .arg(delivery.dropped)
            .arg(stats->undelivered)
            .arg(delivery.connects)
            .arg(stats->offlineSent ? QStringLiteral("sent") : QStringLiteral("NOT sent")));
    // Tested after the totals are logged, so a refused run leaves its counts in the log as well.
    if (!stats->refusal.isEmpty()) {
        PrintError(stats->refusal);
        return Exit::Broker;
    }
    return Exit::Ok;
}

} // namespace

void AddGatewayCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    // CLI11 writes into this object after the function has returned; the copy of the pointer held
    // by the lambda below keeps it alive until the command runs.
    const auto line = std::make_shared<GatewayCommandLine>();
    CLI::App *command = cli.add_subcommand(
        "gateway",
        "poll the units of one line (--port, --addresses) or several (--line) and publish their "
        "positions to an MQTT broker; SIGINT (Ctrl-C) or SIGTERM stop it cleanly with exit 0 (5: "
        "the broker or a TLS peer refused us); SIGHUP reads --config again");
    command
        ->add_option("--config", line->config,
                     "read the options below from this INI file (NAME = VALUE); flags win")
        ->type_name("FILE");
    // expected(1) lets each --line take a single value, so the word after it is not swallowed, and
    // take_all keeps every repeat.
    command
        ->add_option("--line", line->lines,
                     "a line of its own: NAME=PORT@ADDRESSES, e.g. press1=/dev/ttyUSB0@0,5,17 "
                     "(repeat for each line; topics PREFIX/NAME/ADDR/...)")
        ->type_name("NAME=PORT@LIST")
        ->expected(1)
        ->take_all();
    // ReadSetup walks the same table by the same names, so a flag added there is registered and
    // read without a change to either loop.
    for (const GatewayFlag &flag : GatewayFlags()) {
        if (std::string_view(flag.name) == "port")
            continue; // px550ctl's own --port
        CLI::Option *option =
            command->add_option(std::string("--") + flag.name, line->values[flag.name], flag.help);
        // Makes the value optional; typed bare, the option leaves empty text, which ReadSetup
        // replaces with the implicit value.
        if (*flag.implicit)
            option->expected(0, 1);
        // The help shows nothing for a flag without a value name, [N] for an optional value named
        // N, and N for a required one.
        if (!*flag.valueName)
            option->type_name("");
        else if (*flag.implicit)
            option->type_name(std::string("[") + flag.valueName + "]");
        else
            option->type_name(flag.valueName);
        line->options[flag.name] = option;
    }
    // The port is optional here because --line or the config file can supply it. context is
    // captured by reference and must outlive the chosen command.
    ChooseOnParse(*command, chosen,
                  {[&context, line] { return GatewayCommand(context, *line); },
                   ChosenCommand::Port::Optional, true});
}
