#include "position/data_log.h"

#include <QSaveFile>
#include <QStringView>
#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The list is converted and written a block of lines at a time, so a long list needs no
// second copy of itself in memory and the conversion runs while the data is in the cache.
constexpr qsizetype BlockChars = 64 * 1024;
// Fewer, larger writes cost the system less.
constexpr qsizetype WriteBytes = 1024 * 1024;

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

// Spare bytes after the input and the output of the block converters: they read and write
// whole 16-byte groups.
constexpr qsizetype Slack = 16;

#ifdef __SSE2__
// Narrows `count` UTF-16 units to bytes; false when any of them is not ASCII (the bytes are
// then of no use).
bool NarrowAscii(const char16_t *in, qsizetype count, char *out)
{
    __m128i any = _mm_setzero_si128();
    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        any = _mm_or_si128(any, _mm_or_si128(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
    }
    char16_t rest = 0;
    for (; i < count; ++i) {
        rest |= in[i];
        out[i] = static_cast<char>(in[i]);
    }
    const __m128i beyondAscii = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xff80)));
    return rest < 0x80 &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(beyondAscii, _mm_setzero_si128())) == 0xffff;
}

// WidenLineBreaks for bytes, a 16-byte group at a time: each line is one unaligned copy and a
// CR LF. Reads and writes up to Slack bytes past either end.
char *WidenLineBreaks(const char *in, qsizetype count, char *out)
{
    const __m128i lineBreak = _mm_set1_epi8('\n');
    for (qsizetype at = 0; at < count; at += 16) {
        const int size = static_cast<int>(std::min<qsizetype>(16, count - at));
        unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at)), lineBreak)));
        breaks &= (1u << size) - 1;
        int from = 0;
        while (breaks != 0) {
            const int to = __builtin_ctz(breaks);
            breaks &= breaks - 1;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at + from)));
            out += to - from;
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
            from = to + 1;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at + from)));
        out += size - from;
    }
    return out;
}
#else
bool NarrowAscii(const char16_t *in, qsizetype count, char *out)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < count; ++i) {
        any |= in[i];
        out[i] = static_cast<char>(in[i]);
    }
    return any < 0x80;
}
#endif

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
        --size;         // the final line break closes the last line, which gains its CR LF below
    QByteArray narrow;  // one block as bytes
    QByteArray pending; // converted blocks with CR LF line ends, written a megabyte at a time
    qsizetype used = 0;
    for (qsizetype start = 0; start <= size;) {
        // A block ends after a line break, so a character never straddles two blocks.
        qsizetype end = std::min(start + BlockChars, size);
        while (end < size && text[end - 1] != u'\n')
            ++end;
        const qsizetype count = end - start;
        const bool last = end == size;
        narrow.resize(count + Slack);
        qsizetype bytes = count;
        if (!NarrowAscii(text + start, count, narrow.data())) {
            narrow = QStringView(text + start, count).toLocal8Bit();
            bytes = narrow.size();
            narrow.resize(bytes + Slack);
        }
        if (pending.size() < used + 2 * bytes + 2 + Slack)
            pending.resize(std::max(used + 2 * bytes + 2 + Slack, WriteBytes + Slack));
        char *out =
            WidenLineBreaks(static_cast<const char *>(narrow.data()), bytes, pending.data() + used);
        if (last) {
            *out++ = '\r';
            *out++ = '\n';
        }
        used = out - pending.data();
        if (used >= WriteBytes || last) {
            if (!WriteAll(file, pending.data(), used))
                return false;
            used = 0;
        }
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
