/*
 * Turns a failed port open into one line of text that names the path tried. PortOpenFailureReason
 * tests the causes in order: missing device, refused permission, busy, regular file, then the
 * driver's own words. It recognises permission and busy by searching the driver's text, so the
 * wording BusyOpenError builds and the searches for it must change together.
 */
#include "link/port_failure.h"

#include "link/port_path.h"

#include <QFileInfo>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace {

const char BusyWords[] = "Device or resource busy";
const char HeldBy[] = "; held by ";

#ifndef _WIN32
DeviceAccess AccessTo(const std::string &path)
{
    DeviceAccess access;
    access.root = geteuid() == 0;
    struct stat info
    {
    };
    // A device that cannot be examined leaves deviceGroup empty, which withholds the dialout hint.
    if (stat(path.c_str(), &info) != 0)
        return access;
    if (const group *owner = getgrgid(info.st_gid))
        access.deviceGroup = owner->gr_name;
    // The effective group is tested apart because getgroups() need not list it.
    access.userInGroup = getegid() == info.st_gid;
    // A size of 0 only asks for the number of supplementary groups; the second call fills the
    // list.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    if (count > 0 && getgroups(count, groups.data()) == count)
        for (const gid_t gid : groups)
            access.userInGroup = access.userInGroup || gid == info.st_gid;
    return access;
}
#endif

} // namespace

bool DialoutHintHelps(const DeviceAccess &access)
{
    return access.deviceGroup == "dialout" && !access.userInGroup && !access.root;
}

std::string BusyOpenError(const std::string &holders)
{
    return holders.empty() ? std::string(BusyWords) : BusyWords + std::string(HeldBy) + holders;
}

QString PortOpenFailureReason(const std::string &port, const std::string &driverError)
{
    const QString path = QString::fromStdString(ResolvePortPath(port));
    const QString error = QString::fromStdString(driverError);
    const QFileInfo info(path);
    // exists() follows links: a link whose device is gone is no device either.
    if (QFileInfo(path).isAbsolute() && !info.exists())
        return QStringLiteral("%1: no such device (is the adapter plugged in?)").arg(path);
    // Leaving out the first letter matches both "Permission" and "permission".
    if (error.contains(QStringLiteral("ermission"))) {
        QString reason = QStringLiteral("%1: permission denied").arg(path);
#ifndef _WIN32
        if (DialoutHintHelps(AccessTo(path.toStdString())))
            reason += QStringLiteral(" (add your user to the dialout group: sudo usermod -aG "
                                     "dialout $USER, then log in again)");
#endif
        return reason;
    }
    if (error.contains(QStringLiteral("busy"), Qt::CaseInsensitive) ||
        error.contains(QStringLiteral("in use"), Qt::CaseInsensitive) ||
        error.contains(QStringLiteral("locked"), Qt::CaseInsensitive)) {
        // sizeof counts the closing zero, hence the - 1 below: in "Device or resource busy; held
        // by term, pid 812" the marker starts at 23 and is 10 long, so the text from 33 on gives
        // "term, pid 812".
        const qsizetype held = error.indexOf(QLatin1String(HeldBy));
        const QString who =
            held < 0 ? QStringLiteral("another program has the port open")
                     : QStringLiteral("held by ") + error.mid(held + qsizetype(sizeof HeldBy) - 1);
        return QStringLiteral("%1: busy (%2)").arg(path, who);
    }
    if (info.exists() && info.isFile())
        return QStringLiteral("%1: not a serial port (a regular file)").arg(path);
    return QStringLiteral("%1: cannot open the port%2")
        .arg(path, error.isEmpty() ? QString() : QStringLiteral(" (") + error + QLatin1Char(')'));
}

bool IsRegularFile(const std::string &port)
{
    return QFileInfo(QString::fromStdString(ResolvePortPath(port))).isFile();
}
