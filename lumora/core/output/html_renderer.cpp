/*
 * Writes a document tree as HTML by working through a stack of Enter and Leave tasks. EnterNode
 * writes what opens a node and, for kinds with content, calls PushChildren, which puts the node's
 * Leave task beneath its children; LeaveNode later writes what closes it. Both share state about
 * tight lists, inline depth, headings and tables, so it must change in step with the tasks.
 * Everything lands in one THtmlOutputBuffer, which is taken whole at the end or, when a sink is
 * set, handed on in pieces between tasks. Raw HTML, URLs and math first pass through the options
 * and replacement callbacks.
 */
#include "lumora/core/output/html_renderer.h"

#include "lumora/core/ast/ast.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/char_search.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/text/url_safety.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string_view>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

[[noreturn]] void RaiseUnsupportedKind(TMarkdownNodeKind kind) {
    throw EMarkdownError(FormatText("Unsupported node kind: %d", {static_cast<int64_t>(kind)}));
}

// A node whose class lacks the view its kind promises cannot be written either.
template <typename View> const View& ViewOf(const IMarkdownNodePtr& node) {
    // The general lookup, which serves the views without a specialisation below, such as math and
    // custom inlines.
    const auto* view = dynamic_cast<const View*>(node.get());
    if (!view)
        RaiseUnsupportedKind(node->GetKind());
    return *view;
}

// The library's own node classes are recognised by their exact type, which costs no cast across the
// virtual bases; other implementations of a view go through the cast.
template <typename Own, typename View> const View& OwnViewOf(const IMarkdownNodePtr& node) {
    // The types must match exactly: a class derived from Own fails this test and is still found by
    // the cast below. The reference returned is borrowed from the node and lives no longer than
    // it.
    if (TMarkdownAstNode* own = node->AstNode(); own && typeid(*own) == typeid(Own))
        return *static_cast<const Own*>(own);
    const auto* view = dynamic_cast<const View*>(node.get());
    if (!view)
        RaiseUnsupportedKind(node->GetKind());
    return *view;
}

// This and the specialisations that follow pair a view with the library's class for it, so that
// callers write ViewOf alone and get the quicker path. A specialisation has to be declared before
// the first use of ViewOf with its view.
template <> const IMarkdownHeading& ViewOf<IMarkdownHeading>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownHeadingNode, IMarkdownHeading>(node);
}

template <> const IMarkdownList& ViewOf<IMarkdownList>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownListNode, IMarkdownList>(node);
}

template <> const IMarkdownLink& ViewOf<IMarkdownLink>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownLinkNode, IMarkdownLink>(node);
}

template <> const IMarkdownCodeBlock& ViewOf<IMarkdownCodeBlock>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownCodeBlockNode, IMarkdownCodeBlock>(node);
}

template <> const IMarkdownTableRow& ViewOf<IMarkdownTableRow>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownTableRowNode, IMarkdownTableRow>(node);
}

template <> const IMarkdownTableCell& ViewOf<IMarkdownTableCell>(const IMarkdownNodePtr& node) {
    return OwnViewOf<TMarkdownTableCellNode, IMarkdownTableCell>(node);
}

// Text views are by far the most frequent; the library's own text nodes are found without a cast.
template <> const IMarkdownText& ViewOf<IMarkdownText>(const IMarkdownNodePtr& node) {
    if (TMarkdownAstNode* own = node->AstNode())
        if (TMarkdownTextNode* text = own->AsTextNode())
            return *text;
    const auto* view = dynamic_cast<const IMarkdownText*>(node.get());
    if (!view)
        RaiseUnsupportedKind(node->GetKind());
    return *view;
}

// The elements whose tags the tag filter disarms, in lower case.
constexpr std::u16string_view FilteredTagNames[] = {u"iframe", u"noembed",  u"noframes", u"plaintext", u"script",
                                                    u"style",  u"textarea", u"title",    u"xmp"};

