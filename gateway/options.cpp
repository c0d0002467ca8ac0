#include "gateway/options.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>
#include <algorithm>

namespace {

// The URL as it may be shown: a password in it becomes ***. Worked on the text as typed, since
// a URL that does not parse may hold one too; a password may hold / ? # @ as well, so all up
// to the last @ counts (masking a port too much is harmless, showing a secret is not).
QString MaskedUrl(const std::string &url)
{
    QString text = QString::fromStdString(url);
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype userStart = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'), userStart);
    // No @, no colon, or a colon only after the @ (a port, as in joe@host:1883) means there is
    // nothing to mask.
    if (at < userStart || colon < 0 || colon > at)
        return text;
    // host:1883/pre@fix is a port and a prefix, not a password.
    const qsizetype slash = text.indexOf(QLatin1Char('/'), colon);
    // At least one character must stand between colon and slash: an empty run would pass the digit
    // loop below as if it were a port, and "joe:/x@host" would be shown as typed.
    if (slash > colon + 1 && slash < at) {
        bool digits = true;
        for (qsizetype i = colon + 1; i < slash; ++i)
            digits = digits && text.at(i).isDigit();
        if (digits)
            return text;
    }
    return text.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
}

} // namespace

std::optional<BrokerUrl> ParseBrokerUrl(const std::string &url, QString *error)
{
    // Both texts go into one arg call, which replaces the markers in a single pass. With chained
    // calls a %20 typed in the URL would itself be taken for a marker.
    const auto fail = [&](const QString &why) -> std::optional<BrokerUrl> {
        if (error)
            *error = QStringLiteral("%1: %2 (expected mqtt[s]://HOST:PORT/PREFIX)")
                         .arg(MaskedUrl(url), why);
        return std::nullopt;
    };
    // Secrets on a command line end up in shell histories and process lists; and Qt's own
    // complaint about a URL could quote a character of the password.
    if (MaskedUrl(url) != QString::fromStdString(url))
        return fail(QStringLiteral("a password is not taken in the URL (--username, "
                                   "--password-file)"));
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // Qt's message goes on after the first semicolon with the URL and its parts, so only the piece
    // before it is shown.
    if (!parsed.isValid())
        return fail(parsed.errorString().section(QLatin1Char(';'), 0, 0));
    BrokerUrl broker;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mqtts")) {
        broker.tls = true;
        // Must be set before the port is read below, where broker.port serves as the default for a
        // URL that names none.
        broker.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        return fail(QStringLiteral("only mqtt:// and mqtts:// are understood"));
    }
    if (!parsed.userInfo().isEmpty())
        return fail(QStringLiteral("a user name or password is not taken in the URL "
                                   "(--username, --password-file)"));
    // Decoded first, so a wildcard written as %23 or %2B is found too. A plain # does not reach
    // the path: it starts a fragment, hence the separate test.
    QString path = parsed.path(QUrl::FullyDecoded);
    if (parsed.hasFragment() || path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')))
        return fail(QStringLiteral("+ and # are wildcards, not topic text"));
    if (parsed.hasQuery())
        return fail(QStringLiteral("a query (?...) means nothing here"));

    broker.host = parsed.host().toStdString();
    if (broker.host.empty())
        return fail(QStringLiteral("no host"));
    // Port 0 parses as a valid URL, while a URL without a port gives -1 here and goes on to the
    // default.
    if (parsed.port() == 0)
        return fail(QStringLiteral("the port must be 1..65535"));
    broker.port = parsed.port(broker.port);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // "plant/line1//" ends up as plant/line1; a trailing slash would otherwise add an empty topic
    // level once more levels are appended.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A path of nothing but "/" is empty by now and keeps the default prefix, just like no path.
    if (!path.isEmpty()) {
        if (path.contains(QStringLiteral("//")))
            return fail(QStringLiteral("empty topic level in the prefix"));
        broker.prefix = path.toStdString();
    }
    return broker;
}

