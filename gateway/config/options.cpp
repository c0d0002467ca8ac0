#include "gateway/config/options.h"

#include "service/history/history_location.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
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
    if (at < userStart || colon < 0 || colon > at)
        return text;
    // host:1883/pre@fix is a port and a prefix, not a password.
    const qsizetype slash = text.indexOf(QLatin1Char('/'), colon);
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
    if (!parsed.isValid())
        return fail(parsed.errorString().section(QLatin1Char(';'), 0, 0));
    BrokerUrl broker;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mqtts")) {
        broker.tls = true;
        broker.port = 8883;
    } else if (scheme != QLatin1String("mqtt")) {
        return fail(QStringLiteral("only mqtt:// and mqtts:// are understood"));
    }
    if (!parsed.userInfo().isEmpty())
        return fail(QStringLiteral("a user name or password is not taken in the URL "
                                   "(--username, --password-file)"));
    QString path = parsed.path(QUrl::FullyDecoded);
    if (parsed.hasFragment() || path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#')))
        return fail(QStringLiteral("+ and # are wildcards, not topic text"));
    if (parsed.hasQuery())
        return fail(QStringLiteral("a query (?...) means nothing here"));

    broker.host = parsed.host().toStdString();
    if (broker.host.empty())
        return fail(QStringLiteral("no host"));
    if (parsed.port() == 0)
        return fail(QStringLiteral("the port must be 1..65535"));
    broker.port = parsed.port(broker.port);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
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
        {"reference", "DIR", "",
         "compare each unit with its profile in DIR (one per address, as backup writes them) "
         "every --refresh; the codes that differ go to PREFIX/[NAME/]ADDR/drift, a change found "
         "to the change history"},
        {"ha-discovery", "PREFIX", "homeassistant",
         "publish Home Assistant discovery configs under PREFIX (default homeassistant)"},
        {"on-change", "COUNTS", "0",
         "publish a position only when it moved by more than COUNTS (default 0) since the last "
         "one published, and at least every --heartbeat seconds (default: every poll)"},
        {"heartbeat", "S", "",
         "with --on-change: publish an unchanged position at least every S seconds (default 30)"},
        {"modbus", "HOST:PORT", "",
         "serve the last positions to Modbus TCP clients here (read-only input registers; "
         "docs/modbus.md), e.g. 127.0.0.1:1502"},
        {"http", "HOST:PORT", "", "serve GET /healthz and Prometheus GET /metrics here"},
        {"lend", "HOST:PORT", "",
         "lend the lines to px550ctl and the window (px550://HOST:PORT/LINE) over a WebSocket, "
         "each exchange between two polls (docs/lend.md); needs --lend-token-file"},
        {"lend-token-file", "FILE", "", "the clients' tokens, one 'NAME TOKEN' a line"},
        {"lend-cert", "FILE", "",
         "TLS certificate (PEM) of the lent lines; required beyond loopback"},
        {"lend-key", "FILE", "", "the private key (PEM) of --lend-cert"},
        {"lease", "S", "",
         "a client that holds a line (a stream) and is silent this long loses it: its stream "
         "is stopped (default 10)"},
        {"history-db", "URL", "",
         "record every set made through the gateway here: postgresql://[USER@]HOST[:PORT]/DB "
         "(the password from PGPASSFILE or ~/.pgpass), sqlite:PATH or a path (default "
         "$PX550_HISTORY_DB, else $XDG_DATA_HOME/PX550/history.sqlite)"},
        {"allow-set", "", "true",
         "take parameter sets and position resets from PREFIX/[NAME/]ADDR/set (off by default)"},
    };
    return flags;
}

namespace {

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
    explicit OptionReader(const GivenOptions &given)
        : given_(given)
    {
    }

    const GivenOption *Find(const char *name) const
    {
        const auto found = given_.find(name);
        return found == given_.end() ? nullptr : &found->second;
    }
    QString Text(const char *name) const
    {
        const GivenOption *option = Find(name);
        return option ? option->text.trimmed() : QString();
    }
    bool Has(const char *name) const { return !Text(name).isEmpty(); }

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

    int Number(const char *name, int low, int high, int fallback, const char *unit = "")
    {
        const QString text = Text(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < low || value > high) {
            Fail(name, QStringLiteral("%1 to %2%3, not '%4'")
                           .arg(low)
                           .arg(high)
                           .arg(QString::fromLatin1(unit), text));
            return fallback;
        }
        return value;
    }

