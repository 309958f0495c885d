#pragma once

#include <QString>
#include <QStringList>

namespace Lumora {

// Decides whether a link or image destination may be written to HTML.
class TMarkdownUrlSafety {
public:
    // javascript:, vbscript:, file: and every data: address but four raster image types, ignoring case
    // and blanks anywhere among the first characters.
    static bool IsDangerous(const QString& url);
    // The empty text for a dangerous address, else the address unchanged.
    static QString Sanitized(const QString& url);
    static bool IsAllowed(const QString& url, const QStringList& allowedSchemes);
    // Trimmed, trailing colons dropped, lower case; throws EMarkdownError for an invalid name.
    static QString NormalizedScheme(const QString& scheme);
};

} // namespace Lumora
