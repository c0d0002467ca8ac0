#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

// The program's one way of writing a file: the file at `path` is replaced whole or not at all.
// When anything fails, an earlier file of that name stays as it was and `errorText` says why.

// Takes the next bytes of a file; false when they could not be written.
using FileByteSink = std::function<bool(const char *data, qsizetype size)>;

// Writes what `writeBytes` hands to its sink (false from `writeBytes` cancels the file).
bool SaveWholeFile(const QString &path, const std::function<bool(const FileByteSink &)> &writeBytes,
                   QString *errorText);
// Writes `bytes`; `errorText` then always names the path.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText);
