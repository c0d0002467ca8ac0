#include "data_log.h"

#include <QSaveFile>

namespace {

// Appends a line in the system's 8-bit encoding. Position texts are plain ASCII, which is the
// same in every such encoding, so those bytes are copied straight through.
void AppendEncoded(QByteArray &out, const QString &line)
{
    const qsizetype start = out.size();
    out.resize(start + line.size());
    char *bytes = out.data() + start;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80) {
            out.resize(start);
            out += line.toLocal8Bit();
            return;
        }
        bytes[i] = static_cast<char>(c);
    }
}

} // namespace

bool SavePositionList(const QString &path, const QStringList &lines, QString *errorText)
{
    QSaveFile file(path);
    auto fail = [&](const QString &why) {
        if (errorText)
            *errorText = why;
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());

    // Written in chunks: a million lines need no second copy of the list in memory.
    constexpr qsizetype ChunkBytes = 1 << 16;
    QByteArray chunk;
    chunk.reserve(ChunkBytes + 256);
    qint64 total = 0;
    bool written = true;
    for (const QString &line : lines) {
        AppendEncoded(chunk, line);
        chunk += "\r\n";
        if (chunk.size() >= ChunkBytes) {
            written = written && file.write(chunk) == chunk.size();
            total += chunk.size();
            chunk.resize(0);
        }
    }
    written = written && file.write(chunk) == chunk.size();
    total += chunk.size();

    // A short write (full disk, size limit) can go unreported by the write calls themselves, so
    // the temporary file's size is checked before it replaces the old one.
    if (!written || !file.flush() || file.size() != total)
        return fail(QStringLiteral("Could not write the whole file %1: %2")
                        .arg(path, file.errorString()));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