// Whether the "<" at text[at] opens or closes a filtered element: "/" may come first, the name is spelt in
// ASCII letters of either case, and white space, "/", ">" or the end of the text follows it. A literal has no
// line break of its own at its end: the text after it may hold the white space that ends the name, so the
// end of the literal ends a name too.
bool OpensFilteredTag(QStringView text, qsizetype at) {
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'/')
        ++i;
    // As long as the longest filtered name, "plaintext" with nine letters; a tenth letter
    // therefore rules out a match.
    char16_t name[9];
    qsizetype length = 0;
    for (; i < text.size() && IsAsciiLetter(text[i]); ++i, ++length) {
        if (length == static_cast<qsizetype>(std::size(name)))
            return false;
        // Setting this bit lowers a letter, as 'S' (0x53) becomes 's' (0x73). It is right only
        // because the loop admits ASCII letters alone.
        name[length] = static_cast<char16_t>(text[i].unicode() | 0x20);
    }
    if (i < text.size()) {
        // The name must end here: in "<title1>" the letters "title" are read, but the "1" after
        // them rejects the tag.
        switch (text[i].unicode()) {
        case u' ':
        case u'\t':
        case u'\n':
        case u'\f':
        case u'\r':
        case u'/':
        case u'>':
            break;
        default:
            return false;
        }
    }
    // The search needs FilteredTagNames in ascending order, so a new name must go in its sorted
    // place, and one of more than nine letters needs a larger buffer above. A "<" with no letter
    // after it gives an empty name, which matches nothing.
    return std::binary_search(std::begin(FilteredTagNames), std::end(FilteredTagNames),
                              std::u16string_view(name, static_cast<size_t>(length)));
}

// The first blank- or tab-separated word of the info string.
QString CodeLanguage(const QString& infoString) {
    // For "  cpp linenums" this gives "cpp"; an empty or blank info string gives an empty word,
    // and the code block then gets no class.
    qsizetype start = 0;
    while (start < infoString.size() && IsSpaceOrTab(infoString[start]))
        ++start;
    qsizetype end = start;
    while (end < infoString.size() && !IsSpaceOrTab(infoString[end]))
        ++end;
    return infoString.mid(start, end - start);
}

// Empty for a column without alignment.
QStringView AlignmentName(TMarkdownTableColumnAlignment alignment) {
    switch (alignment) {
    case TMarkdownTableColumnAlignment::Left:
        return u"left";
    case TMarkdownTableColumnAlignment::Center:
        return u"center";
    case TMarkdownTableColumnAlignment::Right:
        return u"right";
    case TMarkdownTableColumnAlignment::None:
        break;
    }
    return {};
}

// Outside attributes an apostrophe needs no entity; the test for it then looks for a second '&' instead.
char16_t ApostropheTest(bool forAttribute) {
    return forAttribute ? u'\'' : u'&';
}

bool NeedsEntity(char16_t unit, char16_t apostrophe) {
    // Every character that needs an entity sorts at or below '>'.
    return unit <= u'>' && (unit == u'&' || unit == u'<' || unit == u'>' || unit == u'"' || unit == apostrophe);
}

// Copies the units of src[0, n) up to the first that needs an entity to dst, which has room for n, and gives
// their number. With SSE2 eight units are tested and stored at once, the stores running ahead of the run but
// never past n.
qsizetype CopyPlainRun(const char16_t* src, qsizetype n, char16_t* dst, char16_t apostrophe) {
    qsizetype i = 0;
#if defined(__SSE2__)
    // Shorter input goes to the plain loop at the end. The overlapping step below relies on this
    // too, as it reads from src + n - 8.
    if (n >= 8) {
        // '<' and '>' differ in bit 1 alone, '"' and '&' in bit 2 alone: with that bit set, each pair is one
        // value, and two compares find all four.
        const __m128i bit1 = _mm_set1_epi16(2), bit2 = _mm_set1_epi16(4), angle = _mm_set1_epi16(u'>'),
                      ampOrQuote = _mm_set1_epi16(u'&'), apos = _mm_set1_epi16(static_cast<short>(apostrophe));
        // Two mask bits a unit.
        const auto entityMask = [&](__m128i units) {
            // With the bits set, '<' (0x3C) becomes '>' (0x3E) and '"' (0x22) becomes '&' (0x26),
            // and no other unit maps to those two values.
            const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(units, bit1), angle),
                                                            _mm_cmpeq_epi16(_mm_or_si128(units, bit2), ampOrQuote)),
                                               _mm_cmpeq_epi16(units, apos));
            return unsigned(_mm_movemask_epi8(found));
        };
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), units);
            // The lowest set bit marks the first match. If the third unit is a "<", bit 4 is the
            // first one set, and 4 / 2 gives index 2. The units already stored from there on are
            // not counted in the result, so the caller writes over them.
            if (const unsigned found = entityMask(units))
                return i + std::countr_zero(found) / 2;
        }
        if (i == n)
            return n;
        // The last eight units overlap those already copied, which are stored again unchanged and shifted out
        // of the mask.
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 8), units);
        // With n = 11 the loop stops at i = 8 and this load starts at unit 3. Units 3 to 7 were
        // tested before, so their 2 * 5 = 10 bits are shifted out and bit 0 then stands for unit
        // 8.
        const unsigned found = entityMask(units) >> (2 * (i - (n - 8)));
        return found ? i + std::countr_zero(found) / 2 : n;
    }
