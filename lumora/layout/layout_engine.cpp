/*
 * Turns a document tree into a flat list of positioned display items. LayoutDocument and
 * UpdateLayout stack the top-level blocks downwards, and a worker lays out each one through a
 * stack of commands instead of recursion. Container blocks push commands for their children, while
 * leaf blocks append items and move the current y on. After a command has run, the join rules mark
 * the first text run it added with the separator that copied text needs before it. UpdateLayout
 * reuses the items of unchanged blocks and only shifts them vertically.
 */
#include "lumora/layout/layout_engine.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/defines.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/text/format.h"
#include "lumora/layout/block_overrides.h"
#include "lumora/layout/inline_layout.h"
#include "lumora/layout/layout_document_processors.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Lumora {

namespace {

// One piece of pending layout work. Kind decides which fields count: GapAmount for a gap,
// InsertIndex and StartY for a quote bar, MarkerText, Tight and FirstOfList for a list item,
// AlertKind for an alert title. X, Color, ListDepth and InTightItem are the context handed down
// from the enclosing block.
struct TLayoutCommand {
    TLayoutCommandKind Kind = TLayoutCommandKind::Block;
    IMarkdownNodePtr Node;
    float X = 0;
    uint32_t Color = 0;
    TMarkdownAlertKind AlertKind = TMarkdownAlertKind::Note;
    float GapAmount = 0;
    // Position in FItems at the time the quote was met; the bar is inserted there once its content
    // has been laid out.
    int InsertIndex = 0;
    float StartY = 0;
    QString MarkerText;
    // Whether the item's own list is tight, as opposed to InTightItem, which tells whether the
    // command stands inside an item of an enclosing tight list.
    bool Tight = false;
    int ListDepth = 0;
    bool InTightItem = false;
    bool FirstOfList = false;
    bool DisclosureOpen = false;
};

QString WidthText(float width) {
    return QString::asprintf("%g", static_cast<double>(width));
}

void CheckArguments(const IMarkdownDocumentPtr& document, const TMarkdownTheme* theme, const ITextMeasurerPtr& measurer,
                    float width) {
    if (!document)
        throw EMarkdownError(QStringLiteral("Document is required for layout"));
    if (!theme)
        throw EMarkdownError(QStringLiteral("Theme is required for layout"));
    if (!measurer)
        throw EMarkdownError(QStringLiteral("Text measurer is required for layout"));
    // The finiteness test also stops NaN, which would slip past a plain comparison with 0.
    if (!std::isfinite(width) || width < 0)
        throw EMarkdownError(
            QStringLiteral("Available width %1 must be a finite non-negative value").arg(WidthText(width)));
}

int HeadingLevel(const IMarkdownNodePtr& node) {
    int level = 1;
    if (auto heading = std::dynamic_pointer_cast<IMarkdownHeading>(node))
        level = heading->GetLevel();
    // Theme lookups take levels from 1 to HeadingLevelCount, so levels outside that range use the
    // nearest one. A node without the heading interface counts as level 1.
    return std::clamp(level, 1, TMarkdownTheme::HeadingLevelCount);
}

// Most kinds ask for nothing above themselves and rely on the spacing below their predecessor.
// Callers take the larger of the two values and do not add them up.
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

// Lines of a literal split at LF; the empty piece after a final LF is no line.
QStringList LiteralLines(const QString& literal) {
    // An empty literal splits into one empty piece, which is then dropped, so it has no lines at
    // all. Only one trailing piece goes: "a\n\n" keeps "a" and one empty line.
    QStringList lines = literal.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsSelectableRun(const IDisplayItemPtr& item, IDisplayTextRunPtr& run) {
    if (item->GetKind() != TDisplayItemKind::TextRun)
        return false;
    run = std::dynamic_pointer_cast<IDisplayTextRun>(item);
    return run && run->GetRole() != TDisplayTextRunRole::Drawing;
}

// The checkbox state of a task item: its first paragraph opens with a task marker.
bool TryGetTaskState(const IMarkdownNodePtr& item, bool& checked) {
    // Leaves checked untouched when the answer is false, so the caller has to initialise it.
    if (item->GetChildCount() == 0)
        return false;
    const IMarkdownNodePtr first = item->GetChild(0);
    if (first->GetKind() != TMarkdownNodeKind::Paragraph || first->GetChildCount() == 0)
        return false;
    auto marker = std::dynamic_pointer_cast<IMarkdownCustomInline>(first->GetChild(0));
    if (!marker)
        return false;
    const QString name = marker->GetNodeName();
    if (name != QLatin1String("gfm-task-checked") && name != QLatin1String("gfm-task-unchecked"))
        return false;
    checked = name == QLatin1String("gfm-task-checked");
    return true;
}

// Holds the state of one layout pass: the growing item list, the command stack, the current y and
// the copy joins still owed. LayoutBlock is called once per top-level block, after ResetJoins. The
// theme, the measurer and the optional interfaces are borrowed and must outlive the worker.
class TLayoutWorker {
public:
    TLayoutWorker(const TMarkdownTheme& theme, ITextMeasurer& measurer, float width,
                  IMarkdownImageSizeProvider* imageSizes, IMarkdownExtensionErrorSink* extensionErrors,
                  IMarkdownDisclosureState* disclosures)
        : FTheme(theme), FMeasurer(measurer), FWidth(width), FImageSizes(imageSizes), FExtensionErrors(extensionErrors),
          FDisclosures(disclosures),
          FCollector(measurer, theme, imageSizes, std::max(0.0f, width - theme.ContentPadding())) {}

    // Shared by all blocks of the pass. The items of one top-level block are contiguous, which the
    // block info's first index and count depend on.
    std::vector<IDisplayItemPtr> FItems;

    // Lays one top-level block out with its top at y; its height.
    float LayoutBlock(const IMarkdownNodePtr& node, float y);
    // Called before each top-level block, so that its joins depend on nothing that came earlier.
    // Without this, UpdateLayout could not reuse a block behind a changed one.
    void ResetJoins() {
        FPendingJoin = TDisplayTextJoin::None;
        FItemLineStart = TItemLineStart::OwnLine;
    }
    // Collapsed sections hide the blocks after them; simple form until collapsible sections are laid out:
    // nothing is hidden.
    std::vector<bool> HiddenFlags(const IMarkdownDocumentPtr& document) const {
        return std::vector<bool>(static_cast<size_t>(document->GetChildCount()), false);
    }

private:
    // Never left of x, so that no width, however small, gives a negative extent.
    float ContentRight(float x) const { return std::max(FWidth - FTheme.ContentPadding(), x); }

    void Execute(const TLayoutCommand& command);
    // False when the block's children carry the copy joins.
    bool ExecuteBlock(const TLayoutCommand& command);
    bool TryOverride(const TLayoutCommand& command);
    void LayoutInline(const TLayoutCommand& command, const TMarkdownFontStyle& font);
    void LayoutCodeBlock(const TLayoutCommand& command);
    void LayoutMathBlock(const TLayoutCommand& command);
    void LayoutHtmlBlock(const TLayoutCommand& command);
    void LayoutTable(const TLayoutCommand& command);
    void PushList(const TLayoutCommand& command, const IMarkdownNodePtr& list);
    void PushBlockQuote(const TLayoutCommand& command);
    void ExecuteListItem(const TLayoutCommand& command);
    void ExecuteAlertTitle(const TLayoutCommand& command);
    void ExecuteQuoteBar(const TLayoutCommand& command);
    // Pushes the children last to first with the collapsing gaps between them when spaced.
    void PushChildren(const IMarkdownNodePtr& parent, const TLayoutCommand& childTemplate, bool spaced);

    int FirstSelectableRun(size_t from) const;
    void SetJoin(int index, TDisplayTextJoin join, int indentLevel);
    void ApplyBlockRule(size_t from, int depth, TDisplayTextJoin b, TDisplayTextJoin c);
    void ApplyJoins(const TLayoutCommand& command, size_t from, bool blockRule);

    const TMarkdownTheme& FTheme;
    ITextMeasurer& FMeasurer;
    float FWidth;
    IMarkdownImageSizeProvider* FImageSizes;
    IMarkdownExtensionErrorSink* FExtensionErrors;
    IMarkdownDisclosureState* FDisclosures;
    // Last in, first out: whatever should run first is pushed last. Nesting depth costs memory
    // here and not call stack.
    std::vector<TLayoutCommand> FCommands;
    TInlineAtomCollector FCollector;
    // The top edge for whatever is laid out next; each leaf block moves it down by its own height.
    float FCurrentY = 0;
    // The separator the preceding text asks for after itself, kept until the next selectable run
    // turns up.
    TDisplayTextJoin FPendingJoin = TDisplayTextJoin::None;
    // Tells how the next block's first run relates to a list marker: on a line of its own, behind
    // a text marker, or in an item whose marker is no text run.
    TItemLineStart FItemLineStart = TItemLineStart::OwnLine;
    // Every marker lays the whole table of contents out again, so a file of many markers and many headings
    // would grow quadratically; past this many laid-out entries further markers show as their own text.
    static constexpr int64_t MaxTocEntries = 1000000;
    int64_t FTocEntriesLaidOut = 0;
    IMarkdownNodePtr FLastToc;
    int64_t FLastTocSize = 0;
    bool TakeTocBudget(const IMarkdownNodePtr& toc);
};

// Charges one table of contents to the budget of this pass, or refuses it. With 300000 nodes,
// three markers bring the total to 900000, and a fourth is refused because it would reach 1200000.
bool TLayoutWorker::TakeTocBudget(const IMarkdownNodePtr& toc) {
    if (toc != FLastToc) {
        // All markers share one list; count its nodes once, without recursion.
        FLastToc = toc;
        FLastTocSize = 0;
        std::vector<IMarkdownNodePtr> stack = {toc};
        while (!stack.empty()) {
            const IMarkdownNodePtr node = stack.back();
            stack.pop_back();
            ++FLastTocSize;
            for (int i = 0; i < node->GetChildCount(); ++i)
                stack.push_back(node->GetChild(i));
        }
    }
    // The first table is granted whatever its size. The count includes the list node itself, so
    // the total is above 0 from then on and the limit takes effect.
    if (FTocEntriesLaidOut > 0 && FTocEntriesLaidOut + FLastTocSize > MaxTocEntries)
        return false;
    FTocEntriesLaidOut += FLastTocSize;
    return true;
}

// Runs commands until the stack is empty, that is, until the block and everything nested in it has
// been laid out. The height is the distance FCurrentY has moved, so gaps pushed inside the block
// are included.
float TLayoutWorker::LayoutBlock(const IMarkdownNodePtr& node, float y) {
    FCurrentY = y;
    TLayoutCommand command;
    command.Kind = TLayoutCommandKind::Block;
    command.Node = node;
    command.Color = FTheme.TextColor();
    command.X = FTheme.ContentPadding();
    FCommands.push_back(std::move(command));
    while (!FCommands.empty()) {
        // Moved out before it runs, because Execute pushes further commands and may reallocate the
        // vector; a reference into it would dangle.
        const TLayoutCommand current = std::move(FCommands.back());
        FCommands.pop_back();
        Execute(current);
    }
    return FCurrentY - y;
}

void TLayoutWorker::Execute(const TLayoutCommand& command) {
    // Everything from this index on was added by the current command, which lets the join rules
    // find its first run.
    const size_t from = FItems.size();
    switch (command.Kind) {
    case TLayoutCommandKind::Block:
        // ExecuteBlock runs first, as an argument, so its items are in place when the joins are
        // applied.
        ApplyJoins(command, from, ExecuteBlock(command));
        return;
    case TLayoutCommandKind::Gap:
        FCurrentY += command.GapAmount;
        return;
    case TLayoutCommandKind::QuoteBar:
        ExecuteQuoteBar(command);
        return;
    case TLayoutCommandKind::ListItem:
        // Only the marker is in the list when the joins are applied; the item's children are still
        // on the stack and get their joins from their own commands.
        ExecuteListItem(command);
        ApplyJoins(command, from, false);
        return;
    case TLayoutCommandKind::AlertTitle:
        ExecuteAlertTitle(command);
        ApplyJoins(command, from, false);
        return;
    case TLayoutCommandKind::Disclosure:
        // Collapsible sections are not laid out yet; nothing pushes this command.
        return;
    }
    throw EMarkdownError(
        FormatText(QStringLiteral("Unhandled layout command kind: %d"), {static_cast<int64_t>(command.Kind)}));
}

// Lays out a leaf at once or pushes the commands of a container. A registered override is tried
// before any built-in layout, and its result is joined like a single leaf block.
bool TLayoutWorker::ExecuteBlock(const TLayoutCommand& command) {
    if (TryOverride(command))
        return true;
    const IMarkdownNodePtr& node = command.Node;
    switch (node->GetKind()) {
    case TMarkdownNodeKind::Paragraph: {
        IMarkdownNodePtr toc;
        // The budget comes last in the condition because asking for it also charges it; paragraphs
        // without a table of contents must not use it up.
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
        const float t = FTheme.ThematicBreakThickness();
        // The line runs through the middle of its bounds: at y 100 with a thickness of 2, the
        // bounds span 100 to 102 and the line lies at 101.
        const float right = ContentRight(command.X);
        const float y = FCurrentY;
        FItems.push_back(std::make_shared<TDisplayLine>(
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
        // The simple form draws the text itself, so it takes the block's join like any other text.
        LayoutHtmlBlock(command);
        return true;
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

// True when a registered handler has laid the block out. False means there is no handler, or that
// it failed and the failure was reported; in both cases the built-in layout takes over with the
// item list as it was before.
bool TLayoutWorker::TryOverride(const TLayoutCommand& command) {
    ILayoutBlockOverridePtr handler;
    if (!TLayoutBlockOverrideRegistry::TryFind(command.Node, handler) || !handler)
        return false;
    const size_t start = FItems.size();
    try {
        TLayoutBlockContext context(FMeasurer, FTheme, ContentRight(command.X) - command.X, FItems, command.Node);
        const float height = handler->Layout(command.Node, context, FCurrentY);
        // Checked before anything is moved or added to y, so that a bad height takes the same way
        // out as an exception from the handler.
        if (!IsValidBlockHeight(height))
            throw EMarkdownError(QStringLiteral("Block override %1 returned the invalid height %2")
                                     .arg(handler->GetName(), WidthText(height)));
        // Overrides draw from x = 0; the block belongs at its own left edge, inside indents and quotes.
        if (command.X != 0) {
            // Starts at the handler's first item; earlier ones belong to blocks already in place.
            // Items that do not offer IDisplayItemShift stay where the handler put them.
            for (size_t i = start; i < FItems.size(); ++i) {
                if (auto shift = std::dynamic_pointer_cast<IDisplayItemShift>(FItems[i]))
                    FItems[i] = shift->Shifted(command.X, 0);
            }
        }
        FCurrentY += height;
        return true;
    } catch (const std::exception& error) {
        // With nobody to report to, the error ends the whole layout.
        if (!FExtensionErrors)
            throw;
        // Takes back what the handler had added before failing. FCurrentY needs no undoing, since
        // it only moves after success.
        FItems.resize(start);
        FExtensionErrors->ExtensionFailed(handler->GetName(), error);
        return false;
    }
}

void TLayoutWorker::LayoutInline(const TLayoutCommand& command, const TMarkdownFontStyle& font) {
    // ContentRight does not go below X, so this is 0 at the least, even when indents have used up
    // the whole width.
    const float available = ContentRight(command.X) - command.X;
    const std::vector<TInlineAtom> atoms = FCollector.Collect(command.Node, font, command.Color, available);
    // The wrapper places its runs straight into FItems from the current position. Finish must come
    // after the last atom, and its result is the height the block takes up.
    TInlineWrapper wrapper(FMeasurer, FItems, command.X, FCurrentY, available, font, FTheme.CodeSpanBackgroundColor());
    for (const TInlineAtom& atom : atoms)
        wrapper.AddAtom(atom);
    FCurrentY += wrapper.Finish();
}

void TLayoutWorker::LayoutCodeBlock(const TLayoutCommand& command) {
    const IMarkdownNodePtr& node = command.Node;
    const TMarkdownFontStyle& font = FTheme.CodeFont();
    const QStringList lines = LiteralLines(NodeLiteral(node));
    const float lineHeight = FMeasurer.LineHeight(font);
    const float baseline = FMeasurer.Baseline(font);
    const float padding = FTheme.CodePadding();
    // Three lines of height 20 with a padding of 8 make 3 * 20 + 16 = 76. An empty literal leaves
    // just the padding, 16.
    const float height = static_cast<float>(lines.size()) * lineHeight + 2 * padding;
    const float y = FCurrentY;
    // Added before the text, so that the background precedes the runs in the list.
    FItems.push_back(
        std::make_shared<TDisplayRectangle>(TLayoutRectF::Create(command.X, y, ContentRight(command.X), y + height),
                                            node, FTheme.CodeBackgroundColor(), 0, 0));
    // Simple form until code is coloured: every line in the code text colour.
    int offset = 0;
    // An empty line produces no run, so its trace in copied text has to travel on the next run.
    // Several empty lines in a row carry the same single BlankLine.
    TDisplayTextJoin carried = TDisplayTextJoin::None;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const float top = y + padding + static_cast<float>(i) * lineHeight;
        if (line.isEmpty()) {
            // An empty first line carries nothing. The join of the block's first run is set by
            // ApplyBlockRule in the end.
            if (i > 0)
                carried = TDisplayTextJoin::BlankLine;
        } else {
            const float x = command.X + padding;
            const float width = FMeasurer.MeasureText(line, font).Width;
            auto run = std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(x, top, x + width, top + lineHeight),
                                                         node, line, font, FTheme.CodeTextColor(), baseline, offset);
            // Joined returns a new item, which is added in place of the plain run.
            if (i > 0)
                FItems.push_back(run->Joined(StrongerJoin(carried, TDisplayTextJoin::LineBreak), 0));
            else
                FItems.push_back(std::move(run));
            carried = TDisplayTextJoin::None;
        }
        offset += static_cast<int>(line.size()) + 1;
    }
    FCurrentY += height;
}

// Simple form until formulas are typeset: the source lines in the math font, centred.
void TLayoutWorker::LayoutMathBlock(const TLayoutCommand& command) {
    const IMarkdownNodePtr& node = command.Node;
    const QString literal = NodeLiteral(node);
    // Takes the family and size from the math font but not its other style settings.
    const TMarkdownFontStyle font =
        TMarkdownFontStyle::Create(FTheme.MathFont().FamilyName, FTheme.MathFont().Size, false, false);
    const QStringList lines = LiteralLines(literal);
    const float lineHeight = FMeasurer.LineHeight(font);
    const float ascent = FMeasurer.Baseline(font);
    const float formulaHeight = static_cast<float>(lines.size()) * lineHeight;
    float formulaWidth = 0;
    std::vector<float> widths;
    for (const QString& line : lines) {
        widths.push_back(FMeasurer.MeasureText(line, font).Width);
        formulaWidth = std::max(formulaWidth, widths.back());
    }
    const float pad = FTheme.BlockSpacing() / 2;
    const float right = ContentRight(command.X);
    // The block is centred by its widest line, and all lines share that left edge. Between 100 and
    // 500, a width of 200 starts at 200. A formula wider than the space starts at X and runs over
    // to the right.
    const float left = command.X + std::max((right - command.X - formulaWidth) / 2, 0.0f);
    // An empty formula still takes one line plus the padding above and below.
    const float height = std::max(lineHeight, formulaHeight) + 2 * pad;
    const float y = FCurrentY;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const float top = y + pad + static_cast<float>(i) * lineHeight;
        // The visible lines have the Drawing role, which selection and the join rules pass over;
        // the Source run below stands in for them.
        FItems.push_back(std::make_shared<TDisplayTextRun>(
            TLayoutRectF::Create(left, top, left + widths[static_cast<size_t>(i)], top + lineHeight), node, lines[i],
            font, command.Color, ascent, 0, TDisplayTextRunRole::Drawing));
    }
    // One run over the full height of the block carries the formula with its delimiters as a
    // single selectable text. It is also the run on which the block's join lands.
    const QString source = QStringLiteral("$$\n") + literal + QStringLiteral("\n$$");
    FItems.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(left, y, left + formulaWidth, y + height),
                                                       node, source, font, command.Color, pad + ascent, 0,
                                                       TDisplayTextRunRole::Source));
    FCurrentY += height;
}

// Simple form until HTML blocks are converted: the literal's lines as plain text in the code font.
void TLayoutWorker::LayoutHtmlBlock(const TLayoutCommand& command) {
    const IMarkdownNodePtr& node = command.Node;
    const TMarkdownFontStyle& font = FTheme.CodeFont();
    const QStringList lines = LiteralLines(NodeLiteral(node));
    const float lineHeight = FMeasurer.LineHeight(font);
    const float baseline = FMeasurer.Baseline(font);
    int offset = 0;
    bool first = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const float top = FCurrentY + static_cast<float>(i) * lineHeight;
        // Empty lines take up height but add no run, and the offset still moves past them.
        if (!line.isEmpty()) {
            const float width = FMeasurer.MeasureText(line, font).Width;
            auto run = std::make_shared<TDisplayTextRun>(
                TLayoutRectF::Create(command.X, top, command.X + width, top + lineHeight), node, line, font,
                command.Color, baseline, offset);
            // The first run gets no join here, since ApplyBlockRule gives it the one that
            // separates the block from the text before.
            if (first)
                FItems.push_back(std::move(run));
            else
                FItems.push_back(run->Joined(TDisplayTextJoin::LineBreak, 0));
            first = false;
        }
        offset += static_cast<int>(line.size()) + 1;
    }
    FCurrentY += static_cast<float>(lines.size()) * lineHeight;
}

// Simple form until tables are measured: equal columns, each cell wrapped inside its padding, one border
// rectangle per cell and a background behind the header row.
void TLayoutWorker::LayoutTable(const TLayoutCommand& command) {
    const IMarkdownNodePtr& table = command.Node;
    int columns = 0;
    // The widest row decides the number of columns; shorter rows leave their last cells blank but
    // bordered.
    for (int r = 0; r < table->GetChildCount(); ++r)
        columns = std::max(columns, table->GetChild(r)->GetChildCount());
    // A table without cells adds no items and no height, and this also keeps the division below
    // from dividing by 0.
    if (columns == 0)
        return;
    const float tableWidth = ContentRight(command.X) - command.X;
    const float columnWidth = tableWidth / static_cast<float>(columns);
    const float padding = FTheme.TableCellPadding();
    // A width of 600 with 3 columns and a padding of 6 gives columns of 200 and cells of 188. In
    // very narrow columns the padding exceeds the width, hence the lower limit of 0.
    const float cellWidth = std::max(0.0f, columnWidth - 2 * padding);
    for (int r = 0; r < table->GetChildCount(); ++r) {
        const IMarkdownNodePtr row = table->GetChild(r);
        bool header = false;
        if (auto tableRow = std::dynamic_pointer_cast<IMarkdownTableRow>(row))
            header = tableRow->GetIsHeader();
        TMarkdownFontStyle font = FTheme.BaseFont();
        font.Bold = font.Bold || header;
        const size_t rowStart = FItems.size();
        const float top = FCurrentY;
        // Starting from one line keeps rows with empty cells from collapsing to their padding.
        float contentHeight = FMeasurer.LineHeight(font);
        for (int c = 0; c < row->GetChildCount(); ++c) {
            const float cellLeft = command.X + static_cast<float>(c) * columnWidth;
            const size_t cellStart = FItems.size();
            const std::vector<TInlineAtom> atoms = FCollector.Collect(row->GetChild(c), font, command.Color, cellWidth);
            TInlineWrapper wrapper(FMeasurer, FItems, cellLeft + padding, top + padding, cellWidth, font,
                                   FTheme.CodeSpanBackgroundColor());
            for (const TInlineAtom& atom : atoms)
                wrapper.AddAtom(atom);
            contentHeight = std::max(contentHeight, wrapper.Finish());
            // Copied cells are separated by tabs and rows by line breaks. The very first cell is
            // left out, as its join is the one between the table and the text before it.
            const int first = FirstSelectableRun(cellStart);
            if (first >= 0 && (c > 0 || r > 0))
                SetJoin(first, c > 0 ? TDisplayTextJoin::Tab : TDisplayTextJoin::LineBreak, 0);
        }
        const float rowHeight = contentHeight + 2 * padding;
        // The row height is known only after the cells are wrapped, so the background is inserted
        // afterwards, in front of the row's runs. Indices from rowStart on move up by one; none of
        // them is used again.
        if (header)
            FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(rowStart),
                          std::make_shared<TDisplayRectangle>(
                              TLayoutRectF::Create(command.X, top, command.X + tableWidth, top + rowHeight), row,
                              FTheme.TableHeaderBackgroundColor(), 0, 0));
        for (int c = 0; c < columns; ++c) {
            const float cellLeft = command.X + static_cast<float>(c) * columnWidth;
            FItems.push_back(std::make_shared<TDisplayRectangle>(
                TLayoutRectF::Create(cellLeft, top, cellLeft + columnWidth, top + rowHeight), row, 0,
                FTheme.TableBorderColor(), 1));
        }
        FCurrentY += rowHeight;
    }
}

