#pragma once
#include <QString>
#include <QStringList>

// Writes the position list as plain text, each line ended by CR LF (the last one too).
// The file is replaced atomically: when anything fails, the previous file stays as it was
// and errorText says why.
bool SavePositionList(const QString &path, const QStringList &lines, QString *errorText);