#endif
    for (; i < n && !NeedsEntity(src[i], apostrophe); ++i)
        dst[i] = src[i];
    return i;
}

// Called only with a unit at which CopyPlainRun stopped, so what reaches the default case is an
// apostrophe in an attribute value.
void AppendEntity(THtmlOutputBuffer& output, char16_t unit) {
    switch (unit) {
    case u'&':
        output.Append(u"&amp;");
        return;
    case u'<':
        output.Append(u"&lt;");
        return;
    case u'>':
        output.Append(u"&gt;");
        return;
    case u'"':
        output.Append(u"&quot;");
        return;
    default:
        output.Append(u"&#39;");
        return;
    }
}

// Leaves the first child on top of the stack, so that popping gives document order. The stack
// holds owning pointers, so a child that GetChild hands out stays alive until it is popped.
void PushChildrenReversed(std::vector<IMarkdownNodePtr>& stack, const IMarkdownNodePtr& node) {
    if (TMarkdownAstNode* own = AsAstNode(node)) {
        const auto& children = own->Children();
        stack.insert(stack.end(), children.rbegin(), children.rend());
        return;
    }
    for (int i = node->GetChildCount() - 1; i >= 0; --i)
        stack.push_back(node->GetChild(i));
}

} // namespace

// Doubling keeps the total cost of copying in proportion to the output however small the appends
// are. With 300 units used of 400 and 200 more wanted, the new room is the largest of 500, 800 and
// 256.
void THtmlOutputBuffer::Grow(qsizetype more) {
    Reserve(std::max({FSize + more, 2 * FRoom, qsizetype(256)}));
}

void THtmlOutputBuffer::Reserve(qsizetype units) {
    if (units <= FRoom)
        return;
    // The units past FSize are not HTML yet, so that what resize leaves in them does not matter.
    FText.resize(units);
    // The resize may have moved the text, so the pointer is fetched again; any pointer into the
    // old room is stale from here on.
    FData = reinterpret_cast<char16_t*>(FText.data());
    FRoom = units;
}

// Moves the units that remain to the front; source and target may overlap, hence memmove. count
// must not exceed FSize.
void THtmlOutputBuffer::RemoveFirst(qsizetype count) {
    std::memmove(FData, FData + count, size_t(FSize - count) * sizeof(char16_t));
    FSize -= count;
}

QString THtmlOutputBuffer::Take() {
    // Cuts off the room that was reserved but never written.
    FText.resize(FSize);
    QString text = std::move(FText);
    // The buffer is put back to its empty state, so that a later append reserves anew and does not
    // write through a pointer into the string just given away.
    FText = QString();
    FData = nullptr;
    FSize = 0;
    FRoom = 0;
    return text;
}

// Hooks write through this class into the renderer's own buffer, so their output falls in place
// among the tags around it. The text goes in unescaped: special characters in it are the hook's
// business.
void TRendererHtmlWriter::WriteRaw(const QString& html) {
    FOutput.Append(html);
}

void TRendererHtmlWriter::WriteEscaped(const QString& text) {
    TMarkdownHtmlRenderer::AppendEscaped(FOutput, text);
}

QString TRendererHtmlWriter::EscapeAttribute(const QString& value) const {
    return TMarkdownHtmlRenderer::EscapeHtml(value, true);
}

// Only the value is escaped; the name is written as given.
void TRendererHtmlWriter::WriteAttribute(const QString& name, const QString& value) {
    FOutput.Append(u' ');
    FOutput.Append(name);
    FOutput.Append(u"=\"");
    TMarkdownHtmlRenderer::AppendEscaped(FOutput, value, true);
    FOutput.Append(u'"');
}

QString TMarkdownHtmlRenderer::EscapeHtml(QStringView text, bool forAttribute) {
    THtmlOutputBuffer escaped;
    AppendEscaped(escaped, text, forAttribute);
    return escaped.Take();
}

void TMarkdownHtmlRenderer::AppendEscaped(QString& output, QStringView text, bool forAttribute) {
    THtmlOutputBuffer escaped;
    AppendEscaped(escaped, text, forAttribute);
    output += escaped.View();
}

