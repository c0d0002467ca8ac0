#include "position/data_log.h"

#include <QSaveFile>
#include <QStringView>
#include <algorithm>
#include <vector>

namespace {

// The list is converted and written a block of lines at a time, so a long list needs no
// second copy of itself in memory and the conversion runs while the data is in the cache.
constexpr qsizetype BlockChars = 64 * 1024;

// Copies `count` characters, each '\n' widened to CR LF; returns the end of the output.
// Branch-free: a list has a line break every few characters.
template<typename Char> char *WidenLineBreaks(const Char *in, qsizetype count, char *out)
{
    for (qsizetype i = 0; i < count; ++i) {
        const bool lineBreak = in[i] == Char('\n');
        out[0] = lineBreak ? '\r' : static_cast<char>(in[i]);
        out[1] = '\n';
        out += 1 + lineBreak;
    }
    return out;
}

bool IsAscii(const char16_t *in, qsizetype count)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < count; ++i)
        any |= in[i];
    return any < 0x80;
}

// A file device may take fewer bytes than offered without reporting an error (a full disk, a
// size limit); offering the rest then fails with the system's reason.
bool WriteAll(QSaveFile &file, const char *data, qsizetype size)
{
    while (size > 0) {
        const qint64 written = file.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The list's bytes in the system's 8-bit encoding with CR LF line ends. ASCII, which a list
// of positions is, needs no encoder: it is the same in every 8-bit encoding the system may use.
bool WriteListBytes(QSaveFile &file, const QString &listText)
{
    if (listText.isEmpty())
        return true; // an empty list, an empty file
    const char16_t *text = QStringView(listText).utf16();
    qsizetype size = listText.size();
    if (text[size - 1] == u'\n')
        --size; // the final line break closes the last line, which gains its CR LF below
    std::vector<char> bytes;
    for (qsizetype start = 0; start <= size;) {
        // A block ends after a line break, so a character never straddles two blocks.
        qsizetype end = std::min(start + BlockChars, size);
        while (end < size && text[end - 1] != u'\n')
            ++end;
        const qsizetype count = end - start;
        const bool last = end == size;
        char *out;
        if (IsAscii(text + start, count)) {
            bytes.resize(2 * count + 2);
            out = WidenLineBreaks(text + start, count, bytes.data());
        } else {
            const QByteArray local = QStringView(text + start, count).toLocal8Bit();
            bytes.resize(2 * local.size() + 2);
            out = WidenLineBreaks(local.constData(), local.size(), bytes.data());
        }
        if (last) {
            *out++ = '\r';
            *out++ = '\n';
        }
        if (!WriteAll(file, bytes.data(), out - bytes.data()))
            return false;
        if (last)
            break;
        start = end;
    }
    return true;
}

} // namespace

bool SavePositionList(const QString &path, const QString &listText, QString *errorText)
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
    if (!WriteListBytes(file, listText))
        return fail(
            QStringLiteral("Could not write the whole file %1: %2").arg(path, file.errorString()));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
