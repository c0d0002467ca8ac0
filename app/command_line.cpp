#include "app/command_line.h"

#include <QSet>

namespace {

// Qt's own options, taken by the application object; the ones that carry a value.
const QSet<QString> QtOptionsWithValue = {
    "-platform",     "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon",        "-style",         "-stylesheet", "-session",
    "-display",      "-geometry",           "-title",         "-name",       "-qmljsdebugger"};
const QSet<QString> QtFlags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

} // namespace

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    ProgramOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.help = true;
        } else if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            options.version = true;
        } else if (argument == QLatin1String("--port")) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("--port needs a path, e.g. --port /dev/ttyUSB0");
                return options;
            }
            options.port = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--port="))) {
            options.port = argument.mid(7);
        } else if (QtOptionsWithValue.contains(argument)) {
            ++i;
        } else if (!QtFlags.contains(argument)) {
            options.error = QStringLiteral("unknown option \"%1\" (px550 --help lists the options)")
                                .arg(argument);
            return options;
        }
    }
    return options;
}

QString ProgramHelpText()
{
    return QStringLiteral(
        "Usage: px550 [--port PATH]\n"
        "Configures and watches PX550 position display units on a serial line.\n"
        "\n"
        "Options:\n"
        "  --port PATH    preset the serial port box to PATH (any path can be typed there)\n"
        "  -h, --help     show this text and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Qt's own options (-platform, -style, ...) are accepted. The command-line tool for\n"
        "scripts is px550ctl; the virtual unit for trying without hardware is px550-sim.\n");
}

QString ProgramVersionText()
{
    return QStringLiteral("px550 " PX550_VERSION "\n");
}
