/*
 * Turns a syntax tree into text for reading or comparing. WriteMarkdownAst walks the tree with a
 * stack of its own: it pops a node, adds its text to one buffer, hands the buffer to the callback
 * once it is long enough, then pushes the children. DumpMarkdownAst is the same walk with a
 * callback that joins the pieces. In the Lines style a node's text comes from NodeLine; in the
 * compact styles it comes from CompactLabel, and the walk itself adds the brackets and separators.
 */
#include "lumora/core/output/ast_dump.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/string_slice.h"

#include <iterator>
#include <vector>

namespace Lumora {

namespace {

// Indexed by the ordinal of TMarkdownNodeKind, so the order must follow the enumerators. The
// assertion below catches a missing or extra name, but not two names in the wrong order.
constexpr const char* ShortKindNames[] = {
    "Doc",      "P", "H",   "Hr",   "Code", "Q",    "L",   "Li",     "Html",  "T",  "Em", "Strong",
    "CodeSpan", "A", "Img", "Auto", "Soft", "Hard", "Raw", "Custom", "Table", "Tr", "Td", "Math",
};
static_assert(std::size(ShortKindNames) == MarkdownNodeKindCount);

// The range test keeps a value outside the enumerators from reading past the table.
QString ShortKindName(TMarkdownNodeKind kind) {
    const int ordinal = static_cast<int>(kind);
    return ordinal >= 0 && ordinal < MarkdownNodeKindCount ? QString::fromLatin1(ShortKindNames[ordinal])
                                                           : QStringLiteral("?");
}

QString AlignmentName(TMarkdownTableColumnAlignment alignment) {
    switch (alignment) {
    case TMarkdownTableColumnAlignment::None:
        return QStringLiteral("None");
    case TMarkdownTableColumnAlignment::Left:
        return QStringLiteral("Left");
    case TMarkdownTableColumnAlignment::Center:
        return QStringLiteral("Center");
    case TMarkdownTableColumnAlignment::Right:
        return QStringLiteral("Right");
    }
    // Reached only by a value that is none of the enumerators.
    return QStringLiteral("?");
}

// A quoted string whose control characters, quotes and backslashes are escaped, so that a node stays on
// one line and trailing blanks show.
QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // The remaining control characters become \x and two hex digits: U+0001 prints as \x01
            // and U+0085 as \x85. The ranges tested end below U+00A0, so two digits are enough for
            // each of them.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
                out += QLatin1String("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// One line of the Lines style: kind, the fields of the views the node provides, then its segment.
QString NodeLine(const IMarkdownNodePtr& node) {
    QString line = MarkdownNodeKindName(node->GetKind());
    auto field = [&line](const char* name, const QString& value) {
        line += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value;
    };
    // The casts, not the kind, decide which fields appear: a node that provides several views
    // prints the fields of each, in the order of these tests.
    if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(node)) {
        field("level", QString::number(heading->GetLevel()));
        field("line", QString::number(heading->GetSourceLine()));
    }
    if (auto list = dynamic_pointer_cast<IMarkdownList>(node)) {
        field("ordered", Bool(list->GetIsOrdered()));
        field("start", QString::number(list->GetStartNumber()));
        field("tight", Bool(list->GetIsTight()));
    }
    if (auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node)) {
        field("fenced", Bool(code->GetIsFenced()));
        field("info", Quoted(code->GetInfoString()));
        field("literal", Quoted(code->GetLiteral()));
    }
    if (auto math = dynamic_pointer_cast<IMarkdownMath>(node))
        field("display", Bool(math->GetIsDisplay()));
    if (auto text = dynamic_pointer_cast<IMarkdownText>(node))
        field("literal", Quoted(text->GetLiteral()));
    if (auto link = dynamic_pointer_cast<IMarkdownLink>(node)) {
        field("destination", Quoted(link->GetDestination()));
        field("title", Quoted(link->GetTitle()));
    }
    if (auto custom = dynamic_pointer_cast<IMarkdownCustomInline>(node))
        field("name", Quoted(custom->GetNodeName()));
    if (auto row = dynamic_pointer_cast<IMarkdownTableRow>(node))
        field("header", Bool(row->GetIsHeader()));
    if (auto cell = dynamic_pointer_cast<IMarkdownTableCell>(node))
        field("alignment", AlignmentName(cell->GetAlignment()));
    const TMarkdownSegment segment = node->GetSegment();
    line += QStringLiteral(" [") + QString::number(segment.StartOffset) + QLatin1Char(',') +
            QString::number(segment.EndOffset) + QLatin1Char(')');
    return line;
}

// The Compact styles' label of a node, without its children.
QString CompactLabel(const IMarkdownNodePtr& node, bool bareText) {
    QString label;
    if (node->GetKind() == TMarkdownNodeKind::Text) {
        if (!bareText)
            label = QStringLiteral("T:");
        // A Text node that lacks the text view is shown with no literal; the dump does not fail on
        // it.
        if (auto text = dynamic_pointer_cast<IMarkdownText>(node))
            AppendToText(label, text->GetLiteral());
    } else {
        label = ShortKindName(node->GetKind());
    }
    if (auto custom = dynamic_pointer_cast<IMarkdownCustomInline>(node))
        label += QLatin1Char(':') + custom->GetNodeName();
    return label;
}

} // namespace

