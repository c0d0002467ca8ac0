#include "tests/cli/ctl_runner.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

CtlRun RunCtl(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral(PX550CTL_PATH), arguments);
    CtlRun run;
    if (!process.waitForStarted(5000))
        return run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList On(const std::string &port, int address)
{
    return {QStringLiteral("--port"), QString::fromStdString(port), QStringLiteral("--address"),
            QString::number(address)};
}

QString TempPath(const QString &name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}
