#pragma once

#include <QString>

namespace Vesk {

// What the viewer does with a clicked link.
enum class TVeskLinkAction {
    // Web and mail addresses go to the desktop's opener.
    OpenExternal,
    // "#anchor": the viewer control has already scrolled.
    None,
    // Other schemes and drive-letter paths, links to files that are not Markdown, or no open file.
    Ignore,
    // A Markdown file next to the open one: FileName, then Anchor when HasAnchor.
    OpenMarkdownFile
};

struct TVeskLinkTarget {
    TVeskLinkAction Action = TVeskLinkAction::Ignore;
    QString FileName;
    bool HasAnchor = false;
    QString Anchor;
};

// Classifies Url as clicked in the document OpenFileName (full path; empty when none is open).
TVeskLinkTarget ResolveDocumentLink(const QString& url, const QString& openFileName);

} // namespace Vesk
