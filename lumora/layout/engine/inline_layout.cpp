#include "lumora/layout/engine/inline_layout.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/node_names.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/string_slice.h"
#include "lumora/core/text/url_safety.h"
#include "lumora/layout/display/display_item_arena.h"
#include "lumora/layout/html/inline_html.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace Lumora {

namespace {

constexpr float WrapTolerance = 0.01f;
constexpr float CodeSpanOutset = 3;
// Words longer than this (UTF-16 units) are long: measured in growing prefixes first, and broken with the
// widths of their pairs of code points.
constexpr qsizetype LongWordPrefix = 512;
// How far the guess for the first piece of a broken word may reach, in code points.
constexpr size_t FirstPieceGuessLimit = 4096;
// Pairs of code points whose joint width a long broken word measures; past that, and in a word of a few
// lines, a code point's own width stands in for what it adds.
constexpr size_t MaxKnownPairs = 8192;

bool IsSpace(QChar c) {
    return c == u' ';
}

bool SameStyle(const TInlineAtom& atom, const TInlineAtom& other) {
    return atom.Color == other.Color && atom.Node == other.Node && atom.SourceNode == other.SourceNode &&
           atom.CodeSpan == other.CodeSpan && atom.BaselineShift == other.BaselineShift &&
           atom.Highlight == other.Highlight && atom.Font.SameAs(other.Font);
}

// The concatenated literals of the text-bearing descendants, in document order.
QString DescendantText(const IMarkdownNodePtr& root) {
    QString text;
    std::vector<std::pair<IMarkdownNodePtr, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [node, index] = stack.back();
        if (index >= node->GetChildCount()) {
            stack.pop_back();
            continue;
        }
        IMarkdownNodePtr child = node->GetChild(index++);
        const TMarkdownNodeKind kind = child->GetKind();
        if (kind == TMarkdownNodeKind::Text || kind == TMarkdownNodeKind::CodeSpan || kind == TMarkdownNodeKind::Math)
            AppendToText(text, NodeLiteral(child));
        else if (kind == TMarkdownNodeKind::SoftLineBreak || kind == TMarkdownNodeKind::HardLineBreak)
            text += u' ';
        stack.emplace_back(std::move(child), 0);
    }
    return text;
}

// Code reads as code in any text and as part of that text: the code font's family and its own slant, at the
// size and weight of the text around it, with that text's underline and strike-out (a link, a deletion).
TMarkdownFontStyle CodeFontWithin(const TMarkdownFontStyle& around, const TMarkdownFontStyle& code) {
    TMarkdownFontStyle font = code;
    font.Size = around.Size;
    font.Bold = around.Bold;
    font.Underline = around.Underline;
    font.Strikeout = around.Strikeout;
    return font;
}

} // namespace

QString NodeLiteral(const IMarkdownNodePtr& node) {
    if (!node)
        return {};
    if (TMarkdownAstNode* ast = node->AstNode()) {
        if (TMarkdownTextNode* text = ast->AsTextNode())
            return text->Literal();
    }
    if (auto text = dynamic_pointer_cast<IMarkdownText>(node))
        return text->GetLiteral();
    if (auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node))
        return code->GetLiteral();
    return {};
}

// ---- Collecting ----

TInlineAtomCollector::TInlineAtomCollector(ITextMeasurer& measurer, const TMarkdownTheme& theme,
                                           IMarkdownImageSizeProvider* imageSizes, float contentRight,
                                           TMathLayoutCache& formulas)
    : FMeasurer(measurer), FTheme(theme), FImageSizes(imageSizes), FContentRight(contentRight), FFormulas(formulas) {}

std::vector<TInlineAtom> TInlineAtomCollector::Collect(const IMarkdownNodePtr& container,
                                                       const TMarkdownFontStyle& baseFont, uint32_t baseColor,
                                                       float maxImageWidth, float wrapWidth) {
    std::vector<TInlineAtom> atoms;
    Collect(container, baseFont, baseColor, maxImageWidth, wrapWidth, atoms);
    return atoms;
}