// With children A and B the stack receives B, the gap, then A, and so they run as A, gap, B. The
// child template supplies the position, colour and list context that all children share.
void TLayoutWorker::PushChildren(const IMarkdownNodePtr& parent, const TLayoutCommand& childTemplate, bool spaced) {
    for (int i = parent->GetChildCount() - 1; i >= 0; --i) {
        TLayoutCommand child = childTemplate;
        child.Kind = TLayoutCommandKind::Block;
        child.Node = parent->GetChild(i);
        if (spaced && i > 0) {
            TLayoutCommand gap;
            gap.Kind = TLayoutCommandKind::Gap;
            // The larger spacing wins: 12 below a paragraph and 24 above a heading make 24, not
            // 36. No gap is pushed before the first child.
            gap.GapAmount = std::max(SpacingBelow(FTheme, parent->GetChild(i - 1)), SpacingAbove(FTheme, child.Node));
            FCommands.push_back(std::move(child));
            FCommands.push_back(std::move(gap));
        } else {
            FCommands.push_back(std::move(child));
        }
    }
}

// Simple form of lists: the marker right-aligned in the marker column, the content one indent in.
void TLayoutWorker::PushList(const TLayoutCommand& command, const IMarkdownNodePtr& list) {
    // A node without the list interface is laid out as a tight bullet list.
    bool ordered = false;
    bool tight = true;
    int number = 1;
    if (auto info = std::dynamic_pointer_cast<IMarkdownList>(list)) {
        ordered = info->GetIsOrdered();
        tight = info->GetIsTight();
        number = info->GetStartNumber();
    }
    const int count = list->GetChildCount();
    for (int i = count - 1; i >= 0; --i) {
        TLayoutCommand item;
        item.Kind = TLayoutCommandKind::ListItem;
        item.Node = list->GetChild(i);
        item.X = command.X;
        item.Color = command.Color;
        // Added in 64 bits, so a start number near the int limit cannot overflow. An ordered list
        // starting at 3 labels its third item "5.".
        item.MarkerText = ordered ? QString::number(static_cast<qint64>(number) + i) + u'.' : QStringLiteral("\u2022");
        item.Tight = tight;
        item.ListDepth = command.ListDepth + 1;
        // Still describes the surroundings of the whole list. ExecuteListItem hands the list's own
        // tightness to the item's children.
        item.InTightItem = command.InTightItem;
        item.FirstOfList = i == 0;
        FCommands.push_back(std::move(item));
        // Pushed after its item and therefore run before it. Tight lists get no gaps between
        // items.
        if (i > 0 && !tight) {
            TLayoutCommand gap;
            gap.Kind = TLayoutCommandKind::Gap;
            gap.GapAmount = FTheme.BlockSpacing();
            FCommands.push_back(std::move(gap));
        }
    }
}

