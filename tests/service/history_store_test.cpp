// The change history's store on both back-ends, each the real thing: a SQLite file and a
// PostgreSQL server of the test's own; read back through the store and through sqlite3 and psql.
#include "service/history/history_recorder.h"
#include "service/history/history_store.h"
#include "service/history/history_texts.h"
#include "tests/service/postgres_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QDateTime Utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

HistoryEntry Row(const char *time, int address, const char *code, std::optional<QString> before,
                 std::optional<QString> sent, std::optional<QString> readBack,
                 const QString &outcome, const QString &reason = {})
{
    HistoryEntry entry =
        NewHistoryEntry(QStringLiteral("px550ctl 1.0"), QStringLiteral("/dev/ttyUSB0"), address);
    entry.time = Utc(time);
    entry.deviceType = QStringLiteral("E_SSI");
    entry.softwareVersion = QStringLiteral("H1-S5");
    entry.code = QString::fromLatin1(code);
    entry.before = std::move(before);
    entry.sent = std::move(sent);
    entry.readBack = std::move(readBack);
    entry.outcome = outcome;
    entry.reason = reason;
    return entry;
}

// The server is started once for every PostgreSQL case of this binary.
PostgresServer &SharedServer()
{
    static PostgresServer server;
    return server;
}

QString Sqlite3(const QString &file, const QString &sql)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {file, sql});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return {};
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

enum class Backend { Sqlite, Postgres };

class HistoryStoreTest : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Backend::Sqlite) {
            sqliteFile_ = dir_.filePath(QStringLiteral("PX550/history.sqlite"));
            text_ = sqliteFile_;
            return;
        }
        if (!SharedServer().started())
            GTEST_SKIP() << "no PostgreSQL server: " << SharedServer().whyNot().toStdString();
        // Each case starts from an empty database.
        SharedServer().Psql(QStringLiteral("DROP TABLE IF EXISTS change_history, history_schema"));
        text_ = SharedServer().url() + QStringLiteral("?passfile=") + SharedServer().passFile();
    }

    HistoryLocation Location()
    {
        QString error;
        const auto location = ParseHistoryLocation(text_, &error);
        EXPECT_TRUE(location) << error.toStdString();
        return location.value_or(HistoryLocation{});
    }

    // What an outside reader finds: `sql`'s rows, columns split by |.
    QString Outside(const QString &sql)
    {
        return GetParam() == Backend::Sqlite ? Sqlite3(sqliteFile_, sql) : SharedServer().Psql(sql);
    }

    QTemporaryDir dir_;
    QString sqliteFile_;
    QString text_;
};

