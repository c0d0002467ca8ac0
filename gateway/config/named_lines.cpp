// A line's name and the --line flag, read and checked.
#include "gateway/config/named_lines.h"

#include <QRegularExpression>
#include <QStringList>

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
