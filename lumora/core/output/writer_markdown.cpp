#include "lumora/core/output/writer_markdown.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/output/writer_inline.h"
#include "lumora/core/output/writer_pieces.h"
#include "lumora/core/parser/html_blocks.h"

#include <algorithm>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

// A fence of c that no run of it in the literal closes.
QString FenceFor(const QString& literal, QChar c) {
    return QString(std::max(3, LongestRun(literal, c) + 1), c);
}

bool IsLineBreak(const IMarkdownNodePtr& node) {
    return node->GetKind() == K::SoftLineBreak || node->GetKind() == K::HardLineBreak;
}

// Whether an inline goes over more than one line: a line break, or a literal or link title holding one.
bool BreaksLine(const IMarkdownNodePtr& node) {
    switch (node->GetKind()) {
    case K::SoftLineBreak:
    case K::HardLineBreak:
        return true;
    case K::InlineHtml:
    case K::Math:
        return LiteralOf(node).contains(u'\n');
    case K::Link:
    case K::Image: {
        const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
        return link && link->GetTitle().contains(u'\n');
    }
    default:
        return false;
    }
}

bool HasLineBreakBelow(const IMarkdownNodePtr& root) {
    std::vector<IMarkdownNodePtr> stack;
    stack.push_back(root);
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            if (BreaksLine(child))
                return true;
            stack.push_back(child);
        }
    }
    return false;
}

// A line that nothing shows and nothing refers to, as every link is written inline: a link reference
// definition, to stand where the tree needs a line the source had and the tree keeps nothing of.
const QLatin1String InvisibleDefinition("[//]: #");

qsizetype LeadingSpaces(const QString& text) {
    qsizetype count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
}

// The columns that the blanks leading text take from column start, a tab going on to the next tab stop.
int IndentFrom(const QString& text, int start) {
    int column = start;
    for (qsizetype i = 0; i < text.size() && IsSpaceOrTab(text.at(i)); ++i)
        column = text.at(i) == u' ' ? column + 1 : (column / 4 + 1) * 4;
    return column - start;
}

// An HTML block of a kind that ends at the line holding its end marker, without one: it took in all that
// followed it in its container, blank lines too.
bool IsUnterminatedHtmlBlock(const IMarkdownNodePtr& node) {
    if (node->GetKind() != K::HtmlBlock)
        return false;
    const QString literal = LiteralOf(node);
    const qsizetype firstEnd = literal.indexOf(u'\n');
    const QStringView first =
        QStringView(literal).left(firstEnd < 0 ? literal.size() : firstEnd).mid(LeadingSpaces(literal));
    THtmlBlockKind kind = THtmlBlockKind::CompleteTag;
    if (!HtmlBlockScanner().TryMatchStart(first, true, kind) || THtmlBlockScanner::EndsAtBlankLine(kind))
        return false;
    return !HtmlBlockScanner().EndsOnSameLine(kind, QStringView(literal).mid(literal.lastIndexOf(u'\n') + 1));
}

// The last block of a block through lists only.
IMarkdownNodePtr LastThroughLists(IMarkdownNodePtr node) {
    while ((node->GetKind() == K::List || node->GetKind() == K::ListItem) && node->GetChildCount() > 0)
        node = node->GetChild(node->GetChildCount() - 1);
    return node;
}

// Whether a block ends, through lists only, in such an HTML block: a blank line after it would go into it.
bool EndsInUnterminatedHtmlBlock(const IMarkdownNodePtr& node) {
    return IsUnterminatedHtmlBlock(LastThroughLists(node));
}

// Whether a list ends in such an HTML block that took in a blank line last.
bool EndsInBlankOfHtmlBlock(const IMarkdownNodePtr& node) {
    const IMarkdownNodePtr last = LastThroughLists(node);
    if (node->GetKind() != K::List || !IsUnterminatedHtmlBlock(last))
        return false;
    QStringView literal = LiteralOf(last);
    if (literal.endsWith(u'\n'))
        literal.chop(1);
    return literal.mid(literal.lastIndexOf(u'\n') + 1).trimmed().isEmpty() && literal.contains(u'\n');
}

