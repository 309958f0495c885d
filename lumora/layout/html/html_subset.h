#pragma once

#include "lumora/core/text/html_tags.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace Lumora {

struct TTagInfo {
    TTagKind Kind = TTagKind::Transparent;
    QString Opener;
    QString Closer;
    bool IsBlock = false;
};

struct TParsedTag {
    // Lower case.
    QString Name;
    bool IsClosing = false;
    bool IsSelfClosing = false;
    // Lower-case attribute name to value as written; a name without "=" has the empty value.
    QHash<QString, QString> Attributes;
};

struct TOpenTag {
    QString Name;
    TTagKind Kind = TTagKind::Transparent;
    QString Closer;
    // Where the opener of a code span starts in the output, so that its fence can be widened on closing.
    qsizetype OpenerPosition = -1;
};

// The converter's reading of the tag table (HtmlTagMeaning) with each kind's Markdown delimiters.
TTagInfo TagInfoOf(const QString& name);

// Reads the tag at html[position] (0-based, a "<") with ReadHtmlMarkup. True with the tag and position moved
// behind it for a start or end tag; a repeated attribute replaces an earlier one. False for a comment or
// declaration (position moved behind it) and for a "<" that begins no tag (position unchanged).
bool ParseHtmlTag(const QString& html, qsizetype& position, TParsedTag& tag);

// Turns raw HTML into Markdown text of the same content, with a fixed subset of tags translated and every
// other tag left out; a single forward scan that never fails and never recurses.
class TSubsetConverter {
public:
    explicit TSubsetConverter(const QString& html);
    QString Convert();

private:
    enum class TContainer : uint8_t { List, Quote };

    QString LinePrefix(bool withoutInnermostList = false) const;
    QString PrefixOf(size_t containerCount) const;
    void PopContainer();
    void PushOpen(TOpenTag tag);
    TOpenTag PopOpen();
    void WriteRaw(const QString& text);
    void WriteText(const QString& text);
    void Write(const QString& text, bool itemMarker);
    void WriteOpener(const QString& text);
    void EnsureLineStart();
    void StartBlock();
    void SetPendingBlank();
    void WriteCloser(const TOpenTag& tag);
    bool InCodeSpan() const;

    bool ParseTag(TParsedTag& tag);
    void ReadText();
    // The text of a pre element up to its end tag, code tags removed, entities decoded, ends trimmed.
    QString ReadPreformatted();
    void OpenTag(const TParsedTag& tag);
    void CloseTag(const QString& name);
    void CloseOpenTag(const TOpenTag& tag);
    void SkipDropped(const QString& name);
    void WriteImage(const TParsedTag& tag);
    void WriteListItemMarker();
    void WritePreformatted();

    // The source in lower case, for the searches for end tags; made on the first of them.
    const QString& Lowered();

    QString FSource;
    QString FLowered;
    qsizetype FPosition = 0;
    QString FOutput;
    std::vector<TOpenTag> FOpen;
    std::vector<QString> FListMarkers;
    int FQuoteDepth = 0;
    bool FAtLineStart = true;
    bool FPendingBlank = false;
    bool FHasContent = false;
    bool FAfterOpener = false;
    // Right after a list item's marker, where a block starts on the marker's line.
    bool FAfterItemMarker = false;
    // Lists and quotes, outermost first, so that their line prefixes nest in the right order.
    std::vector<TContainer> FContainers;
    // How many containers the pending blank line stays inside.
    size_t FPendingBlankDepth = 0;
    int FCodeSpanDepth = 0;
    QHash<QString, int> FOpenCounts;
};

// The Markdown of an HTML fragment; empty when it has no content.
QString ConvertHtmlSubset(const QString& html);

// A backslash before every character that Markdown or its extensions would read as syntax.
QString EscapeMarkdownText(const QString& text);
// Runs of white space become one blank, also at the ends.
QString CollapseWhitespace(const QString& text);
// A link or image destination: entities decoded, trimmed, in angle brackets when it holds a blank.
QString FormatDestination(const QString& url);

} // namespace Lumora