const std::vector<GatewayFlag> &GatewayFlags()
{
    static const std::vector<GatewayFlag> flags{
        {"port", "PATH", "", "the serial port (px550ctl's --port wins)"},
        {"addresses", "LIST", "", "units to poll, e.g. 0,5,17"},
        {"every", "MS", "",
         "start a round over the units every MS ms (0: as fast as the line allows; default 1000)"},
        {"mqtt", "URL", "",
         "broker and topic prefix: mqtt://HOST[:PORT][/PREFIX] (1883) or mqtts://... for TLS "
         "(8883); prefix px550"},
        {"client-id", "ID", "", "MQTT client id (default px550ctl-HOSTNAME-PID)"},
        {"qos", "0|1", "", "0 or 1; with 1 what the broker missed is queued and sent later"},
        {"queue", "N", "",
         "QoS 1: messages kept while the broker is away, oldest dropped first (default 10000)"},
        {"username", "NAME", "", "user name at the broker"},
        {"password-file", "FILE", "",
         "the password, read from this file (one trailing newline is not part of it)"},
        {"cafile", "FILE", "",
         "mqtts: the authority that signed the broker's certificate (default: the system's)"},
        {"cert", "FILE", "", "mqtts: our client certificate (PEM), with --key"},
        {"key", "FILE", "", "mqtts: the private key of --cert (PEM, not encrypted)"},
        {"tls-insecure", "", "true",
         "mqtts: accept any certificate from the broker (a test broker only)"},
        {"refresh", "S", "",
         "read each unit's display settings again every S seconds (default 60; 0: only when "
         "it comes back)"},
        {"ha-discovery", "PREFIX", "homeassistant",
         "publish Home Assistant discovery configs under PREFIX (default homeassistant)"},
    };
    return flags;
}

namespace {

// The comparison is exact, case included; null means there is no such option.
const GatewayFlag *FlagNamed(const QString &name)
{
    for (const GatewayFlag &flag : GatewayFlags()) {
        if (name == QLatin1String(flag.name))
            return &flag;
    }
    return nullptr;
}

// Reads the options one by one, remembering the first problem.
class OptionReader
{
public:
    // Keeps a reference to the map, not a copy: the map must outlive the reader.
    explicit OptionReader(const GivenOptions &given)
        : given_(given)
    {
    }

    // Null when the option was not given. One given with an empty text is still found, which is
    // how LineOptions tells a bare on-change from a missing one.
    const GivenOption *Find(const char *name) const
    {
        const auto found = given_.find(name);
        return found == given_.end() ? nullptr : &found->second;
    }
    // Absent and blank look the same here; use Find where the difference matters.
    QString Text(const char *name) const
    {
        const GivenOption *option = Find(name);
        return option ? option->text.trimmed() : QString();
    }
    bool Has(const char *name) const { return !Text(name).isEmpty(); }

    // Later problems are dropped, so callers may go on checking after a failure without hiding its
    // cause. The message starts with where the value came from (a flag, or a file and its key), or
    // with --NAME when the option was not given at all.
    void Fail(const char *name, const QString &why)
    {
        if (!error_.isEmpty())
            return;
        const GivenOption *option = Find(name);
        error_ = QStringLiteral("%1: %2").arg(
            option ? option->origin : QStringLiteral("--") + QLatin1String(name), why);
    }
    bool Failed() const { return !error_.isEmpty(); }
    const QString &Error() const { return error_; }

    // Blank or absent gives the fallback, which is not checked against the range. A bad value
    // gives the fallback too, after Fail, so the result means something only while Failed() is
    // false.
    int Number(const char *name, int low, int high, int fallback, const char *unit = "")
    {
        const QString text = Text(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < low || value > high) {
            // The two numbers go in first, then unit and typed text in one call, so a % sequence
            // the user typed is not taken for a marker.
            Fail(name, QStringLiteral("%1 to %2%3, not '%4'")
                           .arg(low)
                           .arg(high)
                           .arg(QString::fromLatin1(unit), text));
            return fallback;
        }
        return value;
    }

