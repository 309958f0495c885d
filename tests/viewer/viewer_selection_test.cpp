#include "lumora/core/base/defines.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

// Fixed metrics with the light theme: 8 px per character of body text, lines 20 high, content from (16, 16).
class ViewerSelectionTest : public ::testing::Test {
protected:
    TMarkdownTheme FTheme = TMarkdownTheme::CreateLight();
    TMarkdownViewerModel FModel{&FTheme, std::make_shared<TFixedMetricsMeasurer>()};

    void Show(const QString& text, float width = 600, float height = 400) {
        FModel.SetViewport(width, height);
        FModel.SetText(text);
    }

    int IndexOfRun(const QString& text, int occurrence = 0) const {
        const auto& list = FModel.DisplayList();
        for (int i = 0; i < list->ItemCount(); ++i) {
            auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i));
            if (run && run->Role() != TDisplayTextRunRole::Drawing && run->Text() == text && occurrence-- == 0)
                return i;
        }
        ADD_FAILURE() << "no run " << text.toStdString();
        return -1;
    }

    // The middle of character index of the run with that text.
    TLayoutPointF PointIn(const QString& runText, int index, int occurrence = 0) const {
        const auto run =
            std::dynamic_pointer_cast<IDisplayTextRun>(FModel.DisplayList()->Item(IndexOfRun(runText, occurrence)));
        const float advance = run->Font().Size / 2;
        return {run->Bounds().Left + advance * (float(index) + 0.5f), run->Bounds().Top + 1};
    }

    QString WordAt(const QString& runText, int index) {
        EXPECT_TRUE(FModel.SelectWordAt(PointIn(runText, index)));
        return FModel.SelectedText();
    }
};

TEST_F(ViewerSelectionTest, WordUnits) {
    Show("Hello, world  again");
    const QString run = "Hello, world  again";
    const struct {
        int Index;
        const char* Expected;
    } cases[] = {
        {0, "Hello"},  {4, "Hello"}, {5, ","},   // punctuation alone
        {6, " "},      {8, "world"}, {12, "  "}, // a run of spaces
        {18, "again"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordAt(run, c.Index), c.Expected) << c.Index;
    EXPECT_EQ(FModel.SelectionUnit(), TMarkdownViewerModel::TSelectionUnit::Word);
}

TEST_F(ViewerSelectionTest, WordsContinueAcrossEmphasisButNotSpacesOrCode) {
    Show("un*believ*able words and `code`");
    EXPECT_EQ(WordAt("believ", 2), "unbelievable");
    EXPECT_EQ(WordAt("un", 0), "unbelievable");
    EXPECT_EQ(WordAt("code", 1), "code");
}

TEST_F(ViewerSelectionTest, LineUnitsLeaveListMarkersOut) {
    Show("- first item\n- second *item*\n\nwrapped paragraph text goes on and on", 600);
    EXPECT_TRUE(FModel.SelectLineAt(PointIn("first item", 3)));
    EXPECT_EQ(FModel.SelectedText(), "first item");
    // On the bullet: the item's text, without the bullet.
    EXPECT_TRUE(FModel.SelectLineAt(PointIn("\u2022", 0, 1)));
    EXPECT_EQ(FModel.SelectedText(), "second item");
    EXPECT_EQ(FModel.SelectionUnit(), TMarkdownViewerModel::TSelectionUnit::Line);
}

// A "line" runs between line breaks of blocks (code lines, list items, paragraphs), not between wrapped
// or hard-broken lines of one paragraph.
TEST_F(ViewerSelectionTest, LineUnitsSpanAParagraphButNotACodeBlock) {
    Show("alpha beta gamma delta epsilon\\\nnext line\n\n```\nline a\nline b\n```", 120);
    const auto list = FModel.DisplayList();
    ASSERT_GE(list->ItemCount(), 4) << "the paragraph wraps";
    const TLayoutRectF second = list->Item(1)->Bounds();
    EXPECT_TRUE(FModel.SelectLineAt({second.Left + 2, second.Top + 1}));
    EXPECT_EQ(FModel.SelectedText(), "alpha beta gamma delta epsilon\nnext line");
    EXPECT_TRUE(FModel.SelectLineAt(PointIn("line b", 2)));
    EXPECT_EQ(FModel.SelectedText(), "line b");
}

TEST_F(ViewerSelectionTest, DraggingAfterADoubleClickGrowsByWordsAndKeepsTheFirst) {
    Show("one two three four");
    const QString run = "one two three four";
    ASSERT_TRUE(FModel.SelectWordAt(PointIn(run, 9))); // "three"
    FModel.SetSelectionExtent(PointIn(run, 5));        // into "two", leftwards
    EXPECT_EQ(FModel.SelectedText(), "two three");
    FModel.SetSelectionExtent(PointIn(run, 15)); // rightwards into "four"
    EXPECT_EQ(FModel.SelectedText(), "three four");
}

TEST_F(ViewerSelectionTest, CharacterDragAndNearestRun) {
    Show("first line\n\nsecond line");
    FModel.SetSelectionAnchor(PointIn("first line", 6));
    EXPECT_FALSE(FModel.HasSelection());     // anchor only
    FModel.SetSelectionExtent({1000, 5000}); // far below and right: the end of the last run
    EXPECT_EQ(FModel.SelectedText(), "line\n\nsecond line");
    FModel.ClearSelection();
    EXPECT_FALSE(FModel.HasSelection());
    EXPECT_EQ(FModel.SelectedText(), "");
}

TEST_F(ViewerSelectionTest, SeparatorsOfCopiedTextByJoin) {
    Show("para one\nsoft two  \nhard three\n\n- item\n\n```\ncode a\ncode b\n```");
    ASSERT_TRUE(FModel.SelectAll());
    EXPECT_EQ(FModel.SelectedText(), "para one soft two\nhard three\n\n\u2022 item\n\ncode a\ncode b");
}

TEST_F(ViewerSelectionTest, TypesetFormulasCopyAsTheirSource) {
    Show("a $x^2$ b\n\n$$\n\\frac{1}{2}\n$$");
    ASSERT_TRUE(FModel.SelectAll());
    EXPECT_EQ(FModel.SelectedText(), "a $x^2$ b\n\n$$\n\\frac{1}{2}\n$$");
    // A click on the formula's drawing selects its source as one word.
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("$x^2$", 0)));
    EXPECT_EQ(FModel.SelectedText(), "$x^2$");
}

