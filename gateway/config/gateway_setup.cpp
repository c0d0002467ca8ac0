// Making a gateway run's setup from the options given: the broker, the faces, the lines, each
// checked and refused with where it was given.
#include "gateway/config/gateway_setup.h"

#include "gateway/config/line_setup.h"
#include "gateway/config/option_reader.h"
#include "service/history/history_location.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <string_view>

namespace {

// The file holds the password alone; the line end an editor adds is not part of it.
std::string ReadPassword(OptionReader &reader, QStringList &warnings)
{
    const std::string path = reader.ReadableFile("password-file");
    if (path.empty() || reader.Failed())
        return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        reader.Fail("password-file", file.errorString());
        return {};
    }
    // Others who may read the file have the password already; say so, once per run.
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        warnings << QStringLiteral("%1 may be read by others than its owner (chmod 600 %1)")
                        .arg(QString::fromStdString(path));
    QByteArray password = file.readAll();
    if (password.endsWith('\n'))
        password.chop(password.endsWith("\r\n") ? 2 : 1);
    if (password.isEmpty())
        reader.Fail("password-file", QStringLiteral("holds no password"));
    return password.toStdString();
}

// HOST:PORT, [IPv6]:PORT or localhost:PORT; off when not given.
Listener ListenerOption(OptionReader &reader, const char *name)
{
    const QString text = reader.Text(name);
    if (text.isEmpty())
        return {};
    QString why;
    const std::optional<Listener> listener = ParseListener(text, &why);
    if (!listener) {
        reader.Fail(name, why);
        return {};
    }
    return *listener;
}

// The broker and the topic prefix: --mqtt.
void ReadBrokerUrl(OptionReader &reader, GatewaySetup &setup)
{
    if (!reader.Has("mqtt")) {
        reader.Fail("mqtt", QStringLiteral("which broker, e.g. mqtts://broker:8883/plant/line1"));
        return;
    }
    QString why;
    const auto url = ParseBrokerUrl(reader.Text("mqtt").toStdString(), &why);
    if (url)
        setup.url = *url;
    else
        reader.Fail("mqtt", why);
}

// How the messages go out: QoS, the queue while the broker is away, discovery.
void ReadPublishing(OptionReader &reader, GatewayOptions &options)
{
    options.qos = reader.Number("qos", 0, 1, options.qos);
    options.queueLimit =
        static_cast<std::size_t>(reader.Number("queue", 1, 10000000, 10000, " messages"));
    if (const GivenOption *discovery = reader.Find("ha-discovery")) {
        const QString prefix = discovery->text.trimmed();
        if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) ||
            prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
            reader.Fail("ha-discovery", QStringLiteral("a topic prefix, not '%1'").arg(prefix));
        options.discoveryPrefix = prefix.toStdString();
    }
}

// What the gateway serves besides the broker: Modbus TCP, HTTP, sets and their history, the
// lent lines.
void ReadFaces(OptionReader &reader, GatewaySetup &setup)
{
    setup.modbus = ListenerOption(reader, "modbus");
    setup.http = ListenerOption(reader, "http");
    setup.allowSet = reader.Flag("allow-set");
    setup.historyDb = reader.Text("history-db");
    if (QString why; !setup.historyDb.isEmpty() && !ParseHistoryLocation(setup.historyDb, &why))
        reader.Fail("history-db", why);
    setup.lend = ListenerOption(reader, "lend");
    setup.lendTokenFile = QString::fromStdString(reader.ReadableFile("lend-token-file"));
    setup.lendCertFile = QString::fromStdString(reader.ReadableFile("lend-cert"));
    setup.lendKeyFile = QString::fromStdString(reader.ReadableFile("lend-key"));
    setup.leaseMs = reader.Number("lease", 1, 3600, 10, " s") * 1000;
    if (setup.lend.on && setup.lendTokenFile.isEmpty())
        reader.Fail("lend", QStringLiteral("a lent line needs --lend-token-file: no client goes "
                                           "without a token"));
    if (setup.lendCertFile.isEmpty() != setup.lendKeyFile.isEmpty())
        reader.Fail("lend-cert", QStringLiteral("--lend-cert and --lend-key go together"));
    if (setup.lend.on && !setup.lend.address.isLoopback() && setup.lendCertFile.isEmpty())
        reader.Fail("lend", QStringLiteral("beyond loopback a lent line speaks TLS only: give "
                                           "--lend-cert and --lend-key"));
}

// How the gateway reaches the broker: its client id, credentials and TLS.
void ReadBrokerSettings(OptionReader &reader, GatewaySetup &setup)
{
    BrokerSettings &broker = setup.broker;
    broker.host = setup.url.host;
    broker.port = setup.url.port;
    broker.tls = setup.url.tls;
    broker.clientId = reader.Text("client-id").toStdString();
    if (broker.clientId.empty())
        broker.clientId = QStringLiteral("px550ctl-%1-%2")
                              .arg(QSysInfo::machineHostName())
                              .arg(QCoreApplication::applicationPid())
                              .toStdString();
    broker.username = reader.Text("username").toStdString();
    if (reader.Has("password-file") && broker.username.empty())
        reader.Fail("password-file", QStringLiteral("a password goes with a --username"));
    broker.password = ReadPassword(reader, setup.warnings);
    broker.caFile = reader.ReadableFile("cafile");
    broker.certFile = reader.ReadableFile("cert");
    broker.keyFile = reader.ReadableFile("key");
    broker.tlsInsecure = reader.Flag("tls-insecure");
    if (broker.certFile.empty() != broker.keyFile.empty())
        reader.Fail(broker.certFile.empty() ? "key" : "cert",
                    QStringLiteral("a client certificate takes --cert and --key together"));
    if (!broker.tls) {
        for (const char *name : {"cafile", "cert", "key", "tls-insecure"}) {
            if (reader.Has(name) &&
                (std::string_view(name) != "tls-insecure" || broker.tlsInsecure))
                reader.Fail(name, QStringLiteral("TLS options need an mqtts:// broker"));
        }
    }
}

} // namespace

std::optional<GatewaySetup> MakeGatewaySetup(const GivenOptions &given,
                                             const std::vector<GivenLine> &lines, QString *error)
{
    OptionReader reader(given);
    GatewaySetup setup;
    ReadBrokerUrl(reader, setup);
    setup.options.prefix = setup.url.prefix;
    ReadPublishing(reader, setup.options);
    ReadFaces(reader, setup);
    if (!reader.Failed())
        ReadLines(reader, given, lines, setup);
    ReadBrokerSettings(reader, setup);
    if (reader.Failed()) {
        if (error)
            *error = reader.Error();
        return std::nullopt;
    }
    return setup;
}