    // Absent, blank and unreadable texts all give false; only the last of these is recorded as a
    // problem.
    bool Flag(const char *name)
    {
        const QString text = Text(name).toLower();
        if (text.isEmpty())
            return false;
        static const QStringList yes{"true", "yes", "on", "1"};
        static const QStringList no{"false", "no", "off", "0"};
        if (yes.contains(text))
            return true;
        // Reads the text again to quote it as typed, not in lower case.
        if (!no.contains(text))
            Fail(name, QStringLiteral("true or false, not '%1'").arg(Text(name)));
        return false;
    }

    // A file we must be able to read; its path as given.
    std::string ReadableFile(const char *name)
    {
        // The path comes back even when the file cannot be read; the recorded failure is what
        // stops the setup. An option not given returns an empty path and is no failure.
        const QString path = Text(name);
        if (path.isEmpty())
            return {};
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable())
            Fail(name, QStringLiteral("cannot read %1").arg(path));
        return path.toStdString();
    }

private:
    const GivenOptions &given_;
    // Empty means no problem so far, so `why` must lead to a message that is not empty.
    QString error_;
};

// Keeps the order given, which becomes the order in the options, and drops repeats: "0, 5 17,5"
// gives 0, 5, 17. One bad entry rejects the whole list.
std::vector<std::uint8_t> Addresses(OptionReader &reader)
{
    std::vector<std::uint8_t> addresses;
    const QString text = reader.Text("addresses");
    if (text.isEmpty()) {
        reader.Fail("addresses", QStringLiteral("which units to poll, e.g. 0,5,17"));
        return addresses;
    }
    for (const QString &part :
         text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int address = part.toInt(&ok);
        // The range is checked while the value is still an int; cast first, 256 would turn into
        // address 0.
        if (!ok || address < 0 || address > 31) {
            reader.Fail("addresses", QStringLiteral("addresses are 0 to 31, not '%1'").arg(part));
            return {};
        }
        const auto value = static_cast<std::uint8_t>(address);
        if (std::find(addresses.begin(), addresses.end(), value) == addresses.end())
            addresses.push_back(value);
    }
    return addresses;
}

// The file holds the password alone; the line end an editor adds is not part of it.
std::string ReadPassword(OptionReader &reader, QStringList &warnings)
{
    // Returns nothing when the option is absent or when any earlier check has failed; the file is
    // not opened then.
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
    // Takes off one line end, not several: a password that really ends in a newline can be kept by
    // adding another. With "\r\n" both bytes go.
    if (password.endsWith('\n'))
        password.chop(password.endsWith("\r\n") ? 2 : 1);
    // Tested after the line end is cut, so a file holding just a newline counts as empty.
    if (password.isEmpty())
        reader.Fail("password-file", QStringLiteral("holds no password"));
    return password.toStdString();
}

// One mebibyte, 1048576 bytes. It bounds both the size found before opening and the bytes then
// read.
constexpr qint64 MaxConfigBytes = 1024 * 1024;

// What Qt's INI reader lets pass silently: a key given twice (the last would win), a NUL
// (the value would end there) or another control character. Empty when the lines are clean.
QString CheckConfigLines(const QByteArray &content)
{
    if (content.size() > MaxConfigBytes) // it grew since we looked
        return QStringLiteral("over %1 bytes; a config file is at most that").arg(MaxConfigBytes);
    std::map<QByteArray, int> keyLines;
    const QList<QByteArray> lines = content.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        QByteArray line = lines[index];
        const int number = index + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == 0)
                return QStringLiteral("line %1: a NUL byte").arg(number);
            if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                return QStringLiteral("line %1: a control character (0x%2)")
                    .arg(number)
                    .arg(byte, 2, 16, QLatin1Char('0'));
        }
        // Comments and sections are judged after Qt has read the file.
        const QByteArray trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') ||
            trimmed.startsWith('[') || equals < 0)
            continue;
        const QByteArray key = trimmed.left(equals).trimmed();
        const auto [first, added] = keyLines.try_emplace(key, number);
        if (!added)
            return QStringLiteral("line %1: '%2' given twice (first on line %3)")
                .arg(number)
                .arg(QString::fromUtf8(key))
                .arg(first->second);
    }
    return {};
}

} // namespace