bool EndsInParagraph(IMarkdownNodePtr node) {
    while ((node->GetKind() == K::BlockQuote || node->GetKind() == K::List || node->GetKind() == K::ListItem) &&
           node->GetChildCount() > 0)
        node = node->GetChild(node->GetChildCount() - 1);
    return node->GetKind() == K::Paragraph;
}

bool IsOrderedList(const IMarkdownNodePtr& node) {
    const auto list = dynamic_pointer_cast<IMarkdownList>(node);
    return list && list->GetIsOrdered();
}

// The marker a list takes when it has none before it: "-" or ".".
QChar FirstListMarker(bool ordered) {
    return ordered ? QChar(u'.') : QChar(u'-');
}

QChar OtherListMarker(QChar marker) {
    switch (marker.unicode()) {
    case u'-':
        return u'*';
    case u'*':
        return u'-';
    case u'.':
        return u')';
    default:
        return u'.';
    }
}

QString AlignmentDelimiter(TMarkdownTableColumnAlignment alignment) {
    switch (alignment) {
    case TMarkdownTableColumnAlignment::Left:
        return QStringLiteral(":---");
    case TMarkdownTableColumnAlignment::Center:
        return QStringLiteral(":---:");
    case TMarkdownTableColumnAlignment::Right:
        return QStringLiteral("---:");
    case TMarkdownTableColumnAlignment::None:
        break;
    }
    return QStringLiteral("---");
}

// Whether a list or HTML block, as written, may start on the line after a paragraph's: a list whose first item
// starts with something on its marker's line, of bullets or starting at 1, and an HTML block of a kind that
// interrupts a paragraph. Other blocks are written so that they may.
bool InterruptsParagraph(const IMarkdownNodePtr& node) {
    if (node->GetKind() == K::HtmlBlock) {
        const QString literal = LiteralOf(node);
        const qsizetype lineEnd = literal.indexOf(u'\n');
        return StartsHtmlBlock(QStringView(literal).left(lineEnd < 0 ? literal.size() : lineEnd), false);
    }
    if (node->GetKind() != K::List)
        return true;
    const auto list = dynamic_pointer_cast<IMarkdownList>(node);
    if ((list && list->GetIsOrdered() && list->GetStartNumber() != 1) || node->GetChildCount() == 0)
        return false;
    const IMarkdownNodePtr item = node->GetChild(0);
    if (item->GetChildCount() == 0)
        return false;
    const QString firstHtml = item->GetChild(0)->GetKind() == K::HtmlBlock ? LiteralOf(item->GetChild(0)) : QString();
    return !firstHtml.startsWith(u' ') && !firstHtml.startsWith(u'\t');
}

// Whether the first line of a paragraph or setext heading would start a block of its own as written: an HTML
// block, or a fence from the "~~~~" of strikethrough that starts inside strikethrough (the parser reads both
// from one run). carriesOn: the line carries on a paragraph, where fewer kinds of HTML block start.
bool FirstLineStartsBlock(const IMarkdownNodePtr& node, bool carriesOn) {
    if (node->GetChildCount() == 0)
        return false;
    const IMarkdownNodePtr first = node->GetChild(0);
    if (IsStrikethroughNode(first))
        return first->GetChildCount() > 0 && IsStrikethroughNode(first->GetChild(0));
    if (first->GetKind() != K::InlineHtml)
        return false;
    const QString literal = LiteralOf(first);
    const qsizetype lineEnd = literal.indexOf(u'\n');
    QString line = QStringView(literal).left(lineEnd < 0 ? literal.size() : lineEnd).toString();
    // What follows on the line: texts as they are (a character that the line's end takes for a blank is one),
    // anything else as a character that is none.
    for (int i = 1; lineEnd < 0 && i < node->GetChildCount() && !IsLineBreak(node->GetChild(i)); ++i) {
        if (node->GetChild(i)->GetKind() != K::Text) {
            line += u'x';
            break;
        }
        const QString text = LiteralOf(node->GetChild(i));
        line += QStringView(text).left(text.indexOf(u'\n') < 0 ? text.size() : text.indexOf(u'\n'));
        if (text.contains(u'\n'))
            break;
    }
    return StartsHtmlBlock(line, !carriesOn);
}

} // namespace

