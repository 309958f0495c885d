#include "app/editor/document/recovery_file.h"

#include "lumora/core/base/char_classes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace Vesk {

namespace {

constexpr int Base64LineLength = 76;
// Base64 of this many bytes fills one line exactly.
constexpr qsizetype Base64LineBytes = Base64LineLength / 4 * 3;
// The control's text is escaped in pieces of about this many bytes: no copy of the whole text is made.
constexpr qsizetype ControlPieceBytes = 16 * 1024;

// Written as it stands: printable ASCII but the quote and the backslash.
bool IsPlain(char16_t u) {
    return u >= 0x20 && u <= 0x7F && u != u'"' && u != u'\\';
}

// Whether a word of lanes of Bits bits (8 or 16) holds a lane that is not plain: one below 0x20, above 0x7F,
// a quote or a backslash. Texts are mostly plain runs, taken a word at a time.
template <int Bits> bool HoldsNonPlain(uint64_t word) {
    constexpr uint64_t Ones = Bits == 8 ? 0x0101010101010101 : 0x0001000100010001;
    constexpr uint64_t Tops = Ones << (Bits - 1);
    constexpr uint64_t Above7F = Bits == 8 ? 0x8080808080808080 : 0xFF80FF80FF80FF80;
    const auto below = [](uint64_t w, uint64_t n) { return (w - Ones * n) & ~w & Tops; };
    return ((word & Above7F) | below(word, 0x20) | below(word ^ (Ones * '"'), 1) | below(word ^ (Ones * '\\'), 1)) != 0;
}

bool IsAscii(const char* p, qsizetype size) {
    uint64_t bits = 0;
    qsizetype i = 0;
    for (uint64_t word; i + qsizetype(sizeof word) <= size; i += sizeof word) {
        std::memcpy(&word, p + i, sizeof word);
        bits |= word;
    }
    for (; i < size; ++i)
        bits |= uchar(p[i]);
    return (bits & 0x8080808080808080) == 0;
}

// The end of the run of plain units from p on.
template <class TUnit> const TUnit* PlainRunEnd(const TUnit* p, const TUnit* const end) {
    constexpr int PerWord = int(sizeof(uint64_t) / sizeof(TUnit));
    for (uint64_t word; end - p >= PerWord; p += PerWord) {
        std::memcpy(&word, p, sizeof word);
        if (HoldsNonPlain<int(sizeof(TUnit)) * 8>(word))
            break;
    }
    while (p < end && IsPlain(char16_t(std::make_unsigned_t<TUnit>(*p))))
        ++p;
    return p;
}

// The short escape of a unit, or 0 for "\u" and four hexadecimal digits.
char ShortEscape(char16_t u) {
    switch (u) {
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    case u'\b':
        return 'b';
    case u'\t':
        return 't';
    case u'\n':
        return 'n';
    case u'\f':
        return 'f';
    case u'\r':
        return 'r';
    default:
        return 0;
    }
}

// The sinks of the two passes over the object: the first counts its characters, the second writes them into
// a buffer of that size.
class TCountingSink {
public:
    void Add(char) { ++FSize; }
    void Add(const char*, qsizetype size) { FSize += size; }
    void AddNarrowed(const char16_t*, qsizetype size) { FSize += size; }
    qsizetype Size() const { return FSize; }

private:
    qsizetype FSize = 0;
};

class TWritingSink {
public:
    explicit TWritingSink(char* out) : FOut(out) {}
    void Add(char c) { *FOut++ = c; }
    void Add(const char* text, qsizetype size) { FOut = std::copy_n(text, size, FOut); }
    void AddNarrowed(const char16_t* units, qsizetype size) {
        FOut = std::transform(units, units + size, FOut, [](char16_t u) { return char(u); });
    }

private:
    char* FOut;
};

template <class TSink> void AddEscape(TSink& sink, char16_t u) {
    if (const char escape = ShortEscape(u)) {
        sink.Add('\\');
        sink.Add(escape);
    } else {
        static constexpr char Hex[] = "0123456789ABCDEF";
        const char digits[] = {'\\', 'u', Hex[u >> 12], Hex[(u >> 8) & 15], Hex[(u >> 4) & 15], Hex[u & 15]};
        sink.Add(digits, 6);
    }
}

template <class TSink> void AddEscaped(TSink& sink, QStringView text) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char16_t* const run = p;
        p = PlainRunEnd(p, end);
        sink.AddNarrowed(run, p - run);
        if (p < end)
            AddEscape(sink, *p++);
    }
}

