#pragma once
#include <QString>
#include <QtGlobal>

// Writing to an open file descriptor, and the system's words for what went wrong: shared by the
// whole-file writer (devices, FIFOs) and px550ctl's checked output.

#ifdef Q_OS_UNIX
// Writes every byte, going on after a short write or a signal; 0 or the errno of the failure.
int WriteAll(int fd, const char *data, qint64 size);
#endif

// The system's words for an errno value ("No space left on device").
QString SystemReason(int error);