QString TMarkdownWriter::EscapeMarkdownLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text)
        AppendEscaped(out, c);
    return out;
}

QString TMarkdownWriter::WriteDocument(const IMarkdownDocumentPtr& document) {
    if (!document)
        return {};
    TMarkdownWriter writer;
    const IMarkdownNodePtr root = document;
    for (int i = root->GetChildCount() - 1; i >= 0; --i)
        writer.FTasks.push_back({root->GetChild(i), root, i, TWritePhase::Enter, false});
    while (!writer.FTasks.empty()) {
        const TWriteTask task = std::move(writer.FTasks.back());
        writer.FTasks.pop_back();
        if (task.Phase == TWritePhase::Leave)
            writer.Leave(task);
        else
            writer.Enter(task);
    }
    return writer.FOutput;
}

void TMarkdownWriter::WriteFragment(const QString& text) {
    if (text.isEmpty())
        return;
    if (FAtLineStart) {
        FOutput += FPrefix;
        FAtLineStart = false;
    }
    if (FPendingSpace) {
        FOutput += u' ';
        FPendingSpace = false;
    }
    // Not += : on the empty output that would take over a literal's buffer, which grown in place keeps all the
    // source before it.
    AppendToText(FOutput, text);
}

void TMarkdownWriter::NewLine() {
    if (FAtLineStart) {
        qsizetype end = FPrefix.size();
        while (end > 0 && FPrefix.at(end - 1) == u' ')
            --end;
        FOutput += QStringView(FPrefix).left(end);
    }
    FOutput += u'\n';
    FAtLineStart = true;
    FPendingSpace = false;
}

// The column the next fragment starts at.
int TMarkdownWriter::CurrentColumn() const {
    if (FAtLineStart)
        return static_cast<int>(FPrefix.size());
    return static_cast<int>(FOutput.size() - OutputLineStart()) + (FPendingSpace ? 1 : 0);
}

// The output grows at its end, or by blanks put into the line being written, so the line's start is searched
// for only in what was written since the last look: a line of many containers is not read again for each.
qsizetype TMarkdownWriter::OutputLineStart() const {
    if (FOutput.size() < FLineSearchEnd) {
        FLineSearchEnd = 0;
        FLineStart = 0;
    }
    const qsizetype newline = QStringView(FOutput).mid(FLineSearchEnd).lastIndexOf(u'\n');
    if (newline >= 0)
        FLineStart = FLineSearchEnd + newline + 1;
    FLineSearchEnd = FOutput.size();
    return FLineStart;
}

void TMarkdownWriter::EndLine() {
    if (!FAtLineStart)
        NewLine();
}

void TMarkdownWriter::WriteLines(const QString& text) {
    const QStringList pieces = text.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        WriteFragment(pieces.at(i));
        if (i + 1 < pieces.size())
            NewLine();
    }
}

void TMarkdownWriter::BlockSeparator(const TWriteTask& task) {
    if (task.Index <= 0)
        return;
    EndLine();
    if (FTight || EndsInUnterminatedHtmlBlock(task.Parent->GetChild(task.Index - 1)))
        return;
    NewLine();
    const K parentKind = task.Parent->GetKind();
    if (!FLists.empty() && (parentKind == K::List || parentKind == K::ListItem))
        FLists.back().ShowsLoose = true;
}

// A paragraph, or a setext heading, whose first line would start a block as written: in the source a link
// reference definition came first, whose paragraph it carried on; a definition in its place does the same, the
// line indented as far as no block starts. After the marker of an alert, the paragraph carries on its line.
void TMarkdownWriter::GuardFirstLine(const IMarkdownNodePtr& node, bool carriesOn) {
    if (!FirstLineStartsBlock(node, carriesOn))
        return;
    if (!carriesOn) {
        WriteFragment(InvisibleDefinition);
        NewLine();
    }
    WriteFragment(QStringLiteral("    "));
}