// Draws the marker without moving FCurrentY, so that the first line of the item's content lands
// beside it. The content is pushed as separate commands, one indent further in.
void TLayoutWorker::ExecuteListItem(const TLayoutCommand& command) {
    const IMarkdownNodePtr& item = command.Node;
    const TMarkdownFontStyle& font = FTheme.BaseFont();
    const float lineHeight = FMeasurer.LineHeight(font);
    const float y = FCurrentY;
    // Limited to the indent, so that a marker that fits its column ends left of the content.
    const float markerColumn = std::min(FTheme.ListMarkerWidth(), FTheme.ListIndent());
    bool checked = false;
    // A task item gets a checkbox in place of its bullet or number. As the checkbox is no text
    // run, ApplyJoins will find no marker to join.
    if (TryGetTaskState(item, checked)) {
        const float size = FTheme.CheckboxSize();
        const float left = command.X + std::max(0.0f, markerColumn - size - 0.25f * font.Size);
        const float top = y + std::max(0.0f, (lineHeight - size) / 2);
        FItems.push_back(std::make_shared<TDisplayCheckbox>(TLayoutRectF::Create(left, top, left + size, top + size),
                                                            item, checked));
    } else {
        const float width = FMeasurer.MeasureText(command.MarkerText, font).Width;
        // Right-aligned with a quarter of the font size as distance: column 24, marker 8 and font
        // size 16 give X + 12. A marker too wide for that starts at X.
        const float left = command.X + std::max(0.0f, markerColumn - width - 0.25f * font.Size);
        FItems.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(left, y, left + width, y + lineHeight),
                                                           item, command.MarkerText, font, command.Color,
                                                           FMeasurer.Baseline(font), 0, TDisplayTextRunRole::Marker));
    }
    if (item->GetChildCount() == 0) {
        // An empty item still takes one line, so that the next marker does not overlap this one.
        FCurrentY += lineHeight;
        return;
    }
    TLayoutCommand child;
    child.X = command.X + FTheme.ListIndent();
    child.Color = command.Color;
    // PushList has already counted this level, so the depth is passed on unchanged; a nested list
    // adds its own.
    child.ListDepth = command.ListDepth;
    child.InTightItem = command.Tight;
    PushChildren(item, child, !command.Tight);
}

