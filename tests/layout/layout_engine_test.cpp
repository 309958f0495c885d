/*
 * Checks the Markdown layout engine by parsing short documents, laying them out and comparing
 * positions, colours, joins and error messages with values worked out by hand. Most tests go
 * through the Layout helper, whose fixed text metrics make coordinates exact; argument checks,
 * incremental updates and sessions call the engine directly. Overrides and highlighters are
 * registered through scope objects that must stay alive while the layout runs. Failing extensions
 * are tried twice: with an error sink the built-in result must appear, without one the exception
 * must reach the caller.
 */
#include "tests/support/display_items.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/overrides/block_overrides.h"

#include "highlighter_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::FirstItemOf;
using Lumora::Testing::OnSmallStack;
using Lumora::Testing::TextRuns;

// Fixed metrics with the light theme: base 16 px → 8 per character, line 20, baseline 16; padding 16,
// block spacing 16, heading spacing 24 above and 16 below, thematic break 2 thick with 24 around it.
IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 600,
                               IMarkdownExtensionErrorSink* errors = nullptr,
                               const TMarkdownTheme& theme = TMarkdownTheme::CreateLight()) {
    // A new measurer is made for each call, so no measuring state passes from one layout to the
    // next. With errors left null, an exception from an override or highlighter comes out of this
    // call, which the EXPECT_THROW checks rely on. The Gfm dialect is needed for the tables and
    // task list items used below.
    return TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), width, theme,
                                                 std::make_shared<TFixedMetricsMeasurer>(), nullptr, errors);
}

TEST(LayoutEngineBlocks, TwoParagraphsAtTheReferenceWidth) {
    const auto list = Layout("One\n\nTwo");
    ASSERT_EQ(list->BlockCount(), 2);
    EXPECT_EQ(list->Block(0), TLayoutBlockInfo::Create(0, 1, 16, 20, 0, 16));
    // The second top is 16 padding + 20 line + 16 block spacing = 52. The height below is 52 + 20
    // + 16 = 88: after the last block only the padding follows, its own spacing below is not
    // added.
    EXPECT_EQ(list->Block(1), TLayoutBlockInfo::Create(1, 1, 52, 20, 0, 16));
    EXPECT_EQ(list->Height(), 88);
    EXPECT_EQ(list->Width(), 600);
    // Content width is counted from the document's left edge to the end of the widest text, so it
    // includes the left padding but not the right one: 16 + 24 = 40, although the list itself is
    // 600 wide.
    EXPECT_EQ(list->ContentWidth(), 16 + 3 * 8);
    EXPECT_EQ(list->RecomputedBlockIndexes(), (std::vector<int>{0, 1}));
}

TEST(LayoutEngineBlocks, SpacingsCollapseToTheLargerOfTheTwo) {
    struct TCase {
        const char* Markdown;
        std::vector<float> Tops;
    };
    // In the last case both neighbours ask for 24 and the heading's top is 16 + 2 + 24 = 42.
    // Adding the spacings would give 66, so equal values collapse too.
    const TCase cases[] = {
        // 16 + 20 + max(16, 24): the heading's spacing above wins over the paragraph's below.
        {"One\n\n# Head", {16, 60}},
        // Heading 32 px: line 40, then max(16 below, 0 above).
        {"# Head\n\nTwo", {16, 72}},
        // The break's 24 wins on both sides; it is 2 thick.
        {"One\n\n---\n\nTwo", {16, 60, 86}},
        {"---\n# Head", {16, 42}},
    };
    for (const TCase& c : cases) {
        const auto list = Layout(c.Markdown);
        // This has to be an ASSERT: the loop below indexes the blocks by the expected tops, and a
        // shorter list would be read past its end.
        ASSERT_EQ(list->BlockCount(), static_cast<int>(c.Tops.size())) << c.Markdown;
        for (size_t i = 0; i < c.Tops.size(); ++i)
            EXPECT_EQ(list->Block(static_cast<int>(i)).Top, c.Tops[i]) << c.Markdown << " block " << i;
    }
}

TEST(LayoutEngineBlocks, EmptyDocumentIsTwoPaddingsHigh) {
    const auto list = Layout("");
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_EQ(list->BlockCount(), 0);
    EXPECT_EQ(list->Height(), 32);
    // With nothing drawn the content width is 0, not the left padding of 16, while the height
    // still has both paddings.
    EXPECT_EQ(list->ContentWidth(), 0);
}

// The first three calls leave every argument that is checked later invalid as well, so the message
// shows which check runs first. The order is document, theme, measurer and then width, although
// width is the second parameter. A change that validates the width earlier would fail here.
TEST(LayoutEngineBlocks, ArgumentsAreCheckedInOrder) {
    const auto document = TMarkdown::Parse("x", TMarkdownDialect::Gfm);
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const TMarkdownTheme theme;
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Document is required for layout",
                         TMarkdownLayoutEngine::LayoutDocument(nullptr, NAN, nullptr, nullptr));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Theme is required for layout",
                         TMarkdownLayoutEngine::LayoutDocument(document, NAN, nullptr, nullptr));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Text measurer is required for layout",
                         TMarkdownLayoutEngine::LayoutDocument(document, NAN, &theme, nullptr));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Available width -1.5 must be a finite non-negative value",
                         TMarkdownLayoutEngine::LayoutDocument(document, -1.5f, theme, measurer));
    // NaN needs a case of its own because every ordered comparison with it is false, so a plain
    // "less than zero" test would let it through.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Available width nan must be a finite non-negative value",
                         TMarkdownLayoutEngine::LayoutDocument(document, NAN, theme, measurer));
    EXPECT_ERROR_MESSAGE(
        EMarkdownError, "Available width inf must be a finite non-negative value",
        TMarkdownLayoutEngine::LayoutDocument(document, std::numeric_limits<float>::infinity(), theme, measurer));
    // Zero is the lowest accepted width. It is less than the two paddings together, yet the
    // paragraph still becomes a block.
    EXPECT_EQ(TMarkdownLayoutEngine::LayoutDocument(document, 0, theme, measurer)->BlockCount(), 1);
}

