#include "lumora/viewer/shared/viewer_functions.h"

#include "lumora/core/base/paths.h"
#include "lumora/layout/highlight/builtin_highlighters.h"
#include "lumora/layout/math/math_font.h"

#include <QDir>
#include <QFileInfo>

namespace Lumora {

namespace {

bool IsRootedPath(const QString& path) {
    return path.startsWith(QLatin1Char('/'));
}

// The only character a Linux path cannot contain (besides '/' as the separator) is NUL.
bool IsValidPath(const QString& path) {
    return !path.contains(QChar(u'\0'));
}

QString CombinePath(const QString& folder, const QString& name) {
    if (IsRootedPath(name) || folder.isEmpty())
        return name;
    return WithTrailingSlash(folder) + name;
}

// Lexically inside first, so that ".." never reaches the file system; then, for a file that exists, inside
// with links resolved, so that a link in the folder cannot lead out of it.
bool IsInsideRealFolder(const QString& path, const QString& folder) {
    if (!TMarkdownViewerShared::IsInsideFolder(path, folder))
        return false;
    const QString realPath = QFileInfo(path).canonicalFilePath();
    if (realPath.isEmpty())
        return true;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    return !realFolder.isEmpty() && TMarkdownViewerShared::IsInsideFolder(realPath, realFolder);
}

} // namespace

TFontStyles TMarkdownViewerShared::FontStylesOf(const TMarkdownFontStyle& font) {
    TFontStyles styles;
    styles.setFlag(TFontStyle::Bold, font.Bold);
    styles.setFlag(TFontStyle::Italic, font.Italic);
    styles.setFlag(TFontStyle::Underline, font.Underline);
    styles.setFlag(TFontStyle::StrikeOut, font.Strikeout);
    return styles;
}

bool TMarkdownViewerShared::TryResolveGenericFamily(const QString& familyName, QString& resolved) {
    // The theme names the math font "math": the family a program installed, else the system's math font.
    if (familyName.compare(QLatin1String("math"), Qt::CaseInsensitive) == 0) {
        resolved = TMarkdownMathFont::ResolvedFamily();
        return true;
    }
    static const struct {
        QString Generic;
        QString Family;
    } Families[] = {{QStringLiteral("monospace"), QStringLiteral("Consolas")},
                    {QStringLiteral("sans-serif"), QStringLiteral("Segoe UI")},
                    {QStringLiteral("serif"), QStringLiteral("Georgia")}};
    for (const auto& entry : Families)
        if (familyName.compare(entry.Generic, Qt::CaseInsensitive) == 0) {
            resolved = entry.Family;
            return true;
        }
    resolved.clear();
    return false;
}

bool TMarkdownViewerShared::IsHttpUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool TMarkdownViewerShared::TryResolveImageUrl(const QString& source, const QString& baseUrl,
                                               const QString& documentFolder, bool restrictToDocumentFolder,
                                               QString& url) {
    url = source;
    if (source.contains(QLatin1String("://")))
        return true;
    if (!baseUrl.isEmpty() && baseUrl.contains(QLatin1String("://"))) {
        url = baseUrl + source;
        return true;
    }
    if (!IsValidPath(source) || !IsValidPath(baseUrl) || !IsValidPath(documentFolder)) {
        url.clear();
        return false;
    }
    if (!baseUrl.isEmpty())
        url = NormalizedLocalPath(CombinePath(baseUrl, source));
    else if (!documentFolder.isEmpty() && !IsRootedPath(source))
        url = NormalizedLocalPath(CombinePath(documentFolder, source));
    // Without a document folder a local base folder is the document's folder.
    const QString restrictingFolder = documentFolder.isEmpty() ? baseUrl : documentFolder;
    if (restrictToDocumentFolder && !restrictingFolder.isEmpty() && !IsInsideRealFolder(url, restrictingFolder)) {
        url.clear();
        return false;
    }
    return true;
}

bool TMarkdownViewerShared::TryResolveImageUrl(const QString& source, const QString& baseUrl,
                                               const QString& documentFolder, QString& url) {
    return TryResolveImageUrl(source, baseUrl, documentFolder, false, url);
}

QString TMarkdownViewerShared::NormalizedLocalPath(const QString& value) {
    return IsRootedPath(value) ? QDir::cleanPath(value) : value;
}

// Case-sensitive: Linux file systems are, and folding case here would let a restricted document reach a
// sibling folder whose name differs only in case.
bool TMarkdownViewerShared::IsInsideFolder(const QString& path, const QString& folder) {
    return NormalizedLocalPath(path).startsWith(WithTrailingSlash(NormalizedLocalPath(folder)));
}

void TMarkdownViewerShared::RegisterDefaultHighlighters() {
    for (TRegisteredHighlighter& entry : BuiltInHighlighters())
        THighlighterRegistry::RegisterIfAbsent(entry.Language, std::move(entry.Highlighter));
}

} // namespace Lumora