TEST_F(ViewerSelectionTest, SelectionRectsOnePerVisualLine) {
    Show("ab cd\n\nef");
    ASSERT_TRUE(FModel.SelectAll());
    const auto rects = FModel.SelectionRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], TLayoutRectF::Create(16, 16, 56, 36));
    EXPECT_EQ(rects[1], TLayoutRectF::Create(16, 52, 32, 72));
}

// A repaint shows the part of a selection in view: its rectangles are the whole selection's that meet the
// viewport, and only the runs there are measured, however long the document.
TEST_F(ViewerSelectionTest, SelectionRectsWithinAViewportMeasureOnlyWhatIsInView) {
    auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    TMarkdownViewerModel model(&FTheme, measurer);
    model.SetViewport(600, 400);
    QStringList paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs << QStringLiteral("Paragraph %1 with *some* words").arg(i);
    model.SetText(paragraphs.join(QStringLiteral("\n\n")));
    ASSERT_TRUE(model.SelectAll());
    const std::vector<TLayoutRectF> whole = model.SelectionRects();
    for (const float top : {0.0f, 20000.0f, model.DisplayList()->Height() - 100}) {
        const TLayoutRectF viewport = TLayoutRectF::Create(0, top, 600, top + 400);
        std::vector<TLayoutRectF> expected;
        for (const TLayoutRectF& rect : whole)
            if (rect.Bottom >= viewport.Top && rect.Top <= viewport.Bottom)
                expected.push_back(rect);
        const int before = measurer->MeasureTextCount();
        EXPECT_EQ(model.SelectionRectsWithin(viewport), expected) << top;
        EXPECT_LT(measurer->MeasureTextCount() - before, 200) << "measured far beyond the view at " << top;
    }
    // A selection ending in view starts its rectangles at the view's top, not at the selection's start.
    model.SetSelectionAnchor(TLayoutPointF::Create(20, 20));
    model.SetSelectionExtent(TLayoutPointF::Create(104, 20040));
    const std::vector<TLayoutRectF> partial = model.SelectionRectsWithin(TLayoutRectF::Create(0, 20000, 600, 20400));
    ASSERT_FALSE(partial.empty());
    EXPECT_GE(partial.front().Bottom, 20000);
    EXPECT_EQ(partial.back().Right, 104);
}

