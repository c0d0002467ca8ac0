#pragma once
// px550ctl gateway run by a test, as a service manager would run it, and helpers for what it
// publishes.
#include "tests/gateway/broker_fixture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <csignal>

class GatewayProcess
{
public:
    // px550ctl --port PORT gateway --addresses 0,5,17 --mqtt URL EXTRA...
    GatewayProcess(const std::string &port, const std::string &url, const QStringList &extra)
        : GatewayProcess(QStringList{"--port", QString::fromStdString(port), "gateway",
                                     "--addresses", "0,5,17", "--mqtt",
                                     QString::fromStdString(url)} +
                         extra)
    {
    }
    // `extra`: variables set for it beside ours (a service manager's NOTIFY_SOCKET).
    explicit GatewayProcess(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(extra);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels); // it writes its log only
        process_.start(QStringLiteral(PX550CTL_PATH), arguments);
        process_.waitForStarted(5000);
    }
    ~GatewayProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Running() const { return process_.state() == QProcess::Running; }
    // Waits for it to end by itself; its exit code, -1 when it did not end normally in time.
    int Finished(int timeoutMs)
    {
        if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        Log();
        return process_.exitCode();
    }
    // SIGTERM, as a service manager stops it (or another signal); the exit code, -1 when it did
    // not end normally.
    int Terminate(int signal = SIGTERM)
    {
        ::kill(static_cast<pid_t>(process_.processId()), signal);
        if (!process_.waitForFinished(15000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    // A signal that does not end it (SIGHUP: a reload).
    void Signal(int signal) { ::kill(static_cast<pid_t>(process_.processId()), signal); }
    QString Log()
    {
        // Without an event loop Qt reads the pipe only when asked to wait for it.
        process_.waitForReadyRead(10);
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    // Waits until `text` is in the log `times` times.
    bool WaitForLog(const QString &text, int timeoutMs, int times = 1)
    {
        QElapsedTimer timer;
        timer.start();
        while (Log().count(text) < times) {
            if (timer.elapsed() > timeoutMs || !Running())
                return false;
            process_.waitForReadyRead(50);
        }
        return true;
    }
    // A figure of the summary line, e.g. "positions 42".
    long long Figure(const QString &name)
    {
        const auto match =
            QRegularExpression(QStringLiteral("stopped: .*\\b%1 (\\d+)").arg(name)).match(Log());
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }

private:
    QProcess process_;
    QString log_;
};

inline QJsonObject Json(const ReceivedMessage &message)
{
    return QJsonDocument::fromJson(message.payload).object();
}

inline void Sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

inline std::size_t Count(const std::vector<ReceivedMessage> &messages, const std::string &topic)
{
    return OnTopic(messages, topic).size();
}
