/*
 * Lays a Markdown document out as a flat list of display items with absolute positions, plus one
 * record per top-level block giving its items, top, height and spacing. A worker runs each
 * top-level block through an explicit command stack instead of recursion: containers push their
 * children in reverse, and each popped command appends items and moves a shared vertical position
 * down. Alongside the geometry it decides which join (space, line break, blank line) copied text
 * gets in front of each run. A session stacks blocks one at a time into content that the lists it
 * hands out share. The incremental update instead builds a new list, laying out only the changed
 * blocks and shifting the items of the others.
 */
#include "lumora/layout/engine/layout_engine.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/layout/display/display_item_arena.h"
#include "lumora/layout/engine/alert_icons.h"
#include "lumora/layout/engine/collapsible_sections.h"
#include "lumora/layout/engine/inline_layout.h"
#include "lumora/layout/engine/layout_command.h"
#include "lumora/layout/engine/table_layout.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace Lumora {

namespace {

// %g prints infinities and NaN as words, so the messages can show exactly the widths and heights
// that the checks reject.
QString WidthText(float width) {
    return QString::asprintf("%g", static_cast<double>(width));
}

// Throws EMarkdownError on the first bad argument. Both entry points call it before they
// dereference the theme or the measurer. A width of 0 passes; ContentRight keeps extents from
// going negative then.
void CheckArguments(const IMarkdownDocumentPtr& document, const TMarkdownTheme* theme, const ITextMeasurerPtr& measurer,
                    float width) {
    if (!document)
        throw EMarkdownError(QStringLiteral("Document is required for layout"));
    if (!theme)
        throw EMarkdownError(QStringLiteral("Theme is required for layout"));
    if (!measurer)
        throw EMarkdownError(QStringLiteral("Text measurer is required for layout"));
    // The finiteness test is needed beside the sign test: NaN < 0 is false, so NaN would otherwise
    // get through and spread into every coordinate.
    if (!std::isfinite(width) || width < 0)
        throw EMarkdownError(
            FormatText(QStringLiteral("Available width %s must be a finite non-negative value"), {WidthText(width)}));
}

// The level is clamped because it selects the per-level heading font and spacing in the theme. A
// node that does not implement the heading interface counts as level 1.
int HeadingLevel(const IMarkdownNodePtr& node) {
    int level = 1;
    if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(node))
        level = heading->GetLevel();
    return std::clamp(level, 1, TMarkdownTheme::HeadingLevelCount);
}

// Only headings and thematic breaks ask for room above themselves. Callers take the larger of this
// and the previous block's spacing below, not the sum: 10 below followed by 24 above puts the
// blocks 24 apart.
float SpacingAbove(const TMarkdownTheme& theme, const IMarkdownNodePtr& node) {
    switch (node->GetKind()) {
    case TMarkdownNodeKind::Heading:
        return theme.GetHeadingSpacingAbove(HeadingLevel(node));
    case TMarkdownNodeKind::ThematicBreak:
        return theme.ThematicBreakSpacing();
    default:
        return 0;
    }
}

// Unlike the spacing above, every kind has some: blocks without a case of their own use the
// theme's general block spacing.
float SpacingBelow(const TMarkdownTheme& theme, const IMarkdownNodePtr& node) {
    switch (node->GetKind()) {
    case TMarkdownNodeKind::Heading:
        return theme.GetHeadingSpacingBelow(HeadingLevel(node));
    case TMarkdownNodeKind::ThematicBreak:
        return theme.ThematicBreakSpacing();
    default:
        return theme.BlockSpacing();
    }
}

// One line of a code block's literal: where it starts (0-based) and its length without the LF.
struct TCodeLine {
    int32_t Start;
    int32_t Length;
};

// The lines of a literal split at LF; the empty piece after a final LF is no line.
std::vector<TCodeLine> CodeLines(const QString& literal) {
    // For "a\n\nb\n" the result is (0,1), (2,0), (3,1): the blank line is kept with length 0,
    // while the final LF adds nothing because the loop stops once position reaches the end. An
    // empty literal has no lines.
    std::vector<TCodeLine> lines;
    // The number of LFs plus one is the most lines there can be, so the vector never grows in the
    // loop.
    lines.reserve(static_cast<size_t>(literal.count(u'\n')) + 1);
    qsizetype position = 0;
    while (position < literal.size()) {
        qsizetype end = literal.indexOf(u'\n', position);
        // The last line has no LF behind it and runs to the end of the literal.
        if (end < 0)
            end = literal.size();
        lines.push_back({static_cast<int32_t>(position), static_cast<int32_t>(end - position)});
        position = end + 1;
    }
    return lines;
}

// The highlighter's name for a code block: its info string without the blanks and control characters around
// it, up to the first blank or tab.
QString CodeBlockLanguage(const IMarkdownNodePtr& node) {
    // An info string "  cpp title=x " gives "cpp". An empty or blank one gives an empty name,
    // which LayoutCodeBlock takes as a reason not to ask the highlighter registry.
    const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
    if (!code)
        return {};
    const QString info = code->GetInfoString();
    qsizetype first = 0;
    qsizetype last = info.size();
    // Both trimming loops test first against last, so a string made only of blanks ends with the
    // two equal instead of running out of bounds.
    while (first < last && info[first].unicode() <= u' ')
        ++first;
    while (last > first && info[last - 1].unicode() <= u' ')
        --last;
    qsizetype cut = first;
    while (cut < last && !IsSpaceOrTab(info[cut]))
        ++cut;
    return info.mid(first, cut - first);
}

// True for text that takes part in selection and copy joins, which includes list markers and the
// invisible source run of a formula. Read run only after a true result: a Drawing run is stored
// there too before it is turned down.
bool IsSelectableRun(const IDisplayItemPtr& item, IDisplayTextRunPtr& run) {
    if (item->GetKind() != TDisplayItemKind::TextRun)
        return false;
    // The kind was tested first, so the dynamic cast is paid for text runs only.
    run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
    return run && run->GetRole() != TDisplayTextRunRole::Drawing;
}

// Holds the layout state that spans blocks: the command stack, the vertical position, the pending
// copy join, the formula cache and the table of contents budget. It keeps references to the items,
// theme and measurer, so these must outlive it.
class TLayoutWorker {
public:
    // Appends to items, which stays the caller's.
    TLayoutWorker(std::vector<IDisplayItemPtr>& items, const TMarkdownTheme& theme, ITextMeasurer& measurer,
                  float width, IMarkdownImageSizeProvider* imageSizes, IMarkdownExtensionErrorSink* extensionErrors,
                  IMarkdownDisclosureState* disclosures)
        : FItems(items), FTheme(theme), FMeasurer(measurer), FWidth(width), FExtensionErrors(extensionErrors),
          FDisclosures(disclosures),
          FCollector(measurer, theme, imageSizes, std::max(0.0f, width - theme.ContentPadding()), FFormulas) {}

    // While a block is being laid out, items may only be appended, or cut back to a size taken
    // earlier by the same step. Quote bars and copy joins remember positions in this vector by
    // index.
    std::vector<IDisplayItemPtr>& FItems;

    // Lays one top-level block out with its top at y; its height.
    float LayoutBlock(const IMarkdownNodePtr& node, float y);
    // Called before each top-level block. Otherwise the first run of a block would take a join
    // left over from the block before, and its items would depend on their neighbours, although
    // UpdateLayout reuses them next to different ones.
    void ResetJoins() {
        FPendingJoin = TDisplayTextJoin::None;
        FItemLineStart = TItemLineStart::OwnLine;
    }
    // Closed sections hide the blocks up to their closing block.
    std::vector<bool> HiddenFlags(const IMarkdownDocumentPtr& document) const {
        return HiddenChildFlags(document, FDisclosures);
    }
    // A block that would draw nothing: an HTML block whose conversion shows nothing (a comment), or a plain
    // quote holding only such blocks. It takes no room, not even the spacing around it, as if it were not there.
    bool ShowsNothing(const IMarkdownNodePtr& node) const;

private:
    // Never left of x, so that no width, however small, gives a negative extent.
    float ContentRight(float x) const { return std::max(FWidth - FTheme.ContentPadding(), x); }

