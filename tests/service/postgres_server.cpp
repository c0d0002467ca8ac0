#include "tests/service/postgres_server.h"
#include "tests/support/free_port.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ToolDir = QStringLiteral("/usr/lib/postgresql/15/bin/");
// Goes unescaped into the client's password file, so it must hold no colon or backslash: libpq
// reads those as separator and escape.
const QString Password = QStringLiteral("line-5-secret");

// Narrows the mode to the owner because libpq ignores a password file that group or others can
// access.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

PostgresServer::PostgresServer()
{
    if (!QFile::exists(ToolDir + QStringLiteral("initdb"))) {
        whyNot_ = QStringLiteral("PostgreSQL 15 is not installed (Debian: postgresql)");
        return;
    }
    if (!dir_.isValid()) {
        whyNot_ = QStringLiteral("no temporary folder");
        return;
    }
    asNobody_ = ::geteuid() == 0;
    const passwd *nobody = asNobody_ ? ::getpwnam("nobody") : nullptr;
    if (asNobody_ && (!nobody || ::chown(dir_.path().toLocal8Bit().constData(), nobody->pw_uid,
                                         nobody->pw_gid) != 0)) {
        whyNot_ = QStringLiteral("running as root, and the folder cannot be given to nobody");
        return;
    }
    const QString serverPassword = dir_.filePath(QStringLiteral("initdb-password"));
    if (!WriteFile(serverPassword, Password.toUtf8()) ||
        (asNobody_ &&
         ::chown(serverPassword.toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0)) {
        whyNot_ = QStringLiteral("cannot write the password for initdb");
        return;
    }
    port_ = FreeLoopbackPort();
    const QString data = dir_.filePath(QStringLiteral("data"));
    if (!RunTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), user(),
                  QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile"),
                  serverPassword, QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--no-sync")}))
        return;
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                .arg(port_)
                                .arg(dir_.path());
    if (!RunTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
                  dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                  QStringLiteral("start")}))
        return;
    started_ = true;
    // The client's password file is ours (the test's user), as an operator's would be.
    passFile_ = dir_.filePath(QStringLiteral("client.pgpass"));
    if (!WriteFile(
            passFile_,
            QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(port_).arg(user(), Password).toUtf8())) {
        whyNot_ = QStringLiteral("cannot write the client's password file");
        started_ = false;
        return;
    }
    QString error;
    if (!RunPsql(QStringLiteral("postgres"), {},
                 QStringLiteral("CREATE DATABASE %1").arg(database()), nullptr, &error)) {
        whyNot_ = QStringLiteral("CREATE DATABASE failed: ") + error;
        started_ = false;
    }
}

PostgresServer::~PostgresServer()
{
    // Goes by the pid file, not started_, so a server left up by a later failed step is stopped
    // too. Immediate mode skips the shutdown checkpoint, and -w waits for the end before dir_ is
    // removed.
    if (port_ && QFile::exists(dir_.filePath(QStringLiteral("data/postmaster.pid"))))
        RunTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

QString PostgresServer::url() const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(port_).arg(database());
}

QString PostgresServer::Psql(const QString &sql) const
{
    QString output;
    if (!RunPsql(database(), {QStringLiteral("-A"), QStringLiteral("-t")}, sql, &output))
        return {};
    return output.trimmed();
}

bool PostgresServer::RunPsql(const QString &database, const QStringList &options,
                             const QString &sql, QString *output, QString *error) const
{
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSFILE"), passFile_);
    psql.setProcessEnvironment(environment);
    psql.start(QStringLiteral("psql"),
               QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(port_), QStringLiteral("-U"), user(),
                           QStringLiteral("-d"), database} +
                   options +
                   QStringList{QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                               QStringLiteral("-c"), sql});
    const bool ran = psql.waitForFinished(30000) && psql.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(psql.readAllStandardOutput());
    if (error)
        *error = QString::fromUtf8(psql.readAllStandardError());
    return ran;
}

bool PostgresServer::RunTool(const QString &tool, const QStringList &arguments, QString *output)
{
    QProcess process;
    // The test's current folder may be closed to nobody; this one is not.
    process.setWorkingDirectory(dir_.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asNobody_)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                  QStringLiteral("--"), ToolDir + tool} +
                          arguments);
    else
        process.start(ToolDir + tool, arguments);
    // False also when the tool could not be started or ran past 60 seconds.
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString said = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = said;
    // Keeps the first reason, and only the tail of the output, where the error usually stands.
    if (!ok && whyNot_.isEmpty())
        whyNot_ = tool + QStringLiteral(" failed: ") + said.right(600);
    return ok;
}
