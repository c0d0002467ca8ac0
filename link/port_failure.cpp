#include "link/port_failure.h"

#include <QFileInfo>

QString PortOpenFailureReason(const std::string &port, const std::string &driverError)
{
    const QString path = QString::fromStdString(port);
    const QString error = QString::fromStdString(driverError);
    const QFileInfo info(path);
    if (path.startsWith(QLatin1Char('/')) && !info.exists())
        return QStringLiteral("%1: no such device (is the adapter plugged in?)").arg(path);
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

bool IsRegularFile(const std::string &port)
{
    return QFileInfo(QString::fromStdString(port)).isFile();
}
