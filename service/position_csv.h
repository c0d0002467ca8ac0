#pragma once
#include <QDateTime>
#include <QString>
#include <vector>

// One entry of the window's position list, as it arrived.
struct PositionListEntry
{
    QDateTime receivedUtc;
    qint64 count = 0;
    QString text; // as shown
};

// Saves the list as CSV: the header "time,count,position", then one row per entry with its
// receive time (ISO 8601 UTC, milliseconds), the count and the text shown, each line ended by
// CR LF. The file is replaced whole or not at all; on failure `errorText` gives the reason.
bool SavePositionCsv(const QString &path, const std::vector<PositionListEntry> &entries,
                     QString *errorText);

// A CSV field in double quotes, inner quotes doubled.
QByteArray CsvQuoted(const QString &text);
