#include "files/whole_file.h"

#include <QSaveFile>

bool SaveWholeFile(const QString &path, const std::function<bool(const FileByteSink &)> &writeBytes,
                   QString *errorText)
{
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        file.cancelWriting();
        return false;
    };
    // Unbuffered: the blocks are large already, and a buffer's flush would report a short
    // write without the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // A file device may take fewer bytes than offered without reporting an error (a full
    // disk, a size limit); offering the rest then fails with the system's reason.
    const FileByteSink writeAll = [&file](const char *data, qsizetype size) {
        while (size > 0) {
            const qint64 written = file.write(data, size);
            if (written <= 0)
                return false;
            data += written;
            size -= written;
        }
        return true;
    };
    if (!writeBytes(writeAll))
        return fail(
            QStringLiteral("Could not write the whole file %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *errorText)
{
    QString error;
    if (SaveWholeFile(
            path,
            [&bytes](const FileByteSink &sink) { return sink(bytes.constData(), bytes.size()); },
            &error))
        return true;
    // Only a failed write names the file itself.
    if (errorText)
        *errorText = error.contains(path) ? error : QStringLiteral("%1: %2").arg(path, error);
    return false;
}
