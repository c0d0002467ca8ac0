#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The change history: every write to a unit, from any front end, as one row of a database.
// SQLite on this PC by default, PostgreSQL where a team shares one; one schema on both.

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

// Where the history lives.
struct HistoryLocation
{
    enum class Kind { Sqlite, Postgres };
    Kind kind = Kind::Sqlite;
    QString sqlitePath;
    // PostgreSQL: libpq's own keywords; the password comes from PGPASSFILE, ~/.pgpass or a
    // passfile= option, never from the location itself.
    QString host;
    int port = 5432;
    QString user;
    QString database;
    QString options; // "passfile=/etc/px550/pg.pass sslmode=require"
    QString shown;   // how it is named to the operator
};

// The default SQLite file: $XDG_DATA_HOME/PX550/history.sqlite.
QString DefaultHistoryPath();

// A location from --history-db, else PX550_HISTORY_DB, else the default file.
// `text`: postgresql://[USER@]HOST[:PORT]/DATABASE[?KEYWORD=VALUE&...], sqlite:PATH or a
// path. A password in it is refused (secrets on a command line end up in shell histories and
// process lists), shown masked. None with `error`.
std::optional<HistoryLocation> ParseHistoryLocation(const QString &text, QString *error);
std::optional<HistoryLocation> ChosenHistoryLocation(const QString &option, QString *error);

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

// "2024-05-01T12:00:00.000Z"
QString HistoryTimeText(const QDateTime &time);
// ISO 8601 date or date-time; a date or a time without a zone counts as UTC.
std::optional<QDateTime> ParseHistoryTime(const QString &text);

// The history as CSV (a header line, then one line per row) and as JSON objects.
QByteArray HistoryCsv(const std::vector<HistoryEntry> &entries);
QStringList HistoryColumnTitles();
QStringList HistoryRowTexts(const HistoryEntry &entry); // in HistoryColumnTitles' order
QJsonObject HistoryJson(const HistoryEntry &entry);