TEST(LayoutEngineBlocks, ThematicBreakSpansTheContent) {
    const auto list = Layout("---", 300);
    const auto line = FirstItemOf<IDisplayLine>(*list);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Bounds(), TLayoutRectF::Create(16, 16, 284, 18));
    // The stroke is centred on its line: a block from 16 to 18 with a thickness of 2 has its line
    // at y = 17. The right end is 300 - 16 = 284.
    EXPECT_EQ(line->StartPoint(), TLayoutPointF::Create(16, 17));
    EXPECT_EQ(line->EndPoint(), TLayoutPointF::Create(284, 17));
    EXPECT_EQ(line->StrokeWidth(), 2);
    EXPECT_EQ(list->Block(0).Height, 2);
}

TEST(LayoutEngineCodeBlocks, LinesOffsetsAndBlankLineJoins) {
    // Lines "ab", "", "", "c": the empty lines collapse into one blank-line join.
    const auto list = Layout("```\nab\n\n\nc\n```");
    const auto background = FirstItemOf<IDisplayRectangle>(*list);
    ASSERT_TRUE(background);
    // All four lines count for the height, the empty ones too: the bottom is 16 + 8 + 4 * 20 + 8 =
    // 112. The box starts at the content's left edge, while the text starts one padding of 8
    // further in, at 24.
    EXPECT_EQ(background->Bounds(), TLayoutRectF::Create(16, 16, 584, 16 + 4 * 20 + 16));
    // The list was laid out with CreateLight(), so comparing with a default-constructed theme also
    // requires the two to agree on this colour.
    EXPECT_EQ(background->FillColor(), TMarkdownTheme().CodeBackgroundColor());
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->Text(), "ab");
    EXPECT_EQ(runs[0]->Bounds(), TLayoutRectF::Create(24, 24, 40, 44));
    EXPECT_EQ(runs[1]->Text(), "c");
    // Offsets count characters of the literal, line breaks included: "ab" takes 0 and 1, three
    // line breaks take 2 to 4, so "c" is at 5. Its row is the fourth, three lines of 20 below the
    // first.
    EXPECT_EQ(runs[1]->StartOffset(), 5);
    EXPECT_EQ(runs[1]->Bounds().Top, 24 + 3 * 20);
    EXPECT_EQ(runs[1]->Join(), TDisplayTextJoin::BlankLine);
    EXPECT_EQ(runs[1]->Color(), TMarkdownTheme().CodeTextColor());
    EXPECT_EQ(runs[1]->SourceNode()->GetKind(), TMarkdownNodeKind::CodeBlock);
}

// Code lines do not wrap: the background (and a diff line's own background) reaches the end of the widest
// line, one padding after it, so no text runs past its box.
TEST(LayoutEngineCodeBlocks, BackgroundsReachTheEndOfTheWidestLine) {
    // The diff highlighter has to be registered while Layout runs. It adds a background for the
    // inserted and for the deleted line, which makes three rectangles together with the block's
    // own.
    Testing::THighlighterRegistryScope highlighters(true);
    const auto list = Layout("```diff\n+" + QString(99, u'x') + "\n-y\n```", 600);
    std::vector<TLayoutRectF> rectangles;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i)))
            rectangles.push_back(rectangle->Bounds());
    // 100 characters of 8 pixels from x = 24, then the padding of 8.
    ASSERT_EQ(rectangles.size(), 3u);
    for (const TLayoutRectF& rectangle : rectangles)
        EXPECT_EQ(rectangle.Right, 24 + 800 + 8);
    // For a code block the content width includes the padding after the widest line, 832 rather
    // than the 824 at which the text ends.
    EXPECT_EQ(list->ContentWidth(), 24 + 800 + 8);
    // A block whose lines fit keeps the width of the content.
    EXPECT_EQ(FirstItemOf<IDisplayRectangle>(*Layout("```\nshort\n```"))->Bounds().Right, 584);
}

TEST(LayoutEngineCodeBlocks, HeightCountsOnlyRealLines) {
    struct TCase {
        const char* Markdown;
        float Height;
    };
    // The height is 16 for the two paddings plus 20 for each line, so the two indented lines give
    // 16 + 2 * 20 = 56.
    const TCase cases[] = {
        {"```\n```", 16},         // empty literal: the two paddings
        {"```\na\n```", 36},      // the literal's final line break adds no line
        {"    a\n    b\n", 56},   // indented code
        {"```rust\nfn\n```", 36}, // a language without a highlighter is plain
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Layout(c.Markdown)->Block(0).Height, c.Height) << c.Markdown;
}

TEST(LayoutEngineMath, DisplayFormulaIsTypesetCentredOrFromTheLeftEdge) {
    // "x+y" in display style at 16 px: three glyphs 8 wide with 4 mu (16 x 4 / 18) on both sides of the plus,
    // 8.8 above the baseline (the plus) and 3.36 below (the y); pad 8, at least one line of 20.
    const float width = 24 + 2 * 16 * 4 / 18.0f;
    // A width of 232 leaves 200 between the paddings. The formula is about 31.11 wide, so centring
    // puts its left edge at 16 + (200 - 31.11) / 2, about 100.44.
    auto list = Layout("$$\nx+y\n$$", 232);
    auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 4u);
    const float left = 16 + (200 - width) / 2;
    QStringList glyphs;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i]->Role(), TDisplayTextRunRole::Drawing);
        // Glyph runs hang from the formula's baseline, 8 + 8.8 below the block's top.
        EXPECT_FLOAT_EQ(runs[i]->Bounds().Top + runs[i]->Baseline(), 16 + 8 + 8.8f);
        glyphs << runs[i]->Text();
    }
    EXPECT_EQ(glyphs, QStringList({"x", "+", "y"}));
    EXPECT_FLOAT_EQ(runs[0]->Bounds().Left, left);
    EXPECT_TRUE(runs[0]->Font().Italic);
    EXPECT_FALSE(runs[1]->Font().Italic);
    // After the glyphs comes one more run that holds the Markdown source with its delimiters and
    // spans the whole formula box. Code that walks the runs has to tell the two apart by Role, or
    // it would see the formula twice.
    const IDisplayTextRunPtr source = runs[3];
    EXPECT_EQ(source->Role(), TDisplayTextRunRole::Source);
    EXPECT_EQ(source->Text(), "$$\nx+y\n$$");
    EXPECT_FLOAT_EQ(source->Bounds().Left, left);
    EXPECT_FLOAT_EQ(source->Bounds().Right, left + width);
    EXPECT_EQ(source->Bounds().Top, 16);
    EXPECT_EQ(source->Bounds().Bottom, 16 + 36);
    // A run's baseline is relative to its own top. The source run starts at the block's top, so
    // its value is 16.8, while the glyph runs above had to add Top to reach the same line at 32.8.
    EXPECT_FLOAT_EQ(source->Baseline(), 8 + 8.8f);
    // The glyphs need only 8.8 + 3.36 = 12.16, less than a line, so the minimum of 20 applies: 20
    // + 2 * 8 = 36.
    EXPECT_EQ(list->Block(0).Height, 36);

    // Only 8 remain between the paddings at this width. Centring would move the formula to 16 + (8
    // - 31.11) / 2, about 4.4, and so into the left padding; it starts at 16 instead and runs over
    // on the right.
    list = Layout("$$\nx+y\n$$", 40);
    runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[3]->Bounds().Left, 16);
}