void TInlineAtomCollector::Collect(const IMarkdownNodePtr& container, const TMarkdownFontStyle& baseFont,
                                   uint32_t baseColor, float maxImageWidth, float wrapWidth,
                                   std::vector<TInlineAtom>& atoms) {
    atoms.clear();
    FWrapWidth = std::max(0.0f, wrapWidth);
    FHtmlOpenings.clear();
    std::vector<TInlineFrame> frames;
    frames.push_back({container, 0, TInlineStyle{baseFont, baseColor, nullptr, false, 0, 0}});
    while (!frames.empty()) {
        TInlineFrame& top = frames.back();
        if (top.ChildIndex >= top.Node->GetChildCount()) {
            frames.pop_back();
            const int depth = static_cast<int>(frames.size());
            std::erase_if(FHtmlOpenings,
                          [depth](const TInlineHtmlOpening& opening) { return opening.FrameDepth > depth; });
            continue;
        }
        IMarkdownNodePtr child = top.Node->GetChild(top.ChildIndex++);
        TInlineStyle style = top.Style; // copied: pushing a frame below moves the stack
        switch (child->GetKind()) {
        case TMarkdownNodeKind::Text:
            AddTextAtoms(atoms, NodeLiteral(child), style, child);
            break;
        case TMarkdownNodeKind::Emphasis:
            style.Font.Italic = true;
            frames.push_back({std::move(child), 0, std::move(style)});
            break;
        case TMarkdownNodeKind::Strong:
            style.Font.Bold = true;
            frames.push_back({std::move(child), 0, std::move(style)});
            break;
        case TMarkdownNodeKind::Link:
        case TMarkdownNodeKind::Autolink:
            style.Font.Underline = true;
            style.Color = FTheme.LinkColor();
            style.Attribution = child;
            frames.push_back({std::move(child), 0, std::move(style)});
            break;
        case TMarkdownNodeKind::CodeSpan: {
            style.Font = CodeFontWithin(style.Font, FTheme.CodeFont());
            style.Color = FTheme.CodeTextColor();
            style.CodeSpan = true;
            AddTextAtoms(atoms, NodeLiteral(child), style, child);
            break;
        }
        case TMarkdownNodeKind::Image:
            AddImage(atoms, child, style, maxImageWidth);
            break;
        case TMarkdownNodeKind::Math:
            AddMath(atoms, child, style);
            break;
        case TMarkdownNodeKind::SoftLineBreak:
            AddTextAtoms(atoms, QStringLiteral(" "), style, child);
            break;
        case TMarkdownNodeKind::HardLineBreak: {
            TInlineAtom atom;
            atom.Kind = TInlineAtomKind::HardBreakToken;
            atom.Node = child;
            atom.SourceNode = child;
            atoms.push_back(std::move(atom));
            break;
        }
        case TMarkdownNodeKind::InlineHtml:
            HandleInlineHtml(atoms, child, frames);
            break;
        case TMarkdownNodeKind::CustomInline: {
            // The list item draws the checkbox.
            bool checked = false;
            if (TryGetTaskMarkerState(child, checked))
                break;
            if (IsStrikethroughNode(child))
                style.Font.Strikeout = true;
            frames.push_back({std::move(child), 0, std::move(style)});
            break;
        }
        default:
            if (child->GetChildCount() > 0)
                frames.push_back({std::move(child), 0, std::move(style)});
            break;
        }
    }
}

void TInlineAtomCollector::AddTextAtoms(std::vector<TInlineAtom>& atoms, const QString& text, const TInlineStyle& style,
                                        const IMarkdownNodePtr& node) {
    const qsizetype length = text.size();
    qsizetype start = 0;
    while (start < length) {
        const bool space = IsSpace(text[start]);
        qsizetype end = start + 1;
        while (end < length && IsSpace(text[end]) == space)
            ++end;
        // Made in place: an atom is large, and a paragraph has many.
        TInlineAtom& atom = atoms.emplace_back();
        atom.Kind = space ? TInlineAtomKind::SpaceToken : TInlineAtomKind::WordToken;
        atom.Text = SharedSlice(text, start, end - start);
        atom.Font = style.Font;
        atom.Color = style.Color;
        atom.Node = style.Attribution ? style.Attribution : node;
        atom.SourceNode = node;
        atom.StartOffset = static_cast<int>(start);
        atom.Width = space ? FMeasurer.MeasureText(atom.Text, style.Font).Width : WordWidth(atom.Text, style.Font);
        atom.CodeSpan = style.CodeSpan;
        atom.BaselineShift = style.BaselineShift;
        atom.Highlight = style.Highlight;
        start = end;
    }
}

