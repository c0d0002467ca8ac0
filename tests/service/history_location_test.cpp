// Where the change history lives: the texts of --history-db and PX550_HISTORY_DB, and which of
// them is taken.
#include "service/history/history_location.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(HistoryLocation, TextsAreReadAndPasswordsRefusedMasked)
{
    struct Case
    {
        QString text;
        bool ok;
        HistoryLocation::Kind kind;
        QString where;   // sqlite: the path; postgres: user@host:port/database?options
        QString inError; // when refused
    };
    using Kind = HistoryLocation::Kind;
    const std::vector<Case> cases{
        {QStringLiteral("postgresql://ops@db.plant:6543/history?sslmode=require&passfile=/etc/pw"),
         true,
         Kind::Postgres,
         QStringLiteral("ops@db.plant:6543/history?sslmode=require;passfile=/etc/pw"),
         {}},
        {QStringLiteral("postgres://db.plant/history"),
         true,
         Kind::Postgres,
         QStringLiteral("@db.plant:5432/history?"),
         {}},
        {QStringLiteral("postgresql://ops:hunter2@db/history"),
         false,
         Kind::Postgres,
         {},
         QStringLiteral("postgresql://ops:***@db/history")},
        {QStringLiteral("postgresql://ops:p@ss/w@db/history"),
         false,
         Kind::Postgres,
         {},
         QStringLiteral("postgresql://ops:***@db/history")},
        {QStringLiteral("postgresql://ops@db/history?password=hunter2"),
         false,
         Kind::Postgres,
         {},
         QStringLiteral("password")},
        {QStringLiteral("postgresql://db.plant"),
         false,
         Kind::Postgres,
         {},
         QStringLiteral("a host and a database")},
        {QStringLiteral("sqlite:/srv/px550/history.sqlite"),
         true,
         Kind::Sqlite,
         QStringLiteral("/srv/px550/history.sqlite"),
         {}},
        {QStringLiteral("relative/history.sqlite"),
         true,
         Kind::Sqlite,
         QStringLiteral("relative/history.sqlite"),
         {}},
    };
    for (const Case &c : cases) {
        QString error;
        const auto location = ParseHistoryLocation(c.text, &error);
        ASSERT_EQ(location.has_value(), c.ok)
            << c.text.toStdString() << ": " << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(c.inError)) << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("hunter2"))) << error.toStdString();
            EXPECT_FALSE(error.contains(QStringLiteral("p@ss"))) << error.toStdString();
            continue;
        }
        EXPECT_EQ(location->kind, c.kind) << c.text.toStdString();
        const QString where = c.kind == Kind::Sqlite
                                  ? location->sqlitePath
                                  : QStringLiteral("%1@%2:%3/%4?%5")
                                        .arg(location->user, location->host)
                                        .arg(location->port)
                                        .arg(location->database, location->options);
        EXPECT_EQ(where, c.where) << c.text.toStdString();
    }
}

TEST(HistoryLocation, TheOptionWinsOverTheEnvironmentWhichWinsOverTheDefault)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qunsetenv("PX550_HISTORY_DB");
    QString error;
    EXPECT_EQ(ChosenHistoryLocation({}, &error)->sqlitePath,
              data.filePath(QStringLiteral("PX550/history.sqlite")));
    qputenv("PX550_HISTORY_DB", "/srv/shared.sqlite");
    EXPECT_EQ(ChosenHistoryLocation({}, &error)->sqlitePath, QStringLiteral("/srv/shared.sqlite"));
    EXPECT_EQ(ChosenHistoryLocation(QStringLiteral("mine.sqlite"), &error)->sqlitePath,
              QStringLiteral("mine.sqlite"));
    qunsetenv("PX550_HISTORY_DB");
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