TEST(LayoutEngineMath, RepeatedFormulaIsLaidOutOnce) {
    // Each call counts from zero with its own measurer. Taking the difference of two documents
    // cancels whatever measuring they have in common, so the expected 3 does not depend on the
    // total count.
    auto measured = [](const QString& markdown) {
        const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
        TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), 600,
                                              TMarkdownTheme::CreateLight(), measurer);
        return measurer->MeasureTextCount();
    };
    // Drawing measures every glyph of both formulas either way; only the second, different formula is
    // laid out again, measuring its three glyphs.
    EXPECT_EQ(measured("$abc$ $abd$") - measured("$abc$ $abc$"), 3);
}

TEST(LayoutEngineMath, TallFormulaSetsTheBlockHeightAndErrorsTakeTheErrorColour) {
    // A display fraction of two letters: the numerator's baseline 10.88 above the baseline and its top 7.36
    // above that; the denominator's baseline 11.04 below, and b has no descender.
    auto list = Layout("$$\n\\frac{a}{b}\\foo\n$$");
    // The part above the baseline is 10.88 + 7.36 = 18.24. With 11.04 below and two paddings of 8
    // the block is 45.28 high; the content exceeds 20, so the one-line minimum plays no part.
    EXPECT_FLOAT_EQ(list->Block(0).Height, 18.24f + 11.04f + 16);
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 4u);
    // The unknown command is drawn as its own source text in the error colour, and the fraction
    // before it keeps the normal text colour: one bad command does not turn the whole formula into
    // an error.
    EXPECT_EQ(runs[2]->Text(), "\\foo");
    EXPECT_EQ(runs[2]->Color(), TMarkdownTheme::CreateLight().MathErrorColor());
    EXPECT_EQ(runs[0]->Color(), TMarkdownTheme::CreateLight().TextColor());
    // The fraction's rule is a rectangle of the formula.
    const auto rule = FirstItemOf<IDisplayRectangle>(*list);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetFillColor(), TMarkdownTheme::CreateLight().TextColor());
}

TEST(LayoutEngineJoins, BlocksListsAndQuotesJoinForCopying) {
    struct TCase {
        const char* Markdown;
        std::vector<TDisplayTextJoin> Joins;
        std::vector<int> Indents;
    };
    using J = TDisplayTextJoin;
    // Indents holds the level of each run. Only a run that starts a line inside an item carries
    // one: in the nested list the inner marker has level 1, but the text after it joins with a
    // space on the same line and has 0. Quotes add no level.
    const TCase cases[] = {
        // Every block's first run says how it joins the text before it, the document's first included.
        {"One\n\nTwo", {J::BlankLine, J::BlankLine}, {0, 0}},
        // The soft break is its own run (its own source node) and joins its neighbours directly.
        {"One\ntwo", {J::BlankLine, J::Adjacent, J::Adjacent}, {0, 0, 0}},
        // marker, text after marker, marker, text
        {"- a\n- b", {J::BlankLine, J::Space, J::LineBreak, J::Space}, {0, 0, 0, 0}},
        {"- a\n\n  b", {J::BlankLine, J::Space, J::BlankLine}, {0, 0, 1}},
        {"- a\n  - b", {J::BlankLine, J::Space, J::LineBreak, J::Space}, {0, 0, 1, 0}},
        {"> a\n>\n> b", {J::BlankLine, J::BlankLine}, {0, 0}},
    };
    for (const TCase& c : cases) {
        const auto runs = TextRuns(*Layout(c.Markdown));
        // The sizes must agree before the loop, which uses the index of a run for both expected
        // vectors.
        ASSERT_EQ(runs.size(), c.Joins.size()) << c.Markdown;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i]->Join(), c.Joins[i]) << c.Markdown << " run " << i;
            EXPECT_EQ(runs[i]->IndentLevel(), c.Indents[i]) << c.Markdown << " run " << i;
        }
    }
}