    void Execute(const TLayoutCommand& command);
    // False when the block's children carry the copy joins.
    bool ExecuteBlock(const TLayoutCommand& command);
    bool TryOverride(const TLayoutCommand& command);
    void LayoutInline(const TLayoutCommand& command, const TMarkdownFontStyle& font);
    void LayoutCodeBlock(const TLayoutCommand& command);
    void WidenCodeBackgrounds(size_t first, float padding);
    // The lines as text runs, coloured by the highlighter when there is one; false when it failed and an
    // error sink took the failure, with every item of the attempt removed.
    bool AddCodeLines(const TLayoutCommand& command, const QString& literal, const std::vector<TCodeLine>& lines,
                      const IMarkdownSyntaxHighlighter* highlighter, const QString& language);
    void LayoutMathBlock(const TLayoutCommand& command);
    void LayoutHtmlBlock(const TLayoutCommand& command);
    void LayoutTable(const TLayoutCommand& command);
    void PushList(const TLayoutCommand& command, const IMarkdownNodePtr& list);
    float MarkerOverhang(int64_t lastNumber) const;
    void PushBlockQuote(const TLayoutCommand& command);
    void ExecuteListItem(const TLayoutCommand& command);
    void ExecuteAlertTitle(const TLayoutCommand& command);
    void ExecuteQuoteBar(const TLayoutCommand& command);
    void InsertPendingBars();
    void ExecuteDisclosure(const TLayoutCommand& command);
    std::vector<IMarkdownNodePtr> VisibleChildren(const IMarkdownNodePtr& parent) const;
    // Pushes the children last to first with the collapsing gaps between them when spaced.
    void PushChildren(const IMarkdownNodePtr& parent, const TLayoutCommand& childTemplate, bool spaced);

    int FirstSelectableRun(size_t from) const;
    void SetJoin(int index, TDisplayTextJoin join, int indentLevel);
    void ApplyBlockRule(size_t from, int depth, TDisplayTextJoin b, TDisplayTextJoin c);
    void ApplyJoins(const TLayoutCommand& command, size_t from, bool blockRule);

    // A reference, as is the measurer: the worker never copies the theme.
    const TMarkdownTheme& FTheme;
    ITextMeasurer& FMeasurer;
    // The full width, with the content padding on both sides still in it. Content starts at the
    // padding and ends at ContentRight.
    float FWidth;
    // Null means that a failing block override or highlighter ends the layout with its exception.
    // With a sink the failure is reported there and the built-in rendering takes over.
    IMarkdownExtensionErrorSink* FExtensionErrors;
    IMarkdownDisclosureState* FDisclosures;
    // The last command pushed runs first. Whatever must happen after a container's children is
    // therefore pushed before them.
    std::vector<TLayoutCommand> FCommands;
    // Declared before the collector, which lays its formulas out through it.
    TMathLayoutCache FFormulas;
    TInlineAtomCollector FCollector;
    // The atoms of the block being laid out; kept for the next, so that the vector grows only once.
    std::vector<TInlineAtom> FAtoms;
    // The top of whatever is laid out next. Every command that takes room moves it down, and a
    // command pushed below a container's children reads the container's bottom from it.
    float FCurrentY = 0;
    // The join that content already laid out wants in front of the next selectable run. Blocks
    // without such a run strengthen it instead of losing it.
    TDisplayTextJoin FPendingJoin = TDisplayTextJoin::None;
    // Tells how the next selectable run stands to a list marker: on its own line, right after the
    // marker's text, or in an item whose marker has no text. ApplyBlockRule uses it once and sets
    // it back to OwnLine.
    TItemLineStart FItemLineStart = TItemLineStart::OwnLine;
    // A quote's bar goes in front of the quote's items but is known only once they are laid out. Inserting
    // each at once would move every item behind it, quadratic in the nesting of quotes, so the bars of a
    // top-level block wait here and are merged in once at its end.
    struct TPendingBar {
        // A position in the items as they are before any bar of this top-level block is inserted.
        size_t Index;
        int Order;
        IDisplayItemPtr Item;
    };
    std::vector<TPendingBar> FPendingBars;
    // Numbers the quotes as they are entered, outer before inner. Bars are completed the other way
    // round, so the order of FPendingBars cannot stand in for this count.
    int FBarsBegun = 0;
    // Every marker lays the whole table of contents out again, so a file of many markers and many headings
    // would grow quadratically; past this many laid-out entries further markers show as their own text.
    static constexpr int64_t MaxTocEntries = 1000000;
    // Adds up over the worker's whole life. LayoutBlock does not reset it, so the limit holds for
    // all blocks laid out by one session or one update.
    int64_t FTocEntriesLaidOut = 0;
    IMarkdownNodePtr FLastToc;
    int64_t FLastTocSize = 0;
    bool TakeTocBudget(const IMarkdownNodePtr& toc);
};

// Charges one more showing of the list and tells whether it may be laid out. Every node below the
// list counts, not only its items. On false, ExecuteBlock goes on to lay the marker out as an
// ordinary paragraph.
bool TLayoutWorker::TakeTocBudget(const IMarkdownNodePtr& toc) {
    if (toc != FLastToc) {
        // All markers share one list; count its nodes once, without recursion.
        FLastToc = toc;
        FLastTocSize = 0;
        std::vector<IMarkdownNodePtr> stack = {toc};
        while (!stack.empty()) {
            const IMarkdownNodePtr node = stack.back();
            stack.pop_back();
            // The list node itself counts as well, so the size is at least 1 and every accepted
            // marker moves the total.
            ++FLastTocSize;
            for (int i = 0; i < node->GetChildCount(); ++i)
                stack.push_back(node->GetChild(i));
        }
    }
    // The first list is accepted whatever its size, because nothing has been spent yet. With a
    // list of 300000 nodes the total goes to 300000, 600000 and 900000; a fourth would make
    // 1200000 and is refused. A refused marker is not charged.
    if (FTocEntriesLaidOut > 0 && FTocEntriesLaidOut + FLastTocSize > MaxTocEntries)
        return false;
    FTocEntriesLaidOut += FLastTocSize;
    return true;
}

// Seeds the stack with the block and runs commands until it is empty, which lays out all its
// descendants without recursion. The height is how far FCurrentY moved, so the spacing around the
// block is left to the caller.
float TLayoutWorker::LayoutBlock(const IMarkdownNodePtr& node, float y) {
    FCurrentY = y;
    TLayoutCommand command;
    command.Kind = TLayoutCommandKind::Block;
    command.Node = node;
    command.Color = FTheme.TextColor();
    command.X = FTheme.ContentPadding();
    FCommands.push_back(std::move(command));
    // The bars and their order numbers belong to one top-level block, since their indices are
    // resolved when the block ends.
    FPendingBars.clear();
    FBarsBegun = 0;
    while (!FCommands.empty()) {
        // The command is moved out of the stack before it runs. Execute pushes new commands, which
        // may reallocate the vector and would leave a reference into it dangling.
        const TLayoutCommand current = std::move(FCommands.back());
        FCommands.pop_back();
        Execute(current);
    }
    // Must wait until the stack is empty: inserting a bar earlier would shift the indices that
    // other pending bars and running commands rely on.
    InsertPendingBars();
    return FCurrentY - y;
}

// Runs one command and then sets the copy joins on what it added itself. Children of a container
// are still on the stack at that point and get their joins when their own commands run.
void TLayoutWorker::Execute(const TLayoutCommand& command) {
    // Taken before anything is appended, so that ApplyJoins looks only at this command's items and
    // not at those of earlier blocks.
    const size_t from = FItems.size();
    switch (command.Kind) {
    case TLayoutCommandKind::Block:
        // ExecuteBlock runs first, as an argument, and its result says whether this block's own
        // items take the join.
        ApplyJoins(command, from, ExecuteBlock(command));
        return;
    case TLayoutCommandKind::Gap:
        FCurrentY += command.GapAmount;
        return;
    case TLayoutCommandKind::QuoteBar:
        ExecuteQuoteBar(command);
        return;
    case TLayoutCommandKind::ListItem:
        ExecuteListItem(command);
        ApplyJoins(command, from, false);
        return;
    case TLayoutCommandKind::AlertTitle:
        ExecuteAlertTitle(command);
        ApplyJoins(command, from, false);
        return;
    // A disclosure marker is not a text run, so it takes no join and leaves the pending one for
    // the text that follows.
    case TLayoutCommandKind::Disclosure:
        ExecuteDisclosure(command);
        return;
    }
    throw EMarkdownError(
        FormatText(QStringLiteral("Unhandled layout command kind: %d"), {static_cast<int64_t>(command.Kind)}));
}