// The same for control bytes of ASCII only, whose text they are but for CR LF and CR, which become LF.
template <class TSink> void AddEscapedAscii(TSink& sink, const char* p, const char* const end) {
    while (p < end) {
        const char* const run = p;
        p = PlainRunEnd(p, end);
        sink.Add(run, p - run);
        if (p == end)
            break;
        const char c = *p++;
        if (c != '\r')
            AddEscape(sink, char16_t(c));
        else if (p == end || *p != '\n')
            AddEscape(sink, u'\n');
    }
}

// Adds the buffer text of controlBytes (BufferTextOfControlBytes), escaped, piece by piece. A piece ends
// between two ASCII bytes of which the first is no CR: no UTF-8 sequence, CR LF pair or byte order mark is
// cut there, so the pieces give the whole text's pieces. Pieces of ASCII only need no decoding.
template <class TSink> void AddEscapedControlText(TSink& sink, const QByteArray& bytes) {
    const auto cutsAfter = [&bytes](qsizetype at) {
        const uchar c = uchar(bytes[at]), next = uchar(bytes[at + 1]);
        return c < 0x80 && c != '\r' && next < 0x80;
    };
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.size();
        if (start + ControlPieceBytes < bytes.size()) {
            end = start + ControlPieceBytes;
            while (end < bytes.size() && !cutsAfter(end - 1))
                ++end;
        }
        const char* const piece = bytes.constData() + start;
        if (IsAscii(piece, end - start))
            AddEscapedAscii(sink, piece, piece + (end - start));
        else
            AddEscaped(sink, BufferTextOfControlBytes(QByteArray::fromRawData(piece, end - start)));
        start = end;
    }
}

// The disk bytes in Base64, a line break (escaped) after every full line.
template <class TSink> void AddBase64Lines(TSink& sink, const QByteArray& bytes) {
    if constexpr (std::is_same_v<TSink, TCountingSink>) {
        const qsizetype length = (bytes.size() + 2) / 3 * 4;
        const qsizetype lines = (length + Base64LineLength - 1) / Base64LineLength;
        sink.Add(nullptr, length + std::max<qsizetype>(lines - 1, 0) * 4);
    } else {
        // A block of whole lines at a time: no Base64 copy of all the bytes.
        constexpr qsizetype BlockBytes = Base64LineBytes * 1024;
        for (qsizetype start = 0; start < bytes.size(); start += BlockBytes) {
            const QByteArray block =
                QByteArray::fromRawData(bytes.constData() + start, std::min(BlockBytes, bytes.size() - start))
                    .toBase64();
            for (qsizetype i = 0; i < block.size(); i += Base64LineLength) {
                if (start > 0 || i > 0)
                    sink.Add("\\r\\n", 4);
                sink.Add(block.constData() + i, std::min<qsizetype>(Base64LineLength, block.size() - i));
            }
        }
    }
}

template <class TSink> void AddKey(TSink& sink, const char* key, bool first = false) {
    sink.Add(first ? '{' : ',');
    sink.Add('"');
    sink.Add(key, qsizetype(qstrlen(key)));
    sink.Add("\":", 2);
}

template <class TSink> void AddNumber(TSink& sink, int value) {
    char digits[16];
    const int size = std::snprintf(digits, sizeof digits, "%d", value);
    sink.Add(digits, size);
}

// The whole object; addText adds the text's value between its quotes.
template <class TSink, class TAddText>
void AddObject(TSink& sink, const TVeskRecoveryData& fields, const TAddText& addText) {
    AddKey(sink, "version", true);
    AddNumber(sink, 1);
    AddKey(sink, "file");
    sink.Add('"');
    AddEscaped(sink, fields.FileName);
    sink.Add('"');
    AddKey(sink, "text");
    sink.Add('"');
    addText(sink);
    sink.Add('"');
    AddKey(sink, "encoding");
    AddNumber(sink, int(fields.Format.Encoding));
    AddKey(sink, "lineEnding");
    AddNumber(sink, int(fields.Format.LineEnding));
    AddKey(sink, "disk");
    sink.Add('"');
    AddBase64Lines(sink, fields.DiskBytes);
    sink.Add('"');
    AddKey(sink, "line");
    AddNumber(sink, fields.Line);
    AddKey(sink, "column");
    AddNumber(sink, fields.Column);
    sink.Add('}');
}