// The units between entities go straight from the text into the buffer's room.
void TMarkdownHtmlRenderer::AppendEscaped(THtmlOutputBuffer& output, QStringView text, bool forAttribute) {
    const char16_t apostrophe = ApostropheTest(forAttribute);
    const char16_t* const src = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Room is asked for all the text that remains, because the copy may store units past the
        // run; Commit then counts the run alone. It is asked for anew each time round, since an
        // entity may make the buffer grow and move. For "a<b" the rounds write "a" and "&lt;",
        // then "b".
        const qsizetype run = CopyPlainRun(src + i, n - i, output.Room(n - i), apostrophe);
        output.Commit(run);
        i += run;
        if (i < n)
            AppendEntity(output, src[i++]);
    }
}

TMarkdownHtmlRenderer::TMarkdownHtmlRenderer(const TMarkdownRendererOptions& options,
                                             const TMarkdownRendererHookMap* hooks)
    : FOptions(options), FHooks(hooks), FWriter(FOutput) {}

QString TMarkdownHtmlRenderer::RenderDocument(const IMarkdownDocumentPtr& document) {
    return RenderDocument(document, TMarkdownRendererOptions::SpecDefaults(), nullptr);
}

QString TMarkdownHtmlRenderer::RenderDocument(const IMarkdownDocumentPtr& document,
                                              const TMarkdownRendererOptions& options,
                                              const TMarkdownRendererHookMap* hooks) {
    return RenderDocument(document, options, hooks, nullptr);
}

QString TMarkdownHtmlRenderer::RenderDocument(const IMarkdownDocumentPtr& document,
                                              const TMarkdownRendererOptions& options,
                                              const TMarkdownRendererHookMap* hooks, TRawHtmlReplacement replacement,
                                              TMathReplacement mathReplacement) {
    TMarkdownHtmlRenderer renderer(options, hooks);
    renderer.FRawHtmlReplacement = std::move(replacement);
    renderer.FMathReplacement = std::move(mathReplacement);
    renderer.Render(document);
    return renderer.FOutput.Take();
}

void TMarkdownHtmlRenderer::RenderDocumentTo(const IMarkdownDocumentPtr& document,
                                             const TMarkdownRendererOptions& options,
                                             const TMarkdownRendererHookMap* hooks, const TOutputSink& sink) {
    // One document is treated as a sequence of one piece, so that both ways of writing to a sink
    // share the code below.
    RenderPiecesTo([&document](const auto& render) { render(document); }, options, hooks, sink);
}

void TMarkdownHtmlRenderer::RenderPiecesTo(const TDocumentPieces& pieces, const TMarkdownRendererOptions& options,
                                           const TMarkdownRendererHookMap* hooks, const TOutputSink& sink) {
    TMarkdownHtmlRenderer renderer(options, hooks);
    // Only the address is kept, which is enough because the renderer does not outlive this call.
    // From here on Render hands on output as it goes.
    renderer.FSink = &sink;
    // Top-level blocks render with the document's state, which the one renderer carries from piece to piece.
    pieces([&renderer](IMarkdownDocumentPtr piece) { renderer.Render(piece); });
    // Hands on what stayed below the piece size, including a high surrogate held back earlier.
    renderer.HandOnOutput(true);
}

void TMarkdownHtmlRenderer::HandOnOutput(bool final) {
    qsizetype count = FOutput.Size();
    // A high surrogate waits for its partner, which the next task writes.
    if (!final && count > 0 && QChar::isHighSurrogate(FOutput.Last()))
        --count;
    // Also the case where the buffer holds a lone high surrogate: it stays there and the sink is
    // not called.
    if (count == 0)
        return;
    (*FSink)(FOutput.View().first(count));
    FHandedOn = true;
    // Kept for EnsureNewLine, which may next find the buffer empty and still has to know how the
    // output so far ended.
    FHandedOnLast = FOutput.View()[count - 1].unicode();
    FOutput.RemoveFirst(count);
}

void TMarkdownHtmlRenderer::Render(const IMarkdownDocumentPtr& document) {
    if (!document)
        return;
    // HTML is a little longer than its Markdown; one reservation spares the copies of repeated growth.
    const TMarkdownSegment whole = document->GetSegment();
    // With a sink the buffer is drained each time it reaches the piece size, so twice that usually
    // suffices. Without one the estimate is the source length and a quarter: 4000 characters
    // reserve room for 5000 units beyond those already written.
    if (FSink)
        FOutput.Reserve(2 * SinkPieceUnits);
    else if (whole.EndOffset > whole.StartOffset)
        FOutput.Reserve(FOutput.Size() + whole.Length() + whole.Length() / 4);
    // Tasks store the address of a node pointer, so the root's pointer must sit in a member until
    // its Leave task has run. Passing document itself would leave the task with the address of a
    // converted temporary.
    FRoot = document;
    PushChildren(FRoot);
    while (!FTasks.empty()) {
        // Copied before the pop, since entering a node pushes new tasks onto the same vector.
        const TRenderTask task = FTasks.back();
        FTasks.pop_back();
        if (task.Phase == TRenderPhase::Leave)
            LeaveNode(task);
        else
            EnterNode(*task.Node);
        // Tested between tasks only, so a piece can exceed the limit by what a single task writes,
        // such as a long code block.
        if (FSink && FOutput.Size() >= SinkPieceUnits)
            HandOnOutput(false);
    }
    // The held nodes can go only now that no task points at them any longer.
    FHeldNodes.clear();
    FRoot.reset();
}