// An override is asked before the kind is looked at, so it can replace any block, containers
// included; its items then take the joins as one block. An unknown kind throws instead of dropping
// content silently.
bool TLayoutWorker::ExecuteBlock(const TLayoutCommand& command) {
    if (TryOverride(command))
        return true;
    const IMarkdownNodePtr& node = command.Node;
    switch (node->GetKind()) {
    case TMarkdownNodeKind::Paragraph: {
        IMarkdownNodePtr toc;
        // The budget comes last because asking for it spends it: a paragraph that is no table of
        // contents marker must not be charged.
        if (TryGetTocList(node, toc) && toc && TakeTocBudget(toc)) {
            PushList(command, toc);
            return false;
        }
        LayoutInline(command, FTheme.BaseFont());
        return true;
    }
    case TMarkdownNodeKind::Heading:
        LayoutInline(command, FTheme.GetHeadingFont(HeadingLevel(node)));
        return true;
    case TMarkdownNodeKind::ThematicBreak: {
        // The rule takes only its own thickness here; the room around it comes from SpacingAbove
        // and SpacingBelow. The line runs through the middle of its bounds: at y = 100 with
        // thickness 2 it is drawn at 101 and covers 100 to 102.
        const float t = FTheme.ThematicBreakThickness();
        const float right = ContentRight(command.X);
        const float y = FCurrentY;
        FItems.push_back(MakeDisplayItem<TDisplayLine>(
            TLayoutRectF::Create(command.X, y, right, y + t), node, TLayoutPointF::Create(command.X, y + t / 2),
            TLayoutPointF::Create(right, y + t / 2), FTheme.ThematicBreakColor(), t));
        FCurrentY += t;
        return true;
    }
    case TMarkdownNodeKind::CodeBlock:
        LayoutCodeBlock(command);
        return true;
    case TMarkdownNodeKind::BlockQuote:
        PushBlockQuote(command);
        return false;
    case TMarkdownNodeKind::List:
        PushList(command, node);
        return false;
    case TMarkdownNodeKind::HtmlBlock:
        LayoutHtmlBlock(command);
        return false;
    case TMarkdownNodeKind::Table:
        LayoutTable(command);
        return true;
    case TMarkdownNodeKind::Math:
        LayoutMathBlock(command);
        return true;
    default:
        throw EMarkdownError(
            FormatText(QStringLiteral("Unhandled block node kind: %d"), {static_cast<int64_t>(node->GetKind())}));
    }
}

// False means that the built-in layout has to draw the block, either because no override is
// registered for it or because the override failed and the sink took the error. In both cases
// neither the items nor FCurrentY have changed.
bool TLayoutWorker::TryOverride(const TLayoutCommand& command) {
    ILayoutBlockOverridePtr handler;
    if (!TLayoutBlockOverrideRegistry::TryFind(command.Node, handler) || !handler)
        return false;
    // Marks where the override's items begin, both for shifting them to the block's left edge and
    // for dropping them on failure. This relies on overrides appending and never touching earlier
    // items.
    const size_t start = FItems.size();
    try {
        // The override is told the width that is left at the block's indent, not the width of the
        // whole document.
        TLayoutBlockContext context(FMeasurer, FTheme, ContentRight(command.X) - command.X, FItems, command.Node);
        const float height = handler->Layout(command.Node, context, FCurrentY);
        // An invalid height is treated like a failure of the override itself, since adding it to
        // FCurrentY would misplace everything below.
        if (!IsValidBlockHeight(height))
            throw EMarkdownError(FormatText(QStringLiteral("Block override %s returned the invalid height %s"),
                                            {handler->GetName(), WidthText(height)}));
        // Overrides draw from x = 0; the block belongs at its own left edge, inside indents and quotes.
        if (command.X != 0) {
            for (size_t i = start; i < FItems.size(); ++i)
                ShiftItem(FItems[i], command.X, 0);
        }
        // Moved only after all steps that can throw, so that after a failure the built-in layout
        // starts at the same top.
        FCurrentY += height;
        return true;
    } catch (const std::exception& error) {
        // Rethrown as it is, which keeps the original exception type for the caller.
        if (!FExtensionErrors)
            throw;
        // Drops whatever the override drew before it failed; otherwise the built-in rendering
        // would be laid over it.
        FItems.resize(start);
        FExtensionErrors->ExtensionFailed(handler->GetName(), error);
        return false;
    }
}

// Used for paragraphs and headings, which differ only in the font. The node's inline content is
// first flattened into atoms, then broken into lines.
void TLayoutWorker::LayoutInline(const TLayoutCommand& command, const TMarkdownFontStyle& font) {
    const float available = ContentRight(command.X) - command.X;
    // The width is passed twice: as the limit images are scaled down to and as the width at which
    // lines wrap. The wrapper must get the same width, because a long word is measured only far
    // enough to show that it does not fit.
    FCollector.Collect(command.Node, font, command.Color, available, available, FAtoms);
    TInlineWrapper wrapper(FMeasurer, FItems, command.X, FCurrentY, available, font, FTheme.CodeSpanBackgroundColor());
    // The wrapper keeps pointers into FAtoms, so the vector must not change until Finish has
    // placed the last line.
    for (const TInlineAtom& atom : FAtoms)
        wrapper.AddAtom(atom);
    FCurrentY += wrapper.Finish();
}

// The height follows from the number of lines alone, because code does not wrap: 3 lines of 20
// with padding 8 make 76. An empty literal still gives a box of twice the padding.
void TLayoutWorker::LayoutCodeBlock(const TLayoutCommand& command) {
    const IMarkdownNodePtr& node = command.Node;
    const QString literal = NodeLiteral(node);
    const std::vector<TCodeLine> lines = CodeLines(literal);
    const float lineHeight = FMeasurer.LineHeight(FTheme.CodeFont());
    const float padding = FTheme.CodePadding();
    const float height = static_cast<float>(lines.size()) * lineHeight + 2 * padding;
    // The background goes into the list before the text it lies behind. Its index is where
    // WidenCodeBackgrounds later starts.
    const size_t background = FItems.size();
    FItems.push_back(MakeDisplayItem<TDisplayRectangle>(
        TLayoutRectF::Create(command.X, FCurrentY, ContentRight(command.X), FCurrentY + height), node,
        FTheme.CodeBackgroundColor(), 0, 0));
    const QString language = CodeBlockLanguage(node);
    IMarkdownSyntaxHighlighterPtr highlighter;
    // The plain rendering is used in three cases: no language is named, none is registered under
    // that name, or the highlighter failed and AddCodeLines removed its items. Thanks to the short
    // circuit, a successful highlighter run is not followed by a second set of lines.
    if (language.isEmpty() || !THighlighterRegistry::TryGet(language, highlighter) ||
        !AddCodeLines(command, literal, lines, highlighter.get(), language))
        AddCodeLines(command, literal, lines, nullptr, language);
    // Only possible now, since the widest line is known once all lines have been measured.
    WidenCodeBackgrounds(background, padding);
    FCurrentY += height;
}

// Code lines do not wrap: a line wider than the block widens the block's background and its diff line
// backgrounds to the line's end, so that no text runs past its box.
void TLayoutWorker::WidenCodeBackgrounds(size_t first, float padding) {
    // The scan begins at the block's own background, so the text of earlier blocks does not count.
    // With a box that ends at 600, a line that ends at 730 and padding 8, all backgrounds of the
    // block are extended to 738.
    float textRight = 0;
    for (size_t i = first; i < FItems.size(); ++i)
        if (FItems[i]->GetKind() == TDisplayItemKind::TextRun)
            textRight = std::max(textRight, FItems[i]->GetBounds().Right);
    const float right = textRight + padding;
    for (size_t i = first; i < FItems.size(); ++i) {
        // The kind test spares a dynamic cast of every code line's text run; only rectangles are of that kind.
        if (FItems[i]->GetKind() != TDisplayItemKind::Rectangle || FItems[i]->GetBounds().Right >= right)
            continue;
        const auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(FItems[i]);
        if (!rectangle)
            continue;
        TLayoutRectF bounds = rectangle->GetBounds();
        bounds.Right = right;
        // The rectangle is replaced by a new one in the same slot, with node, colours and stroke
        // carried over, so the order of the items stays as it was.
        FItems[i] = MakeDisplayItem<TDisplayRectangle>(bounds, rectangle->GetNode(), rectangle->GetFillColor(),
                                                       rectangle->GetStrokeColor(), rectangle->GetStrokeWidth());
    }
}

