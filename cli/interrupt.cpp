/*
 * Turns signals into lock-free flags that ordinary code polls. The stop handler records which
 * signal came first, and the reload flag is cleared by whoever takes it. InstallInterruptHandlers
 * has to run before ReloadOnHangUp: both bind SIGHUP, and the later call wins.
 */
#include "cli/interrupt.h"

#include <csignal>

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
std::atomic<bool> reloadRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

void OnStopSignal(int signal)
{
    int none = 0;
    // Succeeds only from 0, so SIGINT followed by SIGTERM stays SIGINT. The number is stored
    // before the flag, so code that sees the flag finds it set.
    stopSignal.compare_exchange_strong(none, signal);
    stopRequested = true;
}

void OnReloadSignal(int)
{
    reloadRequested = true;
}

} // namespace

void ReloadOnHangUp()
{
    struct sigaction action = {};
    action.sa_handler = OnReloadSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
}

bool TakeReloadRequest()
{
    // Reads and clears in one step, so a signal arriving in between is not lost.
    return reloadRequested.exchange(false);
}

void InstallInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep Qt's and the driver's waits intact; every loop polls the flag.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A write to a closed pipe then fails with EPIPE instead of killing the process.
    sigaction(SIGPIPE, &ignore, nullptr);
}

const std::atomic<bool> &StopRequested()
{
    return stopRequested;
}

void NoteBrokenPipe()
{
    OnStopSignal(SIGPIPE);
}

int InterruptSignal()
{
    return stopSignal.load();
}

QString InterruptName()
{
    switch (stopSignal.load()) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGPIPE:
        return QStringLiteral("SIGPIPE (broken pipe)");
    default:
        return QString::number(stopSignal.load());
    }
}