TEST(LayoutEngineContainers, ListsAndQuotesIndentTheirContent) {
    auto list = Layout("- a\n  - b");
    auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0]->Role(), TDisplayTextRunRole::Marker);
    // The marker has to end inside the 24 wide indent, because the item's text starts exactly at
    // 16 + 24 = 40.
    EXPECT_LT(runs[0]->Bounds().Right, 16 + 24);
    EXPECT_EQ(runs[1]->Bounds().Left, 16 + 24);
    EXPECT_EQ(runs[3]->Bounds().Left, 16 + 48);
    // The nested item starts one line below the first, 16 + 20 = 36: items of a tight list have no
    // block spacing between them.
    EXPECT_EQ(runs[3]->Bounds().Top, 36);

    // The bar covers both paragraphs and comes first in the block.
    list = Layout("> a\n>\n> b");
    const auto bar = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(0));
    ASSERT_TRUE(bar);
    // The bar is 4 wide and goes on through the spacing between the paragraphs: 20 + 16 + 20 = 56
    // high, from 16 to 72.
    EXPECT_EQ(bar->Bounds(), TLayoutRectF::Create(16, 16, 20, 16 + 20 + 16 + 20));
    runs = TextRuns(*list);
    EXPECT_EQ(runs[0]->Bounds().Left, 16 + 16);
    EXPECT_EQ(runs[0]->Color(), TMarkdownTheme().BlockQuoteTextColor());

    list = Layout("- [x] done");
    const auto checkbox = FirstItemOf<IDisplayCheckbox>(*list);
    ASSERT_TRUE(checkbox);
    EXPECT_TRUE(checkbox->Checked());
    runs = TextRuns(*list);
    // The checkbox takes the place of the text marker, so the item's text is the only run left.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->Text(), "done");
}

TEST(LayoutEngineContainers, EmptyListItemsDoNotOverlap) {
    const auto list = Layout("-\n-\n- c");
    const auto runs = TextRuns(*list);
    // The runs are three markers and the "c". An empty item has no text run, but it still takes a
    // line of 20, which puts the markers at 16, 36 and 56.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0]->Bounds().Top, 16);
    EXPECT_EQ(runs[1]->Bounds().Top, 36);
    EXPECT_EQ(runs[2]->Bounds().Top, 56);
}

// ---- Block overrides ----

class TErrorRecorder : public IMarkdownExtensionErrorSink {
public:
    // The two vectors grow together, so equal indexes belong to the same failure. The message is
    // copied into a QString because the exception does not outlive its handling.
    void ExtensionFailed(const QString& extension, const std::exception& error) override {
        Names.push_back(extension);
        Messages.push_back(QString::fromUtf8(error.what()));
    }
    std::vector<QString> Names;
    std::vector<QString> Messages;
};

// Claims fenced "chart" blocks: draws one rectangle from x = 0 and returns a chosen height, or raises.
class TTestOverride : public ILayoutBlockOverride {
public:
    explicit TTestOverride(float height, bool raises = false) : FHeight(height), FRaises(raises) {}
    QString GetName() const override { return QStringLiteral("test.chart"); }
    // Any node other than a code block casts to null and is refused. The info string must be
    // exactly "chart", which keeps the unlabelled fences used for comparison with the built-in
    // layout.
    bool CanHandle(const IMarkdownNodePtr& node) override {
        auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
        return code && code->GetInfoString() == QLatin1String("chart");
    }
    // The rectangle is drawn before the throw on purpose: a failing attempt has then already put
    // something on the canvas, and the engine has to take it out again. The height is returned
    // unchecked, so negative or non-finite values reach the engine.
    float Layout(const IMarkdownNodePtr&, ILayoutBlockContext& context, float top) override {
        Widths.push_back(context.GetWidth());
        context.GetCanvas().FillRectangle(TLayoutRectF::Create(0, top, 10, top + 5), 0xFF000000);
        if (FRaises)
            throw EMarkdownError(QStringLiteral("chart broke"));
        return FHeight;
    }
    // One entry is added per Layout call, so the size also tells how often the override was asked
    // to lay out.
    std::vector<float> Widths;

private:
    float FHeight;
    bool FRaises;
};

TEST(LayoutEngineOverrides, ClaimedBlockIsDrawnAtItsOwnLeftEdge) {
    auto handler = std::make_shared<TTestOverride>(50);
    TScopedBlockOverride scope(handler, 100);
    const auto list = Layout("> ```chart\n> x\n> ```", 600);
    ASSERT_EQ(handler->Widths.size(), 1u);
    const float left = 16 + 16;
    // The quote's indent of 16 comes off the width: the content reaches 584 and the block starts
    // at 32, so the override gets 552.
    EXPECT_EQ(handler->Widths[0], 584 - left);
    bool found = false;
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i));
        // The quote's bar is a rectangle as well, so the override's own is picked by its colour.
        // Its x of 0 has become 32. The flag is needed because the check inside the loop would not
        // run at all if the rectangle were absent.
        if (rectangle && rectangle->FillColor() == 0xFF000000) {
            EXPECT_EQ(rectangle->Bounds(), TLayoutRectF::Create(left, 16, left + 10, 21));
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // The returned height counts, not what was drawn: the rectangle is only 5 high but the block
    // is 50.
    EXPECT_EQ(list->Block(0).Height, 50);
    EXPECT_EQ(TextRuns(*list).size(), 0u);
}

TEST(LayoutEngineOverrides, FailureFallsBackToTheBuiltInLayout) {
    const float invalidHeights[] = {-1, NAN, std::numeric_limits<float>::infinity()};
    // The first handler throws, and the others return -1, NaN or infinity. An unusable height has
    // to take the same path as an exception: it is reported to the sink, or without a sink comes
    // out as EMarkdownError.
    std::vector<std::shared_ptr<TTestOverride>> handlers{std::make_shared<TTestOverride>(10, true)};
    for (float height : invalidHeights)
        handlers.push_back(std::make_shared<TTestOverride>(height));
    const QString markdown = QStringLiteral("```chart\nx\n```");
    const auto plain = Layout("```\nx\n```");
    for (const auto& handler : handlers) {
        TScopedBlockOverride scope(handler, 100);
        // The recorder is made anew for each handler, so exactly one entry means that one attempt
        // failed once.
        TErrorRecorder errors;
        const auto list = Layout(markdown, 600, &errors);
        ASSERT_EQ(errors.Names.size(), 1u);
        EXPECT_EQ(errors.Names[0], "test.chart");
        // The built-in code block and nothing of the attempt.
        EXPECT_EQ(list->ItemCount(), plain->ItemCount());
        EXPECT_EQ(list->Block(0).Height, plain->Block(0).Height);
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i))) {
                // The attempt's colour must be gone. The item count alone would not show which
                // rectangle had stayed.
                EXPECT_NE(rectangle->FillColor(), 0xFF000000u);
            }
        }
        // Without a sink the failure reaches the caller.
        EXPECT_THROW(Layout(markdown), EMarkdownError);
    }
}

