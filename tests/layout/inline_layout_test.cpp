#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/inline_layout.h"
#include "lumora/layout/engine/layout_engine.h"

#include "tests/support/display_items.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::TextRuns;

// Fixed metrics: 16 px → 8 per character, line 20, baseline 16. Content starts at x = 16, so a layout
// width W leaves W - 32 for the text.
IMarkdownDisplayListPtr Layout(const QString& markdown, float width = 600,
                               IMarkdownImageSizeProvider* imageSizes = nullptr) {
    return TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm), width,
                                                 TMarkdownTheme::CreateLight(),
                                                 std::make_shared<TFixedMetricsMeasurer>(), imageSizes);
}

using IDisplayImagePtr = std::shared_ptr<IDisplayImage>;

std::vector<IDisplayImagePtr> Images(const IMarkdownDisplayList& list) {
    return Testing::ItemsOf<IDisplayImage>(list);
}

QStringList RunTexts(const IMarkdownDisplayList& list) {
    QStringList texts;
    for (const auto& run : TextRuns(list))
        texts << run->Text();
    return texts;
}

class TSizes : public IMarkdownImageSizeProvider {
public:
    explicit TSizes(TLayoutSizeF size) : FSize(size) {}
    bool TryGetImageSize(const QString&, TLayoutSizeF& size) override {
        size = FSize;
        return true;
    }

private:
    TLayoutSizeF FSize;
};

TEST(InlineWrapping, GreedyLinesJoinWithTheirSpaces) {
    // 80 px of text: "aaa bbb" is 56, "aaa bbb ccc" 88.
    const auto list = Layout("aaa bbb ccc ddd", 112);
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->Text(), "aaa bbb");
    EXPECT_EQ(runs[0]->Bounds(), TLayoutRectF::Create(16, 16, 72, 36));
    EXPECT_EQ(runs[1]->Text(), "ccc ddd");
    EXPECT_EQ(runs[1]->Bounds(), TLayoutRectF::Create(16, 36, 72, 56));
    EXPECT_EQ(runs[1]->Join(), TDisplayTextJoin::Space);
    EXPECT_EQ(runs[1]->StartOffset(), 8);
    EXPECT_EQ(list->Block(0).Height, 40);
}

TEST(InlineWrapping, EdgeSpacesVanishInnerSpacesStay) {
    // Several spaces stay in the run as one atom of their measured width.
    auto runs = TextRuns(*Layout("a   b"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->Text(), "a   b");
    EXPECT_EQ(runs[0]->Bounds().Width(), 5 * 8);
    // A code span keeps the spaces at a paragraph's edges; they still give no items.
    runs = TextRuns(*Layout("`  a  `"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]->Text(), "a");
    EXPECT_EQ(runs[0]->Bounds().Left, 16);
    // A line break inside a wrapped run's spaces drops them.
    EXPECT_EQ(RunTexts(*Layout("aaaa    bbbb", 32 + 40)), (QStringList{"aaaa", "bbbb"}));
}

// A styled word and what touches it without a space wrap as one word: no line starts with the comma after
// an emphasis. Only a group wider than the line breaks between its atoms.
TEST(InlineWrapping, AtomsWithoutSpaceBetweenThemWrapTogether) {
    struct TCase {
        const char* Markdown;
        float Width;
        std::vector<const char*> Lines; // run texts per line, joined by "|"
    };
    const TCase cases[] = {
        {"aaaa bbbb *emphasised*, more", 180, {"aaaa bbbb", "emphasised|, more"}},
        {"aaaa **bold**er text", 112, {"aaaa", "bold|er", "text"}},
        {"aa *x*`code`, end", 88, {"aa", "x|code|,", "end"}},
        // Wider than a line: the group breaks at its atoms as before.
        {"a **bold**erer", 80, {"a |bold", "erer"}},
    };
    for (const TCase& c : cases) {
        const auto runs = TextRuns(*Layout(QString::fromUtf8(c.Markdown), c.Width));
        QStringList lines;
        float top = -1;
        for (const auto& run : runs) {
            if (run->Bounds().Top != top)
                lines << QString();
            else
                lines.back() += QLatin1Char('|');
            lines.back() += run->Text();
            top = run->Bounds().Top;
        }
        QStringList expected;
        for (const char* line : c.Lines)
            expected << QString::fromUtf8(line);
        EXPECT_EQ(lines.join(u'/').toStdString(), expected.join(u'/').toStdString()) << c.Markdown << " at " << c.Width;
    }
}

TEST(InlineWrapping, LongWordsBreakIntoLineWidePieces) {
    const auto runs = TextRuns(*Layout("abcdefghij", 32 + 32));
    ASSERT_EQ(runs.size(), 3u);
    const QStringList expected{"abcd", "efgh", "ij"};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i]->Text(), expected[static_cast<qsizetype>(i)]);
        EXPECT_EQ(runs[i]->StartOffset(), 4 * static_cast<int>(i));
        EXPECT_EQ(runs[i]->Bounds().Top, 16 + 20 * static_cast<float>(i));
    }
    EXPECT_EQ(runs[1]->Join(), TDisplayTextJoin::Adjacent);
    EXPECT_EQ(runs[2]->Join(), TDisplayTextJoin::Adjacent);
}

