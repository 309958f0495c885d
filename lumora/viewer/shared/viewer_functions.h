#pragma once

#include "lumora/layout/display/display_list.h"

#include <QFlags>
#include <QString>
#include <cstdint>

namespace Lumora {

enum class TFontStyle : uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };
using TFontStyles = QFlags<TFontStyle>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// Helpers shared by the viewer control, its painter and its image loading.
class TMarkdownViewerShared {
public:
    TMarkdownViewerShared() = delete;

    static uint8_t AlphaOf(uint32_t color) { return uint8_t(color >> 24); }
    static TFontStyles FontStylesOf(const TMarkdownFontStyle& font);
    // The theme's generic names ("monospace", "sans-serif", "serif", "math", any case) as concrete
    // families; any other name answers false and an empty string.
    static bool TryResolveGenericFamily(const QString& familyName, QString& resolved);

    // Starts with "http://" or "https://", in any case.
    static bool IsHttpUrl(const QString& url);
    // Resolves an image source against a base (a web address prefix or a local folder) or the document's
    // folder. False for a path the file system cannot hold, or, with the restriction, for a file outside
    // the document folder (the local base folder when there is no document folder), also one reached
    // through a link (url is then empty).
    static bool TryResolveImageUrl(const QString& source, const QString& baseUrl, const QString& documentFolder,
                                   bool restrictToDocumentFolder, QString& url);
    static bool TryResolveImageUrl(const QString& source, const QString& baseUrl, const QString& documentFolder,
                                   QString& url);
    // An absolute path with "." and ".." resolved; any other value unchanged.
    static QString NormalizedLocalPath(const QString& value);
    // True when path lies below folder (not the folder itself).
    static bool IsInsideFolder(const QString& path, const QString& folder);
    // The built-in code highlighters, each under its language name unless one is registered there already,
    // so that an application's own highlighter for a name stays.
    static void RegisterDefaultHighlighters();
};

} // namespace Lumora
