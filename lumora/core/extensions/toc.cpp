#include "lumora/core/extensions/toc.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"

#include <QVarLengthArray>
#include <algorithm>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>

namespace Lumora {

namespace {

using K = TMarkdownNodeKind;

[[noreturn]] void RaiseIndexOutOfRange(const char* what, int index) {
    throw std::out_of_range(
        FormatText("%s index out of range: %d", {QString::fromLatin1(what), static_cast<int64_t>(index)})
            .toStdString());
}

void RequireDocument(const IMarkdownDocumentPtr& document) {
    if (!document)
        throw EMarkdownError(QStringLiteral("Document must not be nil"));
}

// Most nodes of a document are leaves of our own, text mostly: the walks below need not stop at them.
bool IsOwnLeafOtherThanHeading(const IMarkdownNodePtr& node) {
    const TMarkdownAstNode* own = AsAstNode(node);
    return own && own->ChildCount() == 0 && own->Kind() != K::Heading;
}

// Calls visit(heading, caption, anchor) for every heading in document order until it returns false.
// Headings are not searched for headings; every other node is, so quoted and listed headings count.
template <typename Visit>
void ForEachAnchoredHeading(const IMarkdownDocumentPtr& document, TMarkdownTocBuilder& anchors, Visit&& visit) {
    // The children of our own nodes wait in their lists; those of a node implemented elsewhere, which may
    // hand them out afresh on every call, are held until their turn.
    std::deque<IMarkdownNodePtr> held{document};
    std::vector<const IMarkdownNodePtr*> stack{&held.front()};
    while (!stack.empty()) {
        const IMarkdownNodePtr& node = *stack.back();
        stack.pop_back();
        if (!node)
            continue;
        if (node->GetKind() == K::Heading) {
            // A heading node without the heading view has no level to nest by.
            if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(node)) {
                const QString caption = HeadingPlainText(heading);
                const QString anchor = anchors.UniqueAnchor(AnchorSlug(caption));
                if (!visit(heading, caption, anchor))
                    return;
            }
            continue;
        }
        if (const TMarkdownAstNode* own = node->AstNode()) {
            const std::span<const IMarkdownNodePtr> children = own->Children();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (!IsOwnLeafOtherThanHeading(*child))
                    stack.push_back(&*child);
            continue;
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(&held.emplace_back(node->GetChild(i)));
    }
}

void AppendCodePoint(QString& out, char32_t codePoint) {
    if (QChar::requiresSurrogates(codePoint)) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(static_cast<char16_t>(codePoint));
    }
}

} // namespace

TMarkdownTocEntry::TMarkdownTocEntry(const QString& caption, const QString& anchor, int level, int sourceLine)
    : FCaption(caption), FLevel(level), FAnchor(anchor), FSourceLine(sourceLine) {}

// Entries nest as deep as the heading levels climb; a tree made in code can climb far beyond six, so
// children are let go from a work list instead of from each other's destructors.
TMarkdownTocEntry::~TMarkdownTocEntry() {
    std::vector<IMarkdownTocEntryPtr> work = std::move(FChildren);
    FChildren.clear();
    while (!work.empty()) {
        IMarkdownTocEntryPtr last = std::move(work.back());
        work.pop_back();
        if (last.use_count() != 1)
            continue;
        if (auto* inner = dynamic_cast<TMarkdownTocEntry*>(last.get())) {
            for (auto& child : inner->FChildren)
                work.push_back(std::move(child));
            inner->FChildren.clear();
        }
    }
}

void TMarkdownTocEntry::AddChild(const IMarkdownTocEntryPtr& child) {
    FChildren.push_back(child);
}

IMarkdownTocEntryPtr TMarkdownTocEntry::GetChild(int index) const {
    if (index < 0 || index >= GetChildCount())
        RaiseIndexOutOfRange("Child", index);
    return FChildren[static_cast<size_t>(index)];
}

void TMarkdownTocInstance::AddEntry(const IMarkdownTocEntryPtr& entry) {
    FEntries.push_back(entry);
}

IMarkdownTocEntryPtr TMarkdownTocInstance::GetEntry(int index) const {
    if (index < 0 || index >= GetEntryCount())
        RaiseIndexOutOfRange("Entry", index);
    return FEntries[static_cast<size_t>(index)];
}

TMarkdownTocBuilder::TMarkdownTocBuilder() : FToc(std::make_shared<TMarkdownTocInstance>()) {}

QString TMarkdownTocBuilder::UniqueAnchor(const QString& slug) {
    // Counting per slug alone would give "a", "a-1", "a" the anchor "a-1" twice, and the second could
    // never be linked to. The count only grows, so each slug's suffixes are tried once in all.
    int& count = FAnchorUsage[slug];
    QString anchor = count == 0 ? slug : slug + u'-' + QString::number(count);
    while (FUsedAnchors.contains(anchor)) {
        ++count;
        anchor = slug + u'-' + QString::number(count);
    }
    ++count;
    FUsedAnchors.insert(anchor);
    return anchor;
}

