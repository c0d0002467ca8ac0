#include "position/data_log.h"

#include "files/whole_file.h"

#include <QStringView>
#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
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

// Spare bytes after the output of the converters: they write whole 16-byte groups.
constexpr qsizetype Slack = 16;

// Writes `count` UTF-16 units as bytes at `out`, each '\n' widened to CR LF, and moves `out`
// past them; false when any unit is not ASCII (the bytes written are then of no use).
bool WidenAsciiPortable(const char16_t *in, qsizetype count, char *&out)
{
    char16_t any = 0;
    for (qsizetype i = 0; i < count; ++i)
        any |= in[i];
    if (any >= 0x80)
        return false;
    out = WidenLineBreaks(in, count, out);
    return true;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PX550_WIDEN_SSSE3
// For each pattern of line breaks among 8 bytes, the byte shuffle that widens them: lanes 0-7
// hold the bytes, lanes 8-15 a CR to put before each line break.
struct WidenTables
{
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

const WidenTables &Tables()
{
    static const WidenTables tables = [] {
        WidenTables t{};
        for (int breaks = 0; breaks < 256; ++breaks) {
            int at = 0;
            for (int i = 0; i < 8; ++i) {
                if (breaks >> i & 1)
                    t.shuffle[breaks][at++] = 8;
                t.shuffle[breaks][at++] = static_cast<unsigned char>(i);
            }
            t.length[breaks] = static_cast<unsigned char>(at);
            while (at < 16)
                t.shuffle[breaks][at++] = 0x80; // a zero byte, overwritten by what follows
        }
        return t;
    }();
    return tables;
}

// WidenAsciiPortable, 16 units at a time: narrow them, find the line breaks, widen by table.
__attribute__((target("ssse3"))) bool WidenAsciiSsse3(const char16_t *in, qsizetype count,
                                                      char *&out)
{
    const WidenTables &tables = Tables();
    const __m128i lineBreak = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    __m128i any = _mm_setzero_si128();
    char *to = out;
    qsizetype i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        any = _mm_or_si128(any, _mm_or_si128(low, high));
        const __m128i bytes = _mm_packus_epi16(low, high);
        const unsigned breaks =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineBreak)));
        const unsigned first = breaks & 0xff, second = breaks >> 8;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                         _mm_shuffle_epi8(_mm_unpacklo_epi64(bytes, carriageReturn),
                                          _mm_load_si128(reinterpret_cast<const __m128i *>(
                                              tables.shuffle[first]))));
        to += tables.length[first];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                         _mm_shuffle_epi8(_mm_unpackhi_epi64(bytes, carriageReturn),
                                          _mm_load_si128(reinterpret_cast<const __m128i *>(
                                              tables.shuffle[second]))));
        to += tables.length[second];
    }
    const __m128i beyondAscii = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xff80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(beyondAscii, _mm_setzero_si128())) != 0xffff)
        return false;
    if (!WidenAsciiPortable(in + i, count - i, to))
        return false;
    out = to;
    return true;
}
#endif

bool WidenAscii(const char16_t *in, qsizetype count, char *&out)
{
#ifdef PX550_WIDEN_SSSE3
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return WidenAsciiSsse3(in, count, out);
#endif
    return WidenAsciiPortable(in, count, out);
}

// The list's bytes in the system's 8-bit encoding with CR LF line ends. ASCII, which a list
// of positions is, needs no encoder: it is the same in every 8-bit encoding the system may use.
bool WriteListBytes(const FileByteSink &sink, const QString &listText)
{
    if (listText.isEmpty())
        return true; // an empty list, an empty file
    const char16_t *text = QStringView(listText).utf16();
    qsizetype size = listText.size();
    // A final line break closes the last line, which gains its CR LF at the end.
    if (text[size - 1] == u'\n')
        --size;
    // Converted blocks with CR LF line ends, written a megabyte at a time.
    QByteArray pending;
    qsizetype used = 0;
    for (qsizetype start = 0; start <= size;) {
        // A block ends after a line break, so a character never straddles two blocks.
        qsizetype end = std::min(start + BlockChars, size);
        while (end < size && text[end - 1] != u'\n')
            ++end;
        const qsizetype count = end - start;
        const bool last = end == size;
        if (pending.size() < used + 2 * count + 2 + Slack)
            pending.resize(std::max(used + 2 * count + 2 + Slack, WriteBytes + Slack));
        char *out = pending.data() + used;
        if (!WidenAscii(text + start, count, out)) {
            const QByteArray local = QStringView(text + start, count).toLocal8Bit();
            if (pending.size() < used + 2 * local.size() + 2 + Slack)
                pending.resize(used + 2 * local.size() + 2 + Slack);
            out = WidenLineBreaks(local.constData(), local.size(), pending.data() + used);
        }
        if (last) {
            *out++ = '\r';
            *out++ = '\n';
        }
        used = out - pending.data();
        if (used >= WriteBytes || last) {
            if (!sink(pending.data(), used))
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
    return SaveWholeFile(
        path, [&listText](const FileByteSink &sink) { return WriteListBytes(sink, listText); },
        errorText);
}
