/*
 * Converts a subset of HTML to Markdown. Convert walks the source from front to back, handing text
 * to ReadText and tags to OpenTag and CloseTag. Most output passes through Write, which puts the
 * prefixes of the open quotes and lists before each new line. FOpen remembers the closers still
 * owed, while FContainers and FListMarkers describe the nesting those prefixes come from. Blank
 * lines between blocks are only noted as pending and get written when more text follows, so code
 * that appends to FOutput directly has to keep the line flags right itself.
 */
#include "lumora/layout/html/html_subset.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>

namespace Lumora {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// The longest run of backticks in text.
int LongestBacktickRun(const QString& text) {
    int longest = 0;
    int run = 0;
    for (QChar c : text) {
        // Any other character resets the run, so two backticks, a letter and one backtick give 2.
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Text at the start of a line that Markdown would read as a list item, a setext underline or a thematic
// break gets its first marker character escaped.
QString EscapeLineStart(const QString& escaped) {
    if (escaped.isEmpty())
        return escaped;
    // Other line-start markers such as "#", ">" and "*" need no case here, since
    // EscapeMarkdownText has already escaped them.
    const QChar first = escaped[0];
    if (first == u'-' || first == u'+' || first == u'=')
        return u'\\' + escaped;
    qsizetype digits = 0;
    while (digits < escaped.size() && escaped[digits] >= u'0' && escaped[digits] <= u'9')
        ++digits;
    // The backslash goes before the delimiter, not the number: "12. x" becomes "12\. x", while
    // "2024 was" stays as it is.
    if (digits > 0 && digits < escaped.size() && (escaped[digits] == u'.' || escaped[digits] == u')'))
        return escaped.left(digits) + u'\\' + escaped.mid(digits);
    return escaped;
}

// Takes blanks off a prefix that stands alone on an empty line, so "> " becomes ">".
QString RightTrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

} // namespace

TTagInfo TagInfoOf(const QString& name) {
    const THtmlTagMeaning meaning = HtmlTagMeaning(name);
    switch (meaning.Kind) {
    case TTagKind::Heading:
        // The opener is built from the level, so level 2 gives "## ". There is no closer because
        // the end of the line ends the heading.
        return {TTagKind::Heading, QString(meaning.HeadingLevel, u'#') + u' ', QString(), true};
    case TTagKind::Strong:
        return {meaning.Kind, QStringLiteral("**"), QStringLiteral("**"), false};
    case TTagKind::Emphasis:
        return {meaning.Kind, QStringLiteral("*"), QStringLiteral("*"), false};
    case TTagKind::CodeSpan:
        // A single backtick is only provisional: WriteCloser widens both delimiters if the content
        // turns out to contain backticks.
        return {meaning.Kind, QStringLiteral("`"), QStringLiteral("`"), false};
    case TTagKind::Strikethrough:
        return {meaning.Kind, QStringLiteral("~~"), QStringLiteral("~~"), false};
    case TTagKind::Summary:
        return {meaning.Kind, QStringLiteral("**"), QStringLiteral("**"), true};
    case TTagKind::Paragraph:
    case TTagKind::ThematicBreak:
    case TTagKind::UnorderedList:
    case TTagKind::OrderedList:
    case TTagKind::BlockQuote:
    case TTagKind::Details:
    case TTagKind::Preformatted:
        return {meaning.Kind, QString(), QString(), true};
    default:
        // Kinds without fixed delimiters end up here. OpenTag builds the ones for links itself,
        // since they depend on the attributes.
        return {meaning.Kind, QString(), QString(), false};
    }
}

bool ParseHtmlTag(const QString& html, qsizetype& position, TParsedTag& tag) {
    THtmlTag read;
    // The position may have moved even when this returns false. Convert relies on that to tell
    // skipped markup from a literal "<".
    if (ReadHtmlMarkup(html, position, read) != THtmlMarkup::Tag)
        return false;
    tag = TParsedTag();
    tag.Name = std::move(read.Name);
    tag.IsClosing = read.IsClosing;
    tag.IsSelfClosing = read.IsSelfClosing;
    for (THtmlAttribute& attribute : read.Attributes)
        tag.Attributes.insert(attribute.Name, std::move(attribute.Value));
    return true;
}

QString EscapeMarkdownText(const QString& text) {
    const auto isSpecial = [](char16_t c) {
        switch (c) {
        case u'#':
        case u'*':
        case u'<':
        case u'>':
        case u'[':
        case u'\\':
        case u']':
        case u'_':
        case u'`':
        case u'|':
        case u'~':
        case u'$':
            return true;
        default:
            return false;
        }
    };
    // Written in place: at most one backslash per character.
    QString result(text.size() * 2, Qt::Uninitialized);
    // The pointer is only good while result keeps its buffer, so nothing may resize the string
    // before the final truncate.
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // An "&" that would start a reference is escaped, so that decoded text is not decoded a second time.
        int consumed = 0;
        // The lookup takes a 1-based position, hence i + 1. A bare "&", as in "a & b", starts no
        // reference and stays unescaped.
        QString decoded;
        if (isSpecial(c) ||
            (c == u'&' && TMarkdownUnescape::TryDecodeEntityAt(text, static_cast<int>(i) + 1, consumed, decoded)))
            out[size++] = u'\\';
        out[size++] = c;
    }
    result.truncate(size);
    return result;
}

// Turns each run of whitespace into one blank, including runs at either end, because only ReadText
// knows whether a leading blank matters. The result is never longer than the input, so a buffer of
// the same size is enough.
QString CollapseWhitespace(const QString& text) {
    QString result(text.size(), Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(result.data());
    qsizetype size = 0;
    bool inSpace = false;
    for (QChar c : text) {
        if (IsUnicodeWhitespace(c)) {
            if (!inSpace)
                out[size++] = u' ';
            inSpace = true;
        } else {
            out[size++] = c.unicode();
            inSpace = false;
        }
    }
    result.truncate(size);
    return result;
}

QString FormatDestination(const QString& url) {
    // Decoding comes before trimming, so that blanks and controls written as references at the
    // ends are removed too.
    const QString decoded = TrimBlanksAndControls(TMarkdownUnescape::DecodeEntities(url));
    // Escaped so that the Markdown parser reads back exactly this destination, once.
    const bool bracketed = decoded.contains(u' ');
    QString result;
    for (QChar c : decoded) {
        // Parentheses need a backslash only without angle brackets: "a(1)" becomes "a\(1\)", but
        // "a b(1)" becomes "<a b(1)>".
        if (c == u'\\' || c == u'&' || c == u'<' || c == u'>' || (!bracketed && (c == u'(' || c == u')')))
            result += u'\\';
        result += c;
    }
    return bracketed ? u'<' + result + u'>' : result;
}

TSubsetConverter::TSubsetConverter(const QString& html) : FSource(html) {}

// The lower-case copy is made on first use, so input without dropped or preformatted tags does not
// pay for it.
const QString& TSubsetConverter::Lowered() {
    if (FLowered.isNull() && !FSource.isNull())
        FLowered = FSource.toLower();
    return FLowered;
}

// Leaving out the innermost list gives the prefix for a marker's own line. In a "- " list inside a
// quote, the marker line starts with "> " and later lines of the item with "> " and two more
// blanks.
QString TSubsetConverter::LinePrefix(bool withoutInnermostList) const {
    size_t count = FContainers.size();
    if (withoutInnermostList && count > 0 && FContainers.back() == TContainer::List)
        --count;
    return PrefixOf(count);
}

QString TSubsetConverter::PrefixOf(size_t containerCount) const {
    QString prefix;
    // Indexes FListMarkers separately, as quotes have no marker there. The n-th list in
    // FContainers must therefore match the n-th marker, which holds because OpenTag and
    // PopContainer change both together.
    size_t list = 0;
    for (size_t i = 0; i < containerCount; ++i) {
        if (FContainers[i] == TContainer::Quote) {
            prefix += QStringLiteral("> ");
        } else {
            // Continuation lines sit under the item's text, however wide its marker is.
            prefix += QString(FListMarkers[list].size(), u' ');
            ++list;
        }
    }
    return prefix;
}

void TSubsetConverter::PopContainer() {
    if (FContainers.empty())
        return;
    if (FContainers.back() == TContainer::List && !FListMarkers.empty())
        FListMarkers.pop_back();
    FContainers.pop_back();
    // A blank line still pending must not carry the prefix of a container that has just closed.
    FPendingBlankDepth = std::min(FPendingBlankDepth, FContainers.size());
}

// Adds no prefix, leaves a pending blank waiting and changes no flag, so it suits only text that
// continues the current line.
void TSubsetConverter::WriteRaw(const QString& text) {
    AppendToText(FOutput, text);
}

void TSubsetConverter::WriteText(const QString& text) {
    Write(text, false);
}

void TSubsetConverter::Write(const QString& text, bool itemMarker) {
    // Returning before anything changes keeps the pending blank and the after-opener and
    // after-marker flags for the next real text.
    if (text.isEmpty())
        return;
    // Before the first content a pending blank is simply dropped, so the output does not begin
    // with an empty line.
    if (FPendingBlank && FHasContent) {
        // This break ends the current line; the one after the prefix below makes the empty line.
        if (!FAtLineStart)
            FOutput += LineBreak;
        FOutput += RightTrimmed(PrefixOf(std::min(FPendingBlankDepth, FContainers.size()))) + LineBreak;
        FAtLineStart = true;
    }
    FPendingBlank = false;
    // An item's marker line is indented one list level less than its continuation lines.
    if (FAtLineStart)
        FOutput += LinePrefix(itemMarker);
    AppendToText(FOutput, text);
    FAtLineStart = false;
    FHasContent = true;
    // Both flags describe only the latest write, so each write sets them afresh.
    FAfterOpener = false;
    FAfterItemMarker = itemMarker;
}

void TSubsetConverter::WriteOpener(const QString& text) {
    WriteText(text);
    // Must follow WriteText, which clears the flag. ReadText then drops blanks right after the
    // opener, since "** x" would not start strong text.
    FAfterOpener = true;
}

// Calling this twice in a row gives one break, so callers need not know whether the line has
// already ended.
void TSubsetConverter::EnsureLineStart() {
    if (!FAtLineStart) {
        FOutput += LineBreak;
        FAtLineStart = true;
    }
}

void TSubsetConverter::StartBlock() {
    // A block right after an item's marker begins on the marker's line, inside the item.
    if (FAfterItemMarker)
        return;
    EnsureLineStart();
    if (FHasContent)
        SetPendingBlank();
}

// While a blank is pending the depth can only shrink. Between two quotes in a row it falls to 0
// when the first closes and stays 0 when a paragraph opens in the second, so the empty line has no
// ">" and the quotes stay apart.
void TSubsetConverter::SetPendingBlank() {
    // The blank keeps only the containers that stay open across it: one inside a quote stays in the quote.
    FPendingBlankDepth = FPendingBlank ? std::min(FPendingBlankDepth, FContainers.size()) : FContainers.size();
    FPendingBlank = true;
}

bool TSubsetConverter::InCodeSpan() const {
    return FCodeSpanDepth > 0;
}

void TSubsetConverter::PushOpen(TOpenTag tag) {
    if (tag.Kind == TTagKind::CodeSpan)
        ++FCodeSpanDepth;
    // The name has to be read before the tag is moved into FOpen. CloseTag uses these counts to
    // dismiss end tags that match nothing.
    ++FOpenCounts[tag.Name];
    FOpen.push_back(std::move(tag));
}

// FOpen must not be empty. Both callers check this in their loop conditions, and the counters go
// down in step with PushOpen.
TOpenTag TSubsetConverter::PopOpen() {
    TOpenTag tag = std::move(FOpen.back());
    FOpen.pop_back();
    if (tag.Kind == TTagKind::CodeSpan)
        --FCodeSpanDepth;
    --FOpenCounts[tag.Name];
    return tag;
}

void TSubsetConverter::WriteCloser(const TOpenTag& tag) {
    if (tag.Closer.isEmpty())
        return;
    if (tag.Kind == TTagKind::CodeSpan && tag.OpenerPosition >= 0) {
        // A fence longer than any backtick run inside keeps the text as it is, without backslashes.
        const qsizetype contentStart = tag.OpenerPosition + 1;
        const QString content = FOutput.mid(contentStart);
        // With a run of two backticks inside, the fence becomes three. Without any it stays at
        // one, and the opener already written fits as it is.
        const int fence = LongestBacktickRun(content) + 1;
        if (fence > 1) {
            // A backtick at either edge would merge with the fence, so a blank is put between them
            // on both sides.
            const bool pad = content.startsWith(u'`') || content.endsWith(u'`');
            const QString opener = QString(fence, u'`') + (pad ? QStringLiteral(" ") : QString());
            // Changing the opener's length shifts the text behind it. No other stored position is
            // affected, because a tag nested in a code span writes no opener.
            FOutput.replace(tag.OpenerPosition, 1, opener);
            FOutput += (pad ? QStringLiteral(" ") : QString()) + QString(fence, u'`');
            // The fence was appended without Write, so the flags are set by hand.
            FAtLineStart = false;
            FHasContent = true;
            return;
        }
    }
    // Markdown needs the closing delimiter right after the text, so a trailing blank moves behind it.
    if (!FAtLineStart && FOutput.endsWith(u' ') && tag.Kind != TTagKind::CodeSpan && !tag.Closer.startsWith(u']')) {
        // Strong text ending in a blank, "**bold ", becomes "**bold** ". Code spans keep their
        // blank as content, and a link's closer may follow one without harm.
        FOutput.chop(1);
        FOutput += tag.Closer + u' ';
    } else {
        WriteText(tag.Closer);
    }
}

QString TSubsetConverter::Convert() {
    while (FPosition < FSource.size()) {
        if (FSource[FPosition] == u'<') {
            const qsizetype before = FPosition;
            TParsedTag tag;
            // There are three outcomes: a tag was read, other markup was skipped and leaves no
            // output, or the position did not move. In the last case the "<" is ordinary text, and
            // stepping over it keeps the loop from standing still.
            if (ParseTag(tag)) {
                if (tag.IsClosing)
                    CloseTag(tag.Name);
                else
                    OpenTag(tag);
            } else if (FPosition == before) {
                WriteText(QStringLiteral("\\<"));
                ++FPosition;
            }
        } else {
            ReadText();
        }
    }
    // Tags never closed in the source still get their closers, innermost first. Line breaks and
    // container changes no longer matter at this point.
    while (!FOpen.empty())
        WriteCloser(PopOpen());
    return TrimBlanksAndControls(FOutput);
}

bool TSubsetConverter::ParseTag(TParsedTag& tag) {
    return ParseHtmlTag(FSource, FPosition, tag);
}

void TSubsetConverter::ReadText() {
    qsizetype end = FSource.indexOf(u'<', FPosition);
    if (end < 0)
        end = FSource.size();
    // Decoding first lets whitespace that was written as references collapse with the rest.
    QString text = CollapseWhitespace(TMarkdownUnescape::DecodeEntities(FSource.mid(FPosition, end - FPosition)));
    FPosition = end;
    // A pending blank counts as a line start, because Write will begin a new line before this
    // text.
    const bool lineStart = FAtLineStart || (FPendingBlank && FHasContent);
    if (lineStart || FAfterOpener || FAfterItemMarker) {
        qsizetype start = 0;
        while (start < text.size() && IsBlankOrControl(text[start]))
            ++start;
        text = text.mid(start);
    }
    if (text.isEmpty())
        return;
    // Backslashes do not escape anything in a code span and would show up in the text.
    if (InCodeSpan()) {
        WriteText(text);
        return;
    }
    QString escaped = EscapeMarkdownText(text);
    // Runs after the general escaping, which would otherwise double the backslash added here.
    if (lineStart)
        escaped = EscapeLineStart(escaped);
    WriteText(escaped);
}

void TSubsetConverter::OpenTag(const TParsedTag& tag) {
    const TTagInfo info = TagInfoOf(tag.Name);
    const bool inCode = InCodeSpan();
    switch (info.Kind) {
    case TTagKind::Dropped:
        // A self-closing tag has no end tag to look for, and searching for one could swallow the
        // text that follows.
        if (!tag.IsSelfClosing)
            SkipDropped(tag.Name);
        return;
    case TTagKind::LineBreak:
        // Two blanks before the break make it a hard one in Markdown. On an empty line there is no
        // text to break.
        if (!FAtLineStart)
            WriteRaw(QStringLiteral("  "));
        EnsureLineStart();
        return;
    case TTagKind::ThematicBreak:
        // The blank line before it matters: "---" directly under a line of text would turn that
        // text into a heading.
        StartBlock();
        WriteText(QStringLiteral("---"));
        EnsureLineStart();
        SetPendingBlank();
        return;
    case TTagKind::Image:
        if (!inCode)
            WriteImage(tag);
        return;
    case TTagKind::UnorderedList:
    case TTagKind::OrderedList:
        // Comes before the push, so that the blank line ahead of the list is counted with the
        // outer containers only.
        StartBlock();
        // Ordered items all get "1. ", since Markdown numbers a list upwards from its first item.
        FListMarkers.push_back(info.Kind == TTagKind::UnorderedList ? QStringLiteral("- ") : QStringLiteral("1. "));
        FContainers.push_back(TContainer::List);
        // The empty closer means no text is written at the end tag; CloseOpenTag does the
        // remaining work by kind.
        PushOpen({tag.Name, info.Kind, QString()});
        return;
    case TTagKind::ListItem:
        WriteListItemMarker();
        PushOpen({tag.Name, info.Kind, QString()});
        return;
    case TTagKind::BlockQuote:
        // As with lists, the blank line before the quote must not get the quote's own prefix.
        StartBlock();
        ++FQuoteDepth;
        FContainers.push_back(TContainer::Quote);
        PushOpen({tag.Name, info.Kind, QString()});
        return;
    case TTagKind::Preformatted:
        StartBlock();
        // Reads up to and past the end tag itself, so nothing is pushed onto FOpen.
        WritePreformatted();
        return;
    default:
        break;
    }
    // Inside a code span every character is literal, so inline markup adds no delimiters there.
    const bool inline_ = !info.IsBlock && info.Kind != TTagKind::Transparent;
    const bool suppressed = inCode && inline_;
    if (info.IsBlock)
        StartBlock();
    // A suppressed tag is still recorded, with an empty closer, so that its end tag finds its own
    // entry and not an outer one of the same name.
    TOpenTag open{tag.Name, info.Kind, suppressed ? QString() : info.Closer};
    if (!suppressed && !info.Opener.isEmpty()) {
        WriteOpener(info.Opener);
        // Taken after writing, because Write may first add an empty line and prefixes. The opener
        // is one character long, so it is the last one in FOutput.
        if (info.Kind == TTagKind::CodeSpan)
            open.OpenerPosition = FOutput.size() - 1;
    }
    if (info.Kind == TTagKind::Anchor && !suppressed) {
        // An anchor without a destination falls through and is recorded without delimiters,
        // leaving its text as plain text.
        const QString href = TrimBlanksAndControls(tag.Attributes.value(QStringLiteral("href")));
        if (!href.isEmpty()) {
            WriteOpener(QStringLiteral("["));
            // The destination is known only now, so the whole closer is prepared here and waits in
            // FOpen until the link text is written.
            PushOpen({tag.Name, info.Kind, QStringLiteral("](") + FormatDestination(href) + QStringLiteral(")")});
            return;
        }
    }
    if (!tag.IsSelfClosing)
        PushOpen(std::move(open));
}

void TSubsetConverter::CloseTag(const QString& name) {
    // Counted first, so that stray end tags cost nothing however deep the open tags are.
    if (FOpenCounts.value(name) <= 0)
        return;
    // Searching from the back finds the innermost open tag with this name.
    auto found = std::find_if(FOpen.rbegin(), FOpen.rend(), [&](const TOpenTag& tag) { return tag.Name == name; });
    if (found == FOpen.rend())
        return;
    // Converts the reverse iterator to a forward index. With three open tags and a match on the
    // middle one, the distance is 2 and the index 1, so the loop pops the third and then the
    // second.
    const size_t index = static_cast<size_t>(std::distance(found, FOpen.rend()) - 1);
    while (FOpen.size() > index)
        CloseOpenTag(PopOpen());
}

void TSubsetConverter::CloseOpenTag(const TOpenTag& tag) {
    // The closer goes first, while the tag's containers are still open and give the right prefix.
    WriteCloser(tag);
    switch (tag.Kind) {
    case TTagKind::Paragraph:
    case TTagKind::Heading:
    case TTagKind::Details:
    case TTagKind::Summary:
        EnsureLineStart();
        SetPendingBlank();
        break;
    case TTagKind::UnorderedList:
    case TTagKind::OrderedList:
        // The container is popped before the blank is requested, so the empty line after the list
        // no longer has its indentation.
        PopContainer();
        EnsureLineStart();
        SetPendingBlank();
        break;
    case TTagKind::ListItem:
        // An item without text leaves the flag set, and the next item's marker would then land on
        // the same line.
        FAfterItemMarker = false;
        EnsureLineStart();
        break;
    case TTagKind::BlockQuote:
        --FQuoteDepth;
        PopContainer();
        EnsureLineStart();
        SetPendingBlank();
        break;
    default:
        break;
    }
}

void TSubsetConverter::SkipDropped(const QString& name) {
    // Without an end tag the rest of the source is dropped, and likewise if that end tag has no
    // ">".
    const qsizetype end = Lowered().indexOf(QStringLiteral("</") + name, FPosition);
    if (end < 0) {
        FPosition = FSource.size();
        return;
    }
    const qsizetype close = FSource.indexOf(u'>', end);
    FPosition = close < 0 ? FSource.size() : close + 1;
}

void TSubsetConverter::WriteImage(const TParsedTag& tag) {
    const QString source = TrimBlanksAndControls(tag.Attributes.value(QStringLiteral("src")));
    if (source.isEmpty())
        return;
    // Decoding and then escaping makes the description read as plain text, so a "]" in it cannot
    // end the brackets early.
    const QString alt =
        EscapeMarkdownText(TMarkdownUnescape::DecodeEntities(tag.Attributes.value(QStringLiteral("alt"))));
    WriteText(QStringLiteral("![") + alt + QStringLiteral("](") + FormatDestination(source) + u')');
}

void TSubsetConverter::WriteListItemMarker() {
    // An item outside any list is treated as a bullet.
    const QString marker = FListMarkers.empty() ? QStringLiteral("- ") : FListMarkers.back();
    // A list opening right after the outer item's marker continues on that line ("- - x").
    if (!FAfterItemMarker)
        EnsureLineStart();
    // Passing true leaves out the innermost list's indentation and marks that the item's text
    // continues on this line.
    Write(marker, true);
}

QString TSubsetConverter::ReadPreformatted() {
    const qsizetype end = Lowered().indexOf(QLatin1String("</pre"), FPosition);
    QString raw;
    if (end < 0) {
        raw = FSource.mid(FPosition);
        FPosition = FSource.size();
    } else {
        raw = FSource.mid(FPosition, end - FPosition);
        const qsizetype close = FSource.indexOf(u'>', end);
        FPosition = close < 0 ? FSource.size() : close + 1;
    }
    // The tags are removed before decoding, so that code which spells out such a tag with
    // references keeps it.
    raw.remove(QLatin1String("<code>"), Qt::CaseInsensitive);
    raw.remove(QLatin1String("</code>"), Qt::CaseInsensitive);
    raw = TMarkdownUnescape::DecodeEntities(raw);
    // Blank lines at the ends go, but the first line keeps its indentation: it is part of the code.
    auto trimmable = [](QChar c) { return c == u'\n' || c == u'\r' || c == u' '; };
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size() && trimmable(raw[i]); ++i) {
        // Only a line feed moves the start. For a line feed, two blanks and "x", the start is 1
        // and both blanks survive.
        if (raw[i] == u'\n')
            start = i + 1;
    }
    qsizetype stop = raw.size();
    while (stop > start && trimmable(raw[stop - 1]))
        --stop;
    return raw.mid(start, stop - start);
}

void TSubsetConverter::WritePreformatted() {
    // Reading moves FPosition past the element even when nothing is left to write.
    const QString raw = ReadPreformatted();
    if (raw.isEmpty())
        return;
    // The fence outgrows any backtick line inside, so that such a line cannot end the block early.
    const QString fence(std::max(3, LongestBacktickRun(raw) + 1), u'`');
    WriteText(fence);
    EnsureLineStart();
    // Lines go out unescaped, as a fenced block is literal. Stripping the carriage returns keeps
    // CRLF input from leaving stray ones before the breaks written here.
    for (QString line : raw.split(u'\n')) {
        while (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty()) {
            // Blank lines are part of the code; they carry only the quote markers around them.
            FOutput += RightTrimmed(LinePrefix()) + LineBreak;
            // Keeps the EnsureLineStart below from adding a second break after the empty line.
            FAtLineStart = true;
        } else {
            // Writing line by line gives each one the prefix of its quotes and lists, which keeps
            // the block inside them.
            WriteText(line);
        }
        EnsureLineStart();
    }
    WriteText(fence);
    EnsureLineStart();
    SetPendingBlank();
}

// Each call needs a converter of its own, because position, output and open tags are not reset
// after a run.
QString ConvertHtmlSubset(const QString& html) {
    TSubsetConverter converter(html);
    return converter.Convert();
}

} // namespace Lumora