// Places one row per line and one text run per token. The rows start at FCurrentY plus the
// padding, but FCurrentY itself is left alone, so that the call can be repeated without a
// highlighter after a failure.
bool TLayoutWorker::AddCodeLines(const TLayoutCommand& command, const QString& literal,
                                 const std::vector<TCodeLine>& lines, const IMarkdownSyntaxHighlighter* highlighter,
                                 const QString& language) {
    const IMarkdownNodePtr& node = command.Node;
    const TMarkdownFontStyle& font = FTheme.CodeFont();
    const float lineHeight = FMeasurer.LineHeight(font);
    const float baseline = FMeasurer.Baseline(font);
    const float padding = FTheme.CodePadding();
    const float right = ContentRight(command.X);
    // Taken after the block's background was added, so a rollback removes lines and diff
    // backgrounds but keeps the box.
    const size_t start = FItems.size();
    // The highlighter's state is handed from each line to the next, which lets a construct span
    // lines. The lines must therefore be tokenized in order and without gaps, blank ones included.
    int32_t state = highlighter ? highlighter->InitialState() : 0;
    TSyntaxLine tokens;
    // The join owed by lines that produced no run, to be used by the next line that has one.
    TDisplayTextJoin carried = TDisplayTextJoin::None;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TCodeLine& line = lines[i];
        const float top = FCurrentY + padding + static_cast<float>(i) * lineHeight;
        tokens.Tokens.clear();
        if (highlighter) {
            try {
                tokens = highlighter->TokenizeLine(QStringView(literal).sliced(line.Start, line.Length), state);
            } catch (const std::exception& error) {
                // A failing highlighter costs the block its colours, not the document its layout.
                if (!FExtensionErrors)
                    throw;
                // The lines already coloured go too, since the caller draws the whole block again
                // in plain text.
                FItems.resize(start);
                FExtensionErrors->ExtensionFailed(language, error);
                return false;
            }
            state = tokens.NextState;
            // The first token alone decides whether the line counts as inserted or deleted. Its
            // background spans the full width of the block and is added before the line's text.
            if (!tokens.Tokens.empty() && (tokens.Tokens.front().Kind == TSyntaxTokenKind::Inserted ||
                                           tokens.Tokens.front().Kind == TSyntaxTokenKind::Deleted)) {
                const uint32_t fill = tokens.Tokens.front().Kind == TSyntaxTokenKind::Inserted
                                          ? FTheme.DiffInsertedBackgroundColor()
                                          : FTheme.DiffDeletedBackgroundColor();
                FItems.push_back(MakeDisplayItem<TDisplayRectangle>(
                    TLayoutRectF::Create(command.X, top, right, top + lineHeight), node, fill, 0, 0));
            }
        } else if (line.Length > 0) {
            // Without a highlighter the whole line is one token. Token starts are 1-based, hence
            // the 1. A blank line gets no token and so no run.
            tokens.Tokens.push_back(TSyntaxToken::Create(TSyntaxTokenKind::PlainText, 1, line.Length));
        }
        float x = command.X + padding;
        bool firstRun = true;
        for (const TSyntaxToken& token : tokens.Tokens) {
            // Tokens of an application's highlighter are kept inside the line.
            const int32_t offset = token.Start - 1;
            // Tokens that start outside the line or have no length are skipped, because slicing
            // with them would reach into other lines or before the literal.
            if (offset < 0 || offset >= line.Length || token.Length < 1)
                continue;
            // In a line of 10 characters, a token that starts at 8 with length 6 has offset 7 and
            // is cut to 3, so it cannot take in the LF and the next line.
            const int32_t length = std::min(token.Length, line.Length - offset);
            const QString text = SharedSlice(literal, line.Start + offset, length);
            const float width = FMeasurer.MeasureText(text, font).Width;
            // A token kind beyond the known ones takes the plain text colour, so that
            // GetTokenColor is not asked for a kind outside its range.
            const uint32_t color = !highlighter ? FTheme.CodeTextColor()
                                   : static_cast<int>(token.Kind) < SyntaxTokenKindCount
                                       ? FTheme.GetTokenColor(token.Kind)
                                       : FTheme.GetTokenColor(TSyntaxTokenKind::PlainText);
            // The last argument is the run's position in the whole literal, not in its line, so
            // that a selection can be traced back to the source.
            auto run = MakeDisplayItem<TDisplayTextRun>(TLayoutRectF::Create(x, top, x + width, top + lineHeight), node,
                                                        text, font, color, baseline, line.Start + offset);
            // Only the first run of a line carries a join; the runs behind it continue the same
            // line. The block's very first line gets its join from ApplyBlockRule instead.
            if (firstRun && i > 0)
                run->SetJoin(StrongerJoin(carried, TDisplayTextJoin::LineBreak), 0);
            FItems.push_back(std::move(run));
            firstRun = false;
            // Runs are placed end to end by measured width. Text that no token covers is not drawn
            // and leaves no gap.
            x += width;
        }
        // For the lines "a", "", "b" the blank one sets BlankLine, which then goes in front of "b"
        // in place of a plain line break. Several blank lines in a row still leave a single
        // BlankLine.
        if (!firstRun)
            carried = TDisplayTextJoin::None;
        else if (i > 0)
            carried = TDisplayTextJoin::BlankLine;
    }
    return true;
}

// A display formula, centred, with an invisible run of its Markdown over it for selection and copying.
void TLayoutWorker::LayoutMathBlock(const TLayoutCommand& command) {
    const IMarkdownNodePtr& node = command.Node;
    const QString literal = NodeLiteral(node);
    // The family and size come from the theme's math font, but bold and italic are always off.
    const TMarkdownFontStyle font =
        TMarkdownFontStyle::Create(FTheme.MathFont().FamilyName, FTheme.MathFont().Size, false, false);
    const TMathLayoutOptions options = TMathLayoutOptions::Create(font, command.Color, FTheme.MathErrorColor(), true);
    const IMathLayoutPtr formula = FFormulas.Layout(literal, options, FMeasurer);
    const float width = formula->GetWidth();
    const float ascent = formula->GetAscent();
    const float pad = FTheme.BlockSpacing() / 2;
    const float right = ContentRight(command.X);
    // In a space of 600 a formula 400 wide starts 100 in. One wider than the space starts at the
    // left edge and runs over on the right, because the offset is never negative.
    const float left = command.X + std::max((right - command.X - width) / 2, 0.0f);
    // At least one text line high even for a tiny or empty formula, with half the block spacing
    // above and below.
    const float height = std::max(FMeasurer.LineHeight(font), ascent + formula->GetDescent()) + 2 * pad;
    const float y = FCurrentY;
    // The drawn formula and the source run added next share a baseline: here it is an absolute
    // position, there it is pad + ascent counted from the run's top y.
    AppendFormulaItems(*formula, FMeasurer, FItems, node, left, y + pad + ascent);
    // The literal holds only the formula, so the delimiters are added again to make the copied
    // text valid Markdown.
    const QString source = QStringLiteral("$$\n") + literal + QStringLiteral("\n$$");
    FItems.push_back(MakeDisplayItem<TDisplayTextRun>(TLayoutRectF::Create(left, y, left + width, y + height), node,
                                                      source, font, command.Color, pad + ascent, 0,
                                                      TDisplayTextRunRole::Source));
    FCurrentY += height;
}

// Raw HTML is shown as the Markdown converted from it; a section's opening block also draws its marker.
void TLayoutWorker::LayoutHtmlBlock(const TLayoutCommand& command) {
    // Only pushes commands; the converted blocks are laid out when those are popped, and they set
    // their own copy joins.
    const IMarkdownNodePtr& node = command.Node;
    float contentX = command.X;
    // The marker's command is pushed before the content and so runs after it, when the bottom of
    // the opening block is known. Its top has to be stored now, because FCurrentY will have moved
    // on by then.
    if (IsDisclosureOpeningBlock(node)) {
        TLayoutCommand disclosure;
        disclosure.Kind = TLayoutCommandKind::Disclosure;
        disclosure.Node = node;
        disclosure.X = command.X;
        disclosure.Color = command.Color;
        disclosure.StartY = FCurrentY;
        disclosure.DisclosureOpen = IsDisclosureOpen(node, FDisclosures);
        FCommands.push_back(std::move(disclosure));
        // Makes room for the marker: at font size 16 the content starts 19.2 further right, while
        // the marker is 8.8 wide.
        contentX = command.X + 1.2f * FTheme.BaseFont().Size;
    }
    const IMarkdownDocumentPtr converted = ConvertedHtmlDocument(node);
    // A disclosure pushed above still runs when there is no content, and then gives the block the
    // height of one line.
    if (!converted || converted->GetChildCount() == 0)
        return;
    TLayoutCommand child;
    child.X = contentX;
    child.Color = command.Color;
    PushChildren(converted, child, true);
}

// Runs after the section's opening content, so FCurrentY is at the bottom of that content and the
// item's bounds can cover the whole block, not just the marker.
void TLayoutWorker::ExecuteDisclosure(const TLayoutCommand& command) {
    const TMarkdownFontStyle& font = FTheme.BaseFont();
    const float lineHeight = FMeasurer.LineHeight(font);
    // The opening block is at least one line high, so that its marker has a line to sit on.
    FCurrentY = std::max(command.StartY + lineHeight, FCurrentY);
    // The marker is centred on the first text line: with font size 16 and line height 24 it is 8.8
    // high and starts 7.6 below the top.
    const float size = 0.55f * font.Size;
    const float top = command.StartY + (lineHeight - size) / 2;
    FItems.push_back(MakeDisplayItem<TDisplayDisclosure>(
        TLayoutRectF::Create(command.X, command.StartY, ContentRight(command.X), FCurrentY), command.Node,
        DisclosureKey(command.Node), command.DisclosureOpen,
        TLayoutRectF::Create(command.X, top, command.X + size, top + size), command.Color));
}

