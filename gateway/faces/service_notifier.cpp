#include "gateway/faces/service_notifier.h"

#include <cstdlib>
#include <systemd/sd-daemon.h>

ServiceNotifier::ServiceNotifier()
    : active_(std::getenv("NOTIFY_SOCKET") != nullptr)
{
    std::uint64_t usec = 0;
    if (active_ && sd_watchdog_enabled(0, &usec) > 0)
        watchdog_ = std::chrono::microseconds(usec);
}

ServiceHooks ServiceNotifier::Hooks()
{
    if (!active_)
        return {};
    return {[this](const QString &status) { Ready(status); },
            [this](const QString &status) { Alive(status); }, [this] { Stopping(); }};
}

void ServiceNotifier::Ready(const QString &status)
{
    lastStatus_ = status;
    lastPing_ = std::chrono::steady_clock::now();
    Send(QStringLiteral("READY=1\nSTATUS=") + status +
         (watchdog_.count() > 0 ? QStringLiteral("\nWATCHDOG=1") : QString()));
}

void ServiceNotifier::Alive(const QString &status)
{
    QString message;
    if (status != lastStatus_) {
        lastStatus_ = status;
        message = QStringLiteral("STATUS=") + status;
    }
    const auto now = std::chrono::steady_clock::now();
    // Twice per watchdog period: a late ping is a restart.
    if (watchdog_.count() > 0 && now - lastPing_ >= watchdog_ / 2) {
        lastPing_ = now;
        message +=
            (message.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("WATCHDOG=1");
    }
    if (!message.isEmpty())
        Send(message);
}

void ServiceNotifier::Stopping()
{
    Send(QStringLiteral("STOPPING=1\nSTATUS=stopping"));
}

void ServiceNotifier::Send(const QString &message)
{
    if (active_)
        sd_notify(0, message.toUtf8().constData());
}