void TMarkdownTocBuilder::AddHeadingEntry(const std::shared_ptr<TMarkdownTocEntry>& entry) {
    while (!FOpenEntries.empty() && FOpenEntries.back()->Level() >= entry->Level())
        FOpenEntries.pop_back();
    if (FOpenEntries.empty())
        FToc->AddEntry(entry);
    else
        FOpenEntries.back()->AddChild(entry);
    FOpenEntries.push_back(entry);
}

std::shared_ptr<IMarkdownToc> TMarkdownToc::FromDocument(const IMarkdownDocumentPtr& document) {
    RequireDocument(document);
    TMarkdownTocBuilder builder;
    ForEachAnchoredHeading(
        document, builder,
        [&builder](const TNodePtr<IMarkdownHeading>& heading, const QString& caption, const QString& anchor) {
            builder.AddHeadingEntry(
                std::make_shared<TMarkdownTocEntry>(caption, anchor, heading->GetLevel(), heading->GetSourceLine()));
            return true;
        });
    return builder.Toc();
}

bool TMarkdownToc::TryFindHeading(const IMarkdownDocumentPtr& document, const QString& anchor,
                                  TNodePtr<IMarkdownHeading>& heading) {
    heading.reset();
    RequireDocument(document);
    TMarkdownTocBuilder anchors;
    ForEachAnchoredHeading(
        document, anchors,
        [&](const TNodePtr<IMarkdownHeading>& candidate, const QString&, const QString& candidateAnchor) {
            if (candidateAnchor != anchor)
                return true;
            heading = candidate;
            return false;
        });
    return heading != nullptr;
}

std::vector<QString> TMarkdownToc::HeadingAnchors(const IMarkdownDocumentPtr& document, TMarkdownTocBuilder& anchors) {
    RequireDocument(document);
    std::vector<QString> result;
    ForEachAnchoredHeading(document, anchors,
                           [&result](const TNodePtr<IMarkdownHeading>&, const QString&, const QString& anchor) {
                               result.push_back(anchor);
                               return true;
                           });
    return result;
}

QString HeadingPlainText(const IMarkdownNodePtr& heading) {
    QString text;
    if (!heading)
        return text;
    // As the headings' walk: our own nodes' children are read in place, others' held while they wait, in a
    // list made only for them.
    std::optional<std::deque<IMarkdownNodePtr>> held;
    QVarLengthArray<const IMarkdownNodePtr*, 32> stack;
    auto pushChildren = [&](const IMarkdownNodePtr& node) {
        if (const TMarkdownAstNode* own = node->AstNode()) {
            const std::span<const IMarkdownNodePtr> children = own->Children();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.push_back(&*child);
            return;
        }
        if (!held)
            held.emplace();
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(&held->emplace_back(node->GetChild(i)));
    };
    pushChildren(heading);
    while (!stack.isEmpty()) {
        const IMarkdownNodePtr& node = *stack.back();
        stack.pop_back();
        if (!node)
            continue;
        switch (node->GetKind()) {
        case K::Text:
        case K::CodeSpan:
        case K::Math:
            // Our own text nodes lend their characters; others give a copy.
            if (TMarkdownAstNode* own = node->AstNode(); own && own->AsTextNode())
                AppendToText(text, own->AsTextNode()->LiteralView());
            else if (auto literal = dynamic_pointer_cast<IMarkdownText>(node))
                AppendToText(text, literal->GetLiteral());
            continue;
        case K::SoftLineBreak:
        case K::HardLineBreak:
            text += u' ';
            continue;
        case K::InlineHtml:
            continue;
        default:
            break;
        }
        pushChildren(node);
    }
    return text;
}

QString AnchorSlug(const QString& caption) {
    // Most captions are ASCII: lower-cased and filtered without the Unicode tables.
    if (std::all_of(caption.cbegin(), caption.cend(), [](QChar c) { return c.unicode() < 128; })) {
        QString slug;
        slug.resize(caption.size());
        char16_t* const out = reinterpret_cast<char16_t*>(slug.data());
        qsizetype size = 0;
        for (const QChar c : caption) {
            const char16_t unit =
                c.unicode() >= u'A' && c.unicode() <= u'Z' ? c.unicode() + (u'a' - u'A') : c.unicode();
            if (unit == u' ' || unit == u'-')
                out[size++] = u'-';
            else if (unit == u'_' || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9'))
                out[size++] = unit;
        }
        slug.truncate(size);
        return slug;
    }
    const QString lower = caption.toLower();
    QString slug;
    slug.reserve(lower.size());
    const qsizetype size = lower.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t codePoint = lower[i].unicode();
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && lower[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(lower[i], lower[i + 1]);
            ++i;
        }
        if (codePoint == u' ' || codePoint == u'-')
            slug += u'-';
        else if (codePoint == u'_' || QChar::isLetter(codePoint) || QChar::isDigit(codePoint))
            AppendCodePoint(slug, codePoint);
    }
    return slug;
}

} // namespace Lumora
