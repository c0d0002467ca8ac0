#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of one test's own: initdb and pg_ctl in a temporary folder, listening on
// 127.0.0.1 at a free port, one user with a password and one database. PostgreSQL refuses to run
// as root, so under root the server runs as `nobody` in a folder it owns. The password is only
// in passFile(), in libpq's format (mode 0600, as libpq wants).
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    bool started() const { return started_; }
    QString whyNot() const { return whyNot_; } // when not started
    int port() const { return port_; }
    QString passFile() const { return passFile_; }
    static QString user() { return QStringLiteral("px550"); }
    static QString database() { return QStringLiteral("px550"); }
    // postgresql://px550@127.0.0.1:PORT/px550, without a password.
    QString url() const;
    // psql's output (unaligned, no headers) of `sql` in the database; empty on failure.
    QString Psql(const QString &sql) const;

private:
    bool RunTool(const QString &tool, const QStringList &arguments, QString *output = nullptr);
    // psql as the test's user on `database`, `options` before the statement.
    bool RunPsql(const QString &database, const QStringList &options, const QString &sql,
                 QString *output, QString *error = nullptr) const;
    QTemporaryDir dir_;
    QString passFile_;
    int port_ = 0;
    bool started_ = false;
    bool asNobody_ = false;
    QString whyNot_;
};