// What the programs ask to enable their copy actions, without making the text: it agrees with SelectedText
// for selections ending anywhere, across empty table cells, a picture and code.
TEST_F(ViewerSelectionTest, HasSelectedTextAgreesWithTheSelectedText) {
    Show("Some text\n\n| a |   |\n|---|---|\n|   |   |\n|   | b |\n\n![pic](x.png)\n\n```\ncode\n```\n\nEnd");
    EXPECT_FALSE(FModel.HasSelectedText());
    ASSERT_TRUE(FModel.SelectAll());
    EXPECT_TRUE(FModel.HasSelectedText());
    const float height = FModel.DisplayList()->Height();
    int withText = 0, without = 0;
    for (const TLayoutPointF anchor :
         {TLayoutPointF::Create(20, 20), TLayoutPointF::Create(40, 60), TLayoutPointF::Create(300, height - 10)})
        for (float y = 0; y < height + 20; y += 7)
            for (float x = 0; x < 400; x += 30) {
                FModel.SetSelectionAnchor(anchor);
                FModel.SetSelectionExtent(TLayoutPointF::Create(x, y));
                const bool has = !FModel.SelectedText().isEmpty();
                EXPECT_EQ(FModel.HasSelectedText(), has) << anchor.X << "," << anchor.Y << " to " << x << "," << y;
                ++(has ? withText : without);
            }
    EXPECT_GT(withText, 0);
    EXPECT_GT(without, 0) << "some extents fall on the anchor";
}

TEST_F(ViewerSelectionTest, SelectedMarkdown) {
    const QString source = "# Title\n\nSome **bold** text.\n\n[ref]: http://r.example/\n";
    Show(source);
    ASSERT_TRUE(FModel.SelectAll());
    // The whole source, reference definitions included.
    EXPECT_EQ(FModel.SelectedMarkdown(), "# Title\n\nSome **bold** text.\n\n[ref]: http://r.example/\n");
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("bold", 1)));
    EXPECT_EQ(FModel.SelectedMarkdown(), "**bold**");
    TMarkdownSegment segment;
    ASSERT_TRUE(FModel.TryGetSelectionSourceSegment(segment));
    EXPECT_EQ(source.mid(segment.StartOffset - 1, segment.Length()), "bold");
}

TEST_F(ViewerSelectionTest, SelectedMarkdownInsideRawHtmlGivesTheBlocksOwnSource) {
    Show("before\n\n<div>\nhello\n</div>\n\nafter");
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("hello", 1)));
    EXPECT_EQ(FModel.SelectedMarkdown(), "<div>\nhello\n</div>");
}

// Runs in a table cell have no source range of their own; the table has one, and a selection in it copies
// the whole table.
TEST_F(ViewerSelectionTest, SelectedMarkdownInATableIsTheWholeTable) {
    const QString table = "| a | b |\n|---|---|\n| *one* | two |";
    Show("Intro text\n\n" + table + "\n\n> | x | y |\n> |---|---|\n> | 1 | 2 |\n\nAfter");
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("one", 1)));
    EXPECT_EQ(FModel.SelectedMarkdown(), table);
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("2", 0)));
    EXPECT_EQ(FModel.SelectedMarkdown(), QString("> | x | y |\n> |---|---|\n> | 1 | 2 |")) << "a table in a quote";
    // From a paragraph into a table: whole lines up to the table's end.
    FModel.SetSelectionAnchor(PointIn("Intro text", 6));
    FModel.SetSelectionExtent(PointIn("b", 0));
    EXPECT_EQ(FModel.SelectedMarkdown(), "Intro text\n\n" + table);
}