// The whole width, or for a long word only that of a prefix wider than the wrap width: shaping all of a
// pasted megabyte would cost as much as breaking it. Widths grow with the text, so the word does not fit
// either way and the wrapper breaks it the same.
float TInlineAtomCollector::WordWidth(const QString& word, const TMarkdownFontStyle& font) {
    qsizetype prefix = LongWordPrefix;
    while (prefix < word.size() && std::isfinite(FWrapWidth)) {
        // A prefix never ends inside a surrogate pair.
        const qsizetype end = word[prefix - 1].isHighSurrogate() ? prefix + 1 : prefix;
        const float width = FMeasurer.MeasureText(word.first(end), font).Width;
        if (width > FWrapWidth + WrapTolerance)
            return width;
        prefix *= 2;
    }
    return FMeasurer.MeasureText(word, font).Width;
}

void TInlineAtomCollector::AddImage(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node,
                                    const TInlineStyle& style, float maxImageWidth) {
    TInlineAtom atom;
    atom.Kind = TInlineAtomKind::ImageToken;
    atom.Node = style.Attribution ? style.Attribution : node;
    atom.SourceNode = node;
    if (auto link = dynamic_pointer_cast<IMarkdownLink>(node))
        atom.Source = link->GetDestination();
    atom.AltText = DescendantText(node);
    atom.Font = style.Font;
    atom.Color = style.Color;
    float width = FTheme.ImagePlaceholderWidth();
    float height = FTheme.ImagePlaceholderHeight();
    TLayoutSizeF natural;
    if (FImageSizes && FImageSizes->TryGetImageSize(atom.Source, natural) && std::isfinite(natural.Width) &&
        std::isfinite(natural.Height) && natural.Width > 0 && natural.Height > 0) {
        width = natural.Width;
        height = natural.Height;
    }
    // Scaled down to the room the block offers (never beyond the content's right edge), so that an image
    // never overflows at any window width, down to a zero-sized image at width 0.
    const float limit = std::max(0.0f, std::min(FContentRight, maxImageWidth));
    if (width > limit && width > 0) {
        height = height * (limit / width);
        width = limit;
    }
    atom.Width = std::max(0.0f, width);
    atom.Height = std::max(0.0f, height);
    atoms.push_back(std::move(atom));
}

// A formula typeset in the math font at the size of the text around it; the atom keeps its Markdown.
void TInlineAtomCollector::AddMath(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node,
                                   const TInlineStyle& style) {
    const QString literal = NodeLiteral(node);
    bool display = false;
    if (auto math = dynamic_pointer_cast<IMarkdownMath>(node))
        display = math->GetIsDisplay();
    const TMarkdownFontStyle font =
        TMarkdownFontStyle::Create(FTheme.MathFont().FamilyName, style.Font.Size, false, false);
    const TMathLayoutOptions options = TMathLayoutOptions::Create(font, style.Color, FTheme.MathErrorColor(), display);
    const QString fence = display ? QStringLiteral("$$") : QStringLiteral("$");
    TInlineAtom atom;
    atom.Kind = TInlineAtomKind::MathToken;
    atom.Node = style.Attribution ? style.Attribution : node;
    atom.SourceNode = node;
    atom.Text = fence + literal + fence;
    atom.Font = style.Font;
    atom.Color = style.Color;
    atom.Formula = FFormulas.Layout(literal, options, FMeasurer);
    atom.Width = atom.Formula->GetWidth();
    atom.Ascent = atom.Formula->GetAscent();
    atom.Descent = atom.Formula->GetDescent();
    atom.Height = atom.Ascent + atom.Descent;
    atoms.push_back(std::move(atom));
}