// A long unbroken word (pasted data) costs a few measurements per line, not one per character, and the text
// measured adds up to little more than the word: each piece once, and where the text shapes pair by pair
// three code points instead of the piece a code point longer. Every piece is still the longest that fits,
// also when the room changes between words of the paragraph.
TEST(InlineWrapping, BreakingALongWordMeasuresAFewTimesPerLine) {
    const auto pseudoRandom = [](qsizetype length, QStringView alphabet) {
        QString line;
        uint32_t seed = 1;
        for (qsizetype i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            line += alphabet[(seed >> 16) % alphabet.size()];
        }
        return line;
    };
    const struct {
        const char* Name;
        QString Word;
    } cases[] = {
        {"one letter", QString(20000, u'x')},
        {"1 MB of base64",
         pseudoRandom(1024 * 1024, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
        const auto list = TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(c.Word, TMarkdownDialect::Gfm),
                                                                32 + 800, TMarkdownTheme::CreateLight(), measurer);
        const QStringList texts = RunTexts(*list);
        const qsizetype lines = (c.Word.size() + 99) / 100;
        ASSERT_EQ(texts.size(), lines);
        for (qsizetype i = 0; i + 1 < lines; ++i)
            ASSERT_EQ(texts[i].size(), 100) << i;
        EXPECT_EQ(texts.join(QString()), c.Word);
        // One measurement per pair of code points, at most 64 * 64, comes on top.
        EXPECT_LT(measurer->MeasureTextCount(), 3 * lines + 64 * 64 + 64);
        EXPECT_LT(measurer->MeasuredUnits(), c.Word.size() * 11 / 10);
    }

    for (float room : {7.0f, 8.0f, 36.0f, 100.0f}) {
        const QStringList pieces = RunTexts(*Layout(QStringLiteral("abcdefghijklmnopqrstuvwxyz"), 32 + room));
        const qsizetype fit = std::max<qsizetype>(1, static_cast<qsizetype>(room / 8 + 0.01f));
        ASSERT_FALSE(pieces.isEmpty());
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_EQ(pieces[i].size(), fit) << room;
        EXPECT_EQ(pieces.join(QString()), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    }
}

// Fixed metrics, but "ffi" shapes narrower than its pairs say (a ligature of three): 18 px where "ff" and "fi"
// are 16 each. Widths still grow with the text.
class TTripleLigatureMeasurer : public TFixedMetricsMeasurer {
public:
    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override {
        TLayoutSizeF size = TFixedMetricsMeasurer::MeasureText(text, font);
        size.Width -= 6 * static_cast<float>(text.count(QStringLiteral("ffi")));
        return size;
    }
};

// Where the text does not shape pair by pair, a piece is still the longest that fits: the one a code point
// longer is measured instead of estimated from its pairs.
TEST(InlineWrapping, BreakingALongWordKeepsTheLongestPieceWhereShapingSpansThreeCodePoints) {
    QString word;
    uint32_t seed = 7;
    while (word.size() < 3000) {
        seed = seed * 1103515245u + 12345u;
        word += u"ffix"[(seed >> 16) % 4];
    }
    TTripleLigatureMeasurer widths;
    const TMarkdownFontStyle font = TMarkdownTheme::CreateLight().BaseFont();
    for (float room = 40; room <= 140; room += 3) {
        QStringList expected;
        for (qsizetype start = 0; start < word.size();) {
            qsizetype end = start + 1;
            while (end < word.size() &&
                   widths.MeasureText(word.mid(start, end + 1 - start), font).Width <= room + 0.01f)
                ++end;
            expected << word.mid(start, end - start);
            start = end;
        }
        const auto list = TMarkdownLayoutEngine::LayoutDocument(TMarkdown::Parse(word, TMarkdownDialect::Gfm),
                                                                32 + room, TMarkdownTheme::CreateLight(),
                                                                std::make_shared<TTripleLigatureMeasurer>());
        ASSERT_EQ(RunTexts(*list), expected) << room;
    }
}

TEST(InlineWrapping, BreakingNeverSplitsASurrogatePair) {
    // Each emoji is two UTF-16 units, 16 px; 8 px of room would otherwise cut them in half.
    const QString word = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x81x");
    for (float room : {0.0f, 8.0f, 16.0f, 24.0f}) {
        const QStringList texts = RunTexts(*Layout(word, 32 + room));
        EXPECT_EQ(texts.join(QString()), word) << room;
        for (const QString& text : texts) {
            EXPECT_FALSE(text.front().isLowSurrogate()) << room;
            EXPECT_FALSE(text.back().isHighSurrogate()) << room;
        }
    }
}

// An alt text is put together from literals that share the source's buffer: deep in a large document it
// still holds its own characters only, for as long as its item lives.
TEST(InlineImages, AltTextsDeepInALargeSourceHoldOnlyTheirText) {
    const QString padding(2 * 1024 * 1024, QChar(u'x'));
    const auto images = Images(*Layout(padding + QStringLiteral("\n\n![part *of* it](x.png)")));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->AltText(), "part of it");
    EXPECT_LT(images[0]->AltText().capacity(), 256);
}

TEST(InlineImages, SizesAreScaledToTheRoomAndNeverOverflow) {
    // No provider: the 120 x 90 placeholder.
    auto images = Images(*Layout("![a](x.png)"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->Bounds(), TLayoutRectF::Create(16, 16, 136, 106));
    EXPECT_EQ(images[0]->Source(), "x.png");
    EXPECT_EQ(images[0]->AltText(), "a");

    // A known size wider than the content is scaled down proportionally.
    TSizes large({1136, 400});
    images = Images(*Layout("![*alt* text](x.png)", 600, &large));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->Bounds(), TLayoutRectF::Create(16, 16, 584, 216));
    EXPECT_EQ(images[0]->AltText(), "alt text");

    // Inside a quote the room is smaller still; at any width the image stays within the content.
    for (float width : {0.0f, 10.0f, 40.0f, 100.0f, 300.0f}) {
        for (const char* markdown : {"![a](x.png)", "> - ![a](x.png)"}) {
            const auto list = Layout(markdown, width, &large);
            const auto found = Images(*list);
            ASSERT_EQ(found.size(), 1u);
            const TLayoutRectF bounds = found[0]->Bounds();
            EXPECT_GE(bounds.Width(), 0);
            EXPECT_GE(bounds.Height(), 0);
            EXPECT_LE(bounds.Right, std::max(width - 16, bounds.Left)) << markdown << " at " << width;
        }
    }
}

TEST(InlineImages, TextSitsOnItsBaselineAndTheImageOnTheLineTop) {
    const auto list = Layout("ab ![i](x.png) cd");
    const auto runs = TextRuns(*list);
    const auto images = Images(*list);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(images[0]->Bounds().Top, 16);
    // Text alone decides the baseline: the runs start at the line top.
    EXPECT_EQ(runs[0]->Bounds().Top, 16);
    EXPECT_EQ(runs[1]->Bounds().Left, 16 + 24 + 120);
    EXPECT_EQ(list->Block(0).Height, 90);
}

TEST(InlineStyles, LinksEmphasisAndCodeSpans) {
    const auto list = Layout("[go **far**](u) `c`");
    const auto runs = TextRuns(*list);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0]->Node()->GetKind(), TMarkdownNodeKind::Link);
    EXPECT_EQ(runs[0]->SourceNode()->GetKind(), TMarkdownNodeKind::Text);
    EXPECT_TRUE(runs[0]->Font().Underline);
    EXPECT_EQ(runs[0]->Color(), TMarkdownTheme().LinkColor());
    EXPECT_TRUE(runs[1]->Font().Bold);
    EXPECT_EQ(runs[1]->Node(), runs[0]->Node());
    EXPECT_EQ(runs[3]->Text(), "c");
    EXPECT_EQ(runs[3]->Font().FamilyName, TMarkdownTheme().CodeFont().FamilyName);
    // The code span's background reaches 3 px beyond the text on both sides.
    bool found = false;
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto rectangle = std::dynamic_pointer_cast<IDisplayRectangle>(list->Item(i));
        if (rectangle && rectangle->FillColor() == TMarkdownTheme().CodeSpanBackgroundColor()) {
            EXPECT_EQ(rectangle->Bounds().Left, runs[3]->Bounds().Left - 3);
            EXPECT_EQ(rectangle->Bounds().Right, runs[3]->Bounds().Right + 3);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// The background is drawn after the text before it, so it reaches left only as far as that text's last glyph
// ends: into a space, but never over a glyph right before the code.
TEST(InlineStyles, CodeSpanBackgroundLeavesTheGlyphBeforeItUncovered) {
    struct TCase {
        const char* Markdown;
        float Outset;
    };
    const TCase cases[] = {
        {"auto-generated (`true`)", 0}, {"a**b**`c`", 0}, {"$x$`c`", 0}, {"a `c`", 3}, {"a  `c`", 3},
        {"`c` at the start", 3},
    };
    const uint32_t background = TMarkdownTheme().CodeSpanBackgroundColor();
    for (const TCase& c : cases) {
        const auto list = Layout(QString::fromUtf8(c.Markdown));
        IDisplayTextRunPtr code;
        for (const auto& run : TextRuns(*list))
            if (run->Text() == "c" || run->Text() == "true")
                code = run;
        ASSERT_TRUE(code) << c.Markdown;
        int rectangles = 0;
        for (const auto& rectangle : Testing::ItemsOf<IDisplayRectangle>(*list)) {
            if (rectangle->FillColor() != background)
                continue;
            ++rectangles;
            EXPECT_EQ(rectangle->Bounds().Left, code->Bounds().Left - c.Outset) << c.Markdown;
            EXPECT_EQ(rectangle->Bounds().Right, code->Bounds().Right + 3) << c.Markdown;
        }
        EXPECT_EQ(rectangles, 1) << c.Markdown;
    }
}

// Code in a heading stays part of the heading: the code font's family and colours at the size and weight of
// the text around it, and upright as code is.
TEST(InlineStyles, CodeTakesTheSizeAndWeightOfTheTextAroundIt) {
    struct TCase {
        const char* Markdown;
        float Size;
        bool Bold;
    };
    const TCase cases[] = {
        {"### `zlib.inflateSync(buffer)`", 24, true},
        {"# a <code>b</code>", 32, true},
        {"plain `c`", 16, false},
        {"**bold `c`**", 16, true},
        {"*em `c`*", 16, false},
        {"x<small>`c`</small>", 16 * 0.85f, false},
    };
    TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    theme.SetCodeFont(TMarkdownFontStyle::Create(QStringLiteral("Consolas"), 13, false, true));
    for (const TCase& c : cases) {
        const auto list = TMarkdownLayoutEngine::LayoutDocument(
            TMarkdown::Parse(QString::fromUtf8(c.Markdown), TMarkdownDialect::Gfm), 600, theme,
            std::make_shared<TFixedMetricsMeasurer>());
        IDisplayTextRunPtr code;
        for (const auto& run : TextRuns(*list))
            if (run->Color() == theme.CodeTextColor() && run->Font().FamilyName == QStringLiteral("Consolas"))
                code = run;
        ASSERT_TRUE(code) << c.Markdown;
        EXPECT_EQ(code->Font().Size, c.Size) << c.Markdown;
        EXPECT_EQ(code->Font().Bold, c.Bold) << c.Markdown;
        EXPECT_TRUE(code->Font().Italic) << c.Markdown << ": the code font's own style";
    }
}

TEST(InlineHtmlStyles, TagsChangeTheStyleUpToTheirClosingTag) {
    // Subscript: 12 px, shifted 4 px down (0.25 of the 16 px baseline); the closing tag restores exactly.
    auto runs = TextRuns(*Layout("a<sub>b</sub>c"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1]->Font().Size, 12);
    EXPECT_EQ(runs[1]->Bounds().Top, 16 + 16 - 12 + 4);
    EXPECT_TRUE(runs[2]->Font().SameAs(runs[0]->Font()));
    EXPECT_EQ(runs[2]->Bounds().Top, runs[0]->Bounds().Top);

    struct TCase {
        const char* Markdown;
        std::vector<bool> Bold;
    };
    const TCase cases[] = {
        {"a <b>b</b> c", {false, true, false}},
        {"a </b>b c", {false, false}},        // closing without opening: ignored
        {"*a <b>b* c", {false, true, false}}, // unclosed: lasts to the end of its element only
        // A closing tag inside another element does not match: bold lasts to the paragraph's end.
        {"<b>a *b</b> c* d", {true, true, true, true}},
    };
    for (const TCase& c : cases) {
        runs = TextRuns(*Layout(c.Markdown));
        ASSERT_EQ(runs.size(), c.Bold.size()) << c.Markdown;
        for (size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i]->Font().Bold, c.Bold[i]) << c.Markdown << " run " << i;
    }
}

