#include "lumora/core/text/text_unescape.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/html_entities.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Lumora {

namespace {

// The ASCII characters a normalised destination keeps as they are; every other byte of its UTF-8 is
// percent-encoded.
constexpr std::array<bool, 128> UriSafe = [] {
    std::array<bool, 128> safe{};
    for (char c = '0'; c <= '9'; ++c)
        safe[static_cast<size_t>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c)
        safe[static_cast<size_t>(c)] = safe[static_cast<size_t>(c - 'A' + 'a')] = true;
    for (const char c : std::string_view("!#$%&'()*+,-./:;=?@_~"))
        safe[static_cast<size_t>(c)] = true;
    return safe;
}();

bool IsUriSafe(char16_t c) {
    return c < 128 && UriSafe[c];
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

QString TMarkdownUnescape::NormalizeUri(const QString& value) {
    // Most destinations need no encoding: they come back as they are, sharing their buffer.
    const qsizetype safeEnd =
        std::find_if_not(value.cbegin(), value.cend(), [](QChar c) { return IsUriSafe(c.unicode()); }) - value.cbegin();
    // A null destination still comes back as an empty one.
    if (safeEnd == value.size())
        return value.isNull() ? QStringLiteral("") : value;
    const QByteArray utf8 = QStringView(value).mid(safeEnd).toUtf8();
    QString result(safeEnd + 3 * utf8.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    std::copy(value.utf16(), value.utf16() + safeEnd, out);
    out += safeEnd;
    static constexpr char16_t Hex[] = u"0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (IsUriSafe(b)) {
            *out++ = b;
        } else {
            *out++ = u'%';
            *out++ = Hex[b >> 4];
            *out++ = Hex[b & 0x0F];
        }
    }
    result.truncate(out - reinterpret_cast<const char16_t*>(result.constData()));
    return result;
}

} // namespace Lumora