void TInlineAtomCollector::HandleInlineHtml(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node,
                                            std::vector<TInlineFrame>& frames) {
    const TInlineHtmlTag tag = TInlineHtmlTag::Parse(NodeLiteral(node));
    if (tag.IsComment)
        return;
    const TInlineHtmlEffect effect = tag.Effect();
    if (effect == TInlineHtmlEffect::Hidden)
        return;
    if (effect == TInlineHtmlEffect::LineBreak) {
        if (!tag.IsClosing) {
            TInlineAtom atom;
            atom.Kind = TInlineAtomKind::HardBreakToken;
            atom.Node = node;
            atom.SourceNode = node;
            atoms.push_back(std::move(atom));
        }
        return;
    }
    const int depth = static_cast<int>(frames.size());
    TInlineStyle& style = frames.back().Style;
    if (tag.IsClosing) {
        for (auto it = FHtmlOpenings.rbegin(); it != FHtmlOpenings.rend(); ++it) {
            if (it->Name == tag.Name && it->FrameDepth == depth) {
                style = it->Saved;
                FHtmlOpenings.erase(std::next(it).base());
                break;
            }
        }
        return;
    }
    TInlineStyle changed = style;
    switch (effect) {
    case TInlineHtmlEffect::Bold:
        changed.Font.Bold = true;
        break;
    case TInlineHtmlEffect::Italic:
        changed.Font.Italic = true;
        break;
    case TInlineHtmlEffect::Code:
        changed.Font = CodeFontWithin(style.Font, FTheme.CodeFont());
        changed.CodeSpan = true;
        break;
    case TInlineHtmlEffect::Strikethrough:
        changed.Font.Strikeout = true;
        break;
    case TInlineHtmlEffect::Underline:
        changed.Font.Underline = true;
        break;
    case TInlineHtmlEffect::Subscript:
        changed.Font.Size = style.Font.Size * 0.75f;
        changed.BaselineShift = style.BaselineShift - 0.25f * FMeasurer.Baseline(style.Font);
        break;
    case TInlineHtmlEffect::Superscript:
        changed.Font.Size = style.Font.Size * 0.75f;
        changed.BaselineShift = style.BaselineShift + 0.4f * FMeasurer.Baseline(style.Font);
        break;
    case TInlineHtmlEffect::Small:
        changed.Font.Size = style.Font.Size * 0.85f;
        break;
    case TInlineHtmlEffect::Mark:
        changed.Highlight = FTheme.MarkBackgroundColor();
        break;
    case TInlineHtmlEffect::Link: {
        // An address from raw HTML that the URL-safety rules call dangerous makes no link; the text stays plain.
        const QString href = TMarkdownUrlSafety::Sanitized(tag.Href);
        if (!href.isEmpty()) {
            changed.Font.Underline = true;
            changed.Color = FTheme.LinkColor();
            changed.Attribution = MakeNode<TMarkdownLinkNode>(TMarkdownNodeKind::Link, href, QString());
        }
        break;
    }
    default:
        throw EMarkdownError(
            FormatText(QStringLiteral("Unhandled inline HTML effect: %d"), {static_cast<int64_t>(effect)}));
    }
    FHtmlOpenings.push_back({tag.Name, depth, style});
    style = std::move(changed);
}

// ---- Wrapping ----

TInlineWrapper::TInlineWrapper(ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items, float left, float top,
                               float availableWidth, const TMarkdownFontStyle& baseFont, uint32_t codeSpanBackground)
    : FMeasurer(measurer), FItems(items), FLeft(left), FStartTop(top), FLineTop(top),
      FAvailableWidth(std::max(0.0f, availableWidth)), FBaseFont(baseFont), FCodeSpanBackground(codeSpanBackground) {}

