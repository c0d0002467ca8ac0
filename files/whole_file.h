#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The program's one way of writing a file: the file at `path` is replaced whole or not at all.
// When anything fails, an earlier file of that name stays as it was and `errorText` says why,
// naming the path.
//
// What is not a regular file is never replaced:
// - a symbolic link is followed to the regular file it points to, which is replaced beside
//   itself with its owner and mode; the link stays a link. A dangling link is refused;
// - a device or a FIFO that exists is written through as it is (a failed write is an error,
//   and bytes written before it are gone to the device);
// - a directory or a socket is refused.

// Takes the next bytes of a file; false when they could not be written.
using FileByteSink = std::function<bool(const char *data, qsizetype size)>;

// Writes what `writeBytes` hands to its sink (false from `writeBytes` cancels the file).
bool SaveWholeFile(const QString &path, const std::function<bool(const FileByteSink &)> &writeBytes,
                   QString *errorText);
// Writes `bytes`.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText);