// Counted first, so that the file is made in one buffer of its size.
template <class TAddText> QByteArray WriteObject(const TVeskRecoveryData& fields, const TAddText& addText) {
    TCountingSink counter;
    AddObject(counter, fields, addText);
    QByteArray out(counter.Size(), Qt::Uninitialized);
    TWritingSink writer(out.data());
    AddObject(writer, fields, addText);
    return out;
}

// The values of a recovery file as JSON gives them, before they are checked.
struct TRecoveryValues {
    QString File;
    QString Text;
    QByteArray Disk;
    int Encoding = 0;
    int LineEnding = 0;
    std::optional<int> Line;
    std::optional<int> Column;
};

std::optional<int> ReadInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

// Any JSON text, through the JSON reader.
bool ReadAnyForm(const QByteArray& bytes, TRecoveryValues& values) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue file = object.value(QLatin1String("file"));
    const QJsonValue disk = object.value(QLatin1String("disk"));
    const std::optional<int> encoding = ReadInteger(object.value(QLatin1String("encoding")));
    const std::optional<int> lineEnding = ReadInteger(object.value(QLatin1String("lineEnding")));
    if (!text.isString() || !file.isString() || !encoding || !lineEnding || !disk.isString())
        return false;
    values.File = file.toString();
    values.Text = text.toString();
    values.Disk = disk.toString().toLatin1();
    values.Encoding = *encoding;
    values.LineEnding = *lineEnding;
    values.Line = ReadInteger(object.value(QLatin1String("line")));
    values.Column = ReadInteger(object.value(QLatin1String("column")));
    return true;
}

// The form WriteRecoveryJson writes (its eight pairs in their order, compact, strings of ASCII, numbers as
// integers), read without building a JSON tree, which takes seconds and several copies of a large text.
// Anything else it leaves to the JSON reader.
class TWrittenFormReader {
public:
    explicit TWrittenFormReader(const QByteArray& bytes) : FAt(bytes.constData()), FEnd(FAt + bytes.size()) {}