// The Leave task goes first so that it runs after every child; children go last to first so that the
// first child is on top.
void TMarkdownHtmlRenderer::PushChildren(const IMarkdownNodePtr& node) {
    // Records the tight flag as it stands at the time of the call; block quotes and lists restore
    // it from here when they are left.
    FTasks.push_back({&node, TRenderPhase::Leave, FTightList});
    if (TMarkdownAstNode* own = AsAstNode(node)) {
        // The tasks point at the elements of the node's own child list, so the tree must not
        // change while it is being rendered, not even from a hook.
        const auto& children = own->Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            FTasks.push_back({&*it, TRenderPhase::Enter, false});
        return;
    }
    for (int i = node->GetChildCount() - 1; i >= 0; --i) {
        // A pointer returned by GetChild is a temporary, so it is stored for the whole render.
        // FHeldNodes must keep its elements in place as it grows, because tasks hold their
        // addresses.
        FHeldNodes.push_back(node->GetChild(i));
        FTasks.push_back({&FHeldNodes.back(), TRenderPhase::Enter, false});
    }
}

void TMarkdownHtmlRenderer::AppendNumber(int value) {
    // A single digit, as in a heading level, is written without building a string.
    if (value >= 0 && value <= 9)
        FOutput.Append(static_cast<char16_t>(u'0' + value));
    else
        FOutput.Append(QString::number(value));
}

void TMarkdownHtmlRenderer::EnsureNewLine() {
    // At the very start of the output nothing is added. If the buffer is empty because its content
    // was handed on, the last unit handed on decides.
    if (FOutput.IsEmpty() ? FHandedOn && FHandedOnLast != u'\n' : FOutput.Last() != u'\n')
        FOutput.Append(u'\n');
}

