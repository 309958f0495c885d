#include "lumora/core/text/text_file_format.h"

#include "lumora/core/base/char_search.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/text/arriving_text.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumora {

namespace {

constexpr char16_t ReplacementChar = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; every other byte is the code point of the same value. The five bytes
// the code page leaves undefined map to the C1 controls of the same value, so every file round-trips.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a UTF-16 unit, or -1 when the code page has none.
int AnsiByteOf(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == unit)
            return 0x80 + i;
    return -1;
}

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool IsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Copies the ASCII units at the start of src[0, n) to dst, which has room for n bytes, and gives their number.
// With SSE2 it packs 16 units at a time, the stores running ahead of the run but never past n.
qsizetype NarrowAsciiRun(const char16_t* src, qsizetype n, uint8_t* dst) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i nonAsciiBits = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
        // The pack saturates, so a unit above 0xFF gives a wrong byte; only the ASCII prefix is kept.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
        const __m128i either = _mm_and_si128(_mm_or_si128(low, high), nonAsciiBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(either, zero)) == 0xFFFF)
            continue;
        // Two mask bits a unit.
        const auto asciiLow = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(low, nonAsciiBits), zero)));
        const auto asciiHigh = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(high, nonAsciiBits), zero)));
        return i + std::countr_one(asciiLow | asciiHigh << 16) / 2;
    }
#endif
    for (; i < n && src[i] < 0x80; ++i)
        dst[i] = uint8_t(src[i]);
    return i;
}

// Most text is ASCII: its runs are tested 16 bytes at a time with SSE2 and eight at a time without, and
// decoding widens a run without a decision per byte.
constexpr qsizetype AsciiWordBytes = 8;

bool IsAsciiWord(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, AsciiWordBytes);
    return (word & 0x8080808080808080ULL) == 0;
}

// The number of ASCII bytes at the start of p[0, n).
qsizetype AsciiPrefix(const uint8_t* p, qsizetype n) {
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (high != 0)
            return i + std::countr_zero(unsigned(high));
    }
#endif
    while (i + AsciiWordBytes <= n && IsAsciiWord(p + i))
        i += AsciiWordBytes;
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Widens the ASCII bytes at the start of p[0, n) into dst, which has room for n units, and gives their number.
// With SSE2 it widens 16 bytes at a time, the stores running ahead of the run but never past n.
qsizetype WidenAsciiRun(const uint8_t* p, qsizetype n, char16_t* dst) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(bytes, zero));
        const int high = _mm_movemask_epi8(bytes);
        if (high != 0)
            return i + std::countr_zero(unsigned(high));
    }
#endif
    for (; i + AsciiWordBytes <= n && IsAsciiWord(p + i); i += AsciiWordBytes)
        for (qsizetype k = 0; k < AsciiWordBytes; ++k)
            dst[i + k] = p[i + k];
    for (; i < n && p[i] < 0x80; ++i)
        dst[i] = p[i];
    return i;
}

// Strict UTF-8: overlong forms, encoded surrogates and code points above U+10FFFF are rejected. Each
// maximal ill-formed subpart becomes one U+FFFD, as Unicode recommends, so that a valid byte after a
// broken sequence is never swallowed.
// Never more UTF-16 units than bytes: a four-byte sequence gives two units, every other byte at most one.
// Gives the number of units written to dst.
qsizetype DecodeUtf8Into(const uint8_t* p, qsizetype n, char16_t* dst, bool& lossy) {
    char16_t* const begin = dst;
    qsizetype i = 0;
    while (i < n) {
        const uint8_t lead = p[i];
        if (lead < 0x80) {
            // Units never outnumber bytes, so the room at dst is at least the n - i bytes left.
            const qsizetype run = WidenAsciiRun(p + i, n - i, dst);
            dst += run;
            i += run;
            continue;
        }
        const int trail = Utf8TrailByteCount(lead);
        if (trail <= 0) {
            *dst++ = ReplacementChar;
            lossy = true;
            ++i;
            continue;
        }
        // The second byte's range is narrower after some leads; this is what excludes overlong forms,
        // surrogates and values above U+10FFFF.
        uint8_t low = 0x80, high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        uint32_t cp = lead & (0x3F >> trail);
        qsizetype j = i + 1;
        int taken = 0;
        while (taken < trail && j < n) {
            const uint8_t b = p[j];
            if (taken == 0 ? (b < low || b > high) : !IsContinuation(b))
                break;
            cp = (cp << 6) | (b & 0x3F);
            ++j;
            ++taken;
        }
        if (taken < trail) {
            *dst++ = ReplacementChar;
            lossy = true;
            i = j;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *dst++ = char16_t(0xD800 + (cp >> 10));
            *dst++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *dst++ = char16_t(cp);
        }
        i = j;
    }
    return dst - begin;
}