// ---- Coloured code blocks ----

using K = TSyntaxTokenKind;

// Answers fixed tokens for every line, or throws from the given line (1-based) on.
class TScriptedHighlighter : public IMarkdownSyntaxHighlighter {
public:
    TScriptedHighlighter(std::vector<TSyntaxToken> tokens, int throwFromLine = 0)
        : FTokens(std::move(tokens)), FThrowFromLine(throwFromLine) {}
    // The state is simply the line number: it starts at 1 and each line returns the next one. The
    // highlighter itself keeps no count, which lets TokenizeLine stay const and one instance serve
    // several layouts.
    int32_t InitialState() const override { return 1; }
    TSyntaxLine TokenizeLine(QStringView, int32_t state) const override {
        if (FThrowFromLine > 0 && state >= FThrowFromLine)
            throw std::runtime_error("highlighter broke");
        return TSyntaxLine::Create(FTokens, state + 1);
    }

private:
    std::vector<TSyntaxToken> FTokens;
    int FThrowFromLine;
};

// A plain copy of the run properties that the colour tests compare. The defaulted equality allows
// a whole expected list in one EXPECT_EQ, which also catches missing and extra runs.
struct TRunView {
    QString Text;
    float Left;
    uint32_t Color;
    int StartOffset;
    TDisplayTextJoin Join;
    bool operator==(const TRunView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRunView. The stream is switched back to decimal after the colour; otherwise the offset would be
// printed in hexadecimal.
void PrintTo(const TRunView& run, std::ostream* out) {
    *out << "{\"" << run.Text.toStdString() << "\" at " << run.Left << " colour " << std::hex << run.Color << std::dec
         << " offset " << run.StartOffset << " join " << static_cast<int>(run.Join) << "}";
}

std::vector<TRunView> RunViews(const IMarkdownDisplayList& list) {
    std::vector<TRunView> views;
    for (const IDisplayTextRunPtr& run : TextRuns(list))
        views.push_back({run->Text(), run->Bounds().Left, run->Color(), run->StartOffset(), run->Join()});
    return views;
}

TEST(LayoutEngineCodeColours, TokensBecomeRunsInTheirThemeColours) {
    Testing::THighlighterRegistryScope highlighters(true);
    const TMarkdownTheme light = TMarkdownTheme::CreateLight();
    const auto list = Layout("```json\n{\"a\": 1}\n```");
    const uint32_t plain = light.GetTokenColor(K::PlainText);
    const uint32_t key = light.GetTokenColor(K::JsonKey);
    const uint32_t number = light.GetTokenColor(K::NumberLiteral);
    // Runs that continue a line have no join, so putting their texts together gives the line back
    // unchanged. On this single line each left edge is 24 + 8 * offset: the key at offset 1 is at
    // 32, the number at offset 6 is at 72.
    const TDisplayTextJoin none = TDisplayTextJoin::None;
    // The first run carries the block's own join.
    EXPECT_EQ(RunViews(*list), (std::vector<TRunView>{{"{", 24, plain, 0, TDisplayTextJoin::BlankLine},
                                                      {"\"a\"", 32, key, 1, none},
                                                      {": ", 56, plain, 4, none},
                                                      {"1", 72, number, 6, none},
                                                      {"}", 80, plain, 7, none}}));
    for (const IDisplayTextRunPtr& run : TextRuns(*list)) {
        // All the runs of a line share top, height and baseline; splitting it by colour must not
        // move any text vertically.
        EXPECT_EQ(run->Bounds().Top, 24);
        EXPECT_EQ(run->Bounds().Height(), 20);
        EXPECT_EQ(run->Baseline(), 16);
        EXPECT_EQ(run->SourceNode()->GetKind(), TMarkdownNodeKind::CodeBlock);
    }
    // Dark colours come from the dark theme.
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    EXPECT_EQ(TextRuns(*Layout("```json\n1\n```", 600, nullptr, dark))[0]->Color(),
              dark.GetTokenColor(K::NumberLiteral));
}

TEST(LayoutEngineCodeColours, TheLanguageIsTheInfoStringsFirstWordInAnyCase) {
    Testing::THighlighterRegistryScope highlighters(true);
    const uint32_t number = TMarkdownTheme().GetTokenColor(K::NumberLiteral);
    // Any whitespace ends the word, the tab after "Json" included. "json{.x}" is one word and so
    // another language, as is "jsonc"; neither matches by prefix. An indented block has no info
    // string at all.
    const struct {
        const char* Markdown;
        bool Coloured;
    } cases[] = {
        {"```json\n1\n```", true},   {"```JSON extra words\n1\n```", true}, {"~~~ Json\t{.numbers}\n1\n~~~", true},
        {"```jsonc\n1\n```", false}, {"```json{.x}\n1\n```", false},        {"```\n1\n```", false},
        {"    1\n", false},
    };
    for (const auto& c : cases) {
        const auto runs = TextRuns(*Layout(c.Markdown));
        ASSERT_EQ(runs.size(), 1u) << c.Markdown;
        EXPECT_EQ(runs[0]->Color() == number, c.Coloured) << c.Markdown;
        if (!c.Coloured) {
            EXPECT_EQ(runs[0]->Color(), TMarkdownTheme().CodeTextColor()) << c.Markdown;
        }
    }
}

TEST(LayoutEngineCodeColours, StatesCarryFromLineToLineAndBlankLinesStillJoin) {
    Testing::THighlighterRegistryScope highlighters(true);
    const TMarkdownTheme theme;
    const uint32_t comment = theme.GetTokenColor(K::Comment);
    const uint32_t plain = theme.GetTokenColor(K::PlainText);
    const auto list = Layout("```xml\n<!-- a\n\nb --> <x>\n```");
    EXPECT_EQ(RunViews(*list),
              (std::vector<TRunView>{{"<!-- a", 24, comment, 0, TDisplayTextJoin::BlankLine},
                                     {"b -->", 24, comment, 8, TDisplayTextJoin::BlankLine},
                                     {" <", 64, plain, 13, TDisplayTextJoin::None},
                                     {"x", 80, theme.GetTokenColor(K::TagName), 15, TDisplayTextJoin::None},
                                     {">", 88, plain, 16, TDisplayTextJoin::None}}));
    // The empty line has no run but keeps its row, so "b" is on the third line, at 64.
    EXPECT_EQ(TextRuns(*list)[1]->Bounds().Top, 24 + 2 * 20);
}

TEST(LayoutEngineCodeColours, DiffLinesLieOnTheirBackgrounds) {
    Testing::THighlighterRegistryScope highlighters(true);
    for (const TMarkdownTheme& theme : {TMarkdownTheme::CreateLight(), TMarkdownTheme::CreateDark()}) {
        const auto list = Layout("```diff\n@@ -1 +1 @@\n-old\n+new\n ctx\n```", 600, nullptr, theme);
        std::vector<std::pair<TLayoutRectF, uint32_t>> rectangles;
        // Rectangles and text go into one sequence, because later items are drawn over earlier
        // ones: a background listed after its text would cover it.
        QStringList order;
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i))) {
                rectangles.emplace_back(rectangle->Bounds(), rectangle->FillColor());
                order << QStringLiteral("rect");
            } else if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i))) {
                order << run->Text();
            }
        }
        // Line backgrounds span the whole box from 16 to 584, not just the text from 24. The hunk
        // header takes the row from 24 to 44, so the deleted line starts at 44 and the inserted
        // one at 64. The header and the context line have no background of their own.
        EXPECT_EQ(rectangles, (std::vector<std::pair<TLayoutRectF, uint32_t>>{
                                  {TLayoutRectF::Create(16, 16, 584, 16 + 4 * 20 + 16), theme.CodeBackgroundColor()},
                                  {TLayoutRectF::Create(16, 44, 584, 64), theme.DiffDeletedBackgroundColor()},
                                  {TLayoutRectF::Create(16, 64, 584, 84), theme.DiffInsertedBackgroundColor()}}));
        // Each background is drawn before the text of its line.
        EXPECT_EQ(order, (QStringList{"rect", "@@ -1 +1 @@", "rect", "-old", "rect", "+new", " ctx"}));
        const auto runs = TextRuns(*list);
        EXPECT_EQ(runs[0]->Color(), theme.GetTokenColor(K::Directive));
        EXPECT_EQ(runs[1]->Color(), theme.GetTokenColor(K::Deleted));
        EXPECT_EQ(runs[2]->Color(), theme.GetTokenColor(K::Inserted));
    }
}