    bool Read(TRecoveryValues& values) {
        int version = 0, line = 0, column = 0;
        if (!(Key("{\"version\":") && Integer(version) && Key(",\"file\":") && String(values.File) &&
              Key(",\"text\":") && String(values.Text) && Key(",\"encoding\":") && Integer(values.Encoding) &&
              Key(",\"lineEnding\":") && Integer(values.LineEnding) && Key(",\"disk\":") && Base64(values.Disk) &&
              Key(",\"line\":") && Integer(line) && Key(",\"column\":") && Integer(column) && Key("}") && FAt == FEnd))
            return false;
        values.Line = line;
        values.Column = column;
        return true;
    }

private:
    bool Key(const char* text) {
        const qsizetype size = qsizetype(qstrlen(text));
        if (FEnd - FAt < size || std::memcmp(FAt, text, size_t(size)) != 0)
            return false;
        FAt += size;
        return true;
    }
    // An integer without fraction, exponent or leading zeros, within int.
    bool Integer(int& value) {
        const char* p = FAt;
        const bool negative = p < FEnd && *p == '-';
        if (negative)
            ++p;
        const char* const digits = p;
        int64_t number = 0;
        while (p < FEnd && *p >= '0' && *p <= '9' && p - digits < 10)
            number = number * 10 + (*p++ - '0');
        if (p == digits || (*digits == '0' && p - digits > 1) || (p < FEnd && *p >= '0' && *p <= '9'))
            return false;
        number = negative ? -number : number;
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return false;
        value = int(number);
        FAt = p;
        return true;
    }
    // The unit of the escape at p (after its backslash), and its length; -1 for no valid escape.
    int Escape(const char* p, int& length) const {
        if (p >= FEnd)
            return -1;
        length = 1;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
            return *p;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'u':
            if (FEnd - p < 5)
                return -1;
            length = 5;
            {
                int unit = 0;
                for (int i = 1; i <= 4; ++i) {
                    const int digit = Lumora::AsciiHexDigitValue(QLatin1Char(p[i]));
                    if (digit < 0)
                        return -1;
                    unit = unit * 16 + digit;
                }
                return unit;
            }
        default:
            return -1;
        }
    }
    // A string of ASCII: its units counted first, then decoded into a string of that length.
    bool String(QString& value) {
        if (FAt == FEnd || *FAt != '"')
            return false;
        qsizetype units = 0;
        const char* p = FAt + 1;
        for (;;) {
            const char* const run = PlainRunEnd(p, FEnd);
            units += run - p;
            p = run;
            if (p == FEnd)
                return false;
            const uchar c = uchar(*p);
            if (c == '"')
                break;
            int length = 0;
            if (c != '\\' || Escape(p + 1, length) < 0)
                return false;
            p += 1 + length;
            ++units;
        }
        value = QString(units, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(value.data());
        for (p = FAt + 1;;) {
            const char* const run = PlainRunEnd(p, FEnd);
            out = std::transform(p, run, out, [](char c) { return char16_t(uchar(c)); });
            p = run;
            if (*p == '"')
                break;
            int length = 0;
            *out++ = char16_t(Escape(p + 1, length));
            p += 1 + length;
        }
        FAt = p + 1;
        return true;
    }
    // The Base64 string: ASCII with the escaped line breaks left out, which decoding skips anyway.
    bool Base64(QByteArray& value) {
        if (FAt == FEnd || *FAt != '"')
            return false;
        const char* p = FAt + 1;
        const char* const end = static_cast<const char*>(std::memchr(p, '"', size_t(FEnd - p)));
        if (!end)
            return false;
        value = QByteArray(end - p, Qt::Uninitialized);
        char* out = value.data();
        for (;;) {
            const char* const run = PlainRunEnd(p, end);
            out = std::copy(p, run, out);
            p = run;
            if (p == end)
                break;
            if (*p != '\\' || end - p < 2 || (p[1] != 'r' && p[1] != 'n'))
                return false;
            p += 2;
        }
        value.truncate(out - value.data());
        FAt = end + 1;
        return true;
    }

    const char* FAt;
    const char* const FEnd;
};

} // namespace

QByteArray WriteRecoveryJson(const TVeskRecoveryData& data) {
    return WriteObject(data, [&data](auto& sink) { AddEscaped(sink, data.Text); });
}

QByteArray WriteRecoveryJsonOfControlBytes(const TVeskRecoveryData& fields, const QByteArray& controlBytes) {
    return WriteObject(fields, [&controlBytes](auto& sink) { AddEscapedControlText(sink, controlBytes); });
}

bool ReadRecoveryJson(const QByteArray& bytes, TVeskRecoveryData& data) {
    TRecoveryValues values;
    if (!TWrittenFormReader(bytes).Read(values) && !ReadAnyForm(bytes, values))
        return false;
    if (values.Encoding < 0 || values.Encoding > 4 || values.LineEnding < 0 || values.LineEnding > 2)
        return false;
    TVeskRecoveryData read;
    // Line breaks and anything else outside the Base64 alphabet are skipped; decoded where it lies.
    read.DiskBytes = QByteArray::fromBase64Encoding(std::move(values.Disk)).decoded;
    read.FileName = std::move(values.File);
    read.Format = Lumora::TMarkdownTextFormat::Create(Lumora::TMarkdownTextEncoding(values.Encoding),
                                                      Lumora::TMarkdownLineEnding(values.LineEnding));
    read.Text = std::move(values.Text);
    read.Line = values.Line.value_or(1);
    read.Column = values.Column.value_or(1);
    data = std::move(read);
    return true;
}

QString BufferTextOfControlBytes(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (!bytes.contains('\r'))
        return text;
    // CR LF and CR alike become LF, in one pass in place.
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    const char16_t* const end = begin + text.size();
    char16_t* out = begin;
    for (const char16_t* in = begin; in < end; ++in) {
        if (*in != u'\r') {
            *out++ = *in;
            continue;
        }
        *out++ = u'\n';
        if (in + 1 < end && in[1] == u'\n')
            ++in;
    }
    text.truncate(out - begin);
    return text;
}

} // namespace Vesk
