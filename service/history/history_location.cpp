#include "service/history/history_location.h"

#include <QDir>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The location as it may be shown: the password of scheme://USER:PASSWORD@HOST... becomes ***.
// A password may hold any character, so the user part ends at the last @.
std::optional<QString> PasswordMasked(const QString &text)
{
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (scheme < 0 || at < scheme)
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), scheme + 3);
    if (colon < 0 || colon > at)
        return std::nullopt;
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

std::optional<HistoryLocation> PostgresLocation(const QString &text, QString *error)
{
    const auto failShown = [&](const QString &shown,
                               const QString &why) -> std::optional<HistoryLocation> {
        if (error)
            *error = QStringLiteral("%1: %2 (expected postgresql://[USER@]HOST[:PORT]/DATABASE)")
                         .arg(shown, why);
        return std::nullopt;
    };
    const auto fail = [&](const QString &why) {
        return failShown(PasswordMasked(text).value_or(text), why);
    };
    if (PasswordMasked(text))
        return fail(QStringLiteral("a password is not taken here; put it in a file named by "
                                   "PGPASSFILE or ?passfile=FILE"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(url.errorString().section(QLatin1Char(';'), 0, 0));
    HistoryLocation location;
    location.kind = HistoryLocation::Kind::Postgres;
    location.host = url.host();
    location.port = url.port(5432);
    location.user = url.userName();
    location.database = url.path().mid(1);
    if (location.host.isEmpty() || location.database.isEmpty() ||
        location.database.contains(QLatin1Char('/')))
        return fail(QStringLiteral("a host and a database are needed"));
    QStringList options;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return failShown(url.toString(QUrl::RemoveQuery) + QStringLiteral("?password=***"),
                             QStringLiteral("a password is not taken here; put it in a file named "
                                            "by PGPASSFILE or ?passfile=FILE"));
        // libpq reads KEY=VALUE words; a blank or a quote in a value would end one.
        if (value.contains(QLatin1Char(' ')) || value.contains(QLatin1Char('\'')) ||
            value.contains(QLatin1Char(';')) || key.isEmpty())
            return fail(QStringLiteral("option %1 holds a blank, a quote or a semicolon").arg(key));
        options << key + QLatin1Char('=') + value;
    }
    location.options = options.join(QLatin1Char(';'));
    location.shown = text;
    return location;
}

} // namespace

QString DefaultHistoryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("PX550/history.sqlite"));
}

std::optional<HistoryLocation> ParseHistoryLocation(const QString &text, QString *error)
{
    if (text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return PostgresLocation(text, error);
    HistoryLocation location;
    location.sqlitePath = text.startsWith(QLatin1String("sqlite:")) ? text.mid(7) : text;
    if (location.sqlitePath.isEmpty()) {
        if (error)
            *error = QStringLiteral("the history's location is empty");
        return std::nullopt;
    }
    location.shown = location.sqlitePath;
    return location;
}

std::optional<HistoryLocation> ChosenHistoryLocation(const QString &option, QString *error)
{
    if (!option.isEmpty())
        return ParseHistoryLocation(option, error);
    const QString fromEnvironment = qEnvironmentVariable("PX550_HISTORY_DB");
    if (!fromEnvironment.isEmpty())
        return ParseHistoryLocation(fromEnvironment, error);
    return ParseHistoryLocation(DefaultHistoryPath(), error);
}