// The table uses the worker's own collector, so formulas in cells go through the same cache as
// those in paragraphs. Layout returns the new vertical position, not a height.
void TLayoutWorker::LayoutTable(const TLayoutCommand& command) {
    TTableLayout table(FTheme, FMeasurer, FItems, FCollector);
    FCurrentY = table.Layout(command, FCurrentY, ContentRight(command.X) - command.X);
}

namespace {

// A block that opens a section is never empty, even without converted content, since its marker is
// drawn.
bool IsEmptyHtmlBlock(const IMarkdownNodePtr& node) {
    if (node->GetKind() != TMarkdownNodeKind::HtmlBlock || IsDisclosureOpeningBlock(node))
        return false;
    const IMarkdownDocumentPtr converted = ConvertedHtmlDocument(node);
    return !converted || converted->GetChildCount() == 0;
}

} // namespace

// An override counts as drawing something without being asked, and an alert draws at least its
// title. The answer must be the same in the session, in UpdateLayout and in VisibleChildren, or
// gaps would appear around nothing.
bool TLayoutWorker::ShowsNothing(const IMarkdownNodePtr& node) const {
    ILayoutBlockOverridePtr handler;
    if (TLayoutBlockOverrideRegistry::TryFind(node, handler) && handler)
        return false;
    if (node->GetKind() == TMarkdownNodeKind::HtmlBlock)
        return IsEmptyHtmlBlock(node);
    TMarkdownAlertKind kind = TMarkdownAlertKind::Note;
    if (node->GetKind() != TMarkdownNodeKind::BlockQuote || TryGetAlertKind(node, kind))
        return false;
    // Only one level down, so that deeply nested quotes are not walked again at every level.
    const std::vector<bool> hidden = HiddenChildFlags(node, FDisclosures);
    // Hidden children count as showing nothing, and a quote without children passes as well. A
    // quote whose only child is a quote of comments does not pass, since the inner quote is not
    // looked into.
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (!hidden[static_cast<size_t>(i)] && !IsEmptyHtmlBlock(node->GetChild(i)))
            return false;
    return true;
}

// Keeps the order of the children. Callers take the gaps between neighbours from this list, so a
// skipped child leaves no doubled gap behind.
std::vector<IMarkdownNodePtr> TLayoutWorker::VisibleChildren(const IMarkdownNodePtr& parent) const {
    // Children inside closed sections, the blocks that close sections and blocks that show nothing are skipped.
    const std::vector<bool> hidden = HiddenChildFlags(parent, FDisclosures);
    std::vector<IMarkdownNodePtr> visible;
    for (int i = 0; i < parent->GetChildCount(); ++i) {
        if (hidden[static_cast<size_t>(i)])
            continue;
        IMarkdownNodePtr child = parent->GetChild(i);
        if (!ShowsNothing(child))
            visible.push_back(std::move(child));
    }
    return visible;
}

void TLayoutWorker::PushChildren(const IMarkdownNodePtr& parent, const TLayoutCommand& childTemplate, bool spaced) {
    // Gaps fall only between the children that are shown.
    const std::vector<IMarkdownNodePtr> visible = VisibleChildren(parent);
    // Children A and B are pushed as B, gap, A and therefore run as A, gap, B. The gap in front of
    // a child is pushed after that child for the same reason.
    for (size_t i = visible.size(); i-- > 0;) {
        // Position, colour and other fields come from the template; only the kind and the node
        // differ from child to child.
        TLayoutCommand child = childTemplate;
        child.Kind = TLayoutCommandKind::Block;
        child.Node = visible[i];
        FCommands.push_back(std::move(child));
        if (spaced && i > 0) {
            TLayoutCommand gap;
            gap.Kind = TLayoutCommandKind::Gap;
            gap.GapAmount = std::max(SpacingBelow(FTheme, visible[i - 1]), SpacingAbove(FTheme, visible[i]));
            FCommands.push_back(std::move(gap));
        }
    }
}

// The list is passed apart from the command because a table of contents is laid out in place of
// the paragraph that holds its marker; command.Node is that paragraph then.
void TLayoutWorker::PushList(const TLayoutCommand& command, const IMarkdownNodePtr& list) {
    bool ordered = false;
    bool tight = true;
    int number = 1;
    if (auto info = dynamic_pointer_cast<IMarkdownList>(list)) {
        ordered = info->GetIsOrdered();
        tight = info->GetIsTight();
        number = info->GetStartNumber();
    }
    // Items of a tight list follow each other without extra room; the gap commands are still
    // pushed, with 0.
    const float gap = tight ? 0.0f : FTheme.BlockSpacing();
    const int count = list->GetChildCount();
    // The overhang is worked out once from the last number, so that all items share one content
    // edge: 3 items starting at 9 end at 11 and need room for two digits. The sum is 64-bit, as a
    // large start number plus the count could overflow an int, and the maximum keeps an empty list
    // from counting backwards.
    const float overhang = ordered ? MarkerOverhang(static_cast<int64_t>(number) + std::max(count - 1, 0)) : 0.0f;
    for (int i = count - 1; i >= 0; --i) {
        TLayoutCommand item;
        item.Kind = TLayoutCommandKind::ListItem;
        item.Node = list->GetChild(i);
        item.X = command.X;
        item.Color = command.Color;
        // Filled by the call but not used here: ExecuteListItem asks again and draws a checkbox
        // for a task item, whose MarkerText stays empty.
        bool checked = false;
        // Ordered markers always end in "." whatever delimiter the source used.
        if (!TryGetTaskState(item.Node, checked))
            item.MarkerText =
                ordered ? QString::number(static_cast<qint64>(number) + i) + u'.' : QStringLiteral("\u2022");
        item.MarkerOverhang = overhang;
        item.Tight = tight;
        // The one place where the depth grows. Items hand it on unchanged, so a list inside an
        // item comes out one deeper.
        item.ListDepth = command.ListDepth + 1;
        // Tells whether the list itself sits in a tight item, which decides the join in front of
        // its first marker. The list's own tightness travels in Tight and reaches the children of
        // its items.
        item.InTightItem = command.InTightItem;
        item.FirstOfList = i == 0;
        FCommands.push_back(std::move(item));
        if (i > 0) {
            TLayoutCommand between;
            between.Kind = TLayoutCommandKind::Gap;
            between.GapAmount = gap;
            FCommands.push_back(std::move(between));
        }
    }
}

// Every marker keeps at least the gap before the text that a one-digit marker has: a list whose numbers have
// more digits moves all its items' content right by what its widest marker can be wider than the widest
// one-digit marker, so that the items stay aligned.
float TLayoutWorker::MarkerOverhang(int64_t lastNumber) const {
    const int digits = static_cast<int>(QString::number(lastNumber).size());
    // Numbers of one digit need no measuring, as the theme's marker width is already meant for
    // them.
    if (digits < 2)
        return 0;
    const TMarkdownFontStyle& font = FTheme.BaseFont();
    // Digits may differ in width, so the widest one is looked up and the marker is measured as if
    // made only of it. With digits up to 8 wide and a point of 4, three digits give 28 - 12 = 16.
    QChar widestDigit = u'0';
    float oneDigit = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const float width = FMeasurer.MeasureText(QString(QChar(digit)) + u'.', font).Width;
        if (width > oneDigit) {
            oneDigit = width;
            widestDigit = QChar(digit);
        }
    }
    const float widest = FMeasurer.MeasureText(QString(digits, widestDigit) + u'.', font).Width;
    return std::max(widest - oneDigit, 0.0f);
}

