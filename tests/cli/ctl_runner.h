#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "link/device_frame.h"

// One run of px550ctl: its exit code and what it printed.
struct CtlRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs px550ctl with `arguments` and waits up to timeoutMs for it to end. `setup` may redirect
// its output or limit it before it starts.
CtlRun RunCtl(const QStringList &arguments, int timeoutMs = 20000,
              const std::function<void(QProcess &)> &setup = {});

// The arguments that reach a unit: --port PATH --address N.
QStringList On(const std::string &port, int address);

// A temporary file path for this test run.
QString TempPath(const QString &name);

// The lines of a file without their LF (a CR stays); empty when it cannot be read.
QList<QByteArray> FileLines(const QString &path);
// The lines of `bytes` the same way.
QList<QByteArray> Lines(const QByteArray &bytes);
// A whole row of the stream's CSV: time,ms,address,count,"position",value and its CR.
bool IsWholeCsvRow(const QByteArray &line);
// Position frames among the frames a unit sent (command byte 0x00).
std::size_t StreamFrames(const std::vector<DeviceFrame> &sent);
// The last frame the unit read was STOP.
bool LastRequestIsStop(const std::vector<DeviceFrame> &received);
