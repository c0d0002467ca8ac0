#include "service/history/history_texts.h"

#include <QJsonValue>

QStringList HistoryColumnTitles()
{
    return {QStringLiteral("time"),    QStringLiteral("user"),    QStringLiteral("host"),
            QStringLiteral("program"), QStringLiteral("line"),    QStringLiteral("address"),
            QStringLiteral("type"),    QStringLiteral("version"), QStringLiteral("code"),
            QStringLiteral("before"),  QStringLiteral("sent"),    QStringLiteral("read back"),
            QStringLiteral("outcome"), QStringLiteral("reason")};
}

QStringList HistoryRowTexts(const HistoryEntry &entry)
{
    return {HistoryTimeText(entry.time),
            entry.user,
            entry.host,
            entry.program,
            entry.line,
            QString::number(entry.address),
            entry.deviceType,
            entry.softwareVersion,
            entry.code,
            entry.before.value_or(QString()),
            entry.sent.value_or(QString()),
            entry.readBack.value_or(QString()),
            entry.outcome,
            entry.reason};
}

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its quotes doubled.
QString CsvField(QString text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString CsvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted << CsvField(field);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

QJsonValue JsonText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue();
}

} // namespace

QByteArray HistoryCsv(const std::vector<HistoryEntry> &entries)
{
    QString csv = CsvLine(HistoryColumnTitles());
    for (const HistoryEntry &entry : entries)
        csv += CsvLine(HistoryRowTexts(entry));
    return csv.toUtf8();
}

QJsonObject HistoryJson(const HistoryEntry &entry)
{
    return {{QStringLiteral("time"), HistoryTimeText(entry.time)},
            {QStringLiteral("user"), entry.user},
            {QStringLiteral("host"), entry.host},
            {QStringLiteral("program"), entry.program},
            {QStringLiteral("line"), entry.line},
            {QStringLiteral("address"), entry.address},
            {QStringLiteral("deviceType"), entry.deviceType},
            {QStringLiteral("softwareVersion"), entry.softwareVersion},
            {QStringLiteral("code"), entry.code},
            {QStringLiteral("before"), JsonText(entry.before)},
            {QStringLiteral("sent"), JsonText(entry.sent)},
            {QStringLiteral("readBack"), JsonText(entry.readBack)},
            {QStringLiteral("outcome"), entry.outcome},
            {QStringLiteral("reason"), entry.reason}};
}
