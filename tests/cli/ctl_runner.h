#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// One run of px550ctl: its exit code and what it printed.
struct CtlRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs px550ctl with `arguments` and waits up to timeoutMs for it to end.
CtlRun RunCtl(const QStringList &arguments, int timeoutMs = 20000);

// The arguments that reach a unit: --port PATH --address N.
QStringList On(const std::string &port, int address);

// A temporary file path for this test run.
QString TempPath(const QString &name);