    bool Flag(const char *name)
    {
        const QString text = Text(name).toLower();
        if (text.isEmpty())
            return false;
        static const QStringList yes{"true", "yes", "on", "1"};
        static const QStringList no{"false", "no", "off", "0"};
        if (yes.contains(text))
            return true;
        if (!no.contains(text))
            Fail(name, QStringLiteral("true or false, not '%1'").arg(Text(name)));
        return false;
    }

    // A file we must be able to read; its path as given.
    std::string ReadableFile(const char *name)
    {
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
    QString error_;
};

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

// A line's name is a topic level and a metrics label: letters, digits, - and _.
QString LineNameProblem(const QString &name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    if (!allowed.match(name).hasMatch())
        return QStringLiteral("a line's name is 1 to 32 letters, digits, - and _, not '%1'")
            .arg(name);
    bool number = false;
    name.toInt(&number);
    if (number) // PREFIX/5/3/position would read as the addresses of another line
        return QStringLiteral("a line's name is not a number: '%1'").arg(name);
    return {};
}

// HOST:PORT, [IPv6]:PORT or localhost:PORT; port 0 takes a free one.
Listener ListenerOption(OptionReader &reader, const char *name)
{
    Listener listener;
    const QString text = reader.Text(name);
    if (text.isEmpty())
        return listener;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    const QHostAddress address(host);
    if (colon < 0 || !ok || port < 0 || port > 65535 ||
        (address.isNull() && host != QLatin1String("localhost"))) {
        reader.Fail(name, QStringLiteral("HOST:PORT with an IP address (127.0.0.1:1502, "
                                         "[::1]:1502, 0.0.0.0:1502), not '%1'")
                              .arg(text));
        return listener;
    }
    listener.on = true;
    listener.host = host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
    listener.port = static_cast<quint16>(port);
    return listener;
}

// The options of one line, from its reader, over the gateway's defaults.
GatewayOptions LineOptions(OptionReader &reader, const GatewayOptions &defaults)
{
    GatewayOptions options = defaults;
    options.addresses = Addresses(reader);
    options.everyMs = reader.Number("every", 0, 3600000, options.everyMs, " ms");
    options.refreshS = reader.Number("refresh", 0, 86400, options.refreshS, " s");
    if (reader.Find("on-change"))
        options.onChangeCounts = reader.Number("on-change", 0, 2147483647, 0, " counts");
    options.heartbeatS = reader.Number("heartbeat", 1, 86400, options.heartbeatS, " s");
    if (reader.Has("heartbeat") && options.onChangeCounts < 0)
        reader.Fail("heartbeat", QStringLiteral("a heartbeat goes with --on-change"));
    options.referenceDir = reader.Text("reference");
    options.reference.reset();
    if (!options.referenceDir.isEmpty()) {
        QString why;
        if (auto profiles = ReadReferenceProfiles(options.referenceDir, &why))
            options.reference = std::make_shared<const std::map<std::uint8_t, ReferenceProfile>>(
                std::move(*profiles));
        else
            reader.Fail("reference", why);
    }
    return options;
}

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

constexpr qint64 MaxConfigBytes = 1024 * 1024;

// What Qt's INI reader lets pass silently: a key given twice (the last would win), a NUL
// (the value would end there) or another control character. Empty when the lines are clean.
// `sections` gets the section names in the file's order (Qt gives them sorted).
QString CheckConfigLines(const QByteArray &content, QStringList &sections)
{
    if (content.size() > MaxConfigBytes) // it grew since we looked
        return QStringLiteral("over %1 bytes; a config file is at most that").arg(MaxConfigBytes);
    std::map<QByteArray, int> keyLines;     // by section and key
    std::map<QByteArray, int> sectionLines; // a section given twice would be merged silently
    QByteArray section;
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
        // Comments and section names are judged after Qt has read the file.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[')) {
            section = trimmed.simplified();
            if (section.endsWith(']'))
                sections << QString::fromUtf8(section.mid(1, section.size() - 2)).simplified();
            const auto [first, added] = sectionLines.try_emplace(section, number);
            if (!added)
                return QStringLiteral("line %1: %2 given twice (first on line %3)")
                    .arg(number)
                    .arg(QString::fromUtf8(section))
                    .arg(first->second);
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') || equals < 0)
            continue;
        const QByteArray key = trimmed.left(equals).trimmed();
        const auto [first, added] = keyLines.try_emplace(section + '\0' + key, number);
        if (!added)
            return QStringLiteral("line %1: '%2' given twice (first on line %3)")
                .arg(number)
                .arg(QString::fromUtf8(key))
                .arg(first->second);
    }
    return {};
}

} // namespace