TEST(LayoutEngineCodeColours, ALineWiderThanTheBlockWidensEveryBackground) {
    Testing::THighlighterRegistryScope highlighters(true);
    const TMarkdownTheme theme;
    // Width 200 leaves the block 16..184; the 30-character line ends at 24 + 240 = 264, so the block's and the
    // inserted line's backgrounds reach 264 + 8 padding, and the text runs keep their bounds.
    const QString wide = QStringLiteral("+") + QString(29, QLatin1Char('x'));
    const auto list = Layout(QStringLiteral("```diff\n") + wide + QStringLiteral("\n a\n```"), 200, nullptr, theme);
    std::vector<std::pair<TLayoutRectF, uint32_t>> rectangles;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i)))
            rectangles.emplace_back(rectangle->Bounds(), rectangle->FillColor());
    // The context line " a" has no background, so there are only two rectangles. The block's own
    // comes first in the list, yet it already has the width set by a line that follows it.
    EXPECT_EQ(rectangles, (std::vector<std::pair<TLayoutRectF, uint32_t>>{
                              {TLayoutRectF::Create(16, 16, 272, 16 + 2 * 20 + 16), theme.CodeBackgroundColor()},
                              {TLayoutRectF::Create(16, 24, 272, 44), theme.DiffInsertedBackgroundColor()}}));
    float textRight = 0;
    for (const auto& run : TextRuns(*list))
        textRight = std::max(textRight, run->Bounds().Right);
    EXPECT_EQ(textRight, 264);
}

TEST(LayoutEngineCodeColours, AFailingHighlighterLeavesTheBlockUncoloured) {
    Testing::THighlighterRegistryScope highlighters;
    // Line 1 is an inserted line with its background; line 2 fails.
    THighlighterRegistry::Register(
        QStringLiteral("sql"),
        std::make_shared<TScriptedHighlighter>(std::vector<TSyntaxToken>{TSyntaxToken::Create(K::Inserted, 1, 2)}, 2));
    const QString markdown = QStringLiteral("```SQL\n+a\nb\n```");
    const auto plain = Layout("```\n+a\nb\n```");
    TErrorRecorder errors;
    const auto list = Layout(markdown, 600, &errors);
    // The sink gets the language as the document spells it, "SQL", although the highlighter was
    // registered and found as "sql".
    EXPECT_EQ(errors.Names, (std::vector<QString>{"SQL"}));
    EXPECT_EQ(errors.Messages, (std::vector<QString>{"highlighter broke"}));
    EXPECT_EQ(DumpDisplayList(*list), DumpDisplayList(*plain));
    // Without a sink the failure reaches the caller, and the registry is free for the next use.
    EXPECT_THROW(Layout(markdown), std::runtime_error);
    IMarkdownSyntaxHighlighterPtr found;
    EXPECT_TRUE(THighlighterRegistry::TryGet(u"sql", found));
}

