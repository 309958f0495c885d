/*
 * Sorts a clicked link by a fixed sequence of tests and turns a link to a Markdown file into a
 * clean absolute path. Web and mail addresses are picked out first, then bare anchors, then
 * whatever else holds a colon. The rest is cut at the first '#', percent-decoded and resolved
 * against the open file's folder.
 */
#include "app/viewer/document_links.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Vesk {

namespace {

bool IsExternalUrl(const QString& url) {
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

bool IsMarkdownExtension(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.compare(QLatin1String("md"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("markdown"), Qt::CaseInsensitive) == 0;
}

} // namespace

TVeskLinkTarget ResolveDocumentLink(const QString& url, const QString& openFileName) {
    TVeskLinkTarget target;
    if (IsExternalUrl(url)) {
        target.Action = TVeskLinkAction::OpenExternal;
        return target;
    }
    if (url.startsWith(QLatin1Char('#'))) {
        target.Action = TVeskLinkAction::None;
        return target;
    }
    // Any other scheme, and drive letters, never name a file next to the document.
    if (url.contains(QLatin1Char(':')) || openFileName.isEmpty())
        return target;

    // The cut comes before the decoding, so an encoded '#' stays in the name: "a%23b.md#top" gives
    // the file "a#b.md" and the anchor "top".
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    QString path = hash >= 0 ? url.left(hash) : url;
    // A literal plus must survive the percent decoding.
    path.replace(QLatin1Char('+'), QLatin1String("%2B"));
    path = QUrl::fromPercentEncoding(path.toUtf8());
    // Documents written on Windows separate folders with backslashes.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || path.contains(QChar(0)))
        return target;
    // From /docs/a/x.md the link "../b.md" becomes /docs/b.md.
    const QString fileName = QDir::cleanPath(QFileInfo(openFileName).absoluteDir().absoluteFilePath(path));
    if (!IsMarkdownExtension(fileName))
        return target;

    target.Action = TVeskLinkAction::OpenMarkdownFile;
    target.FileName = fileName;
    if (hash >= 0) {
        target.HasAnchor = true;
        // The anchor is passed on undecoded; "b.md#" gives an empty one with HasAnchor set.
        target.Anchor = url.mid(hash + 1);
    }
    return target;
}

} // namespace Vesk