// Simple form of quotes and alerts: a bar along the left, the content inset; an alert adds its title line.
void TLayoutWorker::PushBlockQuote(const TLayoutCommand& command) {
    // The commands are pushed in reverse: the bar first, so that it runs after all content, then
    // the children, and an alert's title last, so that it comes out on top.
    TMarkdownAlertKind kind = TMarkdownAlertKind::Note;
    const bool alert = TryGetAlertKind(command.Node, kind);
    TLayoutCommand bar;
    bar.Kind = TLayoutCommandKind::QuoteBar;
    bar.Node = command.Node;
    bar.X = command.X;
    bar.Color = alert ? FTheme.GetAlertColor(kind) : FTheme.BlockQuoteBarColor();
    // Index and y are recorded now, before the content, because both will have moved on when the
    // bar is executed.
    bar.InsertIndex = static_cast<int>(FItems.size());
    bar.StartY = FCurrentY;
    FCommands.push_back(std::move(bar));
    TLayoutCommand child;
    child.X = command.X + FTheme.BlockQuoteBarWidth() + FTheme.BlockQuoteInset();
    // Alerts keep the surrounding text colour and show their own colour in the bar and title only.
    child.Color = alert ? command.Color : FTheme.BlockQuoteTextColor();
    // InTightItem is not passed on, so paragraphs in a quote are separated by blank lines even
    // when the quote stands in a tight list.
    child.ListDepth = command.ListDepth;
    PushChildren(command.Node, child, true);
    if (alert) {
        TLayoutCommand title;
        title.Kind = TLayoutCommandKind::AlertTitle;
        title.Node = command.Node;
        title.X = child.X;
        title.Color = FTheme.GetAlertColor(kind);
        title.AlertKind = kind;
        title.ListDepth = command.ListDepth;
        FCommands.push_back(std::move(title));
    }
}

