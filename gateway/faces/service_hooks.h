#pragma once
#include <QString>
#include <functional>

// What the gateway tells the service manager that runs it; each may be null.
struct ServiceHooks
{
    // Once: the line was tried and the broker asked. With a one-line summary.
    std::function<void(const QString &status)> ready;
    // After every round and while waiting for the next: the run loop is alive.
    std::function<void(const QString &status)> alive;
    // The run is ending (a signal, or the broker refused us).
    std::function<void()> stopping;
};
