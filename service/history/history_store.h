#pragma once
#include "service/history/history_entry.h"
#include "service/history/history_location.h"

#include <QString>
#include <optional>
#include <vector>

// The store of the change history: the rows in one table, on SQLite or PostgreSQL.

struct HistoryFilter
{
    std::optional<int> address;
    QString code;                   // empty: every code
    std::optional<QDateTime> since; // inclusive
    std::optional<QDateTime> until; // exclusive
    int limit = 0;                  // the newest N; 0: all
};

// The schema version this program writes. A store with a newer one is refused.
constexpr int HistorySchemaVersion = 1;

// One connection to the store, used only on the thread that opened it (Qt SQL's rule).
class HistoryStore
{
public:
    HistoryStore();
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Opens the store, creating it (and its folder) where missing and bringing an older schema
    // up to date. False with `error` saying where and why.
    bool Open(const HistoryLocation &location, QString *error);
    bool IsOpen() const;
    int SchemaVersion(); // of the open store; 0 when none

    // False with `error` when the row could not be written. Several rows go in one transaction.
    bool Insert(const std::vector<HistoryEntry> &entries, QString *error);
    // Whether the open store would take a write now (it answers, and no other program holds
    // it past the busy timeout): after a failed Insert, whether the store or the rows failed.
    bool TakesWrites();
    // Oldest first.
    std::optional<std::vector<HistoryEntry>> Query(const HistoryFilter &filter, QString *error);

private:
    bool Migrate(QString *error);
    QString connectionName_;
    bool postgres_ = false;
    QString shown_;
};
