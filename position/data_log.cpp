#include "data_log.h"

#include <QSaveFile>

bool SavePositionList(const QString &path, const QStringList &lines, QString *errorText)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    bytes.reserve(size);
    for (const QString &line : lines) {
        bytes += line.toLocal8Bit();
        bytes += "\r\n";
    }

    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // A short write (full disk, size limit) can go unreported by the write calls themselves, so
    // the temporary file's size is checked before it replaces the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size())
        return fail(QStringLiteral("Could not write the whole file %1: %2")
                        .arg(path, file.errorString()));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