void TMarkdownHtmlRenderer::EnterNode(const IMarkdownNodePtr& node) {
    const TMarkdownNodeKind kind = node->GetKind();
    switch (kind) {
    case K::Paragraph:
        // In a tight list the paragraph's tags are left out and only its content is written, so
        // the item "a" becomes "<li>a</li>".
        if (!FTightList) {
            EnsureNewLine();
            Append(u"<p>");
        }
        // Counted even without the tags, so that math inside is taken as inline. LeaveNode must
        // undo each increase.
        ++FInlineDepth;
        PushChildren(node);
        return;
    case K::Heading: {
        const int level = ViewOf<IMarkdownHeading>(node).GetLevel();
        EnsureNewLine();
        Append(u"<h");
        AppendNumber(level);
        Append(u">");
        // Passed on to the math replacement while the heading's content is written.
        FHeadingLevel = level;
        ++FInlineDepth;
        PushChildren(node);
        return;
    }
    case K::ThematicBreak:
        EnsureNewLine();
        Append(u"<hr />");
        EnsureNewLine();
        return;
    case K::CodeBlock: {
        const auto& code = ViewOf<IMarkdownCodeBlock>(node);
        EnsureNewLine();
        Append(u"<pre><code");
        // Only a fenced block has its info string read: "cpp title" gives the class
        // "language-cpp".
        if (code.GetIsFenced()) {
            const QString language = CodeLanguage(code.GetInfoString());
            if (!language.isEmpty()) {
                Append(u" class=\"language-");
                AppendText(language);
                Append(u"\"");
            }
        }
        Append(u">");
        AppendText(code.GetLiteral());
        Append(u"</code></pre>");
        EnsureNewLine();
        return;
    }
    case K::BlockQuote: {
        // Pushed before the flag changes, so that the Leave task restores the outer value.
        PushChildren(node);
        // Paragraphs directly in the quote get their own tags, even when the quote itself lies in
        // a tight list.
        FTightList = false;
        EnsureNewLine();
        TMarkdownAlertKind alertKind;
        // LeaveNode asks the same question again to choose the closing tag, so the answer must not
        // change in between.
        if (TryGetAlertKind(node, alertKind)) {
            Append(u"<div class=\"markdown-alert markdown-alert-");
            Append(AlertKindClassName(alertKind));
            Append(u"\">");
            EnsureNewLine();
            Append(u"<p class=\"markdown-alert-title\">");
            AppendText(AlertKindTitle(alertKind));
            Append(u"</p>");
        } else {
            Append(u"<blockquote>");
        }
        EnsureNewLine();
        return;
    }
    case K::List: {
        const auto& list = ViewOf<IMarkdownList>(node);
        // As for a quote, this must come before the flag is set. For a tight list within a loose
        // one the Leave task then carries false, and later paragraphs of the outer list keep their
        // tags.
        PushChildren(node);
        FTightList = list.GetIsTight();
        EnsureNewLine();
        if (!list.GetIsOrdered()) {
            Append(u"<ul>");
        } else if (list.GetStartNumber() == 1) {
            Append(u"<ol>");
        } else {
            Append(u"<ol start=\"");
            AppendNumber(list.GetStartNumber());
            Append(u"\">");
        }
        EnsureNewLine();
        return;
    }
    case K::ListItem:
        // No line break is forced here: block content begins one itself where it needs it. A loose
        // item thus opens with "<li>", a line break and "<p>", while a tight one has its text
        // right after the tag.
        Append(u"<li>");
        PushChildren(node);
        return;
    case K::HtmlBlock:
        EnsureNewLine();
        Append(RawHtmlText(ViewOf<IMarkdownText>(node).GetLiteral(), true));
        EnsureNewLine();
        return;
    case K::Text:
        AppendLiteral(node);
        return;
    case K::Emphasis:
        Append(u"<em>");
        PushChildren(node);
        return;
    case K::Strong:
        Append(u"<strong>");
        PushChildren(node);
        return;
    case K::CodeSpan:
        Append(u"<code>");
        AppendLiteral(node);
        Append(u"</code>");
        return;
    case K::Link:
    case K::Autolink:
        AppendLink(node);
        PushChildren(node);
        return;
    case K::Image:
        // The children are not pushed: AppendImage writes their text into the alt attribute, and
        // no Leave task follows.
        AppendImage(node);
        return;
    case K::SoftLineBreak:
        Append(u"\n");
        return;
    case K::HardLineBreak:
        Append(u"<br />\n");
        return;
    case K::InlineHtml:
        Append(RawHtmlText(ViewOf<IMarkdownText>(node).GetLiteral(), false));
        return;
    case K::CustomInline:
        // Without a hook for its name the node leaves no trace of its own, but its children are
        // still written.
        if (const IMarkdownRendererHookPtr hook = FindHook(node))
            hook->RenderEnter(FWriter, node);
        PushChildren(node);
        return;
    case K::Table:
        FTableInBody = false;
        EnsureNewLine();
        Append(u"<table>");
        EnsureNewLine();
        PushChildren(node);
        return;
    case K::TableRow:
        FTableInHeader = ViewOf<IMarkdownTableRow>(node).GetIsHeader();
        if (FTableInHeader) {
            Append(u"<thead>\n");
        } else if (!FTableInBody) {
            // Opened by the first row that is not a header and closed when the table is left, so a
            // table with a header alone has no body element.
            Append(u"<tbody>\n");
            FTableInBody = true;
        }
        Append(u"<tr>\n");
        PushChildren(node);
        return;
    case K::TableCell: {
        const QStringView alignment = AlignmentName(ViewOf<IMarkdownTableCell>(node).GetAlignment());
        Append(FTableInHeader ? u"<th" : u"<td");
        if (!alignment.isEmpty()) {
            Append(u" align=\"");
            Append(alignment);
            Append(u"\"");
        }
        Append(u">");
        ++FInlineDepth;
        PushChildren(node);
        return;
    }
    case K::Math:
        AppendMath(node);
        return;
    case K::Document:
        // Render pushes the root's children without entering the root, so a Document that arrives
        // here lies inside another tree.
        break;
    }
    // A nested document, or a kind this renderer does not know.
    RaiseUnsupportedKind(kind);
}