void TInlineWrapper::AddAtom(const TInlineAtom& atom) {
    switch (atom.Kind) {
    case TInlineAtomKind::SpaceToken:
        if (!FCommitted.empty()) {
            FPendingWidth += atom.Width;
            FPending.push_back(&atom);
        }
        return;
    case TInlineAtomKind::HardBreakToken:
        EndLine(TDisplayTextJoin::HardBreak);
        return;
    case TInlineAtomKind::WordToken:
    case TInlineAtomKind::ImageToken:
    case TInlineAtomKind::MathToken:
        break;
    default:
        throw EMarkdownError(
            FormatText(QStringLiteral("Unhandled inline atom kind: %d"), {static_cast<int64_t>(atom.Kind)}));
    }
    if (FAvailableWidth + WrapTolerance >= FLineWidth + FPendingWidth + atom.Width) {
        FCommitted.insert(FCommitted.end(), FPending.begin(), FPending.end());
        FLineWidth += FPendingWidth + atom.Width;
        FPending.clear();
        FPendingWidth = 0;
        FCommitted.push_back(&atom);
        return;
    }
    if (!FCommitted.empty() && FPending.empty() && IsWordLike(atom) && MoveWordGroupToNextLine(atom))
        return;
    if (!FCommitted.empty()) {
        const TDisplayTextJoin join = FPending.empty() ? TDisplayTextJoin::Adjacent : TDisplayTextJoin::Space;
        FPending.clear();
        FPendingWidth = 0;
        EndLine(join);
    }
    if (atom.Kind == TInlineAtomKind::WordToken && atom.Width > FAvailableWidth + WrapTolerance) {
        BreakWord(atom);
        return;
    }
    FLineWidth = atom.Width;
    FCommitted.push_back(&atom);
}

bool TInlineWrapper::IsWordLike(const TInlineAtom& atom) {
    return atom.Kind == TInlineAtomKind::WordToken || atom.Kind == TInlineAtomKind::MathToken;
}

// Atoms with no space between them (a styled word and the punctuation after it, "**bold**er") are one word
// for wrapping: when the atom does not fit, the atoms it touches move to the next line with it, as long as
// they all fit there and something stays behind. False leaves the line as it is.
bool TInlineWrapper::MoveWordGroupToNextLine(const TInlineAtom& atom) {
    size_t groupStart = FCommitted.size();
    float groupWidth = atom.Width;
    while (groupStart > 0 && IsWordLike(*FCommitted[groupStart - 1])) {
        --groupStart;
        groupWidth += FCommitted[groupStart]->Width;
    }
    size_t lineEnd = groupStart;
    while (lineEnd > 0 && FCommitted[lineEnd - 1]->Kind == TInlineAtomKind::SpaceToken)
        --lineEnd;
    if (lineEnd == 0 || lineEnd == groupStart || groupWidth > FAvailableWidth + WrapTolerance)
        return false;
    std::vector<const TInlineAtom*> group(FCommitted.begin() + static_cast<ptrdiff_t>(groupStart), FCommitted.end());
    FCommitted.resize(lineEnd);
    EndLine(TDisplayTextJoin::Space);
    FCommitted = std::move(group);
    FCommitted.push_back(&atom);
    FLineWidth = groupWidth;
    return true;
}

