// px550ctl's writes in the change history, on a SQLite file and on a PostgreSQL server of the
// test's own: set, apply and a new address against the virtual line, then read back by
// px550ctl history and by sqlite3 or psql.
#include "tests/cli/ctl_runner.h"
#include "tests/service/postgres_server.h"
#include "tests/support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One server for the whole test program. The static is built at the first call, so a run of the
// SQLite cases alone starts none, and it lasts until the program ends. Tests therefore share its
// tables, and SetUp has to clear them.
PostgresServer &SharedServer()
{
    static PostgresServer server;
    return server;
}

enum class Backend { Sqlite, Postgres };

class CtlHistoryTest : public testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (GetParam() == Backend::Postgres) {
            // A skip in SetUp keeps the test body from running, so nothing after this line may be
            // needed by the teardown: sim_ is still null then.
            if (!SharedServer().started())
                GTEST_SKIP() << "no PostgreSQL server: " << SharedServer().whyNot().toStdString();
            // Rows of an earlier test would still be on the shared server and spoil the exact row
            // count below. The SQLite case needs no such step, as its file lies in a new folder
            // for each test.
            SharedServer().Psql(
                QStringLiteral("DROP TABLE IF EXISTS change_history, history_schema"));
        }
        // Both units start with PPR=1024 and differ in DIR. Once the test has set unit 5 to 2048,
        // cloning unit 9 onto it has two things to change: PPR back to 1024 and DIR to Down.
        sim_ = std::make_unique<SimProcess>(QStringList{"--unit", "5:E_SSI", "--unit", "9:E_SSI",
                                                        "--param", "5:PPR=1024", "--param",
                                                        "9:DIR=1", "--param", "9:PPR=1024"});
        ASSERT_TRUE(sim_->Started());
    }

    // SQLite by --history-db; PostgreSQL the way a plant sets it once: PX550_HISTORY_DB, and
    // the password in the file PGPASSFILE names.
    CtlRun Ctl(QStringList arguments)
    {
        if (GetParam() == Backend::Sqlite)
            arguments << QStringLiteral("--history-db")
                      << dir_.filePath(QStringLiteral("h.sqlite"));
        // The lambda captures nothing: GetParam is static in GoogleTest and SharedServer is a free
        // function.
        return RunCtl(arguments, 20000, [](QProcess &process) {
            QProcessEnvironment environment = process.processEnvironment();
            // An empty environment object means that the child inherits the parent's. Inserting
            // into it as it is would leave the child with the inserted variables alone, without
            // PATH or HOME, so the copy of the system's comes first.
            if (environment.isEmpty())
                environment = QProcessEnvironment::systemEnvironment();
            if (GetParam() == Backend::Postgres) {
                environment.insert(QStringLiteral("PX550_HISTORY_DB"), SharedServer().url());
                environment.insert(QStringLiteral("PGPASSFILE"), SharedServer().passFile());
            }
            process.setProcessEnvironment(environment);
        });
    }

    // Asks the store without px550ctl, so a mistake that its writer and its reader share would
    // still show. For SQLite it opens the same h.sqlite that Ctl names. If sqlite3 can't be
    // started the answer is empty text, so compare it with something that is not empty.
    QString Outside(const QString &sql)
    {
        if (GetParam() == Backend::Postgres)
            return SharedServer().Psql(sql);
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {dir_.filePath(QStringLiteral("h.sqlite")), sql});
        sqlite.waitForFinished(30000);
        // sqlite3 ends the row with a newline, which the comparison must not see.
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }

    QStringList Unit(int address) const { return On(sim_->Path(), address); }

    // Declared before sim_ and so destroyed after it: the simulator is gone before the folder is
    // removed.
    QTemporaryDir dir_;
    std::unique_ptr<SimProcess> sim_;
};

