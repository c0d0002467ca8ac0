#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// The change history: every write to a unit, from any front end, as one row of a database.
// This is the row itself; history_location.h says where the rows live, history_store.h keeps
// them, history_recorder.h writes them off the wire's thread and history_rows.h makes them from
// what a write came to.

// One write to a unit. Values are texts as px550ctl shows them ("2048", "Down"); a value
// nobody knows is none.
struct HistoryEntry
{
    qint64 id = 0;  // given by the store
    QDateTime time; // UTC
    QString user;
    QString host;
    QString program; // "px550ctl 1.0"
    QString line;    // the port, or the line's name
    int address = 0;
    QString deviceType;      // "E_SSI"; empty when unknown
    QString softwareVersion; // "H1-S5"; empty when unknown
    QString code;            // the parameter's code ("PPR"), ZERO for a position reset
    std::optional<QString> before;
    std::optional<QString> sent;
    std::optional<QString> readBack;
    QString outcome; // see HistoryOutcome
    QString reason;  // empty: none given
};

// The outcomes a row may carry.
namespace HistoryOutcome {
inline const QString Verified = QStringLiteral("verified"); // read back equal to the value sent
inline const QString Set = QStringLiteral("set");           // echoed, not read back
inline const QString Differs = QStringLiteral("differs");   // echoed, read back another value
inline const QString Failed = QStringLiteral("failed");     // no matching echo
inline const QString ChangedAtUnit = QStringLiteral("changed at the unit");
} // namespace HistoryOutcome

// A row as the user, host and program of this run would write it, stamped now.
HistoryEntry NewHistoryEntry(const QString &program, const QString &line, int address);

// "2024-05-01T12:00:00.000Z"
QString HistoryTimeText(const QDateTime &time);
// ISO 8601 date or date-time; a date or a time without a zone counts as UTC.
std::optional<QDateTime> ParseHistoryTime(const QString &text);
