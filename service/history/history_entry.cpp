#include "service/history/history_entry.h"

#include <QSysInfo>
#include <vector>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString CurrentUser()
{
    for (const char *name : {"USER", "LOGNAME", "USERNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty())
            return user;
#ifdef Q_OS_UNIX
    // Rows are made on several threads at once (the gateway's lines, the recorder's callers):
    // getpwuid's answer lives in one buffer they would share.
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
#endif
    return QStringLiteral("?");
}

} // namespace

HistoryEntry NewHistoryEntry(const QString &program, const QString &line, int address)
{
    HistoryEntry entry;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.user = CurrentUser();
    entry.host = QSysInfo::machineHostName();
    entry.program = program;
    entry.line = line;
    entry.address = address;
    return entry;
}

QString HistoryTimeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> ParseHistoryTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return date.startOfDay(Qt::UTC);
    }
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}
