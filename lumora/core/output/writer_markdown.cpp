#include "lumora/core/output/writer_markdown.h"

#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/text/text_unescape.h"

#include <algorithm>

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

// The text an autolink is written as: its own text, or its destination where it has none.
QString AutolinkText(const IMarkdownNodePtr& node) {
    if (node->GetChildCount() > 0 && node->GetChild(0)->GetKind() == TMarkdownNodeKind::Text)
        return LiteralOf(node->GetChild(0));
    if (const auto link = dynamic_pointer_cast<IMarkdownLink>(node))
        return link->GetDestination();
    return {};
}

// A www link, and a link the bare form found that angle brackets cannot carry (a control character or a
// space in it, an odd domain), are written bare.
bool IsWrittenBare(const QString& autolinkText) {
    return autolinkText.startsWith(QLatin1String("www.")) || !IsAngleAutolinkText(autolinkText);
}

bool HasLineBreakBelow(const IMarkdownNodePtr& root) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            if (child->GetKind() == K::SoftLineBreak || child->GetKind() == K::HardLineBreak)
                return true;
            stack.push_back(child);
        }
    }
    return false;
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
    return literal.contains(u'$') || literal.contains(u'`') || literal.front().isSpace() || literal.back().isSpace();
}

} // namespace

QString TMarkdownWriter::EscapeMarkdownLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (const QChar c : text) {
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
    return out;
}

QString TMarkdownWriter::WriteDocument(const IMarkdownDocumentPtr& document) {
    if (!document)
        return {};
    TMarkdownWriter writer;
    const IMarkdownNodePtr root = document;
    writer.FEmphasis = TEmphasisDelimiterChooser::Spell(root);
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

void TMarkdownWriter::BlockSeparator(const TWriteTask& task) {
    if (task.Index <= 0)
        return;
    EndLine();
    if (!FTight)
        NewLine();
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
    case K::Paragraph:
        BlockSeparator(task);
        PushChildren(task, {});
        return;
    case K::Heading: {
        BlockSeparator(task);
        const auto heading = dynamic_pointer_cast<IMarkdownHeading>(node);
        const int level = heading ? heading->GetLevel() : 1;
        if (level <= 2 && HasLineBreakBelow(node)) {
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
        FListMarkers.push_back(ListMarkerFor(task));
        PushChildren(task, {});
        const auto list = dynamic_pointer_cast<IMarkdownList>(node);
        FTight = list && list->GetIsTight();
        return;
    }
    case K::ListItem: {
        BlockSeparator(task);
        const QChar markerChar = FListMarkers.empty() ? QChar(u'-') : FListMarkers.back();
        QString marker = markerChar;
        if (const auto list = dynamic_pointer_cast<IMarkdownList>(task.Parent); list && list->GetIsOrdered())
            marker = QString::number(static_cast<int64_t>(list->GetStartNumber()) + task.Index) + markerChar;
        WriteFragment(marker);
        FPendingSpace = true;
        PushChildren(task, {});
        PushPrefix(QString(marker.size() + 1, u' '));
        return;
    }
    case K::HtmlBlock: {
        BlockSeparator(task);
        // Blank lines that end the literal come back from the separator after it; written as well, they
        // would grow the block on every round trip.
        QString literal = LiteralOf(node);
        while (literal.endsWith(u'\n'))
            literal.chop(1);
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
        WriteFragment(IsWrittenBare(text) ? text : u'<' + text + u'>');
        return;
    }
    case K::SoftLineBreak:
    case K::HardLineBreak: {
        if (FAtxHeadingDepth > 0) {
            FPendingSpace = true;
            return;
        }
        // A task marker needs a blank after it on its line, which no text gives it right before a break: a
        // soft break gets one, a hard break is written as two blanks instead of a backslash.
        bool afterTaskMarker = false;
        if (task.Parent && task.Index > 0) {
            bool checked = false;
            afterTaskMarker = TryGetTaskMarkerState(task.Parent->GetChild(task.Index - 1), checked);
        }
        if (node->GetKind() == K::HardLineBreak)
            WriteFragment(afterTaskMarker ? QStringLiteral("  ") : QStringLiteral("\\"));
        else if (afterTaskMarker)
            WriteFragment(QStringLiteral(" "));
        NewLine();
        return;
    }
    case K::InlineHtml:
        WriteLines(InTable(LiteralOf(node)));
        return;
    case K::CustomInline: {
        if (IsStrikethroughNode(node)) {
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
        PopPrefix();
        FTight = task.WasTight;
        EndLine();
        return;
    case K::List:
        if (!FListMarkers.empty())
            FListMarkers.pop_back();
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
    FLastListMarkers[parent] = {task.Index, marker};
    return marker;
}

void TMarkdownWriter::WriteCodeBlock(const TWriteTask& task) {
    const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(task.Node);
    const QString info = code ? code->GetInfoString() : QString();
    QString literal = code ? code->GetLiteral() : LiteralOf(task.Node);
    const QChar fenceChar = info.contains(u'`') ? QChar(u'~') : QChar(u'`');
    const QString fence = FenceFor(literal, fenceChar);
    WriteFragment(fence + EscapeMarkdownLiteral(info));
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

// Whether the text comes right after a link written bare, with only texts without a blank between them
// (the parser leaves a delimiter run that paired with nothing, such as "~~", as a text of its own).
bool TMarkdownWriter::FollowsBareLinkUnbroken(const TWriteTask& task) const {
    if (!task.Parent || task.Index == 0)
        return false;
    const IMarkdownNodePtr previous = task.Parent->GetChild(task.Index - 1);
    if (previous->GetKind() == K::Autolink)
        return IsWrittenBare(AutolinkText(previous));
    return previous->GetKind() == K::Text && FUnbrokenAfterBareLink.first == task.Parent.get() &&
           FUnbrokenAfterBareLink.second == task.Index - 1;
}

void TMarkdownWriter::WriteText(const TWriteTask& task) {
    QString literal = LiteralOf(task.Node);
    if (FollowsBareLinkUnbroken(task)) {
        // A bare link would swallow the characters that follow it: they go out unescaped, so that the link's
        // end trimming stops at them again.
        qsizetype run = 0;
        while (run < literal.size() && !literal.at(run).isSpace())
            ++run;
        WriteFragment(literal.left(run));
        if (run == literal.size())
            FUnbrokenAfterBareLink = {task.Parent.get(), task.Index};
        literal.remove(0, run);
    }
    // Delimiter characters at either end that join the run beside them go out as they are.
    qsizetype lead = 0;
    qsizetype trail = 0;
    if (const auto ends = FEmphasis.UnescapedEnds.find(task.Node.get()); ends != FEmphasis.UnescapedEnds.end()) {
        trail = std::min<qsizetype>(ends->second.second, literal.size());
        lead = std::min<qsizetype>(ends->second.first, literal.size() - trail);
    }
    QString escaped = literal.left(lead) + EscapeMarkdownLiteral(literal.mid(lead, literal.size() - lead - trail)) +
                      literal.right(trail);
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
    if (!(math && math->GetIsDisplay()) && NeedsBacktickMath(literal)) {
        WriteFragment(QStringLiteral("$`") + InTable(literal) + QStringLiteral("`$"));
        return;
    }
    const QString delimiter = math && math->GetIsDisplay() ? QStringLiteral("$$") : QStringLiteral("$");
    WriteFragment(delimiter + InTable(literal) + delimiter);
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
            if (c == u'"' || c == u'&' || c == u'\\')
                part += u'\\';
            part += c;
        }
        part += u'"';
    }
    part += u')';
    WriteLines(InTable(part));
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