bool ReadGatewayConfig(const QString &path, GivenOptions &given, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    // QSettings reads a missing file as an empty one.
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("cannot read it"));
    // A config is a few lines: a huge file is a mistake, and reading it whole would cost its
    // size in memory before saying anything.
    if (info.size() > MaxConfigBytes)
        return fail(QStringLiteral("%1 bytes; a config file is at most %2 bytes")
                        .arg(info.size())
                        .arg(MaxConfigBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (const QString why = CheckConfigLines(file.read(MaxConfigBytes + 1)); !why.isEmpty())
        return fail(why);
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("not an INI file (NAME = VALUE lines)"));
    // Qt's INI reader takes only ; for a comment: a # line would be read as a key.
    const auto unknown = [&](const QString &name) {
        return fail(name.startsWith(QLatin1Char('#'))
                        ? QStringLiteral("comments start with ; here, not #: '%1'").arg(name)
                        : QStringLiteral("'%1' is no gateway option").arg(name));
    };
    if (const QStringList groups = settings.childGroups(); !groups.isEmpty())
        return groups.first().startsWith(QLatin1Char('#'))
                   ? unknown(groups.first())
                   : fail(QStringLiteral("no [sections] here, just NAME = VALUE; found [%1]")
                              .arg(groups.first()));
    for (const QString &key : settings.childKeys()) {
        if (!FlagNamed(key))
            return unknown(key);
        // A value with commas (the addresses) comes back as a list.
        const QVariant value = settings.value(key);
        const QString text = value.typeId() == QMetaType::QStringList
                                 ? value.toStringList().join(QLatin1Char(','))
                                 : value.toString();
        given.try_emplace(key.toStdString(), GivenOption{text, path + QStringLiteral(": ") + key});
    }
    return true;
}

std::optional<GatewaySetup> MakeGatewaySetup(const GivenOptions &given, QString *error)
{
    OptionReader reader(given);
    GatewaySetup setup;
    GatewayOptions &options = setup.options;
    BrokerSettings &broker = setup.broker;

    setup.port = reader.Text("port").toStdString();
    if (setup.port.empty())
        reader.Fail("port", QStringLiteral("which serial port, e.g. /dev/ttyUSB0"));
    options.addresses = Addresses(reader);
    options.everyMs = reader.Number("every", 0, 3600000, options.everyMs, " ms");
    if (!reader.Has("mqtt")) {
        reader.Fail("mqtt", QStringLiteral("which broker, e.g. mqtts://broker:8883/plant/line1"));
    } else {
        QString why;
        const auto url = ParseBrokerUrl(reader.Text("mqtt").toStdString(), &why);
        if (url)
            setup.url = *url;
        else
            reader.Fail("mqtt", why);
    }
    options.prefix = setup.url.prefix;
    options.qos = reader.Number("qos", 0, 1, options.qos);
    options.queueLimit =
        static_cast<std::size_t>(reader.Number("queue", 1, 10000000, 10000, " messages"));
    options.refreshS = reader.Number("refresh", 0, 86400, options.refreshS, " s");
    if (const GivenOption *discovery = reader.Find("ha-discovery")) {
        const QString prefix = discovery->text.trimmed();
        if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) ||
            prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
            reader.Fail("ha-discovery", QStringLiteral("a topic prefix, not '%1'").arg(prefix));
        options.discoveryPrefix = prefix.toStdString();
    }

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
    if (reader.Failed()) {
        if (error)
            *error = reader.Error();
        return std::nullopt;
    }
    return setup;
}
