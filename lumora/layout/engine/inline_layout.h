#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/painter.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/math/math_layout.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <vector>

namespace Lumora {

enum class TInlineAtomKind : uint8_t { WordToken, SpaceToken, HardBreakToken, ImageToken, MathToken };

struct TInlineStyle {
    TMarkdownFontStyle Font;
    uint32_t Color = 0;
    // The link the text belongs to, else null.
    IMarkdownNodePtr Attribution;
    bool CodeSpan = false;
    // Positive raises the text.
    float BaselineShift = 0;
    // Background colour; 0 is none.
    uint32_t Highlight = 0;
};

struct TInlineAtom {
    TInlineAtomKind Kind = TInlineAtomKind::WordToken;
    QString Text;
    TMarkdownFontStyle Font;
    uint32_t Color = 0;
    // The attribution, else the producing node.
    IMarkdownNodePtr Node;
    // The node whose literal holds Text.
    IMarkdownNodePtr SourceNode;
    // 0-based offset of Text in the source node's literal.
    int StartOffset = 0;
    float Width = 0;
    float Height = 0;
    float Ascent = 0;
    float Descent = 0;
    IMathLayoutPtr Formula;
    // Images.
    QString Source;
    QString AltText;
    bool CodeSpan = false;
    float BaselineShift = 0;
    uint32_t Highlight = 0;
};

// Turns a block's inline nodes into a flat list of atoms with resolved styles. One collector serves a whole
// layout; the tree is walked with an explicit frame stack.
class TInlineAtomCollector {
public:
    // Formulas are laid out through the layout run's cache, which must outlive the collector.
    TInlineAtomCollector(ITextMeasurer& measurer, const TMarkdownTheme& theme, IMarkdownImageSizeProvider* imageSizes,
                         float contentRight, TMathLayoutCache& formulas);

    // maxImageWidth is the width the block offers; images are scaled down to it so they never overflow.
    // wrapWidth is the width the atoms' lines wrap at: a long word is measured only as far as it takes to
    // show that it is wider, and its Width is then that part's (it is broken into pieces anyway). An infinite
    // wrapWidth gives every word its whole width.
    std::vector<TInlineAtom> Collect(const IMarkdownNodePtr& container, const TMarkdownFontStyle& baseFont,
                                     uint32_t baseColor, float maxImageWidth,
                                     float wrapWidth = std::numeric_limits<float>::infinity());
    // The same into atoms, whose content it replaces: one vector reused for every block grows only once.
    void Collect(const IMarkdownNodePtr& container, const TMarkdownFontStyle& baseFont, uint32_t baseColor,
                 float maxImageWidth, float wrapWidth, std::vector<TInlineAtom>& atoms);

private:
    struct TInlineFrame {
        IMarkdownNodePtr Node;
        int ChildIndex = 0;
        TInlineStyle Style;
    };
    struct TInlineHtmlOpening {
        QString Name;
        int FrameDepth = 0;
        TInlineStyle Saved;
    };

    void AddTextAtoms(std::vector<TInlineAtom>& atoms, const QString& text, const TInlineStyle& style,
                      const IMarkdownNodePtr& node);
    float WordWidth(const QString& word, const TMarkdownFontStyle& font);
    void AddImage(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node, const TInlineStyle& style,
                  float maxImageWidth);
    void AddMath(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node, const TInlineStyle& style);
    void HandleInlineHtml(std::vector<TInlineAtom>& atoms, const IMarkdownNodePtr& node,
                          std::vector<TInlineFrame>& frames);

    ITextMeasurer& FMeasurer;
    const TMarkdownTheme& FTheme;
    IMarkdownImageSizeProvider* FImageSizes;
    float FContentRight;
    TMathLayoutCache& FFormulas;
    std::vector<TInlineHtmlOpening> FHtmlOpenings;
    float FWrapWidth = 0;
};

// Breaks atoms into lines greedily and appends text runs, backgrounds, images and formulas to items.
// One wrapper per paragraph, heading or table cell. The wrapper refers to the atoms it is given instead of
// copying them, so they must outlive it.
class TInlineWrapper {
public:
    TInlineWrapper(ITextMeasurer& measurer, std::vector<IDisplayItemPtr>& items, float left, float top,
                   float availableWidth, const TMarkdownFontStyle& baseFont, uint32_t codeSpanBackground);

    void AddAtom(const TInlineAtom& atom);
    // A temporary would be gone before its line is laid out.
    void AddAtom(TInlineAtom&& atom) = delete;
    // Ends the last line; the total height of the lines.
    float Finish();

private:
    void EndLine(TDisplayTextJoin join);
    void BreakWord(const TInlineAtom& atom);
    static bool IsWordLike(const TInlineAtom& atom);
    bool MoveWordGroupToNextLine(const TInlineAtom& atom);
    void CloseGroup(float lineBaseline);
    void EmitFormula(const TInlineAtom& atom, float lineBaseline);
    void AddTextRun(const TLayoutRectF& bounds, IMarkdownNodePtr node, QString text, TMarkdownFontStyle font,
                    uint32_t color, float baseline, int startOffset, TDisplayTextRunRole role,
                    IMarkdownNodePtr sourceNode);

    ITextMeasurer& FMeasurer;
    std::vector<IDisplayItemPtr>& FItems;
    float FLeft;
    float FStartTop;
    float FLineTop;
    float FAvailableWidth;
    TMarkdownFontStyle FBaseFont;
    uint32_t FCodeSpanBackground;
    std::vector<const TInlineAtom*> FCommitted;
    std::vector<const TInlineAtom*> FPending;
    // The piece of a broken word on the current line: a word breaks on an empty line and each piece ends its
    // line, so there is one at a time.
    TInlineAtom FPiece;
    float FLineWidth = 0;
    float FPendingWidth = 0;
    float FLineBaseline = 0;
    float FCursor = 0;
    // The first atom of the run being gathered on the line, which gives the run its style; null when none is.
    const TInlineAtom* FGroupFirst = nullptr;
    QString FGroupText;
    float FGroupWidth = 0;
    // Where the last glyph placed on the line ends (spaces do not count), and where it ended when the group
    // began: a code span's background, drawn after the text before it, reaches left only that far.
    float FInkRight = 0;
    float FGroupInkRight = 0;
    TDisplayTextJoin FLineJoin = TDisplayTextJoin::None;
};

// The literal of a text-bearing node (text, code span, inline HTML, math, code block, HTML block); empty for
// any other node.
QString NodeLiteral(const IMarkdownNodePtr& node);

} // namespace Lumora