void TMarkdownHtmlRenderer::LeaveNode(const TRenderTask& task) {
    const IMarkdownNodePtr& node = *task.Node;
    switch (node->GetKind()) {
    case K::Paragraph:
        --FInlineDepth;
        // The flag has the value it had on entering, because any list or quote inside has restored
        // it by now; the opening and closing tags therefore agree.
        if (!FTightList) {
            Append(u"</p>");
            EnsureNewLine();
        }
        return;
    case K::Heading:
        --FInlineDepth;
        FHeadingLevel = 0;
        Append(u"</h");
        // Read from the node again, since FHeadingLevel has just been cleared.
        AppendNumber(ViewOf<IMarkdownHeading>(node).GetLevel());
        Append(u">");
        EnsureNewLine();
        return;
    case K::BlockQuote: {
        TMarkdownAlertKind alertKind;
        EnsureNewLine();
        if (TryGetAlertKind(node, alertKind))
            Append(u"</div>");
        else
            Append(u"</blockquote>");
        EnsureNewLine();
        // Back to the value from before this block, so that its following siblings are written by
        // the rules of the enclosing list.
        FTightList = task.WasTightList;
        return;
    }
    case K::List:
        EnsureNewLine();
        Append(ViewOf<IMarkdownList>(node).GetIsOrdered() ? u"</ol>" : u"</ul>");
        EnsureNewLine();
        FTightList = task.WasTightList;
        return;
    case K::ListItem:
        Append(u"</li>");
        EnsureNewLine();
        return;
    case K::Emphasis:
        Append(u"</em>");
        return;
    case K::Strong:
        Append(u"</strong>");
        return;
    case K::Link:
    case K::Autolink:
        Append(u"</a>");
        return;
    case K::CustomInline:
        if (const IMarkdownRendererHookPtr hook = FindHook(node))
            hook->RenderLeave(FWriter, node);
        return;
    case K::Table:
        // A table without body rows never opened the element, so there is nothing to close.
        if (FTableInBody) {
            Append(u"</tbody>");
            EnsureNewLine();
            FTableInBody = false;
        }
        Append(u"</table>");
        EnsureNewLine();
        return;
    case K::TableRow:
        Append(u"</tr>\n");
        if (ViewOf<IMarkdownTableRow>(node).GetIsHeader())
            Append(u"</thead>\n");
        return;
    case K::TableCell:
        --FInlineDepth;
        // FTableInHeader still has the value that the cell's row set on entering, so the closing
        // tag matches the opening one.
        Append(FTableInHeader ? u"</th>" : u"</td>");
        EnsureNewLine();
        return;
    default:
        // The document, and kinds that write everything on entering.
        return;
    }
}

// The library's own text nodes lend their literal; others hand out a copy.
void TMarkdownHtmlRenderer::AppendLiteral(const IMarkdownNodePtr& node) {
    if (TMarkdownAstNode* own = node->AstNode())
        if (TMarkdownTextNode* text = own->AsTextNode()) {
            AppendText(text->LiteralView());
            return;
        }
    AppendText(ViewOf<IMarkdownText>(node).GetLiteral());
}

void TMarkdownHtmlRenderer::AppendLink(const IMarkdownNodePtr& node) {
    const auto& link = ViewOf<IMarkdownLink>(node);
    Append(u"<a href=\"");
    // The URL is filtered before it is escaped, so that the check sees the address itself and not
    // its entities. The "#" is used only when the options restrict the schemes and this one is not
    // among those allowed.
    AppendText(FilterUrl(link.GetDestination(), QStringLiteral("#")));
    Append(u"\"");
    const QString title = link.GetTitle();
    if (!title.isEmpty()) {
        Append(u" title=\"");
        AppendText(title);
        Append(u"\"");
    }
    // Applies to autolinks as well, since both kinds are written here.
    if (FOptions.NoOpenerLinks)
        Append(u" rel=\"noopener noreferrer\"");
    Append(u">");
}

void TMarkdownHtmlRenderer::AppendImage(const IMarkdownNodePtr& node) {
    const auto& image = ViewOf<IMarkdownLink>(node);
    Append(u"<img src=\"");
    AppendText(FilterUrl(image.GetDestination(), QString()));
    Append(u"\" alt=\"");
    AppendAltText(node);
    Append(u"\"");
    const QString title = image.GetTitle();
    if (!title.isEmpty()) {
        Append(u" title=\"");
        AppendText(title);
        Append(u"\"");
    }
    Append(u" />");
}

// Plain text only: the alt attribute cannot hold tags.
void TMarkdownHtmlRenderer::AppendAltText(const IMarkdownNodePtr& image) {
    // Uses a stack of its own, because the text has to be written at once, inside the attribute,
    // and not as later tasks. An image described as "a *b* c" gets the alt text "a b c".
    std::vector<IMarkdownNodePtr> stack;
    PushChildrenReversed(stack, image);
    while (!stack.empty()) {
        const IMarkdownNodePtr node = std::move(stack.back());
        stack.pop_back();
        switch (node->GetKind()) {
        case K::Text:
        case K::CodeSpan:
        case K::InlineHtml:
        case K::Math:
            AppendLiteral(node);
            break;
        case K::SoftLineBreak:
        case K::HardLineBreak:
            Append(u" ");
            break;
        default:
            // Other kinds, such as emphasis, links and nested images, add only the text found
            // below them.
            PushChildrenReversed(stack, node);
            break;
        }
    }
}