TEST(InlineHtmlStyles, AnchorsLinkOnlyToSafeDecodedAddresses) {
    auto runs = TextRuns(*Layout("<a href=\"x?a=1&amp;b=2\" title=\"t\">go</a> on"));
    ASSERT_EQ(runs.size(), 2u);
    auto link = dynamic_pointer_cast<IMarkdownLink>(runs[0]->Node());
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetDestination(), "x?a=1&b=2");
    EXPECT_TRUE(runs[0]->Font().Underline);
    EXPECT_FALSE(runs[1]->Font().Underline);

    for (const char* markdown : {"<a href=\"javascript:alert(1)\">go</a>", "<a href=\"JaVa&#x53;cript:x\">go</a>",
                                 "<a title=\"x\">go</a>", "<a data-href=\"x\">go</a>"}) {
        runs = TextRuns(*Layout(markdown));
        ASSERT_EQ(runs.size(), 1u) << markdown;
        EXPECT_EQ(runs[0]->Node()->GetKind(), TMarkdownNodeKind::Text) << markdown;
        EXPECT_FALSE(runs[0]->Font().Underline) << markdown;
    }
}

TEST(InlineHtmlStyles, BreakTagEndsTheLine) {
    const auto runs = TextRuns(*Layout("a<br>b"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1]->Bounds().Top, 36);
    EXPECT_EQ(runs[1]->Join(), TDisplayTextJoin::HardBreak);
}

