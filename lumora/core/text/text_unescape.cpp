#include "lumora/core/text/text_unescape.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/html_entities.h"

#include <string_view>

namespace Lumora {

namespace {

bool IsUriSafe(unsigned char c) {
    static constexpr std::string_view Safe = "!#$%&'()*+,-./:;=?@_~";
    return c < 128 &&
           (IsAsciiAlphanumeric(QChar(char16_t(c))) || Safe.find(static_cast<char>(c)) != std::string_view::npos);
}

// Length of the run starting at index i whose characters satisfy pred.
template <typename Pred> qsizetype RunLength(const QString& value, qsizetype i, Pred pred) {
    qsizetype end = i;
    while (end < value.size() && pred(value[end]))
        ++end;
    return end - i;
}

} // namespace

bool TMarkdownUnescape::TryDecodeEntityAt(const QString& value, int start, int& consumed, QString& decoded) {
    consumed = 0;
    decoded.clear();
    if (start < 1 || start > value.size() || value[start - 1] != u'&')
        return false;
    const qsizetype amp = start - 1;
    qsizetype bodyStart = amp + 1; // first character of the name or of the digits
    qsizetype bodyLength = 0;
    const bool numeric = bodyStart < value.size() && value[bodyStart] == u'#';
    if (numeric) {
        ++bodyStart;
        const bool hex = bodyStart < value.size() && (value[bodyStart] == u'x' || value[bodyStart] == u'X');
        if (hex)
            ++bodyStart;
        bodyLength = hex ? RunLength(value, bodyStart, &IsAsciiHexDigit) : RunLength(value, bodyStart, &IsAsciiDigit);
    } else {
        bodyLength = RunLength(value, bodyStart, &IsAsciiAlphanumeric);
    }
    const qsizetype semicolon = bodyStart + bodyLength;
    if (bodyLength == 0 || semicolon >= value.size() || value[semicolon] != u';')
        return false;
    // Numeric references pass "#..." on so that the digit limits are checked in one place.
    const bool ok = numeric ? THtmlEntities::TryDecodeNumeric(value.mid(amp + 1, semicolon - amp - 1), decoded)
                            : THtmlEntities::TryDecode(value.mid(bodyStart, bodyLength), decoded);
    if (!ok) {
        decoded.clear();
        return false;
    }
    consumed = static_cast<int>(semicolon - amp + 1);
    return true;
}

namespace {

// Resolves entity references and, when asked, backslash escapes of ASCII punctuation.
QString DecodeText(const QString& value, bool backslashEscapes) {
    if (!(backslashEscapes && value.contains(u'\\')) && !value.contains(u'&'))
        return value;
    QString result;
    result.reserve(value.size());
    QString decoded;
    qsizetype i = 0;
    while (i < value.size()) {
        const QChar c = value.at(i);
        if (backslashEscapes && c == u'\\' && i + 1 < value.size() &&
            TMarkdownUnescape::IsAsciiPunctuation(value.at(i + 1))) {
            result += value.at(i + 1);
            i += 2;
            continue;
        }
        int consumed = 0;
        if (c == u'&' && TMarkdownUnescape::TryDecodeEntityAt(value, static_cast<int>(i + 1), consumed, decoded)) {
            result += decoded;
            i += consumed;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace

QString TMarkdownUnescape::Unescape(const QString& value) {
    return DecodeText(value, true);
}

QString TMarkdownUnescape::DecodeEntities(const QString& value) {
    return DecodeText(value, false);
}

bool TMarkdownUnescape::IsAsciiPunctuation(QChar value) {
    const char16_t c = value.unicode();
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

bool TMarkdownUnescape::IsMarkdownWhitespace(QChar value) {
    const char16_t c = value.unicode();
    return (c >= 9 && c <= 13) || c == 32;
}

QString TMarkdownUnescape::NormalizeUri(const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    QString result;
    result.reserve(utf8.size());
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (IsUriSafe(b)) {
            result += QLatin1Char(ch);
        } else {
            result += u'%';
            result += QLatin1Char(Hex[b >> 4]);
            result += QLatin1Char(Hex[b & 0x0F]);
        }
    }
    return result;
}

} // namespace Lumora
