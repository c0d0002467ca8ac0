#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace {

const QString PortNeedsPath = QStringLiteral("--port needs a path, e.g. --port /dev/ttyUSB0");
const QString CaFileNeedsFile =
    QStringLiteral("--lend-cafile needs a file, e.g. --lend-cafile /etc/px550/lend-ca.crt");
const QString EditProfileNeedsFile =
    QStringLiteral("--edit-profile needs a file, e.g. --edit-profile unit05.json");

// Our options, on a parser that reads "-name" as one word: Qt's own options are single-dash
// words, and read as bundled letters "-reverse" would hold the -v of --version.
struct ProgramParser
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")}};
    QCommandLineOption port{QStringLiteral("port"), QString(), QStringLiteral("PATH")};
    QCommandLineOption lendCaFile{QStringLiteral("lend-cafile"), QString(), QStringLiteral("FILE")};
    QCommandLineOption editProfile{QStringLiteral("edit-profile"), QString(),
                                   QStringLiteral("FILE")};

    explicit ProgramParser(const QStringList &arguments)
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, version, port, lendCaFile, editProfile});
        parser.parse(arguments); // its errors are worded by the callers, in our words
    }

    // An option that ended the line: it was found once more than its values.
    bool WithoutValue(const QCommandLineOption &option) const
    {
        const QString name = option.names().constFirst();
        return parser.optionNames().count(name) > parser.values(option).size();
    }
    // The message for the first option that lacks its value; empty when none does.
    QString MissingValue() const
    {
        if (WithoutValue(port))
            return PortNeedsPath;
        if (WithoutValue(editProfile))
            return EditProfileNeedsFile;
        if (WithoutValue(lendCaFile))
            return CaFileNeedsFile;
        return {};
    }
};

// The first word, as it was typed, that the parser could not place: an unknown option or a
// word that belongs to no option.
QString FirstStrayWord(const QStringList &arguments, const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    const QStringList stray = parser.positionalArguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (stray.contains(word))
            return word;
        if (word.startsWith(QLatin1Char('-'))) {
            const qsizetype dashes = word.startsWith(QLatin1String("--")) ? 2 : 1;
            if (unknown.contains(word.mid(dashes).section(QLatin1Char('='), 0, 0)))
                return word;
        }
    }
    // A bare "--" only ends the options; nothing stray came after it.
    return QString();
}

} // namespace

ProgramOptions ParseEarlyOptions(const QStringList &arguments)
{
    const ProgramParser read(arguments);
    ProgramOptions options;
    options.help = read.parser.isSet(read.help);
    options.version = read.parser.isSet(read.version);
    if (!options.help && !options.version)
        options.error = read.MissingValue();
    return options;
}

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    const ProgramParser read(arguments);
    ProgramOptions options;
    options.port = read.parser.value(read.port);
    options.lendCaFile = read.parser.value(read.lendCaFile);
    options.editProfile = read.parser.value(read.editProfile);
    if (const QString stray = FirstStrayWord(arguments, read.parser); !stray.isEmpty())
        options.error =
            QStringLiteral("unknown option \"%1\" (px550 --help lists the options)").arg(stray);
    else
        options.error = read.MissingValue();
    return options;
}

QString ProgramHelpText()
{
    return QStringLiteral(
        "Usage: px550 [--port PATH] [--lend-cafile FILE]\n"
        "       px550 --edit-profile FILE\n"
        "Configures and watches PX550 position display units on a serial line.\n"
        "\n"
        "Options:\n"
        "  --port PATH          preset the serial port box to PATH (any path can be typed\n"
        "                       there; px550://HOST:PORT/LINE is a line a running gateway\n"
        "                       lends)\n"
        "  --lend-cafile FILE   the authority that signed the gateway's certificate, for\n"
        "                       px550s:// (or PX550_LEND_CAFILE); the token comes from\n"
        "                       PX550_TOKEN_FILE or is asked once\n"
        "  --edit-profile FILE  edit the unit profile FILE, no port needed (a new profile, of a\n"
        "                       device type you choose, when FILE does not exist yet)\n"
        "  -h, --help           show this text and exit\n"
        "  -v, --version        show the version and exit\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are accepted. The command-line tool for\n"
        "scripts is px550ctl; the virtual unit for trying without hardware is px550-sim.\n");
}

QString ProgramVersionText()
{
    return QStringLiteral("px550 " PX550_VERSION "\n");
}