TEST(InlineWrapper, EmptyInputAndLoneHardBreak) {
    TFixedMetricsMeasurer measurer;
    std::vector<IDisplayItemPtr> items;
    const TMarkdownFontStyle font = TMarkdownTheme().BaseFont();
    {
        TInlineWrapper wrapper(measurer, items, 0, 10, 100, font, 0);
        EXPECT_EQ(wrapper.Finish(), 0);
    }
    {
        TInlineWrapper wrapper(measurer, items, 0, 10, 100, font, 0);
        TInlineAtom hardBreak;
        hardBreak.Kind = TInlineAtomKind::HardBreakToken;
        wrapper.AddAtom(hardBreak);
        EXPECT_EQ(wrapper.Finish(), 20);
    }
    EXPECT_TRUE(items.empty());
    TInlineWrapper wrapper(measurer, items, 0, 0, 100, font, 0);
    TInlineAtom odd;
    odd.Kind = static_cast<TInlineAtomKind>(9);
    EXPECT_THROW(wrapper.AddAtom(odd), EMarkdownError);
}

TEST(InlineMath, FormulaKeepsItsMarkdownForCopying) {
    const auto runs = TextRuns(*Layout("a $x$ b"));
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1]->Role(), TDisplayTextRunRole::Drawing);
    EXPECT_EQ(runs[1]->Text(), "x");
    EXPECT_TRUE(runs[1]->Font().Italic);
    // The invisible run carries the Markdown in the text's own font, over the formula's width.
    EXPECT_EQ(runs[2]->Role(), TDisplayTextRunRole::Source);
    EXPECT_EQ(runs[2]->Text(), "$x$");
    EXPECT_EQ(runs[2]->Font(), TMarkdownTheme::CreateLight().BaseFont());
    EXPECT_EQ(runs[2]->Bounds(), TLayoutRectF::Create(16 + 16, 16, 16 + 24, 36));
    EXPECT_EQ(runs[3]->Bounds().Left, 16 + 16 + 8);
}

