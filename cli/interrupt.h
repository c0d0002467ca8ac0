#pragma once
#include <QString>
#include <atomic>

// How a px550ctl run is asked to stop early: SIGINT, SIGTERM and SIGHUP (a closed terminal or
// ssh session) set one flag that every long job polls; SIGPIPE is ignored so that a reader that
// went away shows as EPIPE on our next write (NoteBrokenPipe), which stops the job the same way.
// Jobs end at a clean point (a stream sends STOP, a parameter being set is finished).

// Installs the handlers; call once, before the first job.
void InstallInterruptHandlers();
// From now on SIGHUP asks for a reload instead of a stop (a service's ExecReload=).
void ReloadOnHangUp();
// True once after each SIGHUP since ReloadOnHangUp.
bool TakeReloadRequest();
// True once a stop was asked for, by a signal or a broken pipe.
const std::atomic<bool> &StopRequested();
// Standard output's reader went away.
void NoteBrokenPipe();
// The signal that stopped the run (SIGPIPE for a broken pipe), 0 when none did.
int InterruptSignal();
// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE (broken pipe)".
QString InterruptName();