// A word of a code block copies the whole block, a drag into a display formula the whole formula: each with
// its closing fence, so that what follows a paste stays outside them.
TEST_F(ViewerSelectionTest, SelectedMarkdownClosesCodeAndFormulas) {
    Show(
        "```cpp\nint main() {\n    return 0;\n}\n```\n\n| a | b |\n|---|---|\n| one | two |\n\n$$\nx = 1\n$$\n\nafter");
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("int main() {", 5)));
    ASSERT_EQ(FModel.SelectedText(), "main");
    EXPECT_EQ(FModel.SelectedMarkdown(), QString("```cpp\nint main() {\n    return 0;\n}\n```"));
    FModel.SetSelectionAnchor(PointIn("one", 1));
    const auto formula = FModel.DisplayList()->Item(IndexOfRun("$$\nx = 1\n$$"))->Bounds();
    // Past the formula's middle, which takes it in whole.
    FModel.SetSelectionExtent({formula.Left + 0.75f * formula.Width(), (formula.Top + formula.Bottom) / 2});
    EXPECT_EQ(FModel.SelectedMarkdown(), QString("| a | b |\n|---|---|\n| one | two |\n\n$$\nx = 1\n$$"));
}

TEST_F(ViewerSelectionTest, SelectedMarkdownOfMadeUpTextIsTheTextAsShown) {
    // The table of contents is made by the parse, with no source of its own.
    Show("# One\n\n[TOC]\n\n# Two");
    const auto list = FModel.DisplayList();
    int tocEntry = -1;
    for (int i = 0, seen = 0; i < list->ItemCount(); ++i)
        if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i));
            run && run->Text() == "One" && seen++ == 1)
            tocEntry = i;
    ASSERT_GE(tocEntry, 0);
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("One", 1, 1)));
    TMarkdownSegment segment;
    EXPECT_FALSE(FModel.TryGetSelectionSourceSegment(segment));
    EXPECT_EQ(FModel.SelectedMarkdown(), "One");
}

TEST_F(ViewerSelectionTest, SelectionSurvivesARelayoutAtAnotherWidth) {
    Show("alpha beta gamma delta epsilon zeta", 600);
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("alpha beta gamma delta epsilon zeta", 25)));
    ASSERT_EQ(FModel.SelectedText(), "epsilon");
    FModel.SetViewport(120, 400);
    EXPECT_EQ(FModel.SelectedText(), "epsilon");
    FModel.SetText("new text");
    EXPECT_FALSE(FModel.HasSelection());
}

TEST_F(ViewerSelectionTest, UnitRangeNeedsAWordOrLineUnit) {
    Show("text");
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Unhandled selection unit: 0",
                         FModel.UnitRangeAt({0, 0}, TMarkdownViewerModel::TSelectionUnit::Character));
}

TEST_F(ViewerSelectionTest, NothingSelectableMakesGesturesFail) {
    Show("---");
    EXPECT_FALSE(FModel.HasSelectableText());
    EXPECT_FALSE(FModel.SelectAll());
    EXPECT_FALSE(FModel.SelectWordAt({20, 20}));
    FModel.SetSelectionAnchor({20, 20});
    EXPECT_FALSE(FModel.SelectionActive());
}

// --- Find ---

TEST_F(ViewerSelectionTest, NextAndPreviousWrapAround) {
    Show("cat one\n\nCat two\n\ncat three");
    TMarkdownFoundRange match;
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", match));
    EXPECT_EQ(match.ItemIndex, IndexOfRun("cat one"));
    EXPECT_EQ(FModel.MatchIndex("cat", {}), 0);
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", match));
    EXPECT_EQ(match.ItemIndex, IndexOfRun("Cat two"));
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", match));
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", match));
    EXPECT_EQ(match.ItemIndex, IndexOfRun("cat one")) << "after the last comes the first";
    ASSERT_TRUE(FModel.TrySelectPreviousMatch("cat", match));
    EXPECT_EQ(match.ItemIndex, IndexOfRun("cat three")) << "before the first comes the last";
    EXPECT_EQ(FModel.MatchIndex("cat", {}), 2);
    EXPECT_EQ(FModel.SelectedText(), "cat");

    EXPECT_EQ(FModel.MatchCount("cat"), 3);
    EXPECT_EQ(FModel.MatchCount("cat", TMarkdownFindOptions::Create(true, false)), 2);
    // With the case matched, the next match after the first skips "Cat".
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", TMarkdownFindOptions::Create(true, false), match));
    EXPECT_EQ(match.ItemIndex, IndexOfRun("cat one"));
    EXPECT_FALSE(FModel.TrySelectNextMatch("dog", match));
    EXPECT_EQ(match, TMarkdownFoundRange{});
}