// Math fonts reach far above and below their letters: here a line of the math family is three times its size.
class TTallMathMeasurer final : public TFixedMetricsMeasurer {
public:
    float LineHeight(const TMarkdownFontStyle& font) override {
        return IsMath(font) ? 3 * font.Size : TFixedMetricsMeasurer::LineHeight(font);
    }
    float Baseline(const TMarkdownFontStyle& font) override {
        return IsMath(font) ? 2 * font.Size : TFixedMetricsMeasurer::Baseline(font);
    }

private:
    static bool IsMath(const TMarkdownFontStyle& font) {
        return font.FamilyName == TMarkdownTheme().MathFont().FamilyName;
    }
};

// What a formula draws has the formula's own box, so that it stays inside the line (or display block) it
// belongs to however tall its font's lines are: page breaks keep whole lines by these boxes.
TEST(InlineMath, FormulaItemsStayInsideTheirLine) {
    const auto list = TMarkdownLayoutEngine::LayoutDocument(
        TMarkdown::Parse(QStringLiteral("$x_{1}$ is sample 1\n\n"
                                        "A line with $\\frac{a}{b}$ in it.\n\n"
                                        "# Heading $y^2$\n\n"
                                        "$$\\sum_{k=1}^{n} k$$\n"),
                         TMarkdownDialect::Gfm),
        600, TMarkdownTheme::CreateLight(), std::make_shared<TTallMathMeasurer>());
    ASSERT_EQ(list->BlockCount(), 4);
    int drawn = 0;
    for (int b = 0; b < list->BlockCount(); ++b) {
        const TLayoutBlockInfo block = list->Block(b);
        for (int i = block.FirstItemIndex; i < block.FirstItemIndex + block.ItemCount; ++i) {
            const TLayoutRectF bounds = list->Item(i)->GetBounds();
            EXPECT_GE(bounds.Top, block.Top) << "block " << b << " item " << i;
            EXPECT_LE(bounds.Bottom, block.Top + block.Height) << "block " << b << " item " << i;
            const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i));
            drawn += run && run->GetRole() == TDisplayTextRunRole::Drawing;
        }
    }
    EXPECT_GE(drawn, 10);
}

