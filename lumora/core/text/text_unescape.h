#pragma once

#include <QString>

namespace Lumora {

// Backslash escapes, entity references and link-destination encoding for Markdown text, and the two
// character classes the parsers share.
class TMarkdownUnescape {
public:
    // Resolves backslash escapes of ASCII punctuation and valid entity references; everything else,
    // including a backslash before any other character, is copied.
    static QString Unescape(const QString& value);
    // Entity references only, for HTML text, where a backslash is an ordinary character.
    static QString DecodeEntities(const QString& value);

    // An entity reference ("&name;", "&#123;", "&#x1F;") beginning at the 1-based index start. On success
    // consumed is its length from "&" to ";" inclusive; otherwise false with consumed 0.
    static bool TryDecodeEntityAt(const QString& value, int start, int& consumed, QString& decoded);

    // "!" to "/", ":" to "@", "[" to "`" and "{" to "~".
    static bool IsAsciiPunctuation(QChar value) {
        const char16_t c = value.unicode();
        return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
    }

    // Tab, LF, vertical tab, form feed, CR and space.
    static bool IsMarkdownWhitespace(QChar value) {
        const char16_t c = value.unicode();
        return (c >= 9 && c <= 13) || c == 32;
    }

    // Percent-encodes the UTF-8 bytes of every character that is not URI-safe; "%" is safe, so existing
    // escapes stay as they are.
    static QString NormalizeUri(const QString& value);
};

} // namespace Lumora