QString DecodeUtf8(const uint8_t* p, qsizetype n, bool& lossy) {
    QString out(n, Qt::Uninitialized);
    out.resize(DecodeUtf8Into(p, n, reinterpret_cast<char16_t*>(out.data()), lossy));
    return out;
}

// How many leading bytes of p[0, n) are whole UTF-8 sequences by structure, the rest being the start of
// one that may go on past n; -1 when the bytes cannot be UTF-8.
qsizetype WholeUtf8Prefix(const uint8_t* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
        i += AsciiPrefix(p + i, n - i);
        if (i == n)
            break;
        const int trail = Utf8TrailByteCount(p[i]);
        if (trail < 0)
            return -1;
        for (int k = 1; k <= trail; ++k) {
            if (i + k >= n)
                return i;
            if (!IsContinuation(p[i + k]))
                return -1;
        }
        i += trail + 1;
    }
    return n;
}

// A UTF-8 file without a mark of size bytes, read and decoded a piece at a time into dst, which has room
// for size characters, so that its bytes never sit in memory whole beside its text. False for anything
// else, and for a file that cannot be read or changes size while it is read: the caller then reads it whole.
// hasCr and hasNul tell whether the text holds a CR or a U+0000, so that text without one is not searched
// again. afterPiece(from, to, pieceHasCr, pieceHasNul) gets each run as it is decoded and answers where the
// run ends once it is done with it (it may change the run in place, and shorten it).
template <typename TAfterPiece>
bool DecodeUtf8InPieces(QFile& file, qint64 size, char16_t* dst, qsizetype& written, bool& lossy, bool& hasCr,
                        bool& hasNul, TAfterPiece&& afterPiece) {
    constexpr qsizetype PieceBytes = 256 * 1024;
    // Room for a piece and the start of a sequence that the piece before left open.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<qint64>(size, PieceBytes)) + 4);
    qsizetype carried = 0;
    qint64 total = 0;
    written = 0;
    for (;;) {
        const qint64 got =
            file.read(reinterpret_cast<char*>(buffer.data()) + carried, static_cast<qint64>(buffer.size()) - 4);
        if (got < 0)
            return false;
        if (total == 0 && got >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF)
            return false;
        total += got;
        if (total > size)
            return false;
        if (got == 0)
            break;
        const qsizetype have = carried + static_cast<qsizetype>(got);
        const qsizetype whole = WholeUtf8Prefix(buffer.data(), have);
        if (whole < 0)
            return false;
        // No byte of a multi-byte sequence is below 0x80, so a CR or NUL byte is that character of the text;
        // the piece is searched while it is still in the cache.
        const bool cr = std::memchr(buffer.data(), '\r', static_cast<size_t>(whole)) != nullptr;
        const bool nul = std::memchr(buffer.data(), '\0', static_cast<size_t>(whole)) != nullptr;
        hasCr = hasCr || cr;
        hasNul = hasNul || nul;
        const qsizetype from = written;
        written = afterPiece(from, from + DecodeUtf8Into(buffer.data(), whole, dst + from, lossy), cr, nul);
        carried = have - whole;
        std::memmove(buffer.data(), buffer.data() + whole, static_cast<size_t>(carried));
    }
    // A sequence cut short by the end of the file is not UTF-8.
    return carried == 0 && total == size;
}

bool TryLoadUtf8InPieces(const QString& fileName, QString& text, bool& lossy, bool& hasCr, bool& hasNul) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    QString out(static_cast<qsizetype>(size), Qt::Uninitialized);
    qsizetype written = 0;
    bool lost = false;
    bool cr = false;
    bool nul = false;
    if (!DecodeUtf8InPieces(file, size, reinterpret_cast<char16_t*>(out.data()), written, lost, cr, nul,
                            [](qsizetype, qsizetype to, bool, bool) { return to; }))
        return false;
    out.resize(written);
    text = std::move(out);
    lossy = lost;
    hasCr = cr;
    hasNul = nul;
    return true;
}

