/*
 * Renders a parsed formula and its finished boxes as plain indented text, one line for a node or
 * box. DumpMathTree and DumpMathBoxes walk their trees with an explicit stack, pushing children
 * last to first so that they come out in reading order, and indent by two spaces a level. The
 * words of a line come from NodeLine or BoxLine, which share the small formatters above them. A
 * kind, class, variant or alignment outside its enumeration is written as a number instead of
 * failing, so one odd value does not end the dump.
 */
#include "lumora/layout/math/math_dump.h"

#include "lumora/core/base/format.h"
#include <utility>
#include <vector>

namespace Lumora {

namespace {

// The quotes keep an empty text visible and show where leading or trailing blanks end.
QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// 0.1f prints as 0.1 and 12.345678f as 12.3457; from a million on the form turns to an exponent,
// as in 1.23457e+06.
QString Number(float value) {
    // Enough digits for a layout unit, few enough that float noise does not show.
    return QString::number(static_cast<double>(value), 'g', 6);
}

QString AlignmentName(TMathColumnAlignment alignment) {
    switch (alignment) {
    case TMathColumnAlignment::Centre:
        return QStringLiteral("Centre");
    case TMathColumnAlignment::Left:
        return QStringLiteral("Left");
    case TMathColumnAlignment::Alternate:
        return QStringLiteral("Alternate");
    }
    // Reached for a value that is no enumerator. Having no default in the switch lets a compiler
    // warn when an enumerator is left out.
    return QString::number(static_cast<int>(alignment));
}

// Widening the unsigned colour to 64 bits keeps its value, so a set top bit does not turn it
// negative.
QString Color(uint32_t color) {
    return FormatText(QStringLiteral("#%.8x"), {int64_t(color)});
}

QString NodeLine(const IMathNode& node) {
    const QString atomClass = MathAtomClassName(node.GetAtomClass());
    switch (node.GetKind()) {
    case TMathNodeKind::Row:
        return QStringLiteral("Row");
    case TMathNodeKind::Symbol: {
        QString line = QStringLiteral("Symbol ") + Quoted(node.GetText()) + u' ' + atomClass + u' ' +
                       MathFontVariantName(node.GetVariant());
        // Flags are appended when set, so a plain letter keeps a short line such as Symbol "x"
        // Ordinary Italic.
        if (node.GetTakesLimits())
            line += QStringLiteral(" limits");
        if (node.GetIsLarge())
            line += QStringLiteral(" large");
        if (node.GetIsError())
            line += QStringLiteral(" error");
        return line;
    }
    case TMathNodeKind::Text:
        return QStringLiteral("Text ") + Quoted(node.GetText()) + u' ' + MathFontVariantName(node.GetVariant());
    case TMathNodeKind::Fraction:
        return node.GetHasRule() ? QStringLiteral("Fraction") : QStringLiteral("Fraction no rule");
    case TMathNodeKind::Script:
        return QStringLiteral("Script ") + atomClass;
    case TMathNodeKind::Radical:
        return QStringLiteral("Radical");
    case TMathNodeKind::Delimited:
        return QStringLiteral("Delimited ") + Quoted(node.GetLeftDelimiter()) + u' ' + Quoted(node.GetRightDelimiter());
    case TMathNodeKind::Accent:
        return QStringLiteral("Accent ") + Quoted(node.GetText()) +
               (node.GetIsLarge() ? QStringLiteral(" wide") : QString());
    case TMathNodeKind::Space:
        // The width is in ems, for which four digits do: a space of 3/18 em prints as 0.1667.
        return QStringLiteral("Space ") + QString::number(static_cast<double>(node.GetSpaceWidth()), 'g', 4);
    case TMathNodeKind::Matrix: {
        QString line = QStringLiteral("Matrix ") + Quoted(node.GetLeftDelimiter()) + u' ' +
                       Quoted(node.GetRightDelimiter()) + u' ' + AlignmentName(node.GetAlignment());
        // The column letters, if there are some, take precedence over the alignment printed before
        // them when the columns are arranged.
        if (!node.GetText().isEmpty())
            line += QStringLiteral(" columns ") + Quoted(node.GetText());
        return line;
    }
    case TMathNodeKind::Styled:
        return QStringLiteral("Styled ") + MathFontVariantName(node.GetVariant());
    case TMathNodeKind::Colored:
        return QStringLiteral("Colored ") + Color(node.GetColor()) + u' ' + atomClass;
    }
    return FormatText(QStringLiteral("? %d"), {int64_t(node.GetKind())});
}

QString BoxLine(const TMathBox& box) {
    // Width, ascent and descent in that order: 10 x 7 + 2 is a box 10 wide that reaches 7 above
    // and 2 below its baseline.
    const QString measures =
        Number(box.FWidth) + QStringLiteral(" x ") + Number(box.FAscent) + QStringLiteral(" + ") + Number(box.FDescent);
    switch (box.FKind) {
    case TMathBoxKind::Group:
        return QStringLiteral("Group ") + measures;
    case TMathBoxKind::Glyph: {
        QString line = QStringLiteral("Glyph ") + Quoted(box.FText) + u' ' + measures + QStringLiteral(" size ") +
                       Number(box.FFont.Size);
        if (box.FFont.Bold)
            line += QStringLiteral(" bold");
        if (box.FFont.Italic)
            line += QStringLiteral(" italic");
        return line + u' ' + Color(box.FColor);
    }
    case TMathBoxKind::Rule:
        // The rectangle is in the box's own coordinates, with y growing downwards from the
        // baseline, so a rule above the baseline has a negative top.
        return QStringLiteral("Rule ") + measures + QStringLiteral(" rect ") + Number(box.FRule.Left) + u',' +
               Number(box.FRule.Top) + u',' + Number(box.FRule.Right) + u',' + Number(box.FRule.Bottom) + u' ' +
               Color(box.FColor);
    case TMathBoxKind::Polygon:
        return FormatText(QStringLiteral("Polygon %d points "), {int64_t(box.FPoints.size())}) + measures + u' ' +
               Color(box.FColor);
    }
    return FormatText(QStringLiteral("? %d"), {int64_t(box.FKind)});
}

} // namespace

// The names are indexed by enumerator value, so their order must follow the enumeration. The cast
// to an unsigned index turns a negative value into a huge one, which fails the bound check and
// prints as a number.
QString MathAtomClassName(TMathAtomClass atomClass) {
    static const char* const Names[] = {"Ordinary", "Operator", "Binary",      "Relation",
                                        "Opening",  "Closing",  "Punctuation", "Inner"};
    const auto index = static_cast<size_t>(atomClass);
    return index < std::size(Names) ? QLatin1String(Names[index]) : QString::number(index);
}

QString MathFontVariantName(TMathFontVariant variant) {
    static const char* const Names[] = {"Italic", "Upright", "Bold",      "BoldItalic", "DoubleStruck",
                                        "Script", "Fraktur", "SansSerif", "Monospace"};
    const auto index = static_cast<size_t>(variant);
    return index < std::size(Names) ? QLatin1String(Names[index]) : QString::number(index);
}

QString DumpMathTree(const IMathNodePtr& root) {
    QString out;
    std::vector<std::pair<IMathNodePtr, int>> stack;
    if (root)
        stack.emplace_back(root, 0);
    while (!stack.empty()) {
        // The pair is moved out before the pop, so the node stays alive while its children are
        // pushed.
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        out += QString(2 * depth, u' ') + NodeLine(*node) + u'\n';
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->GetChild(i), depth + 1);
    }
    return out;
}

QString DumpMathBoxes(const TMathBox& root) {
    QString out;
    struct TEntry {
        const TMathBox* Box;
        int Depth;
        const TMathPlacement* Placement;
    };
    // The entries hold plain pointers into the tree, which stay valid because the caller holds
    // root and the walk changes nothing. The root has no placement and prints no offset.
    std::vector<TEntry> stack{{&root, 0, nullptr}};
    while (!stack.empty()) {
        // A copy, since push_back below may move the stack's storage.
        const TEntry entry = stack.back();
        stack.pop_back();
        QString line = QString(2 * entry.Depth, u' ');
        // The offset is the one from the parent, not a sum down from the root.
        if (entry.Placement)
            line += QStringLiteral("at ") + Number(entry.Placement->DX) + u',' + Number(entry.Placement->DY) + u' ';
        out += line + BoxLine(*entry.Box) + u'\n';
        for (auto it = entry.Box->FChildren.rbegin(); it != entry.Box->FChildren.rend(); ++it)
            stack.push_back({it->Box.get(), entry.Depth + 1, &*it});
    }
    return out;
}

} // namespace Lumora