TEST(LayoutEngineCodeColours, TokensOutsideTheLineAreLeftOut) {
    Testing::THighlighterRegistryScope highlighters;
    // Token columns count from 1. On "abc" the token at column 0, the one at 50, the empty one and
    // the one with an undefined kind are dropped. The string token at 2 with length 100 is cut at
    // the line's end and gives "bc"; the uncovered "a" stays plain text.
    THighlighterRegistry::Register(QStringLiteral("odd"),
                                   std::make_shared<TScriptedHighlighter>(std::vector<TSyntaxToken>{
                                       TSyntaxToken::Create(K::Keyword, 0, 2),
                                       TSyntaxToken::Create(static_cast<K>(200), 1, 1),
                                       TSyntaxToken::Create(K::StringLiteral, 2, 100),
                                       TSyntaxToken::Create(K::Comment, 50, 1),
                                       TSyntaxToken::Create(K::Comment, 2, 0),
                                   }));
    const TMarkdownTheme theme;
    EXPECT_EQ(RunViews(*Layout("```odd\nabc\n```")),
              (std::vector<TRunView>{{"a", 24, theme.GetTokenColor(K::PlainText), 0, TDisplayTextJoin::BlankLine},
                                     {"bc", 32, theme.GetTokenColor(K::StringLiteral), 1, TDisplayTextJoin::None}}));
}

// ---- Narrow widths ----

bool IsSaneRect(const TLayoutRectF& r) {
    // The finite checks are not covered by the size checks: a rectangle with an infinite right
    // edge still has a width of at least 0. Empty rectangles are accepted.
    return std::isfinite(r.Left) && std::isfinite(r.Top) && std::isfinite(r.Right) && std::isfinite(r.Bottom) &&
           r.Width() >= 0 && r.Height() >= 0;
}

TEST(LayoutEngineNarrow, NoWidthGivesNegativeOrNanSizes) {
    const QString markdown = QStringLiteral(
        "# Heading\n\npara ![img](a.png) `code` text\n\n---\n\n```\ncode line\n```\n\n- item\n  1. nested\n\n"
        "> quote\n\n| a | b |\n|---|---|\n| c | d |\n\n$$\nx^2\n$$\n\n<div>\nhtml\n</div>\n");
    // The two paddings take 32, so 31, 32 and 33 leave -1, 0 and 1 for the content. That is where
    // an unclamped width would turn negative, and nested blocks lose their indent on top of it.
    for (float width : {0.0f, 1.0f, 10.0f, 31.0f, 32.0f, 33.0f, 50.0f}) {
        const auto list = Layout(markdown, width);
        for (int i = 0; i < list->ItemCount(); ++i)
            EXPECT_TRUE(IsSaneRect(list->Item(i)->Bounds()))
                << "width " << width << ": " << DumpDisplayList(*list).toStdString();
        EXPECT_TRUE(std::isfinite(list->Height()));
        EXPECT_TRUE(std::isfinite(list->ContentWidth()));
    }
}

TEST(LayoutEngineNarrow, DeepNestingNeedsNoDeepStack) {
    // The first block nests 20000 quotes and the second wraps one letter in thousands of emphasis
    // markers, so both block and inline nesting are covered. Parsing is done outside the small
    // stack, which limits the check to layout, dumping aside.
    const auto document = TMarkdown::Parse(QString(u'>').repeated(20000) + QStringLiteral(" x\n\n") +
                                               QString(u'*').repeated(5000) + u'y' + QString(u'*').repeated(5000),
                                           TMarkdownDialect::Gfm);
    OnSmallStack([&] {
        const auto list = TMarkdownLayoutEngine::LayoutDocument(document, 800, TMarkdownTheme(),
                                                                std::make_shared<TFixedMetricsMeasurer>());
        EXPECT_EQ(list->BlockCount(), 2);
        // Each quote level draws its own bar, so the bars and the text together exceed 20000
        // items.
        EXPECT_GT(list->ItemCount(), 20000);
    });
}

// ---- Incremental layout ----

TEST(LayoutEngineUpdate, EqualsAFullLayoutOfTheNewDocument) {
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const auto before = TMarkdown::Parse("One\n\nTwo\n\nThree", TMarkdownDialect::Gfm);
    const auto after = TMarkdown::Parse("One\n\n# New\n\nmore\n\nThree", TMarkdownDialect::Gfm);
    const auto previous = TMarkdownLayoutEngine::LayoutDocument(before, 400, theme, measurer);
    // Taken before the update, so that a change made to the shared items in place would show up in
    // the later comparison.
    const QString previousDump = DumpDisplayList(*previous);
    // The range says that from block 1 on, one old block became two new ones. No width is passed,
    // so the update has to take the 400 from the previous list to equal the full layout. "Three"
    // moves from 88 to 152: the heading is at 36 + 24 = 60, "more" at 60 + 40 + 16 = 116, and then
    // 20 + 16 follow.
    const auto updated =
        TMarkdownLayoutEngine::UpdateLayout(previous, after, TLayoutBlockRange::Create(1, 1, 2), &theme, measurer);
    const auto full = TMarkdownLayoutEngine::LayoutDocument(after, 400, theme, measurer);
    EXPECT_EQ(DumpDisplayList(*updated), DumpDisplayList(*full));
    // The moved items are copies: the previous list, which may still be shown, is as it was.
    EXPECT_EQ(DumpDisplayList(*previous), previousDump);
    // Only the two new blocks are laid out again; "Three" has the same content and is merely
    // moved.
    EXPECT_EQ(updated->RecomputedBlockIndexes(), (std::vector<int>{1, 2}));
    // An unmoved block reuses its items; a moved one gets copies.
    EXPECT_EQ(updated->Item(0), previous->Item(0));
    EXPECT_NE(updated->Item(updated->ItemCount() - 1), previous->Item(previous->ItemCount() - 1));
}

TEST(LayoutEngineUpdate, RangeAndBlockCountAreChecked) {
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const auto document = TMarkdown::Parse("One\n\nTwo", TMarkdownDialect::Gfm);
    const auto previous = TMarkdownLayoutEngine::LayoutDocument(document, 400, theme, measurer);
    // In the second case the range ends at 2 + 1 = 3, past the 2 previous blocks. In the last one
    // the range itself fits, but 2 - 1 + 2 = 3 blocks are expected and the document has 2, so the
    // document is compared with the range as well.
    const struct {
        IMarkdownDisplayListPtr List;
        TLayoutBlockRange Range;
        const char* Message;
    } cases[] = {
        {nullptr, {}, "Previous display list is required for incremental layout"},
        {previous, TLayoutBlockRange::Create(2, 1, 1),
         "Changed range (first 2, old 1, new 1) is invalid for 2 previous blocks"},
        {previous, TLayoutBlockRange::Create(0, -1, 0),
         "Changed range (first 0, old -1, new 0) is invalid for 2 previous blocks"},
        {previous, TLayoutBlockRange::Create(0, 1, 2), "Document has 2 blocks but the changed range expects 3"},
    };
    for (const auto& c : cases)
        EXPECT_ERROR_MESSAGE(EMarkdownError, c.Message,
                             TMarkdownLayoutEngine::UpdateLayout(c.List, document, c.Range, &theme, measurer));
}