// UTF-16 by hand so that an odd trailing byte and unpaired surrogates are noticed; both become U+FFFD.
QString DecodeUtf16(const uint8_t* p, qsizetype n, bool bigEndian, bool& lossy) {
    const qsizetype units = n / 2;
    QString out(units + (n % 2), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    auto unitAt = [&](qsizetype k) -> char16_t {
        const uint8_t a = p[2 * k], b = p[2 * k + 1];
        return bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    };
    for (qsizetype k = 0; k < units; ++k) {
        const char16_t u = unitAt(k);
        if (IsHighSurrogate(u) && k + 1 < units && IsLowSurrogate(unitAt(k + 1))) {
            dst[k] = u;
            dst[k + 1] = unitAt(k + 1);
            ++k;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            dst[k] = ReplacementChar;
            lossy = true;
        } else {
            dst[k] = u;
        }
    }
    if (n % 2) {
        dst[units] = ReplacementChar;
        lossy = true;
    }
    return out;
}

QString DecodeAnsi(const uint8_t* p, qsizetype n) {
    QString out(n, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i)
        dst[i] = (p[i] >= 0x80 && p[i] < 0xA0) ? Cp1252High[p[i] - 0x80] : char16_t(p[i]);
    return out;
}

void AppendUtf16(QByteArray& out, const QString& text, bool bigEndian) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
}

void AppendAnsi(QByteArray& out, const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        const int b = AnsiByteOf(u);
        out += b >= 0 ? char(b) : '?';
        // A surrogate pair is one character and gets one question mark.
        if (b < 0 && IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(text[i + 1].unicode()))
            ++i;
    }
}

bool StartsWith(const QByteArray& bytes, std::initializer_list<uint8_t> mark) {
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (const uint8_t b : mark)
        if (uint8_t(bytes[i++]) != b)
            return false;
    return true;
}

} // namespace

QString TMarkdownTextFormat::NewLine() const {
    switch (LineEnding) {
    case TMarkdownLineEnding::CrLf:
        return QStringLiteral("\r\n");
    case TMarkdownLineEnding::Cr:
        return QStringLiteral("\r");
    case TMarkdownLineEnding::Lf:
        break;
    }
    return QStringLiteral("\n");
}

int Utf8TrailByteCount(uint8_t lead) {
    if (lead <= 0x7F)
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

bool IsValidUtf8(const QByteArray& bytes) {
    return WholeUtf8Prefix(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size()) == bytes.size();
}

QString DecodeMarkdownText(const QByteArray& bytes, TMarkdownTextEncoding& encoding, bool* lossy) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    bool lost = false;
    QString text;
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        encoding = TMarkdownTextEncoding::Utf8Bom;
        text = DecodeUtf8(p + 3, n - 3, lost);
    } else if (StartsWith(bytes, {0xFF, 0xFE})) {
        encoding = TMarkdownTextEncoding::Utf16Le;
        text = DecodeUtf16(p + 2, n - 2, false, lost);
    } else if (StartsWith(bytes, {0xFE, 0xFF})) {
        encoding = TMarkdownTextEncoding::Utf16Be;
        text = DecodeUtf16(p + 2, n - 2, true, lost);
    } else if (IsValidUtf8(bytes)) {
        // Structurally valid is not the same as decodable: overlong forms and surrogates still get replaced.
        encoding = TMarkdownTextEncoding::Utf8;
        text = DecodeUtf8(p, n, lost);
    } else {
        encoding = TMarkdownTextEncoding::Ansi;
        text = DecodeAnsi(p, n);
    }
    if (lossy)
        *lossy = lost;
    return text;
}

TMarkdownLineEnding DetectLineEnding(const QString& text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\n')
            return TMarkdownLineEnding::Lf;
        if (text[i] == u'\r')
            return i + 1 < n && text[i + 1] == u'\n' ? TMarkdownLineEnding::CrLf : TMarkdownLineEnding::Cr;
    }
    return TMarkdownTextFormat::Default().LineEnding;
}

QString NormalizeLineEndings(const QString& text) {
    if (!ContainsChar(text, u'\r'))
        return text;
    QString out = text;
    bool afterCr = false;
    char16_t* const units = reinterpret_cast<char16_t*>(out.data());
    out.truncate(NormalizeLineEndingsInPlace(units, 0, out.size(), afterCr));
    return out;
}

