/*
 * Runs px550ctl as a child process for the CLI tests and gives them the arguments, paths and
 * checks they share. RunCtl fills a CtlRun only once the process has ended, and keeps its data
 * under the directory that TempPath creates. FileLines reads a file and leaves the splitting to
 * Lines.
 */
#include "tests/cli/ctl_runner.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

CtlRun RunCtl(const QStringList &arguments, int timeoutMs,
              const std::function<void(QProcess &)> &setup)
{
    QProcess process;
    // The change history of these runs stays with the tests, never in the user's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), TempPath(QStringLiteral("data")));
    environment.remove(QStringLiteral("PX550_HISTORY_DB"));
    process.setProcessEnvironment(environment);
    if (setup)
        setup(process);
    process.start(QStringLiteral(PX550CTL_PATH), arguments);
    CtlRun run;
    if (!process.waitForStarted(5000))
        return run;
    // A run that overstays is killed and reported like one that did not start: exit code -1 and no
    // output.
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
    // Created on the first call and kept until the process exits, so the same name gives the same
    // path in whichever test asks.
    static QTemporaryDir dir;
    return dir.filePath(name);
}

QList<QByteArray> Lines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    // "a\nb\n" splits into a, b and an empty piece, which is dropped; a last line without LF stays
    // and counts.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QList<QByteArray> FileLines(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Lines(file.readAll()) : QList<QByteArray>();
}

bool IsWholeCsvRow(const QByteArray &line)
{
    // 2026-12-16T00:06:11.465Z,88,3,3985,"39.85",39.85
    static const QRegularExpression row(
        R"re(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+,\d+,-?\d+,"[^"]*",(-?[\d.]+)?\r$)re");
    return row.match(QString::fromUtf8(line)).hasMatch();
}

std::size_t StreamFrames(const std::vector<DeviceFrame> &sent)
{
    return static_cast<std::size_t>(std::count_if(
        sent.begin(), sent.end(), [](const DeviceFrame &f) { return f[FrameByte::Command] == 0; }));
}

bool LastRequestIsStop(const std::vector<DeviceFrame> &received)
{
    // Skips two bytes of three characters each, then compares four: 53 54 4F 50 is STOP in ASCII.
    return !received.empty() && FrameHex(received.back()).substr(6, 11) == "53 54 4F 50";
}
