#include "cli/cli_context.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>

void PrintLine(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

void PrintError(const QString &text)
{
    std::fputs((QStringLiteral("px550ctl: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(),
               stderr);
}

namespace {

// What a person can do about a port that would not open.
QString OpenFailureReason(const std::string &port, const std::string &driverError)
{
    const QString path = QString::fromStdString(port);
    const QString error = QString::fromStdString(driverError);
    const QFileInfo info(path);
    if (path.startsWith(QLatin1Char('/')) && !info.exists())
        return QStringLiteral("%1: no such device (is the adapter plugged in? `px550ctl ports` "
                              "lists the ports)")
            .arg(path);
    if (error.contains(QStringLiteral("ermission"))) {
        QString reason = QStringLiteral("%1: permission denied").arg(path);
#ifdef Q_OS_LINUX
        reason += QStringLiteral(" (add your user to the dialout group: sudo usermod -aG dialout "
                                 "$USER, then log in again)");
#endif
        return reason;
    }
    if (error.contains(QStringLiteral("busy"), Qt::CaseInsensitive) ||
        error.contains(QStringLiteral("in use"), Qt::CaseInsensitive) ||
        error.contains(QStringLiteral("locked"), Qt::CaseInsensitive))
        return QStringLiteral("%1: busy (another program has the port open)").arg(path);
    if (info.exists() && info.isFile())
        return QStringLiteral("%1: not a serial port (a regular file)").arg(path);
    return QStringLiteral("%1: cannot open the port%2")
        .arg(path, error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
}

} // namespace

int CliContext::Open()
{
    clock.start();
    connection = std::make_unique<DeviceConnection>(driver);
    if (trace) {
        connection->Link.setFrameObserver([this](FrameDirection direction, const DeviceFrame &f) {
            std::fprintf(stderr, "%10.3f %s %s\n", clock.nsecsElapsed() / 1e6,
                         direction == FrameDirection::Sent ? "tx" : "rx", FrameHex(f).c_str());
        });
    }
    if (QFileInfo(QString::fromStdString(port)).isFile()) {
        PrintError(OpenFailureReason(port, {}));
        return Exit::Port;
    }
    const LinkStatus status = connection->Link.OpenLine(port, 9600);
    if (status != 0) {
        const std::string error = driver.LastOpenError();
        connection->Link.ClosePort();
        PrintError(OpenFailureReason(port, error));
        return Exit::Port;
    }
    return Exit::Ok;
}

void CliContext::PrintStatistics() const
{
    if (!connection)
        return;
    const LinkStatistics &s = connection->Link.Statistics;
    std::vector<int> times = s.responseMs;
    std::sort(times.begin(), times.end());
    QString line = QStringLiteral("transactions %1, attempts %2, timeouts %3, frame errors %4 "
                                  "(checksum %5), rejected replies %6")
                       .arg(s.transactions)
                       .arg(s.attempts)
                       .arg(s.timeouts)
                       .arg(s.frameErrors)
                       .arg(s.checksumErrors)
                       .arg(s.rejectedReplies);
    if (!times.empty())
        line += QStringLiteral(", response ms min %1 median %2 max %3")
                    .arg(times.front())
                    .arg(times[times.size() / 2])
                    .arg(times.back());
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}