TEST_P(HistoryStoreTest, RowsComeBackAsWrittenAndTheFiltersPickThem)
{
    HistoryStore store;
    QString error;
    ASSERT_TRUE(store.Open(Location(), &error)) << error.toStdString();
    const QString awkward = QStringLiteral("K\u00fchler \"B\", line 5; ticket 7\nsecond line");
    const std::vector<HistoryEntry> rows{
        Row("2024-05-01T10:00:00.250Z", 5, "PPR", QStringLiteral("1024"), QStringLiteral("2048"),
            QStringLiteral("2048"), HistoryOutcome::Verified, QStringLiteral("new encoder")),
        Row("2024-05-01T11:00:00Z", 5, "DIR", QStringLiteral("Up"), QStringLiteral("Down"),
            std::nullopt, HistoryOutcome::Failed),
        Row("2024-05-02T09:00:00Z", 9, "PPR", std::nullopt, QStringLiteral("4096"),
            QStringLiteral("4096"), HistoryOutcome::Verified, awkward),
        Row("2024-05-03T00:00:00Z", 5, "PPR", QStringLiteral("2048"), QStringLiteral("1000"),
            QStringLiteral("1000"), HistoryOutcome::Verified),
    };
    ASSERT_TRUE(store.Insert({rows[0]}, &error)) << error.toStdString(); // alone
    ASSERT_TRUE(store.Insert({rows[1], rows[2], rows[3]}, &error)) << error.toStdString();

    const auto all = store.Query({}, &error);
    ASSERT_TRUE(all) << error.toStdString();
    ASSERT_EQ(all->size(), 4u);
    const HistoryEntry &first = all->front();
    EXPECT_EQ(HistoryRowTexts(first), HistoryRowTexts(rows[0]));
    EXPECT_EQ(first.time, rows[0].time);          // milliseconds kept
    EXPECT_FALSE((*all)[1].readBack.has_value()); // unknown stays unknown, not ""
    EXPECT_FALSE((*all)[2].before.has_value());
    EXPECT_EQ((*all)[2].reason, awkward);

    struct Case
    {
        const char *name;
        HistoryFilter filter;
        std::vector<std::size_t> expected; // indexes into rows, oldest first
    };
    const std::vector<Case> cases{
        {"an address", {5, {}, {}, {}, 0}, {0, 1, 3}},
        {"an address and a code in any case", {5, QStringLiteral("ppr"), {}, {}, 0}, {0, 3}},
        {"since is inclusive", {{}, {}, Utc("2024-05-01T11:00:00Z"), {}, 0}, {1, 2, 3}},
        {"until is exclusive", {{}, {}, {}, Utc("2024-05-02T09:00:00Z"), 0}, {0, 1}},
        {"a day", {{}, {}, Utc("2024-05-02T00:00:00Z"), Utc("2024-05-03T00:00:00Z"), 0}, {2}},
        {"the newest two", {{}, {}, {}, {}, 2}, {2, 3}},
        {"an address nobody wrote to", {31, {}, {}, {}, 0}, {}},
    };
    for (const Case &c : cases) {
        const auto found = store.Query(c.filter, &error);
        ASSERT_TRUE(found) << c.name << ": " << error.toStdString();
        std::vector<QString> codesAndTimes, expected;
        for (const HistoryEntry &entry : *found)
            codesAndTimes.push_back(entry.code + HistoryTimeText(entry.time));
        for (std::size_t i : c.expected)
            expected.push_back(rows[i].code + HistoryTimeText(rows[i].time));
        EXPECT_EQ(codesAndTimes, expected) << c.name;
    }

    // An outside reader sees the same row, with NULL for what nobody knows.
    EXPECT_EQ(Outside(QStringLiteral("SELECT address, code, value_before, value_sent, "
                                     "coalesce(value_read_back, 'NULL'), outcome FROM "
                                     "change_history WHERE code = 'DIR'")),
              QStringLiteral("5|DIR|Up|Down|NULL|failed"));
}

TEST_P(HistoryStoreTest, TheSchemaHasAVersionAndANewerOneIsRefused)
{
    {
        HistoryStore store;
        QString error;
        ASSERT_TRUE(store.Open(Location(), &error)) << error.toStdString();
        EXPECT_EQ(store.SchemaVersion(), HistorySchemaVersion);
        ASSERT_TRUE(store.Insert(
            {Row("2024-05-01T10:00:00Z", 3, "UNI", QStringLiteral("mm"), QStringLiteral("Inch"),
                 QStringLiteral("Inch"), HistoryOutcome::Verified)},
            &error));
    }
    if (GetParam() == Backend::Sqlite)
        EXPECT_EQ(Outside(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(Outside(QStringLiteral("SELECT version FROM history_schema")),
              QString::number(HistorySchemaVersion));
    {
        // Opened again: migrating is a no-op, the rows stay.
        HistoryStore store;
        QString error;
        ASSERT_TRUE(store.Open(Location(), &error)) << error.toStdString();
        const auto rows = store.Query({}, &error);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), 1u);
    }
    // A store made by a later program is left alone.
    Outside(QStringLiteral("UPDATE history_schema SET version = 99"));
    HistoryStore store;
    QString error;
    EXPECT_FALSE(store.Open(Location(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("version 99"))) << error.toStdString();
}

TEST_P(HistoryStoreTest, TheRecorderWritesRowsFromEveryThread)
{
    std::atomic<int> problems{0};
    {
        HistoryRecorder recorder(Location(), [&problems](const QString &) { ++problems; });
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&recorder, t] {
                for (int i = 0; i < 25; ++i)
                    recorder.Record(
                        Row("2024-05-01T10:00:00Z", t, "PPR", {}, {}, {}, HistoryOutcome::Set));
            });
        for (std::thread &writer : writers)
            writer.join();
        ASSERT_TRUE(recorder.Flush());
        EXPECT_EQ(recorder.Problem().value_or(QString()).toStdString(), "");
    }
    EXPECT_EQ(problems, 0);
    EXPECT_EQ(Outside(QStringLiteral("SELECT count(*) FROM change_history")),
              QStringLiteral("100"));
    EXPECT_EQ(Outside(QStringLiteral("SELECT count(*) FROM change_history WHERE address = 3")),
              QStringLiteral("25"));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryStoreTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend> &info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// Programs that open a new store at the same moment (the gateway's recorder and a px550ctl
