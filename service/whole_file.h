#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` whole or not at all: an earlier file of that name
// survives a full disk or any other failure. False with `errorText` = "path: the system's
// reason".
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText);