qsizetype NormalizeLineEndingsInPlace(char16_t* text, qsizetype from, qsizetype to, bool& afterCr) {
    // An empty run leaves a CR before it waiting for the next.
    if (from == to)
        return to;
    // An LF right after a CR goes, also when the CR ended the run before.
    qsizetype read = from;
    if (afterCr && read < to && text[read] == u'\n')
        ++read;
    afterCr = false;
    // The lines between the breaks move down whole.
    qsizetype kept = from;
    while (read < to) {
        const qsizetype cr = FindChar(QStringView(text + read, to - read), 0, u'\r') + read;
        if (kept != read)
            std::copy(text + read, text + cr, text + kept);
        kept += cr - read;
        if (cr == to)
            break;
        text[kept++] = u'\n';
        read = cr + 1;
        if (read == to)
            afterCr = true;
        else if (text[read] == u'\n')
            ++read;
    }
    return kept;
}

void ReplaceNulsInPlace(char16_t* text, qsizetype from, qsizetype to) {
    std::replace(text + from, text + to, u'\0', u'\xFFFD');
}

QString ApplyLineEnding(const QString& text, TMarkdownLineEnding lineEnding) {
    if (lineEnding == TMarkdownLineEnding::Lf)
        return text;
    if (lineEnding == TMarkdownLineEnding::Cr) {
        QString out = text;
        out.replace(u'\n', u'\r');
        return out;
    }
    // Into a text of its final size in one pass: QString::replace moves the rest of the text along for
    // every few breaks, which made a large file's save quadratic.
    const qsizetype n = text.size();
    const auto* const src = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype breaks = std::count(src, src + n, u'\n');
    if (breaks == 0)
        return text;
    QString out(n + breaks, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype from = 0; from < n;) {
        const char16_t* const lf = std::find(src + from, src + n, u'\n');
        dst = std::copy(src + from, lf, dst);
        if (lf == src + n)
            break;
        *dst++ = u'\r';
        *dst++ = u'\n';
        from = lf - src + 1;
    }
    return out;
}

