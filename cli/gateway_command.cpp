#include "cli/gateway_command.h"

#include "cli/interrupt.h"
#include "gateway/line_gateway.h"
#include "gateway/mosquitto_publisher.h"
#include "gateway/service_notifier.h"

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
    std::map<std::string, std::string> values; // by option name, as typed
    std::map<std::string, CLI::Option *> options;
};

void Log(const QString &line)
{
    PrintLog(QStringLiteral("gateway: ") + line);
}

// The start line: what is polled and where it goes; never the password.
QString StartLine(const GatewaySetup &setup)
{
    const GatewayOptions &options = setup.options;
    const BrokerSettings &broker = setup.broker;
    QStringList addresses;
    for (std::uint8_t address : options.addresses)
        addresses << QString::number(address);
    QString line =
        QStringLiteral("polling %1 on %2 every %3 ms; publishing to %4://%5:%6 under "
                       "%7/ as %8, QoS %9")
            .arg(addresses.join(QLatin1Char(',')), QString::fromStdString(setup.port))
            .arg(options.everyMs)
            .arg(broker.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"),
                 QString::fromStdString(broker.host))
            .arg(broker.port)
            .arg(QString::fromStdString(options.prefix), QString::fromStdString(broker.clientId))
            .arg(options.qos);
    if (!broker.username.empty())
        line += QStringLiteral(", user %1%2")
                    .arg(QString::fromStdString(broker.username),
                         broker.password.empty() ? QString() : QStringLiteral(" with a password"));
    if (!broker.certFile.empty())
        line +=
            QStringLiteral(", client certificate %1").arg(QString::fromStdString(broker.certFile));
    if (!options.discoveryPrefix.empty())
        line += QStringLiteral(", Home Assistant discovery under %1/")
                    .arg(QString::fromStdString(options.discoveryPrefix));
    return line;
}

// Reads the options (flags win over the config file), opens the port, then polls and
// publishes until SIGINT, SIGTERM or SIGHUP, or until the broker refuses us (Exit::Broker).
// A signal is how a service manager stops a service: that end is a success, exit 0.
int GatewayCommand(CliContext &context, const GatewayCommandLine &line)
{
    GivenOptions given;
    for (const GatewayFlag &flag : GatewayFlags()) {
        const auto option = line.options.find(flag.name);
        if (option == line.options.end() || option->second->count() == 0)
            continue;
        const std::string &text = line.values.at(flag.name);
        given[flag.name] = {QString::fromStdString(text.empty() ? flag.implicit : text),
                            QStringLiteral("--") + QLatin1String(flag.name)};
    }
    if (!context.port.empty())
        given["port"] = {QString::fromStdString(context.port), QStringLiteral("--port")};
    QString error;
    if (!line.config.empty() &&
        !ReadGatewayConfig(QString::fromStdString(line.config), given, &error)) {
        PrintError(error);
        return Exit::Usage;
    }
    auto setup = MakeGatewaySetup(given, &error);
    if (!setup) {
        PrintError(error);
        return Exit::Usage;
    }
    context.port = setup->port;
    if (const int code = context.Open())
        return code;

    GatewayOptions &options = setup->options;
    options.stop = &StopRequested();
    options.log = Log;
    ServiceNotifier notifier; // systemd's, when it runs us
    options.service = notifier.Hooks();
    Log(StartLine(*setup));
    for (const QString &warning : setup->warnings)
        Log(warning);
    if (setup->broker.tlsInsecure)
        Log(QStringLiteral("--tls-insecure: the broker's certificate is not checked"));
    if (!setup->broker.tls && !setup->broker.password.empty())
        Log(QStringLiteral("the password goes unencrypted over mqtt://; mqtts:// protects it"));

    const std::unique_ptr<MessagePublisher> publisher = MakeMosquittoPublisher();
    const auto stats = RunGateway(*context.connection, *publisher, setup->broker, options, &error);
    if (!stats) {
        PrintError(error);
        return Exit::Usage;
    }
    const DeliveryStats &delivery = stats->delivery;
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
    if (!stats->refusal.isEmpty()) {
        PrintError(stats->refusal);
        return Exit::Broker;
    }
    return Exit::Ok;
}

} // namespace

void AddGatewayCommand(CLI::App &cli, CliContext &context, ChosenCommand &chosen)
{
    const auto line = std::make_shared<GatewayCommandLine>();
    CLI::App *command = cli.add_subcommand(
        "gateway",
        "poll the units' positions and publish them to an MQTT broker; SIGINT (Ctrl-C), SIGTERM "
        "or SIGHUP stop it cleanly with exit 0 (5: the broker or a TLS peer refused us)");
    command
        ->add_option("--config", line->config,
                     "read the options below from this INI file (NAME = VALUE); flags win")
        ->type_name("FILE");
    for (const GatewayFlag &flag : GatewayFlags()) {
        if (std::string_view(flag.name) == "port")
            continue; // px550ctl's own --port
        CLI::Option *option =
            command->add_option(std::string("--") + flag.name, line->values[flag.name], flag.help);
        if (*flag.implicit)
            option->expected(0, 1);
        if (!*flag.valueName)
            option->type_name("");
        else if (*flag.implicit)
            option->type_name(std::string("[") + flag.valueName + "]");
        else
            option->type_name(flag.valueName);
        line->options[flag.name] = option;
    }
    ChooseOnParse(*command, chosen,
                  {[&context, line] { return GatewayCommand(context, *line); },
                   ChosenCommand::Port::Optional, true});
}