// started beside it) each open it and write: the one that turns the new file to WAL is waited
// for, not failed.
TEST(HistoryStore, ProgramsOpeningANewStoreAtOnceAllWrite)
{
    constexpr int Rounds = 10, Writers = 4;
    QTemporaryDir dir;
    for (int round = 0; round < Rounds; ++round) {
        const QString file = dir.filePath(QStringLiteral("history-%1.sqlite").arg(round));
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < Writers; ++w) {
            writers.push_back(std::make_unique<QProcess>());
            writers.back()->start(QStringLiteral(HISTORY_WRITER_PATH), {file, QString::number(w)});
            ASSERT_TRUE(writers.back()->waitForStarted(5000));
        }
        for (auto &writer : writers) // each waits for its byte: they go together
            writer->write("g");
        for (auto &writer : writers)
            writer->waitForBytesWritten(1000);
        for (auto &writer : writers) {
            ASSERT_TRUE(writer->waitForFinished(30000));
            EXPECT_EQ(writer->exitCode(), 0)
                << "round " << round << ": " << writer->readAllStandardError().toStdString();
        }
        EXPECT_EQ(Sqlite3(file, QStringLiteral("SELECT count(*) FROM change_history")),
                  QString::number(Writers));
    }
}

// Without a user in the environment (a service, a CI runner) the account's name is looked up,
// by rows made on many threads at once, as the gateway's lines make them.
TEST(HistoryEntryTest, RowsMadeOnManyThreadsWithoutUserInTheEnvironmentNameTheAccount)
{
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(5000));
    const QString account = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(account.isEmpty());
    std::map<QByteArray, QByteArray> saved;
    for (const char *name : {"USER", "LOGNAME", "USERNAME"}) {
        saved[name] = qgetenv(name);
        qunsetenv(name);
    }
    std::vector<std::vector<QString>> users(8);
    std::vector<std::thread> makers;
    for (std::vector<QString> &made : users)
        makers.emplace_back([&made] {
            for (int i = 0; i < 2000; ++i)
                made.push_back(NewHistoryEntry(QStringLiteral("test"), {}, 1).user);
        });
    for (std::thread &maker : makers)
        maker.join();
    for (const auto &[name, value] : saved)
        if (!value.isNull())
            qputenv(name.constData(), value);
    for (const std::vector<QString> &made : users)
        for (const QString &user : made)
            ASSERT_EQ(user.toStdString(), account.toStdString());
}

// A SQLite store that cannot be made: a file stands where its folder should be, until it goes.
struct BlockedStore
{
    BlockedStore()
    {
        QFile file(blocker);
        file.open(QIODevice::WriteOnly);
        QString error;
        location = ParseHistoryLocation(dir.filePath(QStringLiteral("not-a-folder/history.sqlite")),
                                        &error);
    }
    QTemporaryDir dir;
    QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    std::optional<HistoryLocation> location;
};

TEST(HistoryRecorder, AStoreThatIsAwayIsToldOnceAndTheRowsDoNotWait)
{
    BlockedStore store;
    ASSERT_TRUE(store.location && QFile::exists(store.blocker));
    std::atomic<int> told{0};
    HistoryRecorder recorder(*store.location, [&told](const QString &) { ++told; });
    for (int i = 0; i < 3; ++i) {
        recorder.Record(Row("2024-05-01T10:00:00Z", 1, "PPR", {}, {}, {}, HistoryOutcome::Set));
        ASSERT_TRUE(recorder.Flush());
    }
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(recorder.Problem());
    EXPECT_TRUE(recorder.Problem()->contains(QStringLiteral("not-a-folder")))
        << recorder.Problem()->toStdString();
}