// Starts on an empty line. Pieces end at code-point boundaries, so a surrogate pair is never split. Each
// piece is the longest prefix of the rest that fits (at least one code point). The search starts where the
// estimated width reaches the line's end and gallops up or down from there in doubling steps, then halves
// back. The estimate adds up what each code point adds after the one before it (in a long word measured once
// per pair, so that kerning counts): the true end is then rarely more than one code point away. When the
// piece measures exactly its estimate and the next code point adds after the two before it what it adds
// after one, the text shapes pair by pair there, so the piece one code point longer is known not to fit
// without shaping it: a line of a long word then costs one measurement of its text.
void TInlineWrapper::BreakWord(const TInlineAtom& atom) {
    const QString& text = atom.Text;
    const qsizetype length = text.size();
    const bool longWord = length > LongWordPrefix;
    // ends[k]: where the k-th code point ends; alone[k]: its width alone; after[k]: what it adds to a piece
    // after code point k - 1; paired[k]: after[k] was measured with code point k - 1 before it.
    std::vector<qsizetype> ends;
    std::vector<float> alone;
    std::vector<float> after;
    std::vector<bool> paired;
    ends.reserve(static_cast<size_t>(length));
    alone.reserve(static_cast<size_t>(length));
    after.reserve(static_cast<size_t>(length));
    paired.reserve(static_cast<size_t>(length));
    // ASCII, most of pasted data, is looked up in flat tables; NaN is not known yet.
    constexpr char32_t AsciiEnd = 128;
    constexpr float Unknown = std::numeric_limits<float>::quiet_NaN();
    std::array<float, AsciiEnd> aloneOfAscii;
    aloneOfAscii.fill(Unknown);
    std::vector<float> afterOfAscii(longWord ? AsciiEnd * AsciiEnd : 0, Unknown);
    std::unordered_map<char32_t, float> aloneOf;
    std::unordered_map<uint64_t, float> afterOf;
    size_t knownPairs = 0;
    const auto startOf = [&](size_t k) { return k > 0 ? ends[k - 1] : qsizetype{0}; };
    const auto measure = [&](qsizetype from, qsizetype to) {
        return FMeasurer.MeasureText(SharedSlice(text, from, to - from), atom.Font).Width;
    };
    char32_t previous = 0;
    for (qsizetype i = 0; i < length;) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < length && text[i + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        float* known = nullptr;
        if (codePoint < AsciiEnd)
            known = &aloneOfAscii[codePoint];
        else
            known = &aloneOf.try_emplace(codePoint, Unknown).first->second;
        if (std::isnan(*known))
            *known = measure(i, i + units);
        float increment = *known;
        bool measuredPair = false;
        // A word of a few lines is estimated from its code points alone.
        if (i > 0 && longWord) {
            float* pairKnown = nullptr;
            if (previous < AsciiEnd && codePoint < AsciiEnd)
                pairKnown = &afterOfAscii[previous * AsciiEnd + codePoint];
            else
                pairKnown =
                    &afterOf.try_emplace((static_cast<uint64_t>(previous) << 32) | codePoint, Unknown).first->second;
            if (std::isnan(*pairKnown) && knownPairs < MaxKnownPairs) {
                *pairKnown = measure(startOf(ends.size() - 1), i + units) - alone.back();
                ++knownPairs;
            }
            if (!std::isnan(*pairKnown)) {
                increment = *pairKnown;
                measuredPair = true;
            }
        }
        alone.push_back(*known);
        after.push_back(increment);
        paired.push_back(measuredPair);
        previous = codePoint;
        i += units;
        ends.push_back(i);
    }
    // Whether code point k (k >= 2, after a measured pair) adds after code points k - 2 and k - 1 what it adds
    // after k - 1 alone; kept by the three code points, which decide it for any place in the word.
    std::unordered_map<uint64_t, bool> addsAfterPair;
    const auto codePointAt = [&](size_t k) {
        const qsizetype at = startOf(k);
        return ends[k] - at == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1]) : char32_t{text[at].unicode()};
    };
    const auto addsAsAfterPair = [&](size_t k) {
        const uint64_t key = (static_cast<uint64_t>(codePointAt(k - 2)) << 42) |
                             (static_cast<uint64_t>(codePointAt(k - 1)) << 21) | codePointAt(k);
        auto [verdict, added] = addsAfterPair.try_emplace(key, false);
        if (added) {
            const qsizetype from = startOf(k - 2);
            const float both = paired[k - 1] ? alone[k - 2] + after[k - 1] : measure(from, ends[k - 1]);
            verdict->second = measure(from, ends[k]) - both == after[k];
        }
        return verdict->second;
    };
    const float limit = FAvailableWidth + WrapTolerance;
    FPiece = atom;
    size_t first = 0;
    qsizetype start = 0;
    // Code points that measure narrower alone than in the word must not make the guess run far ahead: it
    // stays within twice the piece before.
    size_t guessLimit = FirstPieceGuessLimit;
    while (first < ends.size()) {
        const size_t left = ends.size() - first;
        size_t guess = 1;
        float estimate = alone[first];
        for (; guess < std::min(left, guessLimit) && estimate + after[first + guess] <= limit; ++guess)
            estimate += after[first + guess];
        // The width of the next n code points.
        const auto widthOf = [&](size_t n) { return measure(start, ends[first + n - 1]); };
        // Invariant: a piece of fit code points fits (or fit is 1, which a piece always takes); one of over
        // does not, or over is past the end of the word.
        size_t fit = 1;
        float fitWidth = -1;
        size_t over = left + 1;
        size_t n = std::min(guess, left);
        float width = widthOf(n);
        if (width <= limit) {
            fit = n;
            fitWidth = width;
            const size_t next = first + n;
            if (n >= 2 && n < left && width == estimate && paired[next] && width + after[next] > limit &&
                addsAsAfterPair(next))
                over = n + 1;
            for (size_t step = 1; fit + 1 < over; step *= 2) {
                n = std::min(fit + step, over - 1);
                width = widthOf(n);
                if (width > limit) {
                    over = n;
                    break;
                }
                fit = n;
                fitWidth = width;
            }
        } else {
            over = n;
            for (size_t step = 1; over > 1; step *= 2) {
                n = over > step + 1 ? over - step : 1;
                width = widthOf(n);
                if (width <= limit || n == 1) {
                    fit = n;
                    fitWidth = width;
                    // One code point too wide: so is every longer piece.
                    if (width > limit)
                        over = 2;
                    break;
                }
                over = n;
            }
        }
        while (fit + 1 < over) {
            n = fit + (over - fit) / 2;
            width = widthOf(n);
            if (width > limit) {
                over = n;
            } else {
                fit = n;
                fitWidth = width;
            }
        }
        if (fitWidth < 0)
            fitWidth = widthOf(fit);
        // The line before has ended, so that nothing refers to the piece any more.
        FPiece.Text = SharedSlice(text, start, ends[first + fit - 1] - start);
        FPiece.StartOffset = atom.StartOffset + static_cast<int>(start);
        FPiece.Width = fitWidth;
        FCommitted.push_back(&FPiece);
        FLineWidth = fitWidth;
        guessLimit = 2 * fit + 16;
        start = ends[first + fit - 1];
        first += fit;
        if (first < ends.size())
            EndLine(TDisplayTextJoin::Adjacent);
    }
}