// Draws the marker at the current position without moving down, so that the first child starts on
// the marker's line, then pushes the visible children.
void TLayoutWorker::ExecuteListItem(const TLayoutCommand& command) {
    const IMarkdownNodePtr& item = command.Node;
    const TMarkdownFontStyle& font = FTheme.BaseFont();
    const float lineHeight = FMeasurer.LineHeight(font);
    const float y = FCurrentY;
    bool checked = false;
    if (TryGetTaskState(item, checked)) {
        const float size = FTheme.CheckboxSize();
        // The box is centred on the first line; one higher than the line starts at the line's top
        // instead of reaching above the item.
        const float top = y + std::max((lineHeight - size) / 2, 0.0f);
        // Relies on TryGetTaskState: a task item has a first child whose own first child is the
        // task marker, and the checkbox is tied to that node.
        IMarkdownNodePtr marker = item->GetChild(0)->GetChild(0);
        FItems.push_back(MakeDisplayItem<TDisplayCheckbox>(
            TLayoutRectF::Create(command.X, top, command.X + size, top + size), marker, checked));
    } else {
        const float width = FMeasurer.MeasureText(command.MarkerText, font).Width;
        // Given the Marker role, yet still a selectable run, so the marker is copied and takes the
        // item's join.
        FItems.push_back(MakeDisplayItem<TDisplayTextRun>(
            TLayoutRectF::Create(command.X, y, command.X + width, y + lineHeight), item, command.MarkerText, font,
            command.Color, FMeasurer.Baseline(font), 0, TDisplayTextRunRole::Marker));
    }
    const std::vector<IMarkdownNodePtr> visible = VisibleChildren(item);
    if (visible.empty()) {
        // An empty item still takes one line, so that the next marker does not overlap this one.
        FCurrentY += lineHeight;
        return;
    }
    // Pushed in reverse like in PushChildren, which cannot be used here because the left edge
    // depends on each child's kind.
    for (size_t i = visible.size(); i-- > 0;) {
        TLayoutCommand child;
        child.Kind = TLayoutCommandKind::Block;
        child.Node = visible[i];
        child.Color = command.Color;
        // This is the tightness of the list the item belongs to; it makes the joins between the
        // item's children line breaks instead of blank lines.
        child.InTightItem = command.Tight;
        child.ListDepth = command.ListDepth;
        // A nested list sits one indent in; any other child lines up after the marker.
        child.X = command.X + command.MarkerOverhang +
                  (visible[i]->GetKind() == TMarkdownNodeKind::List ? FTheme.ListIndent() : FTheme.ListMarkerWidth());
        FCommands.push_back(std::move(child));
        // In a tight item even a heading gets no spacing; the children simply follow one another.
        if (!command.Tight && i > 0) {
            TLayoutCommand gap;
            gap.Kind = TLayoutCommandKind::Gap;
            gap.GapAmount = std::max(SpacingBelow(FTheme, visible[i - 1]), SpacingAbove(FTheme, visible[i]));
            FCommands.push_back(std::move(gap));
        }
    }
}

// The commands are pushed so that they run in the order title, gap, children, bar, with the title
// and gap for alerts only. The bar has to come last, since its height is the distance FCurrentY
// has moved by then.
void TLayoutWorker::PushBlockQuote(const TLayoutCommand& command) {
    TMarkdownAlertKind kind = TMarkdownAlertKind::Note;
    const bool alert = TryGetAlertKind(command.Node, kind);
    const uint32_t color = alert ? FTheme.GetAlertColor(kind) : FTheme.BlockQuoteBarColor();
    TLayoutCommand bar;
    bar.Kind = TLayoutCommandKind::QuoteBar;
    bar.Node = command.Node;
    bar.X = command.X;
    bar.Color = color;
    // Noted before any of the quote's items exist, so the bar ends up in front of all of them.
    bar.InsertIndex = static_cast<int>(FItems.size());
    bar.BarOrder = FBarsBegun++;
    bar.StartY = FCurrentY;
    FCommands.push_back(std::move(bar));
    TLayoutCommand child;
    child.X = command.X + FTheme.BlockQuoteInset();
    // In an alert only the bar and the title take the alert's colour; the content keeps the normal
    // text colour, while a plain quote tints its content.
    child.Color = alert ? FTheme.TextColor() : FTheme.BlockQuoteTextColor();
    const size_t before = FCommands.size();
    PushChildren(command.Node, child, true);
    if (!alert)
        return;
    // PushChildren pushes nothing when no child is visible. The alert then consists of its title
    // alone, without a trailing gap.
    if (FCommands.size() > before) {
        TLayoutCommand gap;
        gap.Kind = TLayoutCommandKind::Gap;
        gap.GapAmount = FTheme.BlockSpacing();
        FCommands.push_back(std::move(gap));
    }
    TLayoutCommand title;
    title.Kind = TLayoutCommandKind::AlertTitle;
    title.Node = command.Node;
    title.X = child.X;
    title.Color = color;
    title.AlertKind = kind;
    title.ListDepth = command.ListDepth;
    FCommands.push_back(std::move(title));
}

// Draws the icon and, in bold, the kind's title on one line. The title is no part of the source's
// own text, so its offset is 0.
void TLayoutWorker::ExecuteAlertTitle(const TLayoutCommand& command) {
    TMarkdownFontStyle font = FTheme.BaseFont();
    // font is a copy, so making it bold leaves the theme's base font alone. The line height is
    // measured with the bold font for the same reason that the text is.
    font.Bold = true;
    const float lineHeight = FMeasurer.LineHeight(font);
    // With a line height of 24 the icon is 18 high and starts 3 below the line's top, and the text
    // starts 27 from the left edge, which leaves 9 between them.
    const float size = 0.75f * lineHeight;
    const float iconTop = FCurrentY + (lineHeight - size) / 2;
    TAlertIconBuilder icon(command.X, iconTop, size, command.Color, command.Node);
    for (IDisplayItemPtr& item : icon.Build(command.AlertKind))
        FItems.push_back(std::move(item));
    const QString text = AlertKindTitle(command.AlertKind);
    const float x = command.X + 1.5f * size;
    const float width = FMeasurer.MeasureText(text, font).Width;
    FItems.push_back(
        MakeDisplayItem<TDisplayTextRun>(TLayoutRectF::Create(x, FCurrentY, x + width, FCurrentY + lineHeight),
                                         command.Node, text, font, command.Color, FMeasurer.Baseline(font), 0));
    FCurrentY += lineHeight;
}

void TLayoutWorker::ExecuteQuoteBar(const TLayoutCommand& command) {
    // An empty quote gets no bar.
    if (FCurrentY - command.StartY <= 0)
        return;
    // The quote's children have all been laid out by now, so the bar reaches from the stored top
    // to the current position, the bottom of the quote.
    const TLayoutRectF bounds =
        TLayoutRectF::Create(command.X, command.StartY, command.X + FTheme.BlockQuoteBarWidth(), FCurrentY);
    // Only stored here. Nested quotes get here inner first, which is why the order number goes
    // along.
    FPendingBars.push_back({static_cast<size_t>(command.InsertIndex), command.BarOrder,
                            MakeDisplayItem<TDisplayRectangle>(bounds, command.Node, command.Color, 0, 0)});
}