void TMarkdownWriter::PushChildren(const TWriteTask& task) {
    FTasks.push_back({task.Node, task.Parent, task.Index, TWritePhase::Leave, FTight});
    for (int i = task.Node->GetChildCount() - 1; i >= 0; --i)
        FTasks.push_back({task.Node->GetChild(i), task.Node, i, TWritePhase::Enter, false});
}

void TMarkdownWriter::PushPrefix(const QString& text) {
    FPrefixes.append(text);
    AppendToText(FPrefix, text);
}

void TMarkdownWriter::PopPrefix() {
    if (FPrefixes.isEmpty())
        return;
    FPrefix.chop(FPrefixes.takeLast().size());
}

void TMarkdownWriter::WriteInlines(const std::vector<IMarkdownNodePtr>& roots, bool oneLine, bool stripsEnds) {
    TInlineContext context;
    context.InTable = FInTable;
    context.OneLine = oneLine;
    context.StartsDocument = FOutput.isEmpty();
    context.StartsLine = FAtLineStart || FPendingSpace;
    context.StripsEnds = stripsEnds;
    const QStringList lines = Lumora::WriteInlines(roots, context);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            NewLine();
        WriteFragment(lines.at(i));
    }
}

namespace {

std::vector<IMarkdownNodePtr> ChildrenOf(const IMarkdownNodePtr& node) {
    std::vector<IMarkdownNodePtr> children;
    children.reserve(static_cast<size_t>(node->GetChildCount()));
    for (int i = 0; i < node->GetChildCount(); ++i)
        children.push_back(node->GetChild(i));
    return children;
}

// Math directly in a container of blocks is a block of its own.
bool IsBlockMath(const IMarkdownNodePtr& parent) {
    const K parentKind = parent ? parent->GetKind() : K::Document;
    return parentKind == K::Document || parentKind == K::BlockQuote || parentKind == K::ListItem;
}

} // namespace

void TMarkdownWriter::Enter(const TWriteTask& task) {
    const IMarkdownNodePtr& node = task.Node;
    switch (node->GetKind()) {
    case K::Paragraph:
        WriteParagraph(task);
        return;
    case K::Heading:
        WriteHeading(task);
        return;
    case K::ThematicBreak:
        BlockSeparator(task);
        WriteFragment(QStringLiteral("___"));
        EndLine();
        return;
    case K::CodeBlock:
        BlockSeparator(task);
        WriteCodeBlock(task);
        return;
    case K::BlockQuote:
        EnterBlockQuote(task);
        return;
    case K::List:
        EnterList(task);
        return;
    case K::ListItem:
        EnterListItem(task);
        return;
    case K::HtmlBlock:
        WriteHtmlBlock(task);
        return;
    case K::Table:
        BlockSeparator(task);
        FInTable = true;
        PushChildren(task);
        return;
    case K::TableRow:
        WriteFragment(QStringLiteral("|"));
        PushChildren(task);
        return;
    case K::TableCell:
        WriteTableCell(task);
        return;
    case K::Math:
        if (IsBlockMath(task.Parent)) {
            WriteMathBlock(task);
            return;
        }
        break;
    case K::Document:
        throw EMarkdownNotSupported(FormatText("Unsupported node kind: %d", {static_cast<int64_t>(node->GetKind())}));
    default:
        break;
    }
    // An inline standing where a block should.
    WriteInlines({node}, false, false);
}

void TMarkdownWriter::Leave(const TWriteTask& task) {
    const IMarkdownNodePtr& node = task.Node;
    switch (node->GetKind()) {
    case K::BlockQuote:
        LeaveBlockQuote(task);
        return;
    case K::List:
        if (!FLists.empty())
            FLists.pop_back();
        FTight = task.WasTight;
        EndLine();
        return;
    case K::ListItem:
        if (!FLists.empty() && FLists.back().DefinitionAfter) {
            FLists.back().DefinitionAfter = false;
            EndLine();
            WriteFragment(InvisibleDefinition);
        }
        PopPrefix();
        EndLine();
        return;
    case K::Table:
        FInTable = false;
        EndLine();
        return;
    case K::TableRow: {
        EndLine();
        const auto row = dynamic_pointer_cast<IMarkdownTableRow>(node);
        if ((row && row->GetIsHeader()) || (!row && task.Index == 0))
            WriteDelimiterRow(node);
        return;
    }
    default:
        return;
    }
}