void TLayoutWorker::ExecuteAlertTitle(const TLayoutCommand& command) {
    TMarkdownFontStyle font = FTheme.BaseFont();
    font.Bold = true;
    const QString text = AlertKindTitle(command.AlertKind);
    const float width = FMeasurer.MeasureText(text, font).Width;
    const float lineHeight = FMeasurer.LineHeight(font);
    FItems.push_back(std::make_shared<TDisplayTextRun>(
        TLayoutRectF::Create(command.X, FCurrentY, command.X + width, FCurrentY + lineHeight), command.Node, text, font,
        command.Color, FMeasurer.Baseline(font), 0));
    FCurrentY += lineHeight;
    // Takes the place of the gap that PushChildren leaves out before the first child; an alert
    // without content ends at its title.
    if (command.Node->GetChildCount() > 0)
        FCurrentY += FTheme.BlockSpacing() / 2;
}

// Runs when the quote's content is finished, so FCurrentY is the bottom edge of the bar.
void TLayoutWorker::ExecuteQuoteBar(const TLayoutCommand& command) {
    const TLayoutRectF bounds =
        TLayoutRectF::Create(command.X, command.StartY, command.X + FTheme.BlockQuoteBarWidth(), FCurrentY);
    // Inserting moves all later items up by one. Bars still waiting on the stack belong to
    // enclosing quotes, whose indices are not larger, so they remain valid.
    FItems.insert(FItems.begin() + command.InsertIndex,
                  std::make_shared<TDisplayRectangle>(bounds, command.Node, command.Color, 0, 0));
}

