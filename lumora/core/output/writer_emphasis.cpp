#include "lumora/core/output/writer_emphasis.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/parser/parser_inlines.h"

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

bool IsWhiteSpace(QChar c) {
    return IsCommonMarkWhitespace(c.unicode());
}

bool IsPunctuationOrSymbol(QChar c) {
    return IsUnicodePunctuation(c.unicode());
}

bool LeftFlanking(QChar previous, QChar next) {
    return !IsWhiteSpace(next) &&
           (!IsPunctuationOrSymbol(next) || IsWhiteSpace(previous) || IsPunctuationOrSymbol(previous));
}

bool RightFlanking(QChar previous, QChar next) {
    return !IsWhiteSpace(previous) &&
           (!IsPunctuationOrSymbol(previous) || IsWhiteSpace(next) || IsPunctuationOrSymbol(next));
}

bool IsEmphasisKind(K kind) {
    return kind == K::Emphasis || kind == K::Strong;
}

// TAB, LF and CR are written as character references, so the writer's output shows "&" on that side.
QChar WrittenTextChar(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\r' ? QChar(u'&') : c;
}

QChar LiteralEnd(const IMarkdownNodePtr& node, bool first) {
    const auto text = dynamic_pointer_cast<IMarkdownText>(node);
    const QString literal = text ? text->GetLiteral() : QString();
    if (literal.isEmpty())
        return u'*';
    return WrittenTextChar(first ? literal.front() : literal.back());
}

} // namespace

QChar TEmphasisDelimiterChooser::FirstWrittenChar(const IMarkdownNodePtr& start) {
    IMarkdownNodePtr node = start;
    while (node) {
        switch (node->GetKind()) {
        case K::Text:
            return LiteralEnd(node, true);
        case K::Emphasis:
        case K::Strong:
            return u'*';
        case K::CodeSpan:
            return u'`';
        case K::Link:
            return u'[';
        case K::Image:
            return u'!';
        case K::Autolink:
        case K::InlineHtml:
            return u'<';
        case K::SoftLineBreak:
            return u'\n';
        case K::HardLineBreak:
            return u'\\';
        case K::CustomInline:
            return u'~';
        case K::Math:
            return u'$';
        default:
            if (node->GetChildCount() == 0)
                return u'*';
            node = node->GetChild(0);
        }
    }
    return u'*';
}

QChar TEmphasisDelimiterChooser::LastWrittenChar(const IMarkdownNodePtr& start) {
    IMarkdownNodePtr node = start;
    while (node) {
        switch (node->GetKind()) {
        case K::Text:
            return LiteralEnd(node, false);
        case K::Emphasis:
        case K::Strong:
            return u'*';
        case K::CodeSpan:
            return u'`';
        case K::Link:
        case K::Image:
            return u')';
        case K::Autolink:
        case K::InlineHtml:
            return u'>';
        case K::SoftLineBreak:
        case K::HardLineBreak:
            return u'\n';
        case K::CustomInline:
            return u'~';
        case K::Math:
            return u'$';
        default:
            if (node->GetChildCount() == 0)
                return u'*';
            node = node->GetChild(node->GetChildCount() - 1);
        }
    }
    return u'*';
}

QChar TEmphasisDelimiterChooser::CharAfterChild(const IMarkdownNodePtr& parent, int index) {
    if (!parent)
        return u'\n';
    if (index + 1 < parent->GetChildCount())
        return FirstWrittenChar(parent->GetChild(index + 1));
    switch (parent->GetKind()) {
    case K::Emphasis:
    case K::Strong:
        return u'*';
    case K::Link:
    case K::Image:
        return u']';
    case K::CustomInline:
        return u'~';
    default:
        return u'\n';
    }
}

bool TEmphasisDelimiterChooser::CanOpenUnderscore(QChar previous, QChar next) {
    return LeftFlanking(previous, next) && (!RightFlanking(previous, next) || IsPunctuationOrSymbol(previous));
}

bool TEmphasisDelimiterChooser::CanCloseUnderscore(QChar previous, QChar next) {
    return RightFlanking(previous, next) && (!LeftFlanking(previous, next) || IsPunctuationOrSymbol(next));
}

QChar TEmphasisDelimiterChooser::Choose(const IMarkdownNodePtr& node, const IMarkdownNodePtr& parent, int index,
                                        QChar previousChar, QChar lastDelimiter, bool parentDelimiterIsAsterisk) {
    const K kind = node->GetKind();
    const int childCount = node->GetChildCount();
    bool needed = false;
    if (parent && IsEmphasisKind(parent->GetKind()) && parentDelimiterIsAsterisk) {
        const int siblings = parent->GetChildCount();
        // "***a***" and "**a*b**"-like runs: an inner emphasis flush against the outer delimiters.
        if (siblings == 1 && kind == K::Emphasis)
            needed = true;
        else if (siblings > 1 && index == siblings - 1 && kind == parent->GetKind())
            needed = true;
    }
    if (!needed && childCount > 1) {
        const IMarkdownNodePtr last = node->GetChild(childCount - 1);
        if (last->GetKind() == kind &&
            !CanOpenUnderscore(LastWrittenChar(node->GetChild(childCount - 2)), FirstWrittenChar(last)))
            needed = true;
    }
    if (!needed && lastDelimiter == u'*' && parent && index > 0 && parent->GetChild(index - 1)->GetKind() == kind)
        needed = true;
    if (!needed && parent && index + 1 < parent->GetChildCount()) {
        const IMarkdownNodePtr next = parent->GetChild(index + 1);
        if (next->GetKind() == kind && !CanCloseUnderscore(LastWrittenChar(next), CharAfterChild(parent, index + 1)))
            needed = true;
    }
    if (!needed)
        return u'*';
    const bool fits = CanOpenUnderscore(previousChar, FirstWrittenChar(node)) &&
                      CanCloseUnderscore(LastWrittenChar(node), CharAfterChild(parent, index));
    return fits ? QChar(u'_') : QChar(u'*');
}

} // namespace Lumora