// Inside a paragraph, heading or cell math is inline; elsewhere it is a block of its own.
void TMarkdownHtmlRenderer::AppendMath(const IMarkdownNodePtr& node) {
    const auto& math = ViewOf<IMarkdownMath>(node);
    if (FMathReplacement) {
        // The place of the node decides this, not its display flag, which is passed on separately.
        const bool isBlock = FInlineDepth <= 0;
        if (isBlock)
            EnsureNewLine();
        // Goes into the output as it is: the callback has to return finished HTML and do any
        // escaping of the literal itself.
        Append(FMathReplacement(TMath{math.GetLiteral(), math.GetIsDisplay(), isBlock, FHeadingLevel}));
        if (isBlock)
            EnsureNewLine();
        return;
    }
    // Block math gets the display delimiters whatever its flag says; the flag matters only for the
    // inline form below.
    if (FInlineDepth <= 0) {
        EnsureNewLine();
        Append(u"<div class=\"math\">\\[\n");
        AppendText(math.GetLiteral());
        Append(u"\n\\]</div>");
        EnsureNewLine();
        return;
    }
    const bool display = math.GetIsDisplay();
    Append(display ? u"<span class=\"math\">\\[" : u"<span class=\"math\">\\(");
    AppendText(math.GetLiteral());
    Append(display ? u"\\]</span>" : u"\\)</span>");
}

QString TMarkdownHtmlRenderer::RawHtmlText(const QString& literal, bool isBlock) const {
    // The order of the tests sets the precedence. Escaping wins over every other option, and the
    // tag filter has a say only when raw HTML is allowed.
    if (FOptions.EscapeRawHtml) {
        const QString escaped = EscapeHtml(literal);
        return isBlock ? QStringLiteral("<p>") + escaped + QStringLiteral("</p>") : escaped;
    }
    if (!FOptions.AllowRawHtml)
        return FRawHtmlReplacement ? FRawHtmlReplacement(literal, isBlock)
                                   : QStringLiteral("<!-- raw HTML omitted -->");
    if (FOptions.ApplyTagFilter)
        return ApplyTagFilter(literal);
    return literal;
}

// Only the "<" of a filtered tag changes.
QString TMarkdownHtmlRenderer::ApplyTagFilter(const QString& literal) const {
    QString out;
    // Everything before this index is already in out. In "a<b><script>" the "<" at 1 is passed
    // over; the one at 4 adds "a<b>" and "&lt;" and sets this to 5, and the tail "script>" follows
    // after the loop.
    qsizetype copied = 0;
    for (qsizetype at = FindChar(literal, 0, u'<'); at < literal.size(); at = FindChar(literal, at + 1, u'<')) {
        if (!OpensFilteredTag(literal, at))
            continue;
        out += QStringView(literal).mid(copied, at - copied);
        out += u"&lt;";
        copied = at + 1;
    }
    // Each replacement sets copied to at least 1, so zero means that nothing matched and the
    // literal can be returned as it is.
    if (copied == 0)
        return literal;
    out += QStringView(literal).mid(copied);
    return out;
}

QString TMarkdownHtmlRenderer::FilterUrl(const QString& url, const QString& fallback) const {
    // A restriction to listed schemes takes precedence over AllowUnsafeLinks, and it is the only
    // case that uses the fallback. With neither option set, Sanitized decides what becomes of the
    // URL.
    if (FOptions.RestrictUrlSchemes)
        return TMarkdownUrlSafety::IsAllowed(url, FOptions.AllowedUrlSchemes) ? url : fallback;
    if (FOptions.AllowUnsafeLinks)
        return url;
    return TMarkdownUrlSafety::Sanitized(url);
}

IMarkdownRendererHookPtr TMarkdownHtmlRenderer::FindHook(const IMarkdownNodePtr& node) const {
    // Null means no hook, either because no map was given or because the name is not in it.
    // Entering and leaving a node each look it up, so the map must stay the same during a render.
    if (!FHooks)
        return nullptr;
    const auto it = FHooks->constFind(ViewOf<IMarkdownCustomInline>(node).GetNodeName());
    return it == FHooks->constEnd() ? nullptr : it.value();
}

} // namespace Lumora