float TInlineWrapper::Finish() {
    FPending.clear();
    FPendingWidth = 0;
    if (!FCommitted.empty())
        EndLine(TDisplayTextJoin::None);
    return FLineTop - FStartTop;
}

void TInlineWrapper::EndLine(TDisplayTextJoin join) {
    float ascent = 0;
    float descent = 0;
    float tallestImage = 0;
    // Neighbouring atoms mostly share their font: its metrics are asked for once per stretch.
    const TMarkdownFontStyle* metricsFont = nullptr;
    float fontBaseline = 0;
    float fontLineHeight = 0;
    for (const TInlineAtom* committed : FCommitted) {
        const TInlineAtom& atom = *committed;
        switch (atom.Kind) {
        case TInlineAtomKind::WordToken:
        case TInlineAtomKind::SpaceToken: {
            if (!metricsFont || !atom.Font.SameAs(*metricsFont)) {
                metricsFont = &atom.Font;
                fontBaseline = FMeasurer.Baseline(atom.Font);
                fontLineHeight = FMeasurer.LineHeight(atom.Font);
            }
            const float a = fontBaseline + atom.BaselineShift;
            ascent = std::max(ascent, a);
            descent = std::max(descent, fontLineHeight - a);
            break;
        }
        case TInlineAtomKind::MathToken:
            ascent = std::max(ascent, atom.Ascent);
            descent = std::max(descent, atom.Descent);
            break;
        case TInlineAtomKind::ImageToken:
            tallestImage = std::max(tallestImage, atom.Height);
            break;
        default:
            break;
        }
    }
    if (ascent <= 0 && descent <= 0) {
        ascent = FMeasurer.Baseline(FBaseFont);
        descent = FMeasurer.LineHeight(FBaseFont) - ascent;
    }
    const float lineHeight = std::max(tallestImage, ascent + descent);
    FLineBaseline = ascent;

    FCursor = FLeft;
    FGroupFirst = nullptr;
    FInkRight = -std::numeric_limits<float>::max();
    bool lineStart = true;
    for (const TInlineAtom* committed : FCommitted) {
        const TInlineAtom& atom = *committed;
        switch (atom.Kind) {
        case TInlineAtomKind::WordToken:
        case TInlineAtomKind::SpaceToken:
            if (FGroupFirst && SameStyle(atom, *FGroupFirst)) {
                // Words and spaces of one text node lie side by side in its literal: the run shares it.
                if (!TryExtendSlice(FGroupText, atom.Text))
                    AppendToText(FGroupText, atom.Text);
                FGroupWidth += atom.Width;
                if (atom.Kind == TInlineAtomKind::WordToken)
                    FInkRight = FCursor + FGroupWidth;
                break;
            }
            CloseGroup(FLineBaseline);
            // Only a space at the very start of the line is skipped, not one after an image or formula there.
            if (lineStart && atom.Kind == TInlineAtomKind::SpaceToken)
                break;
            lineStart = false;
            FGroupFirst = &atom;
            FGroupText = atom.Text;
            FGroupWidth = atom.Width;
            FGroupInkRight = FInkRight;
            if (atom.Kind == TInlineAtomKind::WordToken)
                FInkRight = FCursor + FGroupWidth;
            break;
        case TInlineAtomKind::ImageToken:
            CloseGroup(FLineBaseline);
            lineStart = false;
            FItems.push_back(MakeDisplayItem<TDisplayImage>(
                TLayoutRectF::Create(FCursor, FLineTop, FCursor + atom.Width, FLineTop + atom.Height), atom.Node,
                atom.Source, atom.AltText));
            FCursor += atom.Width;
            FInkRight = FCursor;
            break;
        case TInlineAtomKind::MathToken:
            CloseGroup(FLineBaseline);
            lineStart = false;
            EmitFormula(atom, FLineBaseline);
            FCursor += atom.Width;
            FInkRight = FCursor;
            break;
        default:
            break;
        }
    }
    CloseGroup(FLineBaseline);

    FLineJoin = join;
    FLineTop += lineHeight;
    FCommitted.clear();
    FPending.clear();
    FLineWidth = 0;
    FPendingWidth = 0;
}