QString DumpMarkdownAst(const IMarkdownNodePtr& root, TMarkdownAstDumpStyle style) {
    QString out;
    // The piece is a view into the walk's buffer, so it is copied into out before the callback
    // returns.
    WriteMarkdownAst(root, style, [&out](QStringView piece) { out += piece; });
    return out;
}

void WriteMarkdownAst(const IMarkdownNodePtr& root, TMarkdownAstDumpStyle style,
                      const std::function<void(QStringView)>& write) {
    if (!root)
        return;
    QString out;
    // Hands on the buffer once it holds atLeast units, and never hands on an empty piece. The
    // buffer is emptied right after the call, so write must use or copy what it gets before
    // returning.
    const auto flush = [&out, &write](qsizetype atLeast) {
        if (out.size() >= atLeast && !out.isEmpty()) {
            write(out);
            out.resize(0);
        }
    };
    const bool compact = style != TMarkdownAstDumpStyle::Lines;
    struct TEntry {
        IMarkdownNodePtr Node;
        int Depth;
        bool Closing; // the compact form's closing bracket of Node is due
    };
    // Children go on the stack last to first, so that they come off in document order.
    std::vector<TEntry> stack{{root, 0, false}};
    // True when the last thing written was a finished sibling, that is a label without children or
    // a closing bracket. In "Doc[P[T:a]|Hr]" it is false after each "[", so P and T:a get no bar,
    // and true after the "]" of P, so Hr gets one.
    bool needsSeparator = false;
    while (!stack.empty()) {
        // Moved out of the stack because node refers to it below, while the pushes may reallocate
        // the stack.
        TEntry entry = std::move(stack.back());
        stack.pop_back();
        if (entry.Closing) {
            out += QLatin1Char(']');
            needsSeparator = true;
            flush(AstDumpPieceUnits);
            continue;
        }
        const IMarkdownNodePtr& node = entry.Node;
        if (compact) {
            if (needsSeparator)
                out += QLatin1Char('|');
            out += CompactLabel(node, style == TMarkdownAstDumpStyle::CompactBareText);
            needsSeparator = true;
            if (node->GetChildCount() > 0) {
                out += QLatin1Char('[');
                needsSeparator = false;
                // Pushed before the children, so that it comes off after the last of them and
                // their whole subtrees.
                stack.push_back({node, entry.Depth, true});
            }
        } else {
            // Appends two blanks a level; the depth is widened before the multiplication so that a
            // very deep tree cannot overflow int.
            out.resize(out.size() + qsizetype(entry.Depth) * 2, QLatin1Char(' '));
            out += NodeLine(node) + QLatin1Char('\n');
        }
        flush(AstDumpPieceUnits);
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({node->GetChild(i), entry.Depth + 1, false});
    }
    // Hands on the rest, however short, and nothing if the last node has just emptied the buffer.
    flush(1);
}

} // namespace Lumora