bool IsLineOption(const QString &name)
{
    static const QStringList names{"port",      "addresses", "every",    "refresh",
                                   "on-change", "heartbeat", "reference"};
    return names.contains(name);
}

std::optional<GivenLine> ParseLineFlag(const QString &text, QString *error)
{
    const QString origin = QStringLiteral("--line %1").arg(text);
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const auto fail = [&](const QString &why) -> std::optional<GivenLine> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(origin, why);
        return std::nullopt;
    };
    if (equals <= 0 || at < equals + 2 || at == text.size() - 1)
        return fail(QStringLiteral("NAME=PORT@ADDRESSES, e.g. press1=/dev/ttyUSB0@0,5,17"));
    const QString name = text.left(equals);
    if (const QString why = LineNameProblem(name); !why.isEmpty())
        return fail(why);
    GivenLine line{name, {}, origin};
    line.options["port"] = {text.mid(equals + 1, at - equals - 1), origin};
    line.options["addresses"] = {text.mid(at + 1), origin};
    return line;
}

bool IsLoopbackHost(const QString &host)
{
    return QHostAddress(host).isLoopback();
}

namespace {

// The same folder with the same profiles in it: a reload after a reference was edited takes it.
bool SameReference(const GatewayOptions &x, const GatewayOptions &y)
{
    if (x.referenceDir != y.referenceDir || !x.reference != !y.reference)
        return false;
    if (!x.reference)
        return true;
    return std::equal(x.reference->begin(), x.reference->end(), y.reference->begin(),
                      y.reference->end(), [](const auto &a, const auto &b) {
                          return a.first == b.first && a.second.file == b.second.file &&
                                 ProfileToJson(a.second.profile) == ProfileToJson(b.second.profile);
                      });
}

} // namespace

bool SameLineSetup(const LineSetup &a, const LineSetup &b)
{
    const GatewayOptions &x = a.options;
    const GatewayOptions &y = b.options;
    return a.name == b.name && a.port == b.port && x.addresses == y.addresses &&
           x.everyMs == y.everyMs && x.refreshS == y.refreshS &&
           x.onChangeCounts == y.onChangeCounts && x.heartbeatS == y.heartbeatS &&
           x.prefix == y.prefix && x.discoveryPrefix == y.discoveryPrefix && x.qos == y.qos &&
           SameReference(x, y);
}

bool ReadGatewayConfig(const QString &path, GivenOptions &given, std::vector<GivenLine> &lines,
                       QString *error)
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
    QStringList sectionOrder;
    if (const QString why = CheckConfigLines(file.read(MaxConfigBytes + 1), sectionOrder);
        !why.isEmpty())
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
    // A value with commas (the addresses) comes back as a list.
    const auto text = [&](const QString &key) {
        const QVariant value = settings.value(key);
        return value.typeId() == QMetaType::QStringList
                   ? value.toStringList().join(QLatin1Char(','))
                   : value.toString();
    };
    for (const QString &key : settings.childKeys()) {
        if (!FlagNamed(key))
            return unknown(key);
        given.try_emplace(key.toStdString(),
                          GivenOption{text(key), path + QStringLiteral(": ") + key});
    }
    QStringList groups = settings.childGroups();
    std::stable_sort(groups.begin(), groups.end(), [&](const QString &a, const QString &b) {
        return sectionOrder.indexOf(a) < sectionOrder.indexOf(b);
    });
    for (const QString &group : groups) {
        if (group.startsWith(QLatin1Char('#')))
            return unknown(group);
        const QString name =
            group.startsWith(QStringLiteral("line ")) ? group.mid(5).trimmed() : QString();
        if (name.isEmpty())
            return fail(QStringLiteral("[%1] is no section here: [line NAME] sections hold a line "
                                       "each, the rest is NAME = VALUE")
                            .arg(group));
        if (const QString why = LineNameProblem(name); !why.isEmpty())
            return fail(QStringLiteral("[%1]: %2").arg(group, why));
        const QString origin = QStringLiteral("%1: [%2]").arg(path, group);
        GivenLine line{name, {}, origin};
        settings.beginGroup(group);
        for (const QString &key : settings.childKeys()) {
            if (!FlagNamed(key) && key != QLatin1String("port"))
                return unknown(key);
            if (!IsLineOption(key))
                return fail(QStringLiteral("[%1]: '%2' is the gateway's, not a line's: give it "
                                           "above the [line] sections")
                                .arg(group, key));
            line.options[key.toStdString()] = {text(key), origin + QLatin1Char(' ') + key};
        }
        settings.endGroup();
        // A --line of this name replaces the section.
        const bool flagged = std::any_of(
            lines.begin(), lines.end(), [&](const GivenLine &given) { return given.name == name; });
        if (!flagged)
            lines.push_back(std::move(line));
    }
    return true;
}