void TInlineWrapper::CloseGroup(float lineBaseline) {
    if (!FGroupFirst)
        return;
    const TInlineAtom& first = *std::exchange(FGroupFirst, nullptr);
    const float baseline = FMeasurer.Baseline(first.Font);
    const float top = FLineTop + lineBaseline - baseline - first.BaselineShift;
    const TLayoutRectF bounds =
        TLayoutRectF::Create(FCursor, top, FCursor + FGroupWidth, top + FMeasurer.LineHeight(first.Font));
    if (first.CodeSpan)
        FItems.push_back(MakeDisplayItem<TDisplayRectangle>(
            TLayoutRectF::Create(std::max(bounds.Left - CodeSpanOutset, std::min(FGroupInkRight, bounds.Left)),
                                 bounds.Top, bounds.Right + CodeSpanOutset, bounds.Bottom),
            first.Node, FCodeSpanBackground, 0, 0));
    if (first.Highlight != 0)
        FItems.push_back(MakeDisplayItem<TDisplayRectangle>(bounds, first.Node, first.Highlight, 0, 0));
    // The run takes the gathered text; its style is that of the first atom.
    AddTextRun(bounds, first.Node, std::move(FGroupText), first.Font, first.Color, baseline, first.StartOffset,
               TDisplayTextRunRole::Text, first.SourceNode);
    FCursor += FGroupWidth;
}

// The formula's drawing, and over it an invisible run of its Markdown that selection and copying use.
void TInlineWrapper::EmitFormula(const TInlineAtom& atom, float lineBaseline) {
    if (atom.Formula)
        AppendFormulaItems(*atom.Formula, FMeasurer, FItems, atom.Node, FCursor, FLineTop + lineBaseline);
    const float baseline = FMeasurer.Baseline(atom.Font);
    const float top = FLineTop + lineBaseline - baseline;
    const TLayoutRectF bounds =
        TLayoutRectF::Create(FCursor, top, FCursor + atom.Width, top + FMeasurer.LineHeight(atom.Font));
    AddTextRun(bounds, atom.Node, atom.Text, atom.Font, atom.Color, baseline, 0, TDisplayTextRunRole::Source, nullptr);
}

void TInlineWrapper::AddTextRun(const TLayoutRectF& bounds, IMarkdownNodePtr node, QString text,
                                TMarkdownFontStyle font, uint32_t color, float baseline, int startOffset,
                                TDisplayTextRunRole role, IMarkdownNodePtr sourceNode) {
    auto run = MakeDisplayItem<TDisplayTextRun>(bounds, std::move(node), std::move(text), std::move(font), color,
                                                baseline, startOffset, role, std::move(sourceNode));
    run->SetJoin(FLineJoin, 0);
    FItems.push_back(std::move(run));
    FLineJoin = TDisplayTextJoin::Adjacent;
}

} // namespace Lumora