void AppendUtf8(QByteArray& out, QStringView text) {
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // Never more than three bytes a UTF-16 unit: a pair of two units gives four.
    out.resize(start + 3 * n);
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const auto* const begin = dst;
    const char16_t* src = text.utf16();
    qsizetype i = 0;
    while (i < n) {
        uint32_t cp = src[i];
        if (cp < 0x80) {
            // Three bytes of room a unit are more than the n - i that NarrowAsciiRun needs.
            const qsizetype run = NarrowAsciiRun(src + i, n - i, dst);
            dst += run;
            i += run;
            continue;
        }
        if (IsHighSurrogate(cp) && i + 1 < n && IsLowSurrogate(src[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
            i += 2;
        } else {
            if (IsHighSurrogate(cp) || IsLowSurrogate(cp))
                cp = ReplacementChar;
            ++i;
        }
        if (cp < 0x800) {
            *dst++ = uint8_t(0xC0 | (cp >> 6));
            *dst++ = uint8_t(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *dst++ = uint8_t(0xE0 | (cp >> 12));
            *dst++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *dst++ = uint8_t(0x80 | (cp & 0x3F));
        } else {
            *dst++ = uint8_t(0xF0 | (cp >> 18));
            *dst++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
            *dst++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *dst++ = uint8_t(0x80 | (cp & 0x3F));
        }
    }
    out.resize(start + (dst - begin));
}

QByteArray EncodeMarkdownText(const QString& text, TMarkdownTextEncoding encoding) {
    QByteArray out;
    switch (encoding) {
    case TMarkdownTextEncoding::Utf8:
        AppendUtf8(out, text);
        break;
    case TMarkdownTextEncoding::Utf8Bom:
        out.append("\xEF\xBB\xBF", 3);
        AppendUtf8(out, text);
        break;
    case TMarkdownTextEncoding::Utf16Le:
        out.reserve(2 * text.size() + 2);
        out.append("\xFF\xFE", 2);
        AppendUtf16(out, text, false);
        break;
    case TMarkdownTextEncoding::Utf16Be:
        out.reserve(2 * text.size() + 2);
        out.append("\xFE\xFF", 2);
        AppendUtf16(out, text, true);
        break;
    case TMarkdownTextEncoding::Ansi:
        out.reserve(text.size());
        AppendAnsi(out, text);
        break;
    }
    return out;
}

bool CanEncodeAnsiLosslessly(const QString& text) {
    for (const QChar c : text)
        if (AnsiByteOf(c.unicode()) < 0)
            return false;
    return true;
}

namespace {

EMarkdownError ReadError(const QString& fileName, const QString& reason) {
    return EMarkdownError(FormatText("Cannot read the file \"%s\": %s", {fileName, reason}));
}

EMarkdownError TooLargeError(const QString& fileName, int64_t size) {
    return ReadError(fileName,
                     FormatText("%d bytes, more than the %d bytes a document may have", {size, MaxDocumentBytes}));
}

// Looked at before it is opened: opening a FIFO waits for a writer, a device may never end, and a file past
// the bound would take the memory of its text and tree.
void CheckDocumentFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (info.exists() && !info.isDir() && !info.isFile())
        throw ReadError(fileName, QStringLiteral("not a regular file"));
    if (info.isFile() && info.size() > MaxDocumentBytes)
        throw TooLargeError(fileName, info.size());
}

} // namespace

QByteArray ReadTextFileBytes(const QString& fileName) {
    CheckDocumentFile(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadError(fileName, file.errorString());
    // A file that grows while it is read is read no further than the bound.
    constexpr qsizetype Chunk = 1 << 20;
    QByteArray bytes;
    // Room for the last chunk's read too, so that a file of the size it had is read without a copy.
    bytes.reserve(qsizetype(std::min<qint64>(file.size(), MaxDocumentBytes)) + Chunk);
    for (;;) {
        const qsizetype start = bytes.size();
        bytes.resize(start + Chunk);
        const qint64 got = file.read(bytes.data() + start, Chunk);
        if (got < 0)
            throw ReadError(fileName, file.errorString());
        bytes.resize(start + qsizetype(got));
        if (bytes.size() > MaxDocumentBytes)
            throw TooLargeError(fileName, std::max<int64_t>(file.size(), bytes.size()));
        if (got == 0)
            return bytes;
    }
}

QString LoadTextFile(const QString& fileName, TMarkdownTextFormat& format, bool* lossy, bool* holdsNul) {
    CheckDocumentFile(fileName);
    QString text;
    bool lost = false;
    bool hasCr = false;
    bool hasNul = false;
    if (!TryLoadUtf8InPieces(fileName, text, lost, hasCr, hasNul)) {
        text = DecodeTextFileBytes(ReadTextFileBytes(fileName), format, lossy);
        if (holdsNul)
            *holdsNul = text.contains(QChar(0));
        return text;
    }
    if (lossy)
        *lossy = lost;
    if (holdsNul)
        *holdsNul = hasNul;
    format = TMarkdownTextFormat::Create(TMarkdownTextEncoding::Utf8, DetectLineEnding(text));
    return hasCr ? NormalizeLineEndings(text) : text;
}

bool TryLoadUtf8Arriving(const QString& fileName, TArrivingText& text) {
    CheckDocumentFile(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() != text.Capacity())
        return false;
    char16_t* const dst = text.WritableData();
    bool afterCr = false;
    // Each run as the parse must see it before it is published: breaks as LF, U+0000 as U+FFFD.
    const auto normalize = [&](qsizetype from, qsizetype to, bool pieceHasCr, bool pieceHasNul) {
        if (pieceHasNul)
            ReplaceNulsInPlace(dst, from, to);
        if (pieceHasCr || afterCr)
            to = NormalizeLineEndingsInPlace(dst, from, to, afterCr);
        text.Publish(to);
        return to;
    };
    qsizetype written = 0;
    bool lossy = false;
    bool hasCr = false;
    bool hasNul = false;
    if (!DecodeUtf8InPieces(file, file.size(), dst, written, lossy, hasCr, hasNul, normalize))
        return false;
    text.Finish(written);
    return true;
}

QString DecodeTextFileBytes(const QByteArray& bytes, TMarkdownTextFormat& format, bool* lossy) {
    TMarkdownTextEncoding encoding;
    const QString text = DecodeMarkdownText(bytes, encoding, lossy);
    format = TMarkdownTextFormat::Create(encoding, DetectLineEnding(text));
    return NormalizeLineEndings(text);
}

} // namespace Lumora
