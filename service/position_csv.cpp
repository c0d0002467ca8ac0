/*
 * Builds the whole CSV in memory and hands it to SaveWholeFile in a single call, so no
 * half-written list comes from here.
 */
#include "service/position_csv.h"

#include "files/whole_file.h"

QByteArray CsvQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + quoted + QLatin1Char('"')).toUtf8();
}

bool SavePositionCsv(const QString &path, const std::vector<PositionListEntry> &entries,
                     QString *errorText)
{
    QByteArray bytes = QByteArrayLiteral("time,count,position\r\n");
    bytes.reserve(bytes.size() + static_cast<qsizetype>(entries.size()) * 48);
    for (const PositionListEntry &entry : entries) {
        bytes += entry.receivedUtc.toString(Qt::ISODateWithMs).toUtf8();
        bytes += ',';
        bytes += QByteArray::number(entry.count);
        bytes += ',';
        // The text is the one field that may hold a comma or a quote, so it alone is quoted: 1"2
        // becomes "1""2".
        bytes += CsvQuoted(entry.text);
        bytes += "\r\n";
    }
    return SaveWholeFile(path, bytes, errorText);
}
