#include "lumora/core/output/writer_markdown.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/parser/html_blocks.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/parser_inlines.h"
#include "lumora/core/text/html_entities.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>
#include <tuple>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

int LongestRun(const QString& text, QChar c) {
    int longest = 0;
    int run = 0;
    for (const QChar ch : text) {
        run = ch == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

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

const THtmlBlockScanner& HtmlBlockScanner() {
    static const THtmlBlockScanner scanner;
    return scanner;
}

// Whether a line starts an HTML block; a complete tag alone on it only where it may interrupt nothing.
bool StartsHtmlBlock(QStringView line, bool mayStartCompleteTag) {
    THtmlBlockKind kind = THtmlBlockKind::CompleteTag;
    return HtmlBlockScanner().TryMatchStart(line, mayStartCompleteTag, kind);
}

qsizetype LeadingSpaces(const QString& text) {
    qsizetype count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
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

// Whether a block ends, through lists only, in such an HTML block: a blank line after it would go into it.
bool EndsInUnterminatedHtmlBlock(IMarkdownNodePtr node) {
    while ((node->GetKind() == K::List || node->GetKind() == K::ListItem) && node->GetChildCount() > 0)
        node = node->GetChild(node->GetChildCount() - 1);
    return IsUnterminatedHtmlBlock(node);
}

bool EndsInParagraph(IMarkdownNodePtr node) {
    while ((node->GetKind() == K::BlockQuote || node->GetKind() == K::List || node->GetKind() == K::ListItem) &&
           node->GetChildCount() > 0)
        node = node->GetChild(node->GetChildCount() - 1);
    return node->GetKind() == K::Paragraph;
}

QString NumericReference(QStringView codePoint) {
    const QList<uint> values = codePoint.toUcs4();
    return QStringLiteral("&#%1;").arg(values.isEmpty() ? 0xFFFD : values.front());
}

qsizetype CodePointSize(const QString& text, qsizetype index) {
    return text.at(index).isHighSurrogate() && index + 1 < text.size() ? 2 : 1;
}

qsizetype CodePointSizeBefore(const QString& text, qsizetype end) {
    return text.at(end - 1).isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate() ? 2 : 1;
}

void AppendEscaped(QString& out, QChar c) {
    if (c == u'\t')
        out += QLatin1String("&#9;");
    else if (c == u'\n')
        out += QLatin1String("&#10;");
    else if (c == u'\r')
        out += QLatin1String("&#13;");
    else {
        if (TMarkdownUnescape::IsAsciiPunctuation(c))
            out += u'\\';
        out += c;
    }
}

// Whether the "&" at the index starts a character reference that the parser would decode.
bool StartsCharacterReference(QStringView text, qsizetype at) {
    const qsizetype end = text.indexOf(u';', at + 1);
    if (end < 0 || end == at + 1 || end - at > 40)
        return false;
    const QString name = text.mid(at + 1, end - at - 1).toString();
    QString decoded;
    if (name.startsWith(u'#'))
        return THtmlEntities::TryDecodeNumeric(name, decoded);
    for (const QChar c : name) {
        if (!IsAsciiAlphanumeric(c))
            return false;
    }
    return THtmlEntities::TryDecode(name, decoded);
}

// Emphasis, strong and strikethrough: what their delimiters hold.
bool IsDelimited(const IMarkdownNodePtr& node) {
    const K kind = node->GetKind();
    return kind == K::Emphasis || kind == K::Strong || (kind == K::CustomInline && IsStrikethroughNode(node));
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

// Inline math the "$" form cannot carry back unchanged goes between "$`" and "`$".
bool NeedsBacktickMath(const QString& literal) {
    if (literal.isEmpty())
        return false;
    // A backslash at the end would escape the closing dollar.
    return literal.contains(u'$') || literal.contains(u'`') || literal.contains(u'\n') || literal.front().isSpace() ||
           literal.back().isSpace() || literal.back() == u'\\';
}

} // namespace

QString TMarkdownWriter::EscapeMarkdownLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text)
        AppendEscaped(out, c);
    return out;
}

// Inside an open bracket a bare link ends at "]", elsewhere it takes it in. Where the text after a bare link
// has one before its next blank, the last "[" before the link in its paragraph, heading, cell or link text that no
// such "]" closes yet goes out unescaped to open a bracket there again, and that "]" to close it.
void TMarkdownWriter::MarkRawBrackets(const IMarkdownNodePtr& root) {
    struct TVisit {
        IMarkdownNodePtr Node;
        int Index = 0;
        int Depth = 0;
        // Past the text of a link or image: the brackets open before it are open again.
        bool Leaves = false;
    };
    std::vector<TVisit> stack{{root, 0, 0, false}};
    // The nodes from the root down to the one visited, each with its index under the one above.
    std::vector<std::pair<IMarkdownNodePtr, int>> path;
    using TBrackets = std::vector<std::pair<const IMarkdownNode*, qsizetype>>;
    TBrackets brackets;
    std::vector<TBrackets> outerBrackets;
    while (!stack.empty()) {
        const TVisit visit = stack.back();
        stack.pop_back();
        if (visit.Leaves) {
            brackets = std::move(outerBrackets.back());
            outerBrackets.pop_back();
            continue;
        }
        path.resize(static_cast<size_t>(visit.Depth));
        path.emplace_back(visit.Node, visit.Index);
        const K kind = visit.Node->GetKind();
        if (kind == K::Paragraph || kind == K::Heading || kind == K::TableCell)
            brackets.clear();
        // A link's or image's text has brackets of its own.
        if (kind == K::Link || kind == K::Image) {
            outerBrackets.push_back(std::move(brackets));
            brackets.clear();
            stack.push_back({visit.Node, 0, 0, true});
        }
        if (kind == K::Text) {
            const QString literal = LiteralOf(visit.Node);
            for (qsizetype i = literal.indexOf(u'['); i >= 0; i = literal.indexOf(u'[', i + 1))
                brackets.emplace_back(visit.Node.get(), i);
        } else if (kind == K::Autolink && !brackets.empty() && IsWrittenBare(AutolinkText(visit.Node)) &&
                   !IsEmailAutolink(visit.Node)) {
            // The texts after the link up to the first blank or "<", past the delimiters of emphasis and
            // strikethrough: per node on the way, the index of the child that comes next.
            std::vector<std::pair<IMarkdownNodePtr, int>> chain;
            for (size_t i = 0; i + 1 < path.size(); ++i)
                chain.emplace_back(path[i].first, path[i + 1].second + 1);
            const auto nextText = [&chain]() -> IMarkdownNodePtr {
                while (!chain.empty()) {
                    auto& [parent, index] = chain.back();
                    if (index < parent->GetChildCount()) {
                        const IMarkdownNodePtr next = parent->GetChild(index++);
                        if (next->GetKind() == K::Text)
                            return next;
                        if (!IsDelimited(next) || next->GetChildCount() == 0)
                            return nullptr;
                        chain.emplace_back(next, 0);
                    } else if (IsDelimited(parent)) {
                        chain.pop_back();
                    } else {
                        return nullptr;
                    }
                }
                return nullptr;
            };
            for (IMarkdownNodePtr next = nextText(); next; next = nextText()) {
                const QString literal = LiteralOf(next);
                qsizetype end = 0;
                while (end < literal.size() && !IsAutolinkSpace(literal.at(end)) && literal.at(end) != u'<')
                    ++end;
                if (QStringView(literal).left(end).contains(u']')) {
                    FRawBrackets.insert(brackets.back());
                    brackets.pop_back();
                    FRawBracketEnds.insert(next.get());
                    break;
                }
                if (end < literal.size())
                    break;
            }
        }
        // A "[" in a link's own text opens no bracket.
        if (kind == K::Autolink)
            continue;
        for (int i = visit.Node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({visit.Node->GetChild(i), i, visit.Depth + 1, false});
    }
}

QString TMarkdownWriter::WriteDocument(const IMarkdownDocumentPtr& document) {
    if (!document)
        return {};
    TMarkdownWriter writer;
    const IMarkdownNodePtr root = document;
    writer.FEmphasis = TEmphasisDelimiterChooser::Spell(root);
    writer.MarkRawBrackets(root);
    for (int i = root->GetChildCount() - 1; i >= 0; --i)
        writer.FTasks.push_back({root->GetChild(i), root, i, TWritePhase::Enter, false, {}});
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

// The later lines of an inline literal carry on its paragraph, indented so far that no block starts there;
// the paragraph strips the indent again.
void TMarkdownWriter::WriteContinued(const QString& text) {
    const QStringList pieces = text.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            NewLine();
            WriteFragment(QStringLiteral("    "));
        }
        WriteFragment(pieces.at(i));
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

// A paragraph, or a setext heading, whose first line would start an HTML block as written: in the source a
// link reference definition came first, whose paragraph it carried on; a definition in its place does the same,
// the line indented as far as no block starts. After the marker of an alert, the paragraph carries on its line.
void TMarkdownWriter::GuardFirstLine(const IMarkdownNodePtr& node, bool carriesOn) {
    if (node->GetChildCount() == 0 || node->GetChild(0)->GetKind() != K::InlineHtml)
        return;
    const QString literal = LiteralOf(node->GetChild(0));
    const qsizetype lineEnd = literal.indexOf(u'\n');
    QString line = QStringView(literal).left(lineEnd < 0 ? literal.size() : lineEnd).toString();
    if (lineEnd < 0 && node->GetChildCount() > 1 && !IsLineBreak(node->GetChild(1)))
        line += QStringLiteral(" x");
    if (!StartsHtmlBlock(line, !carriesOn))
        return;
    if (!carriesOn) {
        WriteFragment(InvisibleDefinition);
        NewLine();
    }
    WriteFragment(QStringLiteral("    "));
}

void TMarkdownWriter::PushChildren(const TWriteTask& task, const QString& delimiter) {
    FTasks.push_back({task.Node, task.Parent, task.Index, TWritePhase::Leave, FTight, delimiter});
    for (int i = task.Node->GetChildCount() - 1; i >= 0; --i)
        FTasks.push_back({task.Node->GetChild(i), task.Node, i, TWritePhase::Enter, false, {}});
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

QString TMarkdownWriter::InTable(const QString& text) const {
    if (!FInTable || !text.contains(u'|'))
        return text;
    QString out = text;
    out.replace(u'|', QLatin1String("\\|"));
    return out;
}

void TMarkdownWriter::Enter(const TWriteTask& task) {
    const IMarkdownNodePtr& node = task.Node;
    switch (node->GetKind()) {
    case K::Paragraph: {
        BlockSeparator(task);
        // The first paragraph of an alert carries on the line of its marker.
        TMarkdownAlertKind alertKind = TMarkdownAlertKind::Note;
        GuardFirstLine(node, task.Index == 0 && task.Parent->GetKind() == K::BlockQuote &&
                                 TryGetAlertKind(task.Parent, alertKind));
        PushChildren(task, {});
        return;
    }
    case K::Heading: {
        BlockSeparator(task);
        const auto heading = dynamic_pointer_cast<IMarkdownHeading>(node);
        const int level = heading ? heading->GetLevel() : 1;
        if (level <= 2 && HasLineBreakBelow(node)) {
            GuardFirstLine(node, false);
            PushChildren(task, level == 1 ? QStringLiteral("===") : QStringLiteral("---"));
            return;
        }
        WriteFragment(QString(level, u'#'));
        FPendingSpace = true;
        PushChildren(task, {});
        ++FAtxHeadingDepth;
        return;
    }
    case K::ThematicBreak:
        BlockSeparator(task);
        WriteFragment(QStringLiteral("___"));
        EndLine();
        return;
    case K::CodeBlock:
        BlockSeparator(task);
        WriteCodeBlock(task);
        return;
    case K::BlockQuote: {
        BlockSeparator(task);
        TMarkdownAlertKind alertKind = TMarkdownAlertKind::Note;
        const bool isAlert = TryGetAlertKind(node, alertKind);
        const bool hasChildren = node->GetChildCount() > 0;
        if (!hasChildren && !isAlert)
            WriteFragment(QStringLiteral(">"));
        else if (!FAtLineStart)
            WriteFragment(QStringLiteral("> "));
        PushChildren(task, {});
        PushPrefix(QStringLiteral("> "));
        FTight = false;
        if (isAlert) {
            WriteFragment(QStringLiteral("[!%1]").arg(AlertKindKeyword(alertKind)));
            if (hasChildren)
                NewLine();
        }
        return;
    }
    case K::List: {
        BlockSeparator(task);
        // A list right after a paragraph, with no blank line between, carries on the paragraph unless its first
        // item holds something.
        const bool afterParagraph =
            FTight && task.Index > 0 && task.Parent->GetChild(task.Index - 1)->GetKind() == K::Paragraph;
        TListWriting list{ListMarkerFor(task), 0, false, afterParagraph};
        // An HTML block right after the list keeps its blanks, which must not reach the last item's content.
        if (task.Index + 1 < task.Parent->GetChildCount()) {
            if (const IMarkdownNodePtr next = task.Parent->GetChild(task.Index + 1); next->GetKind() == K::HtmlBlock)
                list.NextBlockIndent = static_cast<int>(LeadingSpaces(LiteralOf(next)));
        }
        FLists.push_back(list);
        PushChildren(task, {});
        const auto listNode = dynamic_pointer_cast<IMarkdownList>(node);
        FTight = listNode && listNode->GetIsTight();
        return;
    }
    case K::ListItem: {
        BlockSeparator(task);
        const TListWriting list = FLists.empty() ? TListWriting{u'-', 0, false, false} : FLists.back();
        const auto listNode = dynamic_pointer_cast<IMarkdownList>(task.Parent);
        const bool last = task.Index + 1 == task.Parent->GetChildCount();
        QString marker = list.Marker;
        if (listNode && listNode->GetIsOrdered())
            marker = QString::number(static_cast<int64_t>(listNode->GetStartNumber()) + task.Index) + list.Marker;
        // An HTML block that starts with blanks keeps them only on a line of its own: after the marker they
        // would count towards the item's indent.
        const QString firstHtml = node->GetChildCount() > 0 && node->GetChild(0)->GetKind() == K::HtmlBlock
                                      ? LiteralOf(node->GetChild(0))
                                      : QString();
        const bool startsBelow = firstHtml.startsWith(u' ') || firstHtml.startsWith(u'\t');
        qsizetype blanks = 1;
        if (last && node->GetChildCount() > 0 && !startsBelow)
            blanks = std::max<qsizetype>(1, list.NextBlockIndent + 1 - marker.size());
        WriteFragment(marker + QString(blanks - 1, u' '));
        if (startsBelow)
            NewLine();
        else
            FPendingSpace = true;
        PushChildren(task, {});
        PushPrefix(QString(marker.size() + blanks, u' '));
        // A list can be loose for what the tree keeps nothing of: a blank line after a link reference
        // definition. Where no blank line between its items or their blocks has shown it by the last item,
        // and that item has no two blocks to show it, a definition and a blank line start the item.
        if (listNode && !listNode->GetIsTight() && last && !list.ShowsLoose && node->GetChildCount() <= 1) {
            WriteFragment(InvisibleDefinition);
            NewLine();
            NewLine();
            if (node->GetChildCount() == 0)
                WriteFragment(InvisibleDefinition);
        } else if (list.AfterParagraph && task.Index == 0 && node->GetChildCount() == 0) {
            WriteFragment(InvisibleDefinition);
        }
        return;
    }
    case K::HtmlBlock: {
        BlockSeparator(task);
        // Blank lines that end the literal come back from the separator after it; written as well, they
        // would grow the block on every round trip. A block that took in the blank lines after it keeps them,
        // and the separator after it adds none.
        QString literal = LiteralOf(node);
        if (!IsUnterminatedHtmlBlock(node)) {
            while (literal.endsWith(u'\n'))
                literal.chop(1);
        }
        WriteLines(literal);
        EndLine();
        return;
    }
    case K::Text:
        WriteText(task);
        return;
    case K::Emphasis:
    case K::Strong: {
        const auto chosen = FEmphasis.Delimiters.find(node.get());
        const QChar c = chosen != FEmphasis.Delimiters.end() ? chosen->second : QChar(u'*');
        const QString delimiter(node->GetKind() == K::Strong ? 2 : 1, c);
        if (FollowsBareLinkUnbroken(task))
            FOpenedAfterBareLink = node.get();
        WriteFragment(delimiter);
        PushChildren(task, delimiter);
        return;
    }
    case K::CodeSpan:
        WriteCodeSpan(LiteralOf(node));
        return;
    case K::Link:
        WriteFragment(QStringLiteral("["));
        PushChildren(task, {});
        return;
    case K::Image:
        WriteFragment(QStringLiteral("!["));
        PushChildren(task, {});
        return;
    case K::Autolink: {
        const QString text = AutolinkText(node);
        const bool bare = IsWrittenBare(text) || FEmphasis.BareAutolinks.contains(node.get());
        const QString written = InTable(bare ? text : u'<' + text + u'>');
        WriteFragment(written);
        FBareLink = {FOutput.size() - written.size(), written.size()};
        return;
    }
    case K::SoftLineBreak:
    case K::HardLineBreak: {
        if (FAtxHeadingDepth > 0) {
            FPendingSpace = true;
            return;
        }
        // A task marker needs a blank after it on its line, which no text gives it right before a break: a
        // soft break gets one, a hard break is written as two blanks instead of a backslash. So is a hard break
        // after a bare link, which would take in the backslash.
        bool afterTaskMarker = false;
        if (task.Parent && task.Index > 0) {
            bool checked = false;
            afterTaskMarker = TryGetTaskMarkerState(task.Parent->GetChild(task.Index - 1), checked);
        }
        if (node->GetKind() == K::HardLineBreak)
            WriteFragment(afterTaskMarker || FollowsBareLinkUnbroken(task) ? QStringLiteral("  ")
                                                                           : QStringLiteral("\\"));
        else if (afterTaskMarker)
            WriteFragment(QStringLiteral(" "));
        NewLine();
        // Raw HTML that starts a line would start an HTML block there, and strikethrough that starts with
        // strikethrough a fence, unless indented as far as no block starts.
        if (task.Parent && task.Index + 1 < task.Parent->GetChildCount()) {
            const IMarkdownNodePtr next = task.Parent->GetChild(task.Index + 1);
            if ((next->GetKind() == K::InlineHtml && StartsHtmlBlock(LiteralOf(next), false)) ||
                (IsStrikethroughNode(next) && next->GetChildCount() > 0 && IsStrikethroughNode(next->GetChild(0))))
                WriteFragment(QStringLiteral("    "));
        }
        return;
    }
    case K::InlineHtml:
        WriteContinued(InTable(LiteralOf(node)));
        return;
    case K::CustomInline: {
        if (IsStrikethroughNode(node)) {
            if (FollowsBareLinkUnbroken(task))
                FOpenedAfterBareLink = node.get();
            WriteFragment(QStringLiteral("~~"));
            PushChildren(task, QStringLiteral("~~"));
            return;
        }
        bool checked = false;
        if (TryGetTaskMarkerState(node, checked))
            WriteFragment(checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
        PushChildren(task, {});
        return;
    }
    case K::Table:
        BlockSeparator(task);
        FInTable = true;
        PushChildren(task, {});
        return;
    case K::TableRow:
        WriteFragment(QStringLiteral("|"));
        PushChildren(task, {});
        return;
    case K::TableCell:
        WriteFragment(QStringLiteral(" "));
        PushChildren(task, QStringLiteral(" |"));
        return;
    case K::Math:
        WriteMath(task);
        return;
    case K::Document:
        break;
    }
    throw EMarkdownNotSupported(FormatText("Unsupported node kind: %d", {static_cast<int64_t>(node->GetKind())}));
}

void TMarkdownWriter::Leave(const TWriteTask& task) {
    const IMarkdownNodePtr& node = task.Node;
    switch (node->GetKind()) {
    case K::Paragraph:
        EndLine();
        return;
    case K::Heading:
        if (task.Delimiter.isEmpty()) {
            --FAtxHeadingDepth;
        } else {
            EndLine();
            WriteFragment(task.Delimiter);
        }
        EndLine();
        return;
    case K::BlockQuote:
        // A paragraph right after it, with no blank line between, would carry on the paragraph it ends in: an
        // empty line of the quote ends that.
        if (task.WasTight && task.Index + 1 < task.Parent->GetChildCount() &&
            task.Parent->GetChild(task.Index + 1)->GetKind() == K::Paragraph && EndsInParagraph(node)) {
            EndLine();
            NewLine();
        }
        PopPrefix();
        FTight = task.WasTight;
        EndLine();
        return;
    case K::List:
        if (!FLists.empty())
            FLists.pop_back();
        FTight = task.WasTight;
        EndLine();
        return;
    case K::ListItem:
        PopPrefix();
        EndLine();
        return;
    case K::Emphasis:
    case K::Strong:
    case K::CustomInline:
        WriteFragment(task.Delimiter);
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
    case K::TableCell:
        WriteFragment(task.Delimiter);
        return;
    case K::Link:
    case K::Image:
        WriteDestination(node);
        return;
    default:
        return;
    }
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
    // Bullets on one line, of lists that each start in the item before, make a thematic break of three: the
    // line so far holds only container marks, and each starts a place where one can start.
    if (!ordered && !FAtLineStart) {
        int bullets = 0;
        for (qsizetype i = FOutput.size() - 1; i >= 0 && (FOutput.at(i) == marker || FOutput.at(i) == u' '); --i)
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

// Whether the node comes right after a www or URL link written bare, with only delimiters and texts without a
// blank between them (the parser leaves a delimiter run that paired with nothing, such as "~~", as a
// text of its own). The end of an address link does not reach past the characters of an address.
bool TMarkdownWriter::FollowsBareLinkUnbroken(const TWriteTask& task) const {
    if (!task.Parent)
        return false;
    if (task.Index == 0)
        return task.Parent.get() == FOpenedAfterBareLink;
    IMarkdownNodePtr previous = task.Parent->GetChild(task.Index - 1);
    while ((previous->GetKind() == K::Emphasis || previous->GetKind() == K::Strong ||
            (previous->GetKind() == K::CustomInline && IsStrikethroughNode(previous))) &&
           previous->GetChildCount() > 0)
        previous = previous->GetChild(previous->GetChildCount() - 1);
    if (previous->GetKind() == K::Autolink)
        return IsWrittenBare(AutolinkText(previous)) && !IsEmailAutolink(previous);
    return previous->GetKind() == K::Text && FUnbrokenAfterBareLink == previous.get();
}

// A bare link would take in the characters that follow it up to a blank or "<" (or a "]" where a bracket is
// open): the source had them so that the link's end trimming dropped them, and they go out so again, as they
// are where that works, else with the characters that the trimming does not drop as named references, which
// it does drop. A "<" or tab that ends the link goes out as it is.
qsizetype TMarkdownWriter::WriteAfterBareLink(const QString& literal, bool rawBracket, bool& ended) {
    qsizetype end = 0;
    while (end < literal.size() && !IsAutolinkSpace(literal.at(end)) && literal.at(end) != u'<' &&
           !(rawBracket && literal.at(end) == u']'))
        ++end;
    const QStringView part = QStringView(literal).left(end);
    const QStringView before = QStringView(FOutput).mid(FBareLink.first);
    const auto trimsToLink = [&](QStringView written) {
        QString candidate;
        candidate.reserve(before.size() + written.size());
        candidate.append(before);
        candidate.append(written);
        return TrimAutolinkEnd(candidate) == FBareLink.second;
    };
    // Else the characters go out as named references where they have one, and failing that, an "&" that starts
    // no reference as it is (it reads back as itself, and where it looks like a reference the trimming drops it).
    const auto encode = [&](bool keepAmpersands) {
        QString encoded;
        for (qsizetype i = 0; i < part.size();) {
            const QChar c = part.at(i);
            const qsizetype size = CodePointSize(literal, i);
            const QStringView character = part.mid(i, size);
            QString name;
            if (keepAmpersands && c == u'&' && !StartsCharacterReference(part, i))
                encoded += c;
            else if (!IsAutolinkTrailingPunctuation(c) && c != u')' && c != u';' &&
                     THtmlEntities::TryEncode(character, name))
                encoded += u'&' + name + u';';
            else
                encoded += character;
            i += size;
        }
        return encoded;
    };
    QString out;
    if (!trimsToLink(part)) {
        for (const bool keepAmpersands : {false, true}) {
            if (QString encoded = encode(keepAmpersands); trimsToLink(encoded)) {
                out = std::move(encoded);
                break;
            }
        }
    }
    if (out.isEmpty())
        out = part.toString();
    ended = end < literal.size();
    if (ended && (literal.at(end) == u'<' || literal.at(end) == u'\t' || literal.at(end) == u']'))
        out += literal.at(end++);
    WriteFragment(out);
    return end;
}

bool TMarkdownWriter::PrecedesBareLink(const TWriteTask& task) const {
    if (!task.Parent || task.Index + 1 >= task.Parent->GetChildCount())
        return false;
    const IMarkdownNodePtr next = task.Parent->GetChild(task.Index + 1);
    return next->GetKind() == K::Autolink && IsWrittenBare(AutolinkText(next));
}

void TMarkdownWriter::WriteText(const TWriteTask& task) {
    QString literal = LiteralOf(task.Node);
    bool referenceFirst = false;
    bool referenceLast = false;
    if (const auto ends = FEmphasis.ReferenceEnds.find(task.Node.get()); ends != FEmphasis.ReferenceEnds.end())
        std::tie(referenceFirst, referenceLast) = ends->second;
    qsizetype shift = 0;
    if (FollowsBareLinkUnbroken(task)) {
        bool ended = false;
        const qsizetype run = WriteAfterBareLink(literal, FRawBracketEnds.contains(task.Node.get()), ended);
        if (run == literal.size()) {
            if (!ended)
                FUnbrokenAfterBareLink = task.Node.get();
            return;
        }
        literal.remove(0, run);
        referenceFirst = referenceFirst && run == 0;
        shift = run;
    }
    const qsizetype size = literal.size();
    if (size == 0)
        return;
    // Delimiter characters at either end that join the run beside them go out as they are, and so do tabs
    // right before a bare link, which needs a blank or the line start before it.
    qsizetype lead = 0;
    qsizetype trail = 0;
    if (const auto ends = FEmphasis.UnescapedEnds.find(task.Node.get()); ends != FEmphasis.UnescapedEnds.end()) {
        trail = std::min<qsizetype>(ends->second.second, size);
        lead = std::min<qsizetype>(ends->second.first, size - trail);
    }
    if (PrecedesBareLink(task)) {
        while (trail < size && literal.at(size - 1 - trail) == u'\t')
            ++trail;
    }
    // So do tabs right after a task marker, which needs a blank after it.
    bool checked = false;
    if (task.Index > 0 && TryGetTaskMarkerState(task.Parent->GetChild(task.Index - 1), checked)) {
        while (lead < size - trail && literal.at(lead) == u'\t')
            ++lead;
    }
    const qsizetype firstEnd = referenceFirst ? CodePointSize(literal, 0) : 0;
    const qsizetype lastStart = referenceLast ? std::max(firstEnd, size - CodePointSizeBefore(literal, size)) : size;
    QString escaped;
    if (firstEnd > 0)
        escaped += NumericReference(QStringView(literal).left(firstEnd));
    for (qsizetype i = firstEnd; i < lastStart; ++i) {
        if (i < lead || i >= size - trail ||
            (literal.at(i) == u'[' && FRawBrackets.contains({task.Node.get(), i + shift})))
            escaped += literal.at(i);
        else
            AppendEscaped(escaped, literal.at(i));
    }
    if (lastStart < size)
        escaped += NumericReference(QStringView(literal).mid(lastStart));
    if ((FAtLineStart || FPendingSpace) && escaped.startsWith(u' '))
        escaped.replace(0, 1, QStringLiteral("&#32;"));
    WriteFragment(escaped);
}

void TMarkdownWriter::WriteCodeSpan(const QString& value) {
    QString literal = value.isEmpty() ? QStringLiteral(" ") : value;
    // Line breaks in a code span read back as blanks.
    literal.replace(u'\n', u' ');
    const QString ticks(LongestRun(literal, u'`') + 1, u'`');
    const bool allBlanks = literal.count(u' ') == literal.size();
    if (literal.startsWith(u'`') || literal.endsWith(u'`') ||
        (literal.startsWith(u' ') && literal.endsWith(u' ') && !allBlanks))
        literal = u' ' + literal + u' ';
    WriteFragment(ticks + InTable(literal) + ticks);
}

void TMarkdownWriter::WriteMath(const TWriteTask& task) {
    const QString literal = LiteralOf(task.Node);
    const K parentKind = task.Parent ? task.Parent->GetKind() : K::Document;
    if (parentKind == K::Document || parentKind == K::BlockQuote || parentKind == K::ListItem) {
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
        return;
    }
    const auto math = dynamic_pointer_cast<IMarkdownMath>(task.Node);
    // Dollars right after the closing one would join its run, and a letter or digit keeps it from closing
    // (a text after it starts with a reference instead).
    bool touched = false;
    if (task.Index + 1 < task.Parent->GetChildCount()) {
        const IMarkdownNodePtr next = task.Parent->GetChild(task.Index + 1);
        touched = next->GetKind() == K::Math ||
                  (next->GetKind() != K::Text &&
                   IsLetterOrDigit(TEmphasisDelimiterChooser::FirstWrittenChar(next).unicode()));
    }
    if (!(math && math->GetIsDisplay()) && (NeedsBacktickMath(literal) || touched)) {
        WriteContinued(QStringLiteral("$`") + InTable(literal) + QStringLiteral("`$"));
        return;
    }
    const QString delimiter = math && math->GetIsDisplay() ? QStringLiteral("$$") : QStringLiteral("$");
    WriteContinued(delimiter + InTable(literal) + delimiter);
}

void TMarkdownWriter::WriteDestination(const IMarkdownNodePtr& node) {
    const auto link = dynamic_pointer_cast<IMarkdownLink>(node);
    const QString destination = link ? link->GetDestination() : QString();
    const QString title = link ? link->GetTitle() : QString();
    QString encoded;
    for (const QChar c : destination) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            encoded += c;
    }
    bool hasWhiteSpace = false;
    for (const QChar c : encoded)
        hasWhiteSpace = hasWhiteSpace || c.isSpace();
    const QString escapedChars = hasWhiteSpace ? QStringLiteral("&<>\\") : QStringLiteral("&()<>\\");
    QString part = QStringLiteral("](");
    if (hasWhiteSpace)
        part += u'<';
    for (const QChar c : encoded) {
        if (escapedChars.contains(c))
            part += u'\\';
        part += c;
    }
    if (hasWhiteSpace)
        part += u'>';
    if (!title.isEmpty()) {
        part += QLatin1String(" \"");
        for (const QChar c : title) {
            // A table row is one line: a line break in a title there goes out as a reference.
            if (FInTable && (c == u'\n' || c == u'\r')) {
                part += c == u'\n' ? QLatin1String("&#10;") : QLatin1String("&#13;");
                continue;
            }
            if (c == u'"' || c == u'&' || c == u'\\')
                part += u'\\';
            part += c;
        }
        part += u'"';
    }
    part += u')';
    WriteContinued(InTable(part));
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