void TMarkdownWriter::WriteParagraph(const TWriteTask& task) {
    BlockSeparator(task);
    // The first paragraph of an alert carries on the line of its marker.
    TMarkdownAlertKind alertKind = TMarkdownAlertKind::Note;
    GuardFirstLine(task.Node, task.Index == 0 && task.Parent->GetKind() == K::BlockQuote &&
                                  TryGetAlertKind(task.Parent, alertKind));
    WriteInlines(ChildrenOf(task.Node), false, true);
    EndLine();
}

void TMarkdownWriter::WriteHeading(const TWriteTask& task) {
    BlockSeparator(task);
    const auto heading = dynamic_pointer_cast<IMarkdownHeading>(task.Node);
    const int level = heading ? heading->GetLevel() : 1;
    if (level <= 2 && HasLineBreakBelow(task.Node)) {
        GuardFirstLine(task.Node, false);
        WriteInlines(ChildrenOf(task.Node), false, true);
        EndLine();
        WriteFragment(level == 1 ? QStringLiteral("===") : QStringLiteral("---"));
        EndLine();
        return;
    }
    // An ATX heading is one line: its line breaks go out as blanks.
    WriteFragment(QString(level, u'#'));
    FPendingSpace = true;
    WriteInlines(ChildrenOf(task.Node), true, true);
    EndLine();
}

void TMarkdownWriter::EnterBlockQuote(const TWriteTask& task) {
    BlockSeparator(task);
    const IMarkdownNodePtr& node = task.Node;
    TMarkdownAlertKind alertKind = TMarkdownAlertKind::Note;
    const bool isAlert = TryGetAlertKind(node, alertKind);
    const bool hasChildren = node->GetChildCount() > 0;
    if (!hasChildren && !isAlert)
        WriteFragment(QStringLiteral(">"));
    else if (!FAtLineStart)
        WriteFragment(QStringLiteral("> "));
    PushChildren(task);
    PushPrefix(QStringLiteral("> "));
    FTight = false;
    if (isAlert) {
        WriteFragment(FormatText("[!%s]", {AlertKindKeyword(alertKind)}));
        if (hasChildren)
            NewLine();
        // The marker's line is a paragraph: a block that cannot interrupt one starts after an empty line.
        if (hasChildren && !InterruptsParagraph(node->GetChild(0)))
            NewLine();
    }
}

void TMarkdownWriter::LeaveBlockQuote(const TWriteTask& task) {
    const IMarkdownNodePtr next =
        task.Index + 1 < task.Parent->GetChildCount() ? task.Parent->GetChild(task.Index + 1) : nullptr;
    const bool quoteNext = task.WasTight && next && next->GetKind() == K::BlockQuote;
    // A paragraph or definition right after it, with no blank line between, would carry on the paragraph it ends
    // in: an empty line of the quote ends that.
    if (task.WasTight && next && (next->GetKind() == K::Paragraph || quoteNext) && EndsInParagraph(task.Node)) {
        EndLine();
        NewLine();
    }
    PopPrefix();
    FTight = task.WasTight;
    EndLine();
    // A quote right after it would be the same quote: a definition between ends it, as in the source.
    if (quoteNext) {
        WriteFragment(InvisibleDefinition);
        NewLine();
    }
}

void TMarkdownWriter::EnterList(const TWriteTask& task) {
    BlockSeparator(task);
    // A list right after a paragraph, with no blank line between, carries on the paragraph unless its first item
    // holds something.
    const bool afterParagraph =
        FTight && task.Index > 0 && task.Parent->GetChild(task.Index - 1)->GetKind() == K::Paragraph;
    TListWriting list{ListMarkerFor(task), 0, false, afterParagraph};
    const auto listNode = dynamic_pointer_cast<IMarkdownList>(task.Node);
    list.Tight = listNode && listNode->GetIsTight();
    // An HTML block right after the list keeps its blanks, which must not reach the last item's content.
    if (task.Index + 1 < task.Parent->GetChildCount()) {
        if (const IMarkdownNodePtr next = task.Parent->GetChild(task.Index + 1); next->GetKind() == K::HtmlBlock)
            list.NextBlockIndent = std::min(3, IndentFrom(LiteralOf(next), CurrentColumn()));
    }
    FLists.push_back(list);
    PushChildren(task);
    FTight = list.Tight;
}