// ---- Layout one block at a time ----

// Rows of the dump that start with prefix ("block " or "item "), in order.
QStringList DumpRows(const IMarkdownDisplayList& list, const QString& prefix) {
    QStringList rows;
    for (const QString& row : DumpDisplayList(list).split(u'\n'))
        if (row.startsWith(prefix))
            rows << row;
    return rows;
}

// Eight top-level blocks of different kinds. At a width of 200 the last paragraph needs 30 * 8 =
// 240 for the 168 available, so it has to wrap.
const char* const SessionMarkdown = "# Head\n\nOne *two* three\n\n- a\n- b\n\n  c\n\n> quote\n\n```cpp\nint x;\n```\n\n"
                                    "| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\nLast paragraph with more words";

TEST(LayoutEngineSession, ListsOnTheWayAreTheBeginningOfTheFinishedOne) {
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const auto document = TMarkdown::Parse(SessionMarkdown, TMarkdownDialect::Gfm);
    TMarkdownLayoutSession session(document, 200, &theme, measurer);
    // The first entry is taken before any block is laid out. The loop adds one per block, and
    // LayoutNextBlock returns false once none is left, so entry n has n blocks and there is one
    // entry more than blocks.
    std::vector<IMarkdownDisplayListPtr> partial{session.LaidOut()};
    while (session.LayoutNextBlock())
        partial.push_back(session.LaidOut());
    ASSERT_TRUE(session.IsComplete());
    const auto finished = session.Finish();
    const QStringList blocks = DumpRows(*finished, QStringLiteral("block "));
    const QStringList items = DumpRows(*finished, QStringLiteral("item "));
    ASSERT_EQ(partial.size(), static_cast<size_t>(document->GetChildCount()) + 1);
    for (size_t n = 0; n < partial.size(); ++n) {
        const IMarkdownDisplayList& list = *partial[n];
        // Every list made on the way still shows what it showed, while the session appended to the items.
        ASSERT_EQ(list.BlockCount(), static_cast<int>(n));
        EXPECT_EQ(DumpRows(list, QStringLiteral("block ")), blocks.mid(0, static_cast<qsizetype>(n)));
        EXPECT_EQ(DumpRows(list, QStringLiteral("item ")), items.mid(0, list.ItemCount()));
        // A partial list ends as a finished one does: the bottom of its last block plus the
        // padding, without that block's spacing below. With no block yet this gives 16 + 16 = 32,
        // the height of an empty document.
        const float bottom = n == 0 ? theme.ContentPadding()
                                    : list.Block(list.BlockCount() - 1).Top + list.Block(list.BlockCount() - 1).Height;
        EXPECT_EQ(list.Height(), bottom + theme.ContentPadding()) << n;
    }
    EXPECT_EQ(finished->ContentWidth(), partial.back()->ContentWidth());
}

TEST(LayoutEngineSession, SkippedBlocksAreEmptyAndTheRestIsLaidOutAsInTheWholeList) {
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const auto document = TMarkdown::Parse(SessionMarkdown, TMarkdownDialect::Gfm);
    const auto whole = TMarkdownLayoutEngine::LayoutDocument(document, 200, theme, measurer);
    const int skipped = 3;
    TMarkdownLayoutSession session(document, 200, &theme, measurer);
    // Blocks 0 to 2 are passed over and the layout goes on from y = 5000. They keep their places
    // in the block list, so the indexes of later blocks still match the document.
    session.SkipTo(skipped, 5000);
    EXPECT_EQ(session.LaidOutBlockCount(), skipped);
    EXPECT_EQ(session.Bottom(), 5000);
    // Finish lays out the blocks that are still open, here 3 to 7, so no loop over LayoutNextBlock
    // is needed.
    const auto list = session.Finish();
    ASSERT_EQ(list->BlockCount(), whole->BlockCount());
    for (int i = 0; i < skipped; ++i)
        EXPECT_EQ(list->Block(i), TLayoutBlockInfo::Create(0, 0, 5000, 0, 0, 0));
    // The same items, each as far below its block's top as in the whole list.
    const int firstWhole = whole->Block(skipped).FirstItemIndex;
    ASSERT_EQ(list->ItemCount(), whole->ItemCount() - firstWhole);
    for (int i = skipped; i < list->BlockCount(); ++i) {
        const TLayoutBlockInfo block = list->Block(i);
        const TLayoutBlockInfo wholeBlock = whole->Block(i);
        ASSERT_EQ(block.ItemCount, wholeBlock.ItemCount) << i;
        EXPECT_EQ(block.Height, wholeBlock.Height) << i;
        for (int k = 0; k < block.ItemCount; ++k) {
            const TLayoutRectF bounds = list->Item(block.FirstItemIndex + k)->Bounds();
            const TLayoutRectF wholeBounds = whole->Item(wholeBlock.FirstItemIndex + k)->Bounds();
            EXPECT_EQ(bounds.Left, wholeBounds.Left);
            // The two lists start at different heights, so only distances from the block's top can
            // be compared. They are differences of floats near 5000 and near the real position,
            // which may round differently; hence the tolerant comparison, while the left edges
            // must match exactly.
            EXPECT_FLOAT_EQ(bounds.Top - block.Top, wholeBounds.Top - wholeBlock.Top) << i << " item " << k;
        }
    }
    // Skipping only goes forward. After Finish all 8 blocks count as laid out, so a skip back to
    // block 1 is refused with an error instead of laying blocks out a second time.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Cannot skip to block 1 of 8 after 8 laid out", session.SkipTo(1, 0));
}

} // namespace
