#pragma once
#include "gateway/faces/service_hooks.h"

#include <QString>
#include <chrono>

// The gateway under systemd (Type=notify): READY=1 once it is up, WATCHDOG=1 while its loop runs
// (at most every half of WatchdogSec=), STATUS= a one-line summary when it changes, STOPPING=1 at
// the end. Without NOTIFY_SOCKET (not run by systemd) every call does nothing.
class ServiceNotifier
{
public:
    ServiceNotifier();
    // Hooks for the gateway's run (PlantHooks::service) that tell systemd through this notifier.
    ServiceHooks Hooks();

    void Ready(const QString &status);
    void Alive(const QString &status);
    void Stopping();

private:
    void Send(const QString &message);

    bool active_ = false;
    std::chrono::microseconds watchdog_{0}; // 0: no watchdog asked for
    std::chrono::steady_clock::time_point lastPing_{};
    QString lastStatus_;
};
