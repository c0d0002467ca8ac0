/*
 * Hands a byte array to the sink-based SaveFileWhole and sees to it that a failure message names
 * the path.
 */
#include "service/whole_file.h"

#include "position/data_log.h"

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    // Collected locally, since errorText may be null.
    QString error;
    if (SaveFileWhole(
            path,
            [&bytes](const FileByteSink &sink) { return sink(bytes.constData(), bytes.size()); },
            &error))
        return true;
    // Only a failed write names the file itself.
    if (errorText)
        *errorText = error.contains(path) ? error : QStringLiteral("%1: %2").arg(path, error);
    return false;
}