namespace {

// The lines: the one-line form (--port, --addresses) or the named ones, each checked with the
// gateway's options as its defaults.
void ReadLines(OptionReader &reader, const GivenOptions &given, const std::vector<GivenLine> &lines,
               GatewaySetup &setup)
{
    const GatewayOptions &defaults = setup.options;
    if (lines.empty()) {
        LineSetup line;
        line.port = reader.Text("port").toStdString();
        if (line.port.empty())
            reader.Fail("port", QStringLiteral("which serial port, e.g. /dev/ttyUSB0 (or "
                                               "--line NAME=PORT@ADDRESSES for each line)"));
        line.options = LineOptions(reader, defaults);
        setup.lines.push_back(std::move(line));
        return;
    }
    for (const char *single : {"port", "addresses"}) {
        if (reader.Has(single))
            reader.Fail(single, QStringLiteral("named lines take their own; give --port with "
                                               "--addresses for one line, or --line for each"));
    }
    for (const GivenLine &given_line : lines) {
        // The line's own options over the gateway's.
        GivenOptions merged;
        for (const auto &[name, option] : given) {
            if (IsLineOption(QString::fromStdString(name)) && name != "port" && name != "addresses")
                merged[name] = option;
        }
        for (const auto &[name, option] : given_line.options)
            merged[name] = option;
        OptionReader lineReader(merged);
        LineSetup line;
        line.name = given_line.name.toStdString();
        line.port = lineReader.Text("port").toStdString();
        if (line.port.empty())
            lineReader.Fail("port", QStringLiteral("%1 needs a port").arg(given_line.origin));
        line.options = LineOptions(lineReader, defaults);
        line.options.prefix = defaults.prefix + '/' + line.name;
        for (const LineSetup &other : setup.lines) {
            if (other.name == line.name)
                lineReader.Fail("port",
                                QStringLiteral("a second line named %1").arg(given_line.name));
            else if (other.port == line.port)
                lineReader.Fail("port", QStringLiteral("%1 is line %2's port already: one line, "
                                                       "one master")
                                            .arg(QString::fromStdString(line.port),
                                                 QString::fromStdString(other.name)));
        }
        if (lineReader.Failed())
            return reader.Fail("line", lineReader.Error());
        setup.lines.push_back(std::move(line));
    }
}

} // namespace

std::optional<GatewaySetup> MakeGatewaySetup(const GivenOptions &given,
                                             const std::vector<GivenLine> &lines, QString *error)
{
    OptionReader reader(given);
    GatewaySetup setup;
    GatewayOptions &options = setup.options;
    BrokerSettings &broker = setup.broker;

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
    if (const GivenOption *discovery = reader.Find("ha-discovery")) {
        const QString prefix = discovery->text.trimmed();
        if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) ||
            prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
            reader.Fail("ha-discovery", QStringLiteral("a topic prefix, not '%1'").arg(prefix));
        options.discoveryPrefix = prefix.toStdString();
    }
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
    if (setup.lend.on && !IsLoopbackHost(setup.lend.host) && setup.lendCertFile.isEmpty())
        reader.Fail("lend", QStringLiteral("beyond loopback a lent line speaks TLS only: give "
                                           "--lend-cert and --lend-key"));
    if (!reader.Failed())
        ReadLines(reader, given, lines, setup);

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
