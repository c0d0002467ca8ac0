#pragma once
#include <QString>
#include <optional>

// Where the change history lives: SQLite on this PC by default, PostgreSQL where a team shares
// one; one schema on both.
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