// Index of the first run at or after from that can be selected, or -1. Rectangles, checkboxes and
// Drawing runs are passed over.
int TLayoutWorker::FirstSelectableRun(size_t from) const {
    IDisplayTextRunPtr run;
    for (size_t i = from; i < FItems.size(); ++i) {
        if (IsSelectableRun(FItems[i], run))
            return static_cast<int>(i);
    }
    return -1;
}

// Replaces the item by the joined one that Joined returns. The index must come from
// FirstSelectableRun, since the cast is expected to succeed.
void TLayoutWorker::SetJoin(int index, TDisplayTextJoin join, int indentLevel) {
    auto run = std::dynamic_pointer_cast<IDisplayTextRun>(FItems[static_cast<size_t>(index)]);
    FItems[static_cast<size_t>(index)] = run->Joined(join, std::max(0, indentLevel));
}

// Settles the separator before a block's first run. The parameter c is what the block wants before
// itself, b what it leaves owing to whatever text follows.
void TLayoutWorker::ApplyBlockRule(size_t from, int depth, TDisplayTextJoin b, TDisplayTextJoin c) {
    const int first = FirstSelectableRun(from);
    if (first < 0) {
        // A block without selectable text, such as a thematic break, only adds its wish to the
        // pending one. FItemLineStart is left alone, so a marker still waits for the first real
        // text.
        FPendingJoin = StrongerJoin(FPendingJoin, b);
        return;
    }
    const TDisplayTextJoin f = StrongerJoin(FPendingJoin, c);
    switch (FItemLineStart) {
    case TItemLineStart::OwnLine:
        SetJoin(first, f, depth);
        break;
    case TItemLineStart::AfterMarker:
        // Text right behind a marker follows it on the same line, whatever separator was pending.
        SetJoin(first, TDisplayTextJoin::Space, 0);
        break;
    case TItemLineStart::WithoutMarker:
        // The item has no marker text, so this run opens the item's line and takes the marker's
        // indent, one level less than the content.
        SetJoin(first, f, depth - 1);
        break;
    default:
        throw EMarkdownError(
            FormatText(QStringLiteral("Unhandled list item line start: %d"), {static_cast<int64_t>(FItemLineStart)}));
    }
    // Only the first text after a marker is special; later blocks of the item start on lines of
    // their own.
    FItemLineStart = TItemLineStart::OwnLine;
    FPendingJoin = b;
}

