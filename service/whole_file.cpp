#include "service/whole_file.h"

#include <QSaveFile>

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the system refuses fails here with its reason. Buffered, the
    // failure would surface only in commit()'s flush, which (Qt 6.4) renames the cut file over
    // the old one all the same.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        file.write(bytes) == bytes.size() && file.commit())
        return true;
    // Read before the save file is discarded, which forgets it.
    if (errorText)
        *errorText = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}