void TMarkdownWriter::EnterListItem(const TWriteTask& task) {
    BlockSeparator(task);
    const IMarkdownNodePtr& node = task.Node;
    const TListWriting list = FLists.empty() ? TListWriting{u'-', 0, false, false} : FLists.back();
    const auto listNode = dynamic_pointer_cast<IMarkdownList>(task.Parent);
    const bool last = task.Index + 1 == task.Parent->GetChildCount();
    QString marker = list.Marker;
    if (listNode && listNode->GetIsOrdered())
        marker = QString::number(static_cast<int64_t>(listNode->GetStartNumber()) + task.Index) + list.Marker;
    // An HTML block that starts with blanks keeps them only on a line of its own: after the marker they would
    // count towards the item's indent.
    const QString firstHtml = node->GetChildCount() > 0 && node->GetChild(0)->GetKind() == K::HtmlBlock
                                  ? LiteralOf(node->GetChild(0))
                                  : QString();
    const bool startsBelow = firstHtml.startsWith(u' ') || firstHtml.startsWith(u'\t');
    int firstBlanks = 1;
    if (last && node->GetChildCount() > 0 && !startsBelow)
        firstBlanks = std::max(1, list.NextBlockIndent + 1 - static_cast<int>(marker.size()));
    const auto [indent, blanks] = MarkerSpacing(task, list, static_cast<int>(marker.size()), firstBlanks, startsBelow);
    WriteFragment(QString(indent, u' ') + marker + QString(blanks - 1, u' '));
    if (!FLists.empty()) {
        FLists.back().Content = indent + static_cast<int>(marker.size()) + blanks;
        FLists.back().Blanks = blanks;
        FLists.back().MarkerEnd = FOutput.size();
        FLists.back().MayStartBelow = blanks == 1 && !(list.AfterParagraph && task.Index == 0);
        FLists.back().Item = node.get();
        FLists.back().ItemIsLast = last;
    }
    if (startsBelow)
        NewLine();
    else
        FPendingSpace = true;
    PushChildren(task);
    PushPrefix(QString(indent + marker.size() + blanks, u' '));
    // A list can be loose for what the tree keeps nothing of: a blank line after a link reference definition.
    // Where no blank line between its items or their blocks has shown it by the last item, and that item has no
    // two blocks to show it, a definition and a blank line start the item. Where the last item ends in a list
    // that ends in an HTML block that took in a blank line, and the list is the last block of an item of a tight
    // list that another item follows, a definition after that list ends the item instead: the blank line then
    // lies between two of its blocks, as the list is loose, and not at the end of the item around it.
    const bool loose = listNode && !listNode->GetIsTight() && last;
    const TListWriting* around = FLists.size() >= 2 ? &FLists[FLists.size() - 2] : nullptr;
    const bool blankEndsAround = around && around->Tight && !around->ItemIsLast && around->Item &&
                                 around->Item->GetChildCount() > 0 &&
                                 around->Item->GetChild(around->Item->GetChildCount() - 1) == task.Parent;
    if (loose && blankEndsAround && node->GetChildCount() > 0 &&
        EndsInBlankOfHtmlBlock(node->GetChild(node->GetChildCount() - 1))) {
        FLists.back().DefinitionAfter = true;
    } else if (loose && !list.ShowsLoose && node->GetChildCount() <= 1) {
        WriteFragment(InvisibleDefinition);
        NewLine();
        NewLine();
        if (node->GetChildCount() == 0)
            WriteFragment(InvisibleDefinition);
    } else if (list.AfterParagraph && task.Index == 0 && node->GetChildCount() == 0) {
        WriteFragment(InvisibleDefinition);
    }
}