// Three writing runs on unit 5 leave four rows: one from the set, two from the apply, one from the
// new address. The expected rows stand in the order of the runs, so moving a run means moving its
// rows.
TEST_P(CtlHistoryTest, EveryWriteIsInTheHistoryWithBeforeAfterAndReason)
{
    const QString profile = dir_.filePath(QStringLiteral("unit9.json"));
    ASSERT_EQ(Ctl(Unit(9) << "backup"
                          << "-o" << profile)
                  .exitCode,
              0);

    // Gives the apply below a PPR to change; without this set both units would hold 1024 and the
    // clone would write DIR alone.
    CtlRun run = Ctl(Unit(5) << "set"
                             << "PPR=2048"
                             << "--verify"
                             << "--reason"
                             << "new encoder");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Here --reason stands before the command, in the run above after it, and both places have to
    // work. The one reason goes into both rows of the apply.
    run = Ctl(Unit(5) << "--reason"
                      << "cloned from 9"
                      << "apply" << profile);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Has to be the last write, because it moves the unit off address 5, where the other runs look
    // for it.
    run = Ctl(Unit(5) << "set"
                      << "ADR=7");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The ADR row is filed under 5, the address the unit had when it was written to, so this
    // filter finds all four rows.
    run = Ctl({"history", "--address", "5", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    struct Expected
    {
        // The three values are compared as JSON values, type included: the history carries "1024"
        // as a string, and a number 1024 would not be equal. A default QJsonValue is null, while a
        // key that is absent reads as undefined, so an unverified write must still have a readBack
        // key, holding null.
        const char *code;
        QJsonValue before, sent, readBack;
        const char *outcome;
        const char *reason;
    };
    // What the unit held, what was sent and what it read back, as the virtual unit had them.
    const std::vector<Expected> expected{
        {"PPR", "1024", "2048", "2048", "verified", "new encoder"},
        {"PPR", "2048", "1024", "1024", "verified", "cloned from 9"},
        {"DIR", "Up", "Down", "Down", "verified", "cloned from 9"},
        {"ADR", "5", "7", QJsonValue(), "set", ""}, // not asked to verify
    };
    // Stops here on a wrong count, since the loop pairs rows by index and one extra row would make
    // each later comparison fail for no reason of its own.
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size())) << run.out.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject row = rows[static_cast<qsizetype>(i)].toObject();
        const Expected &e = expected[i];
        EXPECT_EQ(row[QStringLiteral("code")].toString(), QLatin1String(e.code)) << i;
        EXPECT_EQ(row[QStringLiteral("before")], e.before) << e.code;
        EXPECT_EQ(row[QStringLiteral("sent")], e.sent) << e.code;
        EXPECT_EQ(row[QStringLiteral("readBack")], e.readBack) << e.code;
        EXPECT_EQ(row[QStringLiteral("outcome")].toString(), QLatin1String(e.outcome)) << e.code;
        EXPECT_EQ(row[QStringLiteral("reason")].toString(), QString::fromUtf8(e.reason)) << e.code;
        EXPECT_EQ(row[QStringLiteral("address")].toInt(), 5);
        EXPECT_EQ(row[QStringLiteral("deviceType")].toString(), QStringLiteral("E_SSI"));
        EXPECT_FALSE(row[QStringLiteral("softwareVersion")].toString().isEmpty());
        EXPECT_EQ(row[QStringLiteral("line")].toString(), QString::fromStdString(sim_->Path()));
        EXPECT_TRUE(
            row[QStringLiteral("program")].toString().startsWith(QLatin1String("px550ctl")));
    }

    // The filters and the other formats, over the same rows.
    run = Ctl({"history", "--code", "ppr"});
    // The code was given in lower case and still has to find both PPR rows, the one of the set and
    // the one of the apply.
    EXPECT_EQ(Lines(run.out).size(), 2) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("1024 -> 2048, reads 2048  verified")) << run.out.toStdString();
    // No row is as late as 2999, so the filter leaves nothing and the header has to come out by
    // itself.
    run = Ctl({"history", "--csv", "--address", "5", "--since", "2999-01-01"});
    EXPECT_EQ(run.out, "time,user,host,program,line,address,type,version,code,before,sent,"
                       "read back,outcome,reason\r\n");
    EXPECT_EQ(Ctl({"history", "--address", "9"}).out, QByteArray()); // only read, never written
    // An outside reader finds the same.
    EXPECT_EQ(Outside(QStringLiteral("SELECT value_before || '>' || value_sent FROM change_history "
                                     "WHERE code = 'DIR'")),
              QStringLiteral("Up>Down"));
}

INSTANTIATE_TEST_SUITE_P(Backends, CtlHistoryTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend> &info) {
                             // Makes the test names end in /Sqlite and /Postgres instead of /0 and
                             // /1. GoogleTest takes letters, digits and underscores here.
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(CtlHistory, AStoreThatIsAwaySetsAllTheSameAndSaysSoOnce)
{
    SimProcess sim({"--unit", "2:M_Sens"});
    ASSERT_TRUE(sim.Started());
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so the database can't be created there,
    // not even by root, whom a permission bit would not stop.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString away = dir.filePath(QStringLiteral("file/history.sqlite"));
    CtlRun run = RunCtl(On(sim.Path(), 2) << "set"
                                          << "DIR=Down"
                                          << "UNI=Inch"
                                          << "--history-db" << away);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Two parameters are set in the run, but the store that is away is reported once, not once per
    // write.
    EXPECT_EQ(run.err.count("change history"), 1) << run.err.toStdString();
    // A second process reads both values from the unit, which shows that the sets took effect and
    // were not just reported.
    run = RunCtl(On(sim.Path(), 2) << "get"
                                   << "DIR"
                                   << "UNI");
    EXPECT_EQ(run.out, "DIR=Down\nUNI=Inch\n");
}

TEST(CtlHistory, APasswordOnTheCommandLineIsRefusedBeforeAnythingIsSent)
{
    SimProcess sim({"--unit", "2:M_Sens"});
    ASSERT_TRUE(sim.Started());
    const CtlRun run = RunCtl(On(sim.Path(), 2) << "set"
                                                << "DIR=Down"
                                                << "--history-db"
                                                << "postgresql://ops:hunter2@db/plant");
    EXPECT_EQ(run.exitCode, 2);
    // The address is shown so the user can tell which one is meant, with stars in place of the
    // password. The next check covers the rest of the text, where the password could appear a
    // second time.
    EXPECT_TRUE(run.err.contains("postgresql://ops:***@db/plant")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("hunter2"));
    ASSERT_TRUE(sim.Sync());
    // An empty list means that not even the read of the unit's type went out.
    EXPECT_TRUE(sim.Received().empty());
}

} // namespace
