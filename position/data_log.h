#pragma once
#include <QString>
#include <functional>

// Takes the next bytes of a file; false when they could not be written.
using FileByteSink = std::function<bool(const char *data, qsizetype size)>;

// Replaces the file at `path` with the bytes `writeBytes` hands to its sink, whole or not at
// all: when anything fails (or `writeBytes` returns false), the previous file stays as it was
// and errorText says why. Every file the position list is saved to goes through here.
bool SaveFileWhole(const QString &path, const std::function<bool(const FileByteSink &)> &writeBytes,
                   QString *errorText);

// Writes the position list as plain text, each line ended by CR LF (the last one too).
// `listText` is the list as the memo holds it: lines apart by '\n', a final line break
// closing the last line; an empty text is an empty list and gives an empty file.
bool SavePositionList(const QString &path, const QString &listText, QString *errorText);