// Only a space at the start of a line is skipped: a formula that opens a paragraph, list item, quote, table
// cell or wrapped line keeps the space after it.
TEST(InlineMath, TheSpaceAfterAFormulaThatOpensALineStays) {
    const struct {
        const char* Markdown;
        float Width;
    } cases[] = {
        {"$x$ versus text", 600},
        {"- $x$ versus text", 600},
        {"> $x$ versus text", 600},
        {"| a |\n|---|\n| $x$ versus text |", 600},
        // "aaaaaaaa" fills the first line; the formula opens the second.
        {"aaaaaaaa $x$ vs", 32 + 64},
    };
    for (const auto& c : cases) {
        const auto runs = TextRuns(*Layout(QString::fromUtf8(c.Markdown), c.Width));
        const auto source = std::find_if(runs.begin(), runs.end(),
                                         [](const auto& run) { return run->Role() == TDisplayTextRunRole::Source; });
        ASSERT_NE(source, runs.end()) << c.Markdown;
        ASSERT_NE(source + 1, runs.end()) << c.Markdown;
        const auto& next = *(source + 1);
        EXPECT_TRUE(next->Text().startsWith(u' ')) << c.Markdown << ": " << next->Text().toStdString();
        EXPECT_EQ(next->Bounds().Left, (*source)->Bounds().Right) << c.Markdown;
        EXPECT_EQ(next->Bounds().Top, (*source)->Bounds().Top) << c.Markdown;
    }
}

TEST(InlineMath, FormulaTakesTheSizeOfItsTextAndRaisesTheLine) {
    // In a level-one heading the formula is set at the heading's size.
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    auto runs = TextRuns(*Layout("# $x$"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0]->Font().Size, theme.GetHeadingFont(1).Size);
    // A display fraction reaches above and below the text's own line: the line is as high as the fraction
    // needs (18.24 above the baseline, 11.04 below), and the text shares the fraction's baseline.
    const auto list = Layout("a $$\\frac{a}{c}$$");
    runs = TextRuns(*list);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_FLOAT_EQ(runs[0]->Bounds().Top + runs[0]->Baseline(), 16 + 18.24f);
    EXPECT_FLOAT_EQ(list->Block(0).Height, 18.24f + 11.04f);
}

} // namespace
