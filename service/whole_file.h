#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` whole or not at all (SaveFileWhole): an earlier file
// of that name survives a full disk or any other failure. False with `errorText` naming the path
// and the system's reason.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText);
