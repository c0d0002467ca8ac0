#include "service/history/history_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// How long a program waits for another one writing the same SQLite file.
constexpr int BusyTimeoutMs = 5000;

// Qt binds a null QString as NULL: an empty text must stay a text.
QString NotNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant TextOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<QString> OptionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

QString Described(const QSqlError &error)
{
    QString text = error.driverText();
    if (!error.databaseText().isEmpty())
        text += QStringLiteral(": ") + error.databaseText().trimmed();
    return text;
}

// Turning a new file to WAL needs it to itself and, unlike every other statement, does not
// wait for the busy timeout: another program opening the same new store at that moment is
// waited for here, as long as the timeout would.
bool SwitchToWal(QSqlQuery &pragma)
{
    constexpr int SqliteBusy = 5;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return true;
        const bool busy = (pragma.lastError().nativeErrorCode().toInt() & 0xff) == SqliteBusy;
        if (!busy || waited.elapsed() >= BusyTimeoutMs)
            return false;
        QThread::msleep(10);
    }
}

// Each version's steps, applied in order from the store's version to ours. %ID is the row
// key, the one thing the two servers spell differently.
const std::vector<QStringList> &Migrations()
{
    static const std::vector<QStringList> steps{
        {
            QStringLiteral("CREATE TABLE change_history ("
                           "id %ID, time_utc TEXT NOT NULL, user_name TEXT NOT NULL,"
                           " host TEXT NOT NULL, program TEXT NOT NULL, line TEXT NOT NULL,"
                           " address INTEGER NOT NULL, device_type TEXT NOT NULL,"
                           " software_version TEXT NOT NULL, code TEXT NOT NULL,"
                           " value_before TEXT, value_sent TEXT, value_read_back TEXT,"
                           " outcome TEXT NOT NULL, reason TEXT NOT NULL)"),
            // history --address A reads one unit's rows in time order.
            QStringLiteral("CREATE INDEX change_history_address ON change_history "
                           "(address, time_utc)"),
            QStringLiteral("CREATE INDEX change_history_time ON change_history (time_utc)"),
        },
    };
    return steps;
}

const char *const Columns = "time_utc, user_name, host, program, line, address, device_type, "
                            "software_version, code, value_before, value_sent, "
                            "value_read_back, outcome, reason";

} // namespace

HistoryStore::HistoryStore()
{
    static std::atomic<int> next{0};
    connectionName_ = QStringLiteral("px550-history-%1").arg(next++);
}