// Chooses the separators for each kind of command. In a tight top-level list of "a" and "b", the
// first marker gets BlankLine, "a" gets Space and leaves LineBreak owing, and the second marker
// then gets LineBreak.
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
        // The title stands apart from the text before it, but only a line break separates it from
        // its content.
        ApplyBlockRule(from, command.ListDepth, TDisplayTextJoin::LineBreak, TDisplayTextJoin::BlankLine);
        return;
    case TLayoutCommandKind::ListItem: {
        TDisplayTextJoin e = StrongerJoin(FPendingJoin, TDisplayTextJoin::LineBreak);
        // A list opens with a blank line, except inside a tight item, where a nested list follows
        // on the next line.
        if (command.FirstOfList && !command.InTightItem)
            e = TDisplayTextJoin::BlankLine;
        const int first = FirstSelectableRun(from);
        if (first >= 0) {
            SetJoin(first, e, command.ListDepth - 1);
            FPendingJoin = TDisplayTextJoin::None;
            FItemLineStart = TItemLineStart::AfterMarker;
        } else {
            // Without a marker run the separator stays pending, and the item's first text run
            // picks it up in ApplyBlockRule.
            FPendingJoin = e;
            FItemLineStart = TItemLineStart::WithoutMarker;
        }
        return;
    }
    default:
        return;
    }
}

// Can exceed the available width, for instance through a long code line, which is not wrapped. An
// empty list gives 0.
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
    // The first block starts directly at y. For later ones the larger of the two neighbouring
    // spacings applies, as in PushChildren.
    if (index > 0)
        y += std::max(above, previousBelow);
    worker.ResetJoins();
    const float height = worker.LayoutBlock(child, y);
    // Both spacings are stored with the block, so that UpdateLayout can work out the gaps anew
    // without laying the block out.
    blocks.push_back(TLayoutBlockInfo::Create(firstItem, static_cast<int>(worker.FItems.size()) - firstItem, y, height,
                                              above, below));
    y += height;
    previousBelow = below;
}

} // namespace