// A store that is away a while (its folder blocked here; a database server restarting in a
// plant) loses nothing of a program that runs on: the rows wait, in order, and go in once it is
// back; past the limit the oldest are given up, and the store's return says how many.
TEST(HistoryRecorder, RowsWaitForAStoreThatIsAwayAndGoInOnceItIsBack)
{
    BlockedStore store;
    ASSERT_TRUE(store.location && QFile::exists(store.blocker));
    const HistoryLocation &location = *store.location;
    std::atomic<int> told{0};
    std::promise<HistoryRecorder::Back> back;
    HistoryRecorder recorder(
        location, [&told](const QString &) { ++told; },
        [&back](const HistoryRecorder::Back &b) { back.set_value(b); }, 20);
    const int rows = static_cast<int>(HistoryRecorder::MaxWaiting) + 5;
    for (int i = 0; i < rows; ++i)
        recorder.Record(
            Row("2024-05-01T10:00:00Z", 1, "PPR", {}, QString::number(i), {}, HistoryOutcome::Set));
    ASSERT_TRUE(recorder.Flush()) << "rows that met the store away do not hold up a flush";
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(recorder.Problem());
    EXPECT_EQ(recorder.Waiting(), HistoryRecorder::MaxWaiting);

    ASSERT_TRUE(QFile::remove(store.blocker)); // the store can be made again
    auto future = back.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const HistoryRecorder::Back came = future.get();
    EXPECT_EQ(came.written, HistoryRecorder::MaxWaiting);
    EXPECT_EQ(came.lost, 5u);
    EXPECT_FALSE(recorder.Problem());
    EXPECT_EQ(recorder.Waiting(), 0u);
    EXPECT_EQ(Sqlite3(location.sqlitePath,
                      QStringLiteral("SELECT count(*), min(id), min(CAST(value_sent AS INTEGER)), "
                                     "max(CAST(value_sent AS INTEGER)) FROM change_history")),
              QStringLiteral("%1|1|5|%2").arg(HistoryRecorder::MaxWaiting).arg(rows - 1));
    // The oldest kept went in first.
    EXPECT_EQ(Sqlite3(location.sqlitePath,
                      QStringLiteral("SELECT value_sent FROM change_history WHERE id = 1")),
              QStringLiteral("5"));
}

// A row the store refuses while it takes writes (here a trigger of the store's own) is at
// fault, not the store: it alone is given up and told; the rows around it go in.
TEST(HistoryRecorder, ARowTheStoreRefusesIsGivenUpAloneAndHoldsUpNoOther)
{
    QTemporaryDir dir;
    QString error;
    const auto location =
        ParseHistoryLocation(dir.filePath(QStringLiteral("history.sqlite")), &error);
    ASSERT_TRUE(location);
    {
        HistoryStore made;
        ASSERT_TRUE(made.Open(*location, &error)) << error.toStdString();
    }
    ASSERT_TRUE(Sqlite3(location->sqlitePath,
                        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON change_history "
                                       "WHEN NEW.value_sent = 'bad' "
                                       "BEGIN SELECT RAISE(ABORT, 'not this one'); END; "
                                       "SELECT 'made'"))
                    .contains(QStringLiteral("made")));
    std::vector<QString> told;
    std::mutex toldMutex;
    HistoryRecorder recorder(*location, [&](const QString &problem) {
        std::lock_guard lock(toldMutex);
        told.push_back(problem);
    });
    for (const char *sent : {"1", "bad", "2"})
        recorder.Record(Row("2024-05-01T10:00:00Z", 1, "PPR", {}, QString::fromLatin1(sent), {},
                            HistoryOutcome::Set));
    ASSERT_TRUE(recorder.Flush());
    recorder.Record(
        Row("2024-05-01T10:00:01Z", 1, "PPR", {}, QStringLiteral("3"), {}, HistoryOutcome::Set));
    ASSERT_TRUE(recorder.Flush());
    EXPECT_EQ(recorder.Waiting(), 0u);
    EXPECT_EQ(Sqlite3(location->sqlitePath,
                      QStringLiteral("SELECT group_concat(value_sent) FROM change_history")),
              QStringLiteral("1,2,3"));
    std::lock_guard lock(toldMutex);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("not this one")) &&
                told[0].contains(QStringLiteral("refused 1 row")))
        << told[0].toStdString();
}

} // namespace