// Blanks before a marker and after it, which move its item's content: an item that starts empty, last in its
// list, whose content would reach the HTML block after the list (its content starts one column past the marker
// however many blanks follow it), takes them before the marker; an item with HTML blocks that start with blanks
// holding a tab, which would be indented code at the content's column, takes them on either side. Fewer before
// it than the previous item's content takes, which they would carry on. Not at a line's start, the item's parent
// item, on that line and empty so far, starts with an empty line instead.
TMarkdownWriter::TMarkerSpacing TMarkdownWriter::MarkerSpacing(const TWriteTask& task, const TListWriting& list,
                                                               int markerSize, int blanks, bool startsBelow) {
    const IMarkdownNodePtr& node = task.Node;
    const bool startsEmpty = node->GetChildCount() == 0 || startsBelow;
    const bool last = task.Index + 1 == task.Parent->GetChildCount();
    const int column = CurrentColumn();
    const auto fits = [&](int indent, int blanksAfter) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            if (child->GetKind() == K::HtmlBlock &&
                IndentFrom(LiteralOf(child), column + indent + markerSize + blanksAfter) >= 4)
                return false;
        }
        return true;
    };
    TMarkerSpacing spacing{0, blanks};
    bool found = false;
    for (int indent = last && startsEmpty ? std::max(0, list.NextBlockIndent - markerSize) : 0;
         !found && indent <= 3 && indent < list.Content; ++indent) {
        for (int after = blanks; !found && after <= (startsEmpty ? 1 : 4); ++after) {
            found = fits(indent, after);
            spacing = {indent, after};
        }
    }
    if (!found)
        return {0, blanks};
    if (spacing.Indent == 0 || FAtLineStart)
        return spacing;
    const TListWriting* parent = FLists.size() >= 2 ? &FLists[FLists.size() - 2] : nullptr;
    if (!parent || parent->MarkerEnd != FOutput.size() || !parent->MayStartBelow)
        return {0, blanks};
    NewLine();
    return spacing;
}

void TMarkdownWriter::WriteHtmlBlock(const TWriteTask& task) {
    BlockSeparator(task);
    // Blank lines that end the literal come back from the separator after it; written as well, they would grow
    // the block on every round trip. A block that took in the blank lines after it keeps them, and the separator
    // after it adds none.
    QString literal = LiteralOf(task.Node);
    if (!IsUnterminatedHtmlBlock(task.Node)) {
        while (literal.endsWith(u'\n'))
            literal.chop(1);
    }
    ShiftTabbedLine(literal);
    WriteLines(literal);
    EndLine();
}

// A line that starts with blanks holding a tab takes as many columns as the tab stops after the prefix give
// it; four of them would make it indented code. Blanks before the innermost quote marker of the line, up to
// three, move the tab stops; where the marker follows an item's marker on the line, they go to the item's
// blanks after its marker, which its later lines take as well.
void TMarkdownWriter::ShiftTabbedLine(const QString& line) {
    const qsizetype lineStart = FAtLineStart ? FOutput.size() : OutputLineStart();
    const QString written = FAtLineStart ? FPrefix : FOutput.mid(lineStart) + QString(FPendingSpace ? 1 : 0, u' ');
    const qsizetype marker = written.lastIndexOf(u'>');
    const int column = static_cast<int>(written.size());
    if (marker < 0 || IndentFrom(line, column) < 4)
        return;
    int shift = 1;
    while (shift <= 3 && IndentFrom(line, column + shift) >= 4)
        ++shift;
    if (shift > 3)
        return;
    if (FAtLineStart) {
        FOutput += QStringView(FPrefix).left(marker);
        FOutput += QString(shift, u' ');
        FOutput += QStringView(FPrefix).mid(marker);
        FAtLineStart = false;
        return;
    }
    const bool afterItemMarker = !FLists.empty() && FLists.back().MarkerEnd + 1 == lineStart + marker;
    if (afterItemMarker) {
        TListWriting& item = FLists.back();
        if (item.Blanks + shift > 4 || FPrefixes.size() < 2)
            return;
        item.Blanks += shift;
        item.Content += shift;
        FPrefixes[FPrefixes.size() - 2] += QString(shift, u' ');
        FPrefix = FPrefixes.join(QString());
    }
    FOutput.insert(lineStart + marker, QString(shift, u' '));
}