TEST_F(ViewerSelectionTest, AnEmptySelectionFindsTheMatchStartingThere) {
    Show("xx cat cat");
    TLayoutPointF boundary = PointIn("xx cat cat", 3);
    boundary.X -= 4;
    FModel.SetSelectionAnchor(boundary);
    TMarkdownFoundRange match;
    ASSERT_TRUE(FModel.TrySelectNextMatch("cat", match));
    EXPECT_EQ(match.StartCharacter, 4);
    EXPECT_EQ(FModel.MatchIndex("cat", {}), 0);
    ASSERT_TRUE(FModel.SelectWordAt(PointIn("xx cat cat", 0)));
    EXPECT_EQ(FModel.MatchIndex("cat", {}), -1);
}

TEST_F(ViewerSelectionTest, MatchesInsideOneFormulaCountOnce) {
    Show("$a+a+a$ and a");
    EXPECT_EQ(FModel.FindText("a").size(), 5u); // three in the formula's source, "and" and "a"
    EXPECT_EQ(FModel.MatchCount("a"), 3);
    FModel.HighlightMatches("a");
    EXPECT_EQ(FModel.HighlightCount(), 3);
    TMarkdownFoundRange match;
    ASSERT_TRUE(FModel.TrySelectNextMatch("a", match));
    EXPECT_EQ(FModel.SelectedText(), "$a+a+a$");
}

TEST_F(ViewerSelectionTest, HighlightsAreKeptAcrossLayoutsAndClipToTheViewport) {
    Show("cat\n\ndog\n\ncat");
    FModel.HighlightMatches("cat");
    ASSERT_EQ(FModel.HighlightCount(), 2);
    // The first lies at 16..36: a viewport starting at its bottom still gets it.
    EXPECT_EQ(FModel.HighlightRectsWithin(TLayoutRectF::Create(0, 36, 600, 60)).size(), 1u);
    EXPECT_EQ(FModel.HighlightRectsWithin(TLayoutRectF::Create(0, 37, 600, 87)).size(), 0u);
    EXPECT_EQ(FModel.HighlightRectsWithin(TLayoutRectF::Create(0, 0, 600, 200)).size(), 2u);
    FModel.SetText("cat cat cat");
    EXPECT_EQ(FModel.HighlightCount(), 3);
    FModel.ClearHighlights();
    EXPECT_EQ(FModel.HighlightCount(), 0);
}

TEST_F(ViewerSelectionTest, ScrollTargetCentresTheMatch) {
    QStringList paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs << (i == 20 ? QStringLiteral("needle") : QStringLiteral("hay %1").arg(i));
    Show(paragraphs.join("\n\n"), 600, 100);
    TMarkdownFoundRange match;
    ASSERT_TRUE(FModel.TrySelectNextMatch("needle", match));
    float offset = 0;
    ASSERT_TRUE(FModel.TryGetScrollTarget(match, offset));
    const float top = FModel.DisplayList()->Item(match.ItemIndex)->Bounds().Top;
    EXPECT_FLOAT_EQ(offset, top - 40); // (100 - 20) / 2 above the match
    FModel.SetScrollOffset(offset);
    EXPECT_FALSE(FModel.TryGetScrollTarget(match, offset));
}

// --- Scroll synchronisation with the source ---

TEST_F(ViewerSelectionTest, SourceLinesFollowEachLayout) {
    Show("a\n\nb");
    EXPECT_EQ(FModel.SourceLineToScrollOffset(2), 52);
    EXPECT_EQ(FModel.ScrollOffsetToSourceLine(52), 2);
    FModel.SetText("x\n\ny\n\nz");
    EXPECT_EQ(FModel.SourceLineToScrollOffset(4), 88);
    FModel.SetViewport(16 + 8 * 3, 400); // wraps nothing here, but lays out again
    EXPECT_EQ(FModel.ScrollOffsetToSourceLine(88), 4);
}

} // namespace