// Merges all bars of the block in one pass, so the cost grows with the number of items plus the
// sorting of the bars. Items in front of the first bar stay in place, which keeps the item indices
// recorded for earlier top-level blocks valid.
void TLayoutWorker::InsertPendingBars() {
    if (FPendingBars.empty())
        return;
    // When an outer and an inner quote both start at item 5, their indices are equal and the order
    // numbers 0 and 1 put the outer bar first.
    std::sort(FPendingBars.begin(), FPendingBars.end(), [](const TPendingBar& a, const TPendingBar& b) {
        return a.Index != b.Index ? a.Index < b.Index : a.Order < b.Order;
    });
    const size_t first = std::min(FPendingBars.front().Index, FItems.size());
    std::vector<IDisplayItemPtr> tail;
    tail.reserve(FItems.size() - first + FPendingBars.size());
    size_t bar = 0;
    for (size_t i = first; i < FItems.size(); ++i) {
        // With items a, b, c at 0 to 2 and bars for 1 and 2, the result is a, bar, b, bar, c. The
        // comparison uses the old index i, so bars already merged do not disturb it.
        for (; bar < FPendingBars.size() && FPendingBars[bar].Index <= i; ++bar)
            tail.push_back(std::move(FPendingBars[bar].Item));
        tail.push_back(std::move(FItems[i]));
    }
    // Bars whose index is the old end of the list belong to quotes that took room without adding
    // an item.
    for (; bar < FPendingBars.size(); ++bar)
        tail.push_back(std::move(FPendingBars[bar].Item));
    // The tail's slots hold pointers that were moved from, so they are cut off before the merged
    // tail is appended.
    FItems.resize(first);
    FItems.insert(FItems.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    FPendingBars.clear();
}

// Gives -1 when the items from that index on hold no selectable run, as after a thematic break.
int TLayoutWorker::FirstSelectableRun(size_t from) const {
    IDisplayTextRunPtr run;
    for (size_t i = from; i < FItems.size(); ++i) {
        if (IsSelectableRun(FItems[i], run))
            return static_cast<int>(i);
    }
    return -1;
}

void TLayoutWorker::SetJoin(int index, TDisplayTextJoin join, int indentLevel) {
    // The level is cut at 0 because callers pass depth - 1 for text that stands in the place of a
    // marker.
    RejoinRun(FItems[static_cast<size_t>(index)], join, std::max(0, indentLevel));
}

// c is the join the block wants in front of itself, b the one it leaves for the content after it.
// Both sides are weighed with StrongerJoin, so a blank line wanted by either neighbour wins over a
// line break.
void TLayoutWorker::ApplyBlockRule(size_t from, int depth, TDisplayTextJoin b, TDisplayTextJoin c) {
    const int first = FirstSelectableRun(from);
    // A block without selectable text has no run to carry a join. What it asks for is added to the
    // pending join, and FItemLineStart stays as it is for the next run.
    if (first < 0) {
        FPendingJoin = StrongerJoin(FPendingJoin, b);
        return;
    }
    const TDisplayTextJoin f = StrongerJoin(FPendingJoin, c);
    switch (FItemLineStart) {
    case TItemLineStart::OwnLine:
        SetJoin(first, f, depth);
        break;
    // The text continues the marker's line, so a single space parts them, whatever join is
    // pending.
    case TItemLineStart::AfterMarker:
        SetJoin(first, TDisplayTextJoin::Space, 0);
        break;
    // The item has no marker text to carry the line's join, so its first text takes that over, at
    // the indent the marker would have had: one level less than the item's content.
    case TItemLineStart::WithoutMarker:
        SetJoin(first, f, depth - 1);
        break;
    default:
        throw EMarkdownError(
            FormatText(QStringLiteral("Unhandled list item line start: %d"), {static_cast<int64_t>(FItemLineStart)}));
    }
    // Used up: later blocks of the same item start on their own lines.
    FItemLineStart = TItemLineStart::OwnLine;
    FPendingJoin = b;
}

// from must be the number of items before the command ran. For a list item that leaves just the
// marker, because the item's children are still on the stack.
void TLayoutWorker::ApplyJoins(const TLayoutCommand& command, size_t from, bool blockRule) {
    switch (command.Kind) {
    case TLayoutCommandKind::Block:
        if (blockRule) {
            const TDisplayTextJoin join =
                command.InTightItem ? TDisplayTextJoin::LineBreak : TDisplayTextJoin::BlankLine;
            ApplyBlockRule(from, command.ListDepth, join, join);
        }
        return;
    case TLayoutCommandKind::AlertTitle:
        // A title asks for a blank line before it but only a line break after it; the block that
        // follows may still raise that to a blank line of its own.
        ApplyBlockRule(from, command.ListDepth, TDisplayTextJoin::LineBreak, TDisplayTextJoin::BlankLine);
        return;
    case TLayoutCommandKind::ListItem: {
        // Every item starts at least a new line. The first item of a list gets a blank line,
        // unless the list sits in a tight item, where it follows the text above directly.
        TDisplayTextJoin e = StrongerJoin(FPendingJoin, TDisplayTextJoin::LineBreak);
        if (command.FirstOfList && !command.InTightItem)
            e = TDisplayTextJoin::BlankLine;
        const int first = FirstSelectableRun(from);
        if (first >= 0) {
            // The marker stands one level less deep than the item's content: in an outermost list
            // the depth is 1 and the marker's indent 0.
            SetJoin(first, e, command.ListDepth - 1);
            FPendingJoin = TDisplayTextJoin::None;
            FItemLineStart = TItemLineStart::AfterMarker;
        } else {
            // A checkbox is not a text run, so the item's join is kept for its first text, which
            // ApplyBlockRule then treats as the start of the line.
            FPendingJoin = e;
            FItemLineStart = TItemLineStart::WithoutMarker;
        }
        return;
    }
    default:
        return;
    }
}

// Can exceed the layout width, since code lines and wide formulas are not wrapped. It is 0 for an
// empty list.
float LargestRight(const std::vector<IDisplayItemPtr>& items) {
    float right = 0;
    for (const IDisplayItemPtr& item : items)
        right = std::max(right, item->GetBounds().Right);
    return right;
}

} // namespace

namespace {

// Lays out one top-level block below the collapsed spacing and records its block info.
void LayoutTopLevelBlock(TLayoutWorker& worker, const TMarkdownTheme& theme, const IMarkdownNodePtr& child, int index,
                         float& y, float& previousBelow, std::vector<TLayoutBlockInfo>& blocks) {
    const int firstItem = static_cast<int>(worker.FItems.size());
    const float above = SpacingAbove(theme, child);
    const float below = SpacingBelow(theme, child);
    // The document's first block gets no spacing above. index counts hidden blocks too, so a
    // visible block behind a hidden first one still gets its own spacing above.
    if (index > 0)
        y += std::max(above, previousBelow);
    worker.ResetJoins();
    const float height = worker.LayoutBlock(child, y);
    // The item count is taken after LayoutBlock has merged in the quote bars, so it includes them.
    // Both spacings are recorded so that UpdateLayout can collapse them again with new neighbours.
    blocks.push_back(TLayoutBlockInfo::Create(firstItem, static_cast<int>(worker.FItems.size()) - firstItem, y, height,
                                              above, below));
    y += height;
    previousBelow = below;
}

} // namespace

// A whole list is made at once and lives as a whole: its items share one arena. An incremental update keeps
// most items of the previous list and makes its few new ones on the heap, so that the lists of successive
// edits do not keep each other's arenas alive.
struct TMarkdownLayoutSession::TState {
    // The order of the members matters: Worker keeps a reference to Content->Items, and Hidden may
    // call Worker, so Content has to come before Worker, and Worker and Count before Hidden.
    // Hidden flags passed in are used only if there is one for each block; otherwise they are
    // worked out here.
    TState(const IMarkdownDocumentPtr& document, float width, const TMarkdownTheme& theme,
           const ITextMeasurerPtr& measurer, IMarkdownImageSizeProvider* imageSizes,
           IMarkdownExtensionErrorSink* extensionErrors, IMarkdownDisclosureState* disclosures,
           const std::vector<bool>* hidden)
        : Document(document), Measurer(measurer), Theme(theme), Width(width),
          Content(std::make_shared<TDisplayListContent>()), Arena(std::make_shared<TDisplayItemArena>()),
          Worker(Content->Items, theme, *measurer, width, imageSizes, extensionErrors, disclosures),
          Count(document->GetChildCount()),
          Hidden(hidden && hidden->size() == static_cast<size_t>(Count) ? *hidden : Worker.HiddenFlags(document)),
          Y(theme.ContentPadding()) {
        Content->Blocks.reserve(static_cast<size_t>(Count));
    }
    // The next block to lay out, since skipped blocks and hidden ones are counted too.
    int LaidOutCount() const { return Content->SkippedBlocks + static_cast<int>(Content->Blocks.size()); }

    IMarkdownDocumentPtr Document;
    ITextMeasurerPtr Measurer;
    // A reference: the theme must stay alive as long as the session, while the document and the
    // measurer are kept alive by their pointers.
    const TMarkdownTheme& Theme;
    float Width;
    // Shared with every display list that LaidOut has handed out, and still growing while blocks
    // remain.
    std::shared_ptr<TDisplayListContent> Content;
    TDisplayItemArenaPtr Arena;
    TLayoutWorker Worker;
    int Count;
    std::vector<bool> Hidden;
    // The bottom of the last block that takes room, without the spacing below it, which waits in
    // PreviousBelow until the next block is known.
    float Y;
    float PreviousBelow = 0;
    float ContentWidth = 0;
};

TMarkdownLayoutSession::TMarkdownLayoutSession(const IMarkdownDocumentPtr& document, float availableWidth,
                                               const TMarkdownTheme* theme, const ITextMeasurerPtr& measurer,
                                               IMarkdownImageSizeProvider* imageSizes,
                                               IMarkdownExtensionErrorSink* extensionErrors,
                                               IMarkdownDisclosureState* disclosures,
                                               const std::vector<bool>* hiddenBlocks) {
    // Has to come first, as the next line dereferences the theme and the state's constructor
    // dereferences the measurer.
    CheckArguments(document, theme, measurer, availableWidth);
    FState = std::make_unique<TState>(document, availableWidth, *theme, measurer, imageSizes, extensionErrors,
                                      disclosures, hiddenBlocks);
}

TMarkdownLayoutSession::~TMarkdownLayoutSession() = default;

int TMarkdownLayoutSession::BlockCount() const {
    return FState->Count;
}

const std::vector<bool>& TMarkdownLayoutSession::HiddenBlocks() const {
    return FState->Hidden;
}

int TMarkdownLayoutSession::LaidOutBlockCount() const {
    return FState->LaidOutCount();
}

// The bottom padding is not included; LaidOut adds it.
float TMarkdownLayoutSession::Bottom() const {
    return FState->Y;
}