void TMarkdownWriter::WriteTableCell(const TWriteTask& task) {
    WriteFragment(QStringLiteral(" "));
    WriteInlines(ChildrenOf(task.Node), false, true);
    WriteFragment(QStringLiteral(" |"));
}

// Adjacent lists of one kind would merge under the same marker, so each one after the first of a run takes the
// other marker than the list before it, which is the last one written under the same parent.
QChar TMarkdownWriter::ListMarkerFor(const TWriteTask& task) {
    const bool ordered = IsOrderedList(task.Node);
    QChar marker = FirstListMarker(ordered);
    const IMarkdownNode* parent = task.Parent.get();
    const auto last = FLastListMarkers.find(parent);
    if (last != FLastListMarkers.end() && last->second.first == task.Index - 1) {
        const IMarkdownNodePtr previous = task.Parent->GetChild(task.Index - 1);
        if (previous->GetKind() == K::List && IsOrderedList(previous) == ordered)
            marker = OtherListMarker(last->second.second);
    }
    // Bullets on one line, of lists that each start in the item before, make a thematic break of three: the line
    // so far holds only container marks, and each starts a place where one can start.
    if (!ordered && !FAtLineStart) {
        int bullets = 0;
        for (qsizetype i = FOutput.size() - 1;
             bullets < 2 && i >= 0 && (FOutput.at(i) == marker || FOutput.at(i) == u' '); --i)
            bullets += FOutput.at(i) == marker ? 1 : 0;
        if (bullets >= 2)
            marker = OtherListMarker(marker);
    }
    FLastListMarkers[parent] = {task.Index, marker};
    return marker;
}

void TMarkdownWriter::WriteCodeBlock(const TWriteTask& task) {
    const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(task.Node);
    const QString info = code ? code->GetInfoString() : QString();
    QString literal = code ? code->GetLiteral() : LiteralOf(task.Node);
    const QChar fenceChar = info.contains(u'`') ? QChar(u'~') : QChar(u'`');
    const QString fence = FenceFor(literal, fenceChar);
    // The info string is trimmed: blanks at its ends go out as references.
    QString escapedInfo = EscapeMarkdownLiteral(info);
    if (escapedInfo.endsWith(u' '))
        escapedInfo.replace(escapedInfo.size() - 1, 1, QStringLiteral("&#32;"));
    if (escapedInfo.startsWith(u' '))
        escapedInfo.replace(0, 1, QStringLiteral("&#32;"));
    WriteFragment(fence + escapedInfo);
    NewLine();
    if (!literal.isEmpty()) {
        if (literal.endsWith(u'\n'))
            literal.chop(1);
        for (const QString& line : literal.split(u'\n')) {
            WriteFragment(line);
            NewLine();
        }
    }
    WriteFragment(fence);
    EndLine();
}

void TMarkdownWriter::WriteMathBlock(const TWriteTask& task) {
    const QString literal = LiteralOf(task.Node);
    BlockSeparator(task);
    // A formula that holds "$$" itself would end a block between dollars early: it goes into a math fence.
    const bool fenced = literal.contains(QLatin1String("$$"));
    const QString delimiter = fenced ? FenceFor(literal, u'`') : QStringLiteral("$$");
    WriteFragment(fenced ? delimiter + QStringLiteral("math") : delimiter);
    NewLine();
    if (!literal.isEmpty()) {
        WriteLines(literal);
        NewLine();
    }
    WriteFragment(delimiter);
    EndLine();
}

void TMarkdownWriter::WriteDelimiterRow(const IMarkdownNodePtr& headerRow) {
    QString row = QStringLiteral("|");
    for (int i = 0; i < headerRow->GetChildCount(); ++i) {
        const auto cell = dynamic_pointer_cast<IMarkdownTableCell>(headerRow->GetChild(i));
        row += u' ' + AlignmentDelimiter(cell ? cell->GetAlignment() : TMarkdownTableColumnAlignment::None) +
               QStringLiteral(" |");
    }
    WriteFragment(row);
    NewLine();
}

} // namespace Lumora
