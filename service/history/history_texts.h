#pragma once
#include "service/history/history_entry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>
#include <vector>

// The history's rows as the front ends show them: as CSV (a header line, then one line per row),
// as columns of a table and as JSON objects.
QByteArray HistoryCsv(const std::vector<HistoryEntry> &entries);
QStringList HistoryColumnTitles();
QStringList HistoryRowTexts(const HistoryEntry &entry); // in HistoryColumnTitles' order
QJsonObject HistoryJson(const HistoryEntry &entry);