IMarkdownDisplayListPtr TMarkdownLayoutEngine::LayoutDocument(const IMarkdownDocumentPtr& document,
                                                              float availableWidth, const TMarkdownTheme* theme,
                                                              const ITextMeasurerPtr& measurer,
                                                              IMarkdownImageSizeProvider* imageSizes,
                                                              IMarkdownExtensionErrorSink* extensionErrors,
                                                              IMarkdownDisclosureState* disclosures) {
    CheckArguments(document, theme, measurer, availableWidth);
    TLayoutWorker worker(*theme, *measurer, availableWidth, imageSizes, extensionErrors, disclosures);
    const int count = document->GetChildCount();
    const std::vector<bool> hidden = worker.HiddenFlags(document);
    std::vector<TLayoutBlockInfo> blocks;
    blocks.reserve(static_cast<size_t>(count));
    std::vector<int> recomputed;
    recomputed.reserve(static_cast<size_t>(count));
    // The content padding is applied above the first block here and below the last one in the
    // total height.
    float y = theme->ContentPadding();
    float previousBelow = 0;
    for (int i = 0; i < count; ++i) {
        recomputed.push_back(i);
        const int firstItem = static_cast<int>(worker.FItems.size());
        if (hidden[static_cast<size_t>(i)]) {
            blocks.push_back(TLayoutBlockInfo::Create(firstItem, 0, y, 0, 0, 0));
            continue;
        }
        LayoutTopLevelBlock(worker, *theme, document->GetChild(i), i, y, previousBelow, blocks);
    }
    // Has to be measured before the next statement moves the items out of the worker.
    const float contentWidth = LargestRight(worker.FItems);
    return std::make_shared<TMarkdownDisplayList>(std::move(worker.FItems), std::move(blocks), availableWidth,
                                                  contentWidth, y + theme->ContentPadding(), std::move(recomputed));
}

// Builds a new list in which the old blocks from first to first + oldCount are replaced by
// newCount freshly laid out ones. Blocks outside the range are taken over with their old items and
// heights, so the range must cover each block that looks different, and the theme and measurer
// must match those of the previous layout. The width comes from the previous list.
IMarkdownDisplayListPtr
TMarkdownLayoutEngine::UpdateLayout(const IMarkdownDisplayListPtr& previous, const IMarkdownDocumentPtr& document,
                                    const TLayoutBlockRange& changedRange, const TMarkdownTheme* theme,
                                    const ITextMeasurerPtr& measurer, IMarkdownImageSizeProvider* imageSizes,
                                    IMarkdownExtensionErrorSink* extensionErrors,
                                    IMarkdownDisclosureState* disclosures) {
    if (!previous)
        throw EMarkdownError(QStringLiteral("Previous display list is required for incremental layout"));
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
    // 10 previous blocks with 2 replaced by 3 must give a document of 11. Any other count would
    // pair blocks with the wrong old layout.
    const int expected = previousCount + newCount - oldCount;
    if (count != expected)
        throw EMarkdownError(FormatText(QStringLiteral("Document has %d blocks but the changed range expects %d"),
                                        {int64_t{count}, int64_t{expected}}));

    TLayoutWorker worker(*theme, *measurer, width, imageSizes, extensionErrors, disclosures);
    const std::vector<bool> hidden = worker.HiddenFlags(document);
    std::vector<TLayoutBlockInfo> blocks;
    blocks.reserve(static_cast<size_t>(count));
    std::vector<int> recomputed;
    for (int i = first; i < first + newCount; ++i)
        recomputed.push_back(i);
    float y = theme->ContentPadding();
    float previousBelow = 0;
    for (int i = 0; i < count; ++i) {
        const int firstItem = static_cast<int>(worker.FItems.size());
        if (hidden[static_cast<size_t>(i)]) {
            blocks.push_back(TLayoutBlockInfo::Create(firstItem, 0, y, 0, 0, 0));
            continue;
        }
        if (i >= first && i < first + newCount) {
            LayoutTopLevelBlock(worker, *theme, document->GetChild(i), i, y, previousBelow, blocks);
            continue;
        }
        // Blocks behind the change are found by undoing the index shift: with first 4, old 2 and
        // new 3, block 7 was block 6 before.
        const TLayoutBlockInfo old = previous->GetBlock(i < first ? i : i + oldCount - newCount);
        // The gap is calculated again because the block before may be new. Top is therefore not
        // taken from the old info.
        if (i > 0)
            y += std::max(old.SpacingAbove, previousBelow);
        const float deltaY = y - old.Top;
        for (int k = old.FirstItemIndex; k < old.FirstItemIndex + old.ItemCount; ++k) {
            IDisplayItemPtr item = previous->GetItem(k);
            // Items that have not moved are shared with the previous list; the small tolerance
            // keeps rounding differences from making new ones.
            if (std::fabs(deltaY) > 0.0001f) {
                if (auto shift = std::dynamic_pointer_cast<IDisplayItemShift>(item))
                    item = shift->Shifted(0, deltaY);
            }
            worker.FItems.push_back(std::move(item));
        }
        blocks.push_back(
            TLayoutBlockInfo::Create(firstItem, old.ItemCount, y, old.Height, old.SpacingAbove, old.SpacingBelow));
        // The same bookkeeping as in LayoutTopLevelBlock, so that reused and new blocks can follow
        // one another in any order.
        y += old.Height;
        previousBelow = old.SpacingBelow;
    }
    const float contentWidth = LargestRight(worker.FItems);
    return std::make_shared<TMarkdownDisplayList>(std::move(worker.FItems), std::move(blocks), width, contentWidth,
                                                  y + theme->ContentPadding(), std::move(recomputed));
}

// The registry is reached through static calls, so an override applies to later layouts of all
// engines and not to one instance.
void TMarkdownLayoutEngine::RegisterBlockOverride(const ILayoutBlockOverridePtr& handler, int priority) {
    TLayoutBlockOverrideRegistry::Register(handler, priority);
}

// Empties the registry of document processors as well, not just the overrides.
void TMarkdownLayoutEngine::ClearBlockOverrides() {
    TLayoutBlockOverrideRegistry::Clear();
    TLayoutDocumentProcessorRegistry::Clear();
}

} // namespace Lumora