HistoryStore::~HistoryStore()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool HistoryStore::Open(const HistoryLocation &location, QString *error)
{
    shown_ = location.shown;
    postgres_ = location.kind == HistoryLocation::Kind::Postgres;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("change history %1: %2").arg(shown_, why);
        return false;
    };
    const QString driver = postgres_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(QStringLiteral("Qt's %1 driver is not installed (Debian: %2)")
                        .arg(driver, postgres_ ? QStringLiteral("libqt6sql6-psql")
                                               : QStringLiteral("libqt6sql6-sqlite")));
    if (QSqlDatabase::contains(connectionName_)) // opened again after a failure
        QSqlDatabase::removeDatabase(connectionName_);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName_);
    if (postgres_) {
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        db.setDatabaseName(location.database);
        db.setConnectOptions(location.options);
    } else {
        const QFileInfo file(location.sqlitePath);
        if (!QDir().mkpath(file.absolutePath()))
            return fail(QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
        db.setDatabaseName(location.sqlitePath);
        // Another program writing at the same moment is waited for, off the wire's thread.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    }
    if (!db.open())
        return fail(Described(db.lastError()));
    if (postgres_) {
        // CREATE ... IF NOT EXISTS would tell its NOTICE on stderr at every start.
        QSqlQuery quiet(db);
        quiet.exec(QStringLiteral("SET client_min_messages = warning"));
    } else {
        QSqlQuery pragma(db);
        // WAL: readers never wait for the writer; NORMAL keeps the file whole on a crash and
        // saves a sync per row.
        if (!SwitchToWal(pragma) || !pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return fail(Described(pragma.lastError()));
    }
    if (!Migrate(error)) {
        db.close();
        return false;
    }
    return true;
}

bool HistoryStore::IsOpen() const
{
    return QSqlDatabase::contains(connectionName_) &&
           QSqlDatabase::database(connectionName_, false).isOpen();
}

int HistoryStore::SchemaVersion()
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!query.exec(QStringLiteral("SELECT version FROM history_schema")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

bool HistoryStore::Migrate(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    bool inTransaction = false;
    const auto fail = [&](const QSqlError &sqlError) {
        if (error)
            *error = QStringLiteral("change history %1: %2").arg(shown_, Described(sqlError));
        if (inTransaction)
            postgres_ ? db.rollback() : QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    QSqlQuery query(db);
    // Two programs starting on a new store at once: one creates it, the other then finds it
    // made. SQLite takes the write lock at BEGIN IMMEDIATE, PostgreSQL an advisory lock.
    if (postgres_) {
        if (!db.transaction())
            return fail(db.lastError());
        inTransaction = true;
        if (!query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(550550)")))
            return fail(query.lastError());
    } else if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        return fail(query.lastError());
    }
    inTransaction = true;
    const auto commit = [&] {
        if (postgres_ ? db.commit() : query.exec(QStringLiteral("COMMIT")))
            return true;
        return fail(postgres_ ? db.lastError() : query.lastError());
    };
    if (!query.exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS history_schema (version INTEGER NOT NULL)")))
        return fail(query.lastError());
    if (!query.exec(QStringLiteral("SELECT version FROM history_schema")))
        return fail(query.lastError());
    int version = 0;
    const bool hasRow = query.next();
    if (hasRow)
        version = query.value(0).toInt();
    query.finish();
    if (version > HistorySchemaVersion) {
        if (error)
            *error = QStringLiteral("change history %1: its schema is version %2, newer than this "
                                    "program's %3; update the program")
                         .arg(shown_)
                         .arg(version)
                         .arg(HistorySchemaVersion);
        postgres_ ? db.rollback() : query.exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    const QString id = postgres_ ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                                 : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    for (int step = version; step < HistorySchemaVersion; ++step)
        for (QString statement : Migrations()[static_cast<std::size_t>(step)])
            if (!query.exec(statement.replace(QStringLiteral("%ID"), id)))
                return fail(query.lastError());
    if (version != HistorySchemaVersion) {
        query.prepare(hasRow ? QStringLiteral("UPDATE history_schema SET version = ?")
                             : QStringLiteral("INSERT INTO history_schema (version) VALUES (?)"));
        query.addBindValue(HistorySchemaVersion);
        if (!query.exec())
            return fail(query.lastError());
    }
    return commit();
}

bool HistoryStore::Insert(const std::vector<HistoryEntry> &entries, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    const auto fail = [&](const QSqlError &sqlError) {
        if (error)
            *error = QStringLiteral("change history %1: %2").arg(shown_, Described(sqlError));
        if (entries.size() > 1)
            db.rollback();
        return false;
    };
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("change history %1: not open").arg(shown_);
        return false;
    }
    if (entries.size() > 1 && !db.transaction())
        return fail(db.lastError());
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO change_history (%1) VALUES "
                                 "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(Columns)));
    for (const HistoryEntry &entry : entries) {
        query.addBindValue(HistoryTimeText(entry.time));
        query.addBindValue(NotNull(entry.user));
        query.addBindValue(NotNull(entry.host));
        query.addBindValue(NotNull(entry.program));
        query.addBindValue(NotNull(entry.line));
        query.addBindValue(entry.address);
        query.addBindValue(NotNull(entry.deviceType));
        query.addBindValue(NotNull(entry.softwareVersion));
        query.addBindValue(NotNull(entry.code));
        query.addBindValue(TextOrNull(entry.before));
        query.addBindValue(TextOrNull(entry.sent));
        query.addBindValue(TextOrNull(entry.readBack));
        query.addBindValue(NotNull(entry.outcome));
        query.addBindValue(NotNull(entry.reason));
        if (!query.exec())
            return fail(query.lastError());
    }
    if (entries.size() > 1 && !db.commit())
        return fail(db.lastError());
    return true;
}

bool HistoryStore::TakesWrites()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen())
        return false;
    QSqlQuery query(db);
    if (postgres_)
        return query.exec(QStringLiteral("SELECT version FROM history_schema"));
    // The write lock itself, taken and given back: a store held by another writer is busy.
    return query.exec(QStringLiteral("BEGIN IMMEDIATE")) && query.exec(QStringLiteral("ROLLBACK"));
}

std::optional<std::vector<HistoryEntry>> HistoryStore::Query(const HistoryFilter &filter,
                                                             QString *error)
{
    QStringList conditions;
    QVariantList values;
    if (filter.address) {
        conditions << QStringLiteral("address = ?");
        values << *filter.address;
    }
    if (!filter.code.isEmpty()) {
        conditions << QStringLiteral("code = ?");
        values << filter.code.toUpper();
    }
    if (filter.since) {
        conditions << QStringLiteral("time_utc >= ?");
        values << HistoryTimeText(*filter.since);
    }
    if (filter.until) {
        conditions << QStringLiteral("time_utc < ?");
        values << HistoryTimeText(*filter.until);
    }
    QString sql = QStringLiteral("SELECT id, %1 FROM change_history").arg(QLatin1String(Columns));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The newest N are found from the end, then shown oldest first.
    sql += QStringLiteral(" ORDER BY time_utc DESC, id DESC");
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (error)
            *error =
                QStringLiteral("change history %1: %2").arg(shown_, Described(query.lastError()));
        return std::nullopt;
    }
    std::vector<HistoryEntry> entries;
    while (query.next()) {
        HistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.time = *ParseHistoryTime(query.value(1).toString());
        entry.user = query.value(2).toString();
        entry.host = query.value(3).toString();
        entry.program = query.value(4).toString();
        entry.line = query.value(5).toString();
        entry.address = query.value(6).toInt();
        entry.deviceType = query.value(7).toString();
        entry.softwareVersion = query.value(8).toString();
        entry.code = query.value(9).toString();
        entry.before = OptionalText(query.value(10));
        entry.sent = OptionalText(query.value(11));
        entry.readBack = OptionalText(query.value(12));
        entry.outcome = query.value(13).toString();
        entry.reason = query.value(14).toString();
        entries.push_back(std::move(entry));
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}