// Lays out one block per call and returns false once none is left, so the work can be spread over
// many calls.
bool TMarkdownLayoutSession::LayoutNextBlock() {
    TState& state = *FState;
    std::vector<TLayoutBlockInfo>& blocks = state.Content->Blocks;
    const int i = state.LaidOutCount();
    if (i >= state.Count)
        return false;
    std::vector<IDisplayItemPtr>& items = state.Content->Items;
    const size_t firstItem = items.size();
    // A block that is not shown still gets a record, with no items and no height, so that record
    // numbers keep matching the document's children. Y and PreviousBelow stay as they are, which
    // collapses the spacing across it.
    if (state.Hidden[static_cast<size_t>(i)] || state.Worker.ShowsNothing(state.Document->GetChild(i))) {
        blocks.push_back(TLayoutBlockInfo::Create(static_cast<int>(firstItem), 0, state.Y, 0, 0, 0));
        return true;
    }
    // The arena is in force only while this block is laid out, not between two calls.
    const TDisplayItemArenaScope arena(state.Arena);
    LayoutTopLevelBlock(state.Worker, state.Theme, state.Document->GetChild(i), i, state.Y, state.PreviousBelow,
                        blocks);
    // Only the new items are looked at; going over all of them after each block would make the
    // cost quadratic.
    for (size_t k = firstItem; k < items.size(); ++k)
        state.ContentWidth = std::max(state.ContentWidth, items[k]->GetBounds().Right);
    return true;
}

// Starts the layout at a later block whose predecessors are taken to end at bottom. This is
// possible only once and before any block is laid out, because records cannot be left out in the
// middle. Skipping all blocks is allowed.
void TMarkdownLayoutSession::SkipTo(int block, float bottom) {
    TState& state = *FState;
    if (LaidOutBlockCount() > 0 || block < 0 || block > state.Count)
        throw EMarkdownError(FormatText(QStringLiteral("Cannot skip to block %d of %d after %d laid out"),
                                        {int64_t{block}, int64_t{state.Count}, int64_t{LaidOutBlockCount()}}));
    state.Content->SkippedBlocks = block;
    state.Content->SkippedTop = bottom;
    // PreviousBelow stays 0, so the next block is set off only by its own spacing above: with
    // bottom at 5000, a heading that wants 24 starts at 5024.
    state.Y = bottom;
}

// A view of what is laid out so far: the content is shared, but the item and block counts are
// fixed at this moment. height is used only when it exceeds the real bottom plus padding.
IMarkdownDisplayListPtr TMarkdownLayoutSession::LaidOut(float height) const {
    const TState& state = *FState;
    return std::make_shared<TMarkdownDisplayList>(state.Content, static_cast<int>(state.Content->Items.size()),
                                                  LaidOutBlockCount(), state.Width, state.ContentWidth,
                                                  std::max(height, state.Y + state.Theme.ContentPadding()));
}

IMarkdownDisplayListPtr TMarkdownLayoutSession::Finish() {
    while (LayoutNextBlock()) {
    }
    // The list lives as long as its document is shown: the room the layout grew into is given back.
    FState->Content->Items.shrink_to_fit();
    FState->Content->Blocks.shrink_to_fit();
    return LaidOut();
}

IMarkdownDisplayListPtr TMarkdownLayoutEngine::LayoutDocument(const IMarkdownDocumentPtr& document,
                                                              float availableWidth, const TMarkdownTheme* theme,
                                                              const ITextMeasurerPtr& measurer,
                                                              IMarkdownImageSizeProvider* imageSizes,
                                                              IMarkdownExtensionErrorSink* extensionErrors,
                                                              IMarkdownDisclosureState* disclosures) {
    // The session is a temporary, yet the list stays valid because it shares ownership of the
    // session's content.
    return TMarkdownLayoutSession(document, availableWidth, theme, measurer, imageSizes, extensionErrors, disclosures)
        .Finish();
}

// Builds a full new list in which blocks outside the changed range keep their old items, moved up
// or down as needed. Reused blocks keep the sizes, fonts and colours of the previous list, so the
// theme and measurer have to match those it was made with. A block that was hidden then and is
// shown now must lie in the changed range, as its old record holds no items.
IMarkdownDisplayListPtr
TMarkdownLayoutEngine::UpdateLayout(const IMarkdownDisplayListPtr& previous, const IMarkdownDocumentPtr& document,
                                    const TLayoutBlockRange& changedRange, const TMarkdownTheme* theme,
                                    const ITextMeasurerPtr& measurer, IMarkdownImageSizeProvider* imageSizes,
                                    IMarkdownExtensionErrorSink* extensionErrors,
                                    IMarkdownDisclosureState* disclosures) {
    if (!previous)
        throw EMarkdownError(QStringLiteral("Previous display list is required for incremental layout"));
    // The width cannot be changed here, since reused items were wrapped for the previous one.
    const float width = previous->GetWidth();
    CheckArguments(document, theme, measurer, width);
    const int first = changedRange.FirstBlockIndex;
    const int oldCount = changedRange.OldBlockCount;
    const int newCount = changedRange.NewBlockCount;
    const int previousCount = previous->GetBlockCount();
    if (first < 0 || oldCount < 0 || newCount < 0 || previousCount < first + oldCount)
        throw EMarkdownError(
            FormatText(QStringLiteral("Changed range (first %d, old %d, new %d) is invalid for %d previous blocks"),
                       {int64_t{first}, int64_t{oldCount}, int64_t{newCount}, int64_t{previousCount}}));
    const int count = document->GetChildCount();
    // Replacing 2 of 10 blocks by 3 must give a document of 11. Any other count means the range
    // does not describe the change, and old blocks would be paired with the wrong nodes.
    const int expected = previousCount + newCount - oldCount;
    if (count != expected)
        throw EMarkdownError(FormatText(QStringLiteral("Document has %d blocks but the changed range expects %d"),
                                        {int64_t{count}, int64_t{expected}}));

    std::vector<IDisplayItemPtr> items;
    TLayoutWorker worker(items, *theme, *measurer, width, imageSizes, extensionErrors, disclosures);
    // Worked out for the whole document, since a changed block can open or close a section around
    // unchanged ones.
    const std::vector<bool> hidden = worker.HiddenFlags(document);
    std::vector<TLayoutBlockInfo> blocks;
    blocks.reserve(static_cast<size_t>(count));
    std::vector<int> recomputed;
    // These are indices in the new document.
    for (int i = first; i < first + newCount; ++i)
        recomputed.push_back(i);
    float y = theme->ContentPadding();
    float previousBelow = 0;
    for (int i = 0; i < count; ++i) {
        const int firstItem = static_cast<int>(worker.FItems.size());
        // The same rule as in LayoutNextBlock, including the untouched y and previousBelow, so
        // that an update places blocks like a full layout does.
        if (hidden[static_cast<size_t>(i)] || worker.ShowsNothing(document->GetChild(i))) {
            blocks.push_back(TLayoutBlockInfo::Create(firstItem, 0, y, 0, 0, 0));
            continue;
        }
        if (i >= first && i < first + newCount) {
            LayoutTopLevelBlock(worker, *theme, document->GetChild(i), i, y, previousBelow, blocks);
            continue;
        }
        // Blocks behind the change have moved by newCount - oldCount. With first 4, 2 old and 3
        // new blocks, new block 7 was block 6.
        const TLayoutBlockInfo old = previous->GetBlock(i < first ? i : i + oldCount - newCount);
        // The gap is collapsed anew instead of copied, because the block above may now be a
        // different one.
        if (i > 0)
            y += std::max(old.SpacingAbove, previousBelow);
        const float deltaY = y - old.Top;
        for (int k = old.FirstItemIndex; k < old.FirstItemIndex + old.ItemCount; ++k) {
            IDisplayItemPtr item = previous->GetItem(k);
            // Items that keep their place are taken over without a shift; the small tolerance
            // absorbs rounding in the summed heights.
            if (std::fabs(deltaY) > 0.0001f)
                ShiftItem(item, 0, deltaY);
            worker.FItems.push_back(std::move(item));
        }
        // The first item index is the one in the new list, as the changed blocks may have more or
        // fewer items than before.
        blocks.push_back(
            TLayoutBlockInfo::Create(firstItem, old.ItemCount, y, old.Height, old.SpacingAbove, old.SpacingBelow));
        y += old.Height;
        previousBelow = old.SpacingBelow;
    }
    // Taken over all items again: the widest block may have been removed, so the previous width is
    // no lower bound.
    const float contentWidth = LargestRight(items);
    // The vectors are moved out only here, at the end, because the worker still refers to items.
    return std::make_shared<TMarkdownDisplayList>(std::move(items), std::move(blocks), width, contentWidth,
                                                  y + theme->ContentPadding(), std::move(recomputed));
}

// The registry is not tied to one engine or session: the override applies to every layout that
// runs afterwards.
void TMarkdownLayoutEngine::RegisterBlockOverride(const ILayoutBlockOverridePtr& handler, int priority) {
    TLayoutBlockOverrideRegistry::Register(handler, priority);
}

void TMarkdownLayoutEngine::ClearBlockOverrides() {
    // Empties the registry of document processors as well, which RegisterBlockOverride does not
    // fill.
    TLayoutBlockOverrideRegistry::Clear();
    TLayoutDocumentProcessorRegistry::Clear();
}

} // namespace Lumora
