#include "position/data_log.h"

#include <QSaveFile>
#include <cstring>

namespace {

// The list's bytes in the system's 8-bit encoding with CR LF line ends: one conversion of the
// whole text, then one pass that widens the line breaks.
QByteArray FileBytes(const QString &listText)
{
    if (listText.isEmpty())
        return {};
    QByteArray text = listText.toLocal8Bit();
    if (text.endsWith('\n'))
        text.chop(1);
    // Each '\n' widens by one byte, and the last line gains a whole CR LF.
    const qsizetype lines = text.count('\n') + 1;
    QByteArray bytes(text.size() + lines + 1, Qt::Uninitialized);
    char *out = bytes.data();
    const char *in = text.constData();
    const char *end = in + text.size();
    while (in <= end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(in, '\n', end - in));
        if (!lineEnd)
            lineEnd = end;
        std::memcpy(out, in, lineEnd - in);
        out += lineEnd - in;
        *out++ = '\r';
        *out++ = '\n';
        in = lineEnd + 1;
    }
    return bytes;
}

} // namespace

bool SavePositionList(const QString &path, const QString &listText, QString *errorText)
{
    const QByteArray bytes = FileBytes(listText);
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
        return fail(
            QStringLiteral("Could not write the whole file %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
