#pragma once
#include <QString>

// Writes the position list as plain text, each line ended by CR LF (the last one too).
// `listText` is the list as the memo holds it: lines apart by '\n', a final line break
// closing the last line; an empty text is an empty list and gives an empty file.
bool SavePositionList(const QString &path, const QString &listText, QString *errorText);
