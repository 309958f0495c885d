#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/text_anchors.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/viewer_model.h"

#include "tests/support/slice_growth.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace Lumora;

namespace {

constexpr float ViewportHeight = 300;

// Sections of a heading and a paragraph with a link defined at the very end, as long documents put their
// definitions; 600 of them are longer than the first look's first piece. Before the definition: one in a code
// block and one inside a line (after characters with a line feed's byte), which are none; after it, a second
// one, which does not count.
QString Sections(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("## Section %1\n\nParagraph %1 of words that wrap at a narrow width, [a link][far] in "
                               "the middle, and *more words* after it.\n\n")
                    .arg(i);
    return text + QStringLiteral("```\n[far]: https://example.com/fenced\n```\n\n"
                                 "Text \u010A\u0A05[far]: https://example.com/inside-a-line\n\n"
                                 "[far]: https://example.com/far\n\n[FAR]: https://example.com/second\n");
}

QString SampleDocument() {
    QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A model with the fixed-metric measurer; sliced, it lays out nothing at once beyond the view.
struct TModel {
    TMarkdownTheme Theme = TMarkdownTheme::CreateLight();
    TMarkdownViewerModel Model{&Theme, std::make_shared<TFixedMetricsMeasurer>()};

    TModel(bool sliced, qsizetype backgroundParseLength = 0, float width = 600) {
        Model.SetLayoutInSlices(sliced);
        Model.SetImmediateLayoutMilliseconds(0);
        Model.SetBackgroundParseLength(backgroundParseLength);
        Model.SetViewport(width, ViewportHeight);
    }
    TMarkdownViewerModel* operator->() { return &Model; }

    // Continues until done; how many slices that took.
    int Drain() {
        int slices = 0;
        while (Model.ContinueLayout(0))
            ++slices;
        return slices;
    }
    QString Dump() const { return DumpDisplayList(*Model.DisplayList()); }
};

// The item rows of a dump, which a list shown on the way must begin the finished list with.
QStringList ItemRows(const IMarkdownDisplayList& list) {
    QStringList rows;
    for (const QString& row : DumpDisplayList(list).split(u'\n'))
        if (row.startsWith(QStringLiteral("item ")))
            rows << row;
    return rows;
}

// The first selectable run reaching below the scroll offset, and the offset's distance from its top.
struct TTopEdge {
    QString Text;
    float Distance = 0;
};
TLayoutPointF Centre(const TLayoutRectF& rect) {
    return TLayoutPointF::Create((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
}

// The first selectable run with that text at or below top.
IDisplayTextRunPtr RunAt(const IMarkdownDisplayList& list, const QString& text, float top = 0) {
    for (int i = 0; i < list.ItemCount(); ++i)
        if (IDisplayTextRunPtr run;
            TMarkdownTextAnchors::TrySelectableRun(list, i, run) && run->Text() == text && run->Bounds().Top >= top)
            return run;
    return nullptr;
}

TTopEdge TopEdge(const TMarkdownViewerModel& model) {
    const IMarkdownDisplayList& list = *model.DisplayList();
    for (int i = 0; i < list.ItemCount(); ++i) {
        IDisplayTextRunPtr run;
        if (TMarkdownTextAnchors::TrySelectableRun(list, i, run) && run->Bounds().Bottom > model.ScrollOffset())
            return {run->Text(), model.ScrollOffset() - run->Bounds().Top};
    }
    return {};
}

TEST(SlicedLayoutTest, TheFinishedListIsTheListOfAWholeLayout) {
    struct TCase {
        const char* Name;
        QString Text;
        float Width;
        int Zoom;
        qsizetype BackgroundParseLength;
        // False where the view stays empty until the parse is there (the document has a table of contents).
        bool ShownAtOnce = true;
    };
    const QString rich = Testing::RichDocument() + Sections(40);
    const QString sample = SampleDocument();
    const TCase cases[] = {
        {"sample", sample, 600, 100, 0},
        {"sample, narrow", sample, 250, 100, 0},
        {"rich", rich, 600, 100, 0},
        {"rich, narrow and zoomed", rich, 250, 150, 0},
        {"rich, parsed on a worker thread", rich, 600, 100, 1, false},
        {"sections, first look", Sections(600), 600, 100, 1},
        {"sections, first look, narrow and zoomed", Sections(600), 250, 150, 1},
        {"sections, narrow and zoomed", Sections(600), 250, 150, 0},
    };
    ASSERT_FALSE(sample.isEmpty());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel whole(false, 0, c.Width);
        whole->SetZoom(c.Zoom);
        whole->SetText(c.Text);
        const QStringList wholeItems = ItemRows(*whole->DisplayList());

        TModel sliced(true, c.BackgroundParseLength, c.Width);
        sliced->SetZoom(c.Zoom);
        sliced->SetText(c.Text);
        ASSERT_FALSE(sliced->IsLayoutComplete());
        // What is shown first, the first look too, is the beginning of the finished list.
        const IMarkdownDisplayListPtr first = sliced->DisplayList();
        if (c.ShownAtOnce) {
            EXPECT_GE(first->Height(), ViewportHeight);
        } else {
            EXPECT_EQ(first->ItemCount(), 0);
        }
        EXPECT_EQ(ItemRows(*first), wholeItems.mid(0, first->ItemCount()));
        EXPECT_GT(sliced.Drain(), 1);
        EXPECT_EQ(sliced.Dump(), whole.Dump());
        EXPECT_EQ(sliced->LayoutCount(), 1) << "slices are parts of one layout";
    }
}

TEST(SlicedLayoutTest, TheFirstLookResolvesLinksDefinedFurtherOnButWaitsForATableOfContents) {
    TModel model(true, 1);
    model->SetText(Sections(600));
    ASSERT_TRUE(model->IsWaitingForParse());
    const IMarkdownDisplayListPtr list = model->DisplayList();
    ASSERT_GT(list->ItemCount(), 0);
    const IDisplayTextRunPtr run = RunAt(*list, QStringLiteral("a link"));
    ASSERT_NE(run, nullptr);
    TNodePtr<IMarkdownLink> link;
    ASSERT_TRUE(TMarkdownHitTester::TryFindLink(list, Centre(run->Bounds()), link));
    EXPECT_EQ(link->GetDestination(), QStringLiteral("https://example.com/far"));

    // A table of contents lists the headings of the whole text: nothing is shown before the parse is there.
    model->SetText(QStringLiteral("[TOC]\n\n") + Sections(600));
    EXPECT_TRUE(model->IsWaitingForParse());
    EXPECT_EQ(model->DisplayList()->ItemCount(), 0);
    model.Drain();
    EXPECT_GT(model->DisplayList()->ItemCount(), 0);
}

TEST(SlicedLayoutTest, TheSelectionMadeInTheFirstLookStaysWhenTheWholeParseTakesOver) {
    TModel model(true, 1);
    model->SetText(Sections(600));
    ASSERT_TRUE(model->IsWaitingForParse());
    const IMarkdownDocumentPtr firstLook = model->Document();
    const IDisplayTextRunPtr run = RunAt(*model->DisplayList(), QStringLiteral("more words"));
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(model->SelectWordAt(Centre(run->Bounds())));
    const QString selected = model->SelectedText();
    ASSERT_FALSE(selected.isEmpty());
    model.Drain();
    EXPECT_NE(model->Document(), firstLook);
    EXPECT_EQ(model->SelectedText(), selected);
}

// Each operation gives the same answer in a sliced model as in one laid out whole, fresh or after a zoom
// step far down (with a provisional layout on show), and lays out no more than it needs.
TEST(SlicedLayoutTest, WhatNeedsMoreOfTheDocumentLaysOutAsFarFirst) {
    struct TOperation {
        const char* Name;
        std::function<QString(TMarkdownViewerModel&)> Run;
        // Whether it lays the whole document out; not asked where that depends on the provisional layout.
        std::optional<bool> Completes;
    };
    // Places in a provisional layout are estimates: the text at the top edge is what the reader sees.
    const auto scrollTo = [](TMarkdownViewerModel& m, float offset) {
        m.SetScrollOffset(offset);
        return TopEdge(m).Text;
    };
    const auto goTo = [&](TMarkdownViewerModel& m, const QString& anchor) {
        float offset = 0;
        return m.TryGetAnchorOffset(anchor, offset) ? scrollTo(m, offset) : QString();
    };
    const auto number = [](float value) { return QString::number(value, 'f', 2); };
    const TOperation operations[] = {
        {"scroll far down", [&](TMarkdownViewerModel& m) { return scrollTo(m, m.ScrollOffset() + 9000); }, false},
        {"scroll past the end", [&](TMarkdownViewerModel& m) { return scrollTo(m, 1e9f); }, std::nullopt},
        {"anchor further down", [&](TMarkdownViewerModel& m) { return goTo(m, QStringLiteral("#section-500")); },
         false},
        {"anchor at the top", [&](TMarkdownViewerModel& m) { return goTo(m, QStringLiteral("section-1")); }, false},
        // Read as the viewer reads it: what the selection holds is laid out first.
        {"end",
         [](TMarkdownViewerModel& m) {
             m.ScrollToEnd();
             return TopEdge(m).Text;
         },
         false},
        {"select all",
         [](TMarkdownViewerModel& m) {
             if (!m.SelectAll())
                 return QString();
             if (!m.IsSelectionLaidOut())
                 m.CompleteLayout();
             return m.SelectedText();
         },
         true},
        {"find",
         [](TMarkdownViewerModel& m) {
             TMarkdownFoundRange match;
             const QString needle = QStringLiteral("Paragraph 599");
             if (!m.TrySelectNextMatch(needle, match))
                 return QString();
             return QStringLiteral("%1 %2 %3").arg(match.ItemIndex).arg(m.MatchCount(needle)).arg(m.SelectedText());
         },
         true},
        {"highlights",
         [](TMarkdownViewerModel& m) {
             m.HighlightMatches(QStringLiteral("Paragraph 59"));
             return QString::number(m.HighlightCount());
         },
         true},
        {"source lines", [&](TMarkdownViewerModel& m) { return number(m.SourceLineToScrollOffset(2390)); }, true},
    };
    const QString text = Sections(600);
    for (const bool zoomedFarDown : {false, true}) {
        for (const TOperation& operation : operations) {
            SCOPED_TRACE(std::string(operation.Name) + (zoomedFarDown ? ", after a zoom step far down" : ""));
            TModel whole(false);
            TModel sliced(true);
            for (TModel* model : {&whole, &sliced}) {
                (*model)->SetText(text);
                if (zoomedFarDown) {
                    model->Drain();
                    (*model)->SetScrollOffset(40000);
                    (*model)->SetZoom(150);
                }
            }
            ASSERT_EQ(sliced->IsLayoutProvisional(), zoomedFarDown);
            const QString answer = operation.Run(sliced.Model);
            EXPECT_FALSE(answer.isEmpty());
            EXPECT_EQ(answer, operation.Run(whole.Model));
            if (operation.Completes) {
                EXPECT_EQ(sliced->IsLayoutComplete(), *operation.Completes);
            }
            sliced.Drain();
            EXPECT_EQ(sliced.Dump(), whole.Dump());
        }
    }
}

// A zoom step or a new width far down shows a provisional layout from a little above the reading place at
// once, with the text under the top edge and the selection where they were; the layout from the start
// takes over without moving them.
TEST(SlicedLayoutTest, AZoomStepOrANewWidthFarDownKeepsTheReadingPlaceThroughAProvisionalLayout) {
    struct TChange {
        const char* Name;
        std::function<void(TMarkdownViewerModel&)> Apply;
    };
    const TChange changes[] = {
        {"zoom in", [](TMarkdownViewerModel& m) { m.SetZoom(150); }},
        {"zoom out", [](TMarkdownViewerModel& m) { m.SetZoom(75); }},
        {"narrower", [](TMarkdownViewerModel& m) { m.SetViewport(350, ViewportHeight); }},
    };
    const QString text = Sections(600);
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Name);
        TModel whole(false);
        TModel sliced(true);
        for (TModel* model : {&whole, &sliced}) {
            (*model)->SetText(text);
            model->Drain();
            (*model)->SetScrollOffset(50000);
            const IDisplayTextRunPtr run = RunAt(*(*model)->DisplayList(), QStringLiteral("more words"), 50000 + 100);
            ASSERT_NE(run, nullptr);
            ASSERT_TRUE((*model)->SelectWordAt(Centre(run->Bounds())));
        }
        const QString selected = sliced->SelectedText();
        const IMarkdownDocumentPtr document = sliced->Document();
        const IMarkdownDisplayListPtr before = sliced->DisplayList();
        change.Apply(whole.Model);
        change.Apply(sliced.Model);

        ASSERT_TRUE(sliced->IsLayoutProvisional());
        EXPECT_EQ(sliced->Document(), document) << "the same text is not parsed again";
        EXPECT_LT(sliced->DisplayList()->ItemCount(), before->ItemCount() / 10);
        const TTopEdge top = TopEdge(whole.Model);
        EXPECT_EQ(TopEdge(sliced.Model).Text, top.Text);
        EXPECT_NEAR(TopEdge(sliced.Model).Distance, top.Distance, 0.01);
        EXPECT_EQ(sliced->SelectedText(), selected);
        EXPECT_EQ(whole->SelectedText(), selected);

        sliced.Drain();
        EXPECT_FALSE(sliced->IsLayoutProvisional());
        EXPECT_NEAR(sliced->ScrollOffset(), whole->ScrollOffset(), 0.01);
        EXPECT_EQ(sliced->SelectedText(), selected);
        EXPECT_EQ(sliced.Dump(), whole.Dump());
    }
}

TEST(SlicedLayoutTest, ScrollingAboveAProvisionalLayoutMovesFromTheReadingPlace) {
    TModel whole(false);
    TModel sliced(true);
    for (TModel* model : {&whole, &sliced}) {
        (*model)->SetText(Sections(600));
        model->Drain();
        (*model)->SetScrollOffset(50000);
        (*model)->SetZoom(200);
    }
    ASSERT_TRUE(sliced->IsLayoutProvisional());
    // Up by a little stays in the provisional layout, which begins a screen above the reading place.
    sliced->SetScrollOffset(sliced->ScrollOffset() - 100);
    whole->SetScrollOffset(whole->ScrollOffset() - 100);
    EXPECT_TRUE(sliced->IsLayoutProvisional());
    EXPECT_EQ(TopEdge(sliced.Model).Text, TopEdge(whole.Model).Text);
    // Up by three screens goes on from the text on show, still provisionally; the layout from the start takes
    // over there.
    sliced->SetScrollOffset(sliced->ScrollOffset() - 3 * ViewportHeight);
    whole->SetScrollOffset(whole->ScrollOffset() - 3 * ViewportHeight);
    EXPECT_TRUE(sliced->IsLayoutProvisional());
    EXPECT_EQ(TopEdge(sliced.Model).Text, TopEdge(whole.Model).Text);
    EXPECT_NEAR(TopEdge(sliced.Model).Distance, TopEdge(whole.Model).Distance, 0.01);
    sliced.Drain();
    EXPECT_NEAR(sliced->ScrollOffset(), whole->ScrollOffset(), 0.01);
}

} // namespace

// The end of the document and an anchor far down are on show at once, provisionally laid out at their
// estimated place, with the text at the top edge as a whole layout shows it there; the layout from the start
// takes over without moving it.
TEST(SlicedLayoutTest, AJumpFarPastWhatIsLaidOutShowsItsTargetAtOnce) {
    struct TJump {
        const char* Name;
        std::function<void(TMarkdownViewerModel&)> Go;
        qsizetype BackgroundParseLength = 0;
    };
    const auto end = [](TMarkdownViewerModel& m) { m.ScrollToEnd(); };
    const TJump jumps[] = {
        {"end", end},
        {"end while the first look is shown", end, 1},
        {"anchor far down",
         [](TMarkdownViewerModel& m) {
             float offset = 0;
             ASSERT_TRUE(m.TryGetAnchorOffset(QStringLiteral("#section-1200"), offset));
             m.SetScrollOffset(offset);
         }},
    };
    // Long enough that both lie far from what the view shows first.
    const QString text = Sections(1500);
    for (const TJump& jump : jumps) {
        SCOPED_TRACE(jump.Name);
        TModel whole(false);
        TModel sliced(true, jump.BackgroundParseLength);
        for (TModel* model : {&whole, &sliced}) {
            (*model)->SetText(text);
            jump.Go(model->Model);
        }
        ASSERT_TRUE(sliced->IsLayoutProvisional());
        EXPECT_LT(sliced->DisplayList()->ItemCount(), whole->DisplayList()->ItemCount() / 10);
        const TTopEdge top = TopEdge(whole.Model);
        EXPECT_EQ(TopEdge(sliced.Model).Text, top.Text);
        EXPECT_NEAR(TopEdge(sliced.Model).Distance, top.Distance, 0.01);

        sliced.Drain();
        EXPECT_EQ(TopEdge(sliced.Model).Text, top.Text);
        EXPECT_NEAR(sliced->ScrollOffset(), whole->ScrollOffset(), 0.01);
        EXPECT_EQ(sliced.Dump(), whole.Dump());
    }
}

// From the end shown provisionally: a page up goes on from the text on show, Home is the top at once, and a
// place far from both (the scroll bar's thumb dragged there) is shown at its estimated place; none lays the
// document out from the start, and the layout from the start takes over with the text on show kept. A word
// selected at the top stays selected throughout.
TEST(SlicedLayoutTest, TheViewMovesFromAProvisionalEndWithoutTheLayoutFromTheStart) {
    struct TMove {
        const char* Name;
        std::function<void(TMarkdownViewerModel&)> Go;
        // Whether it shows what a whole layout shows after the same move.
        bool AsAWholeLayout;
    };
    const TMove moves[] = {
        {"two pages up",
         [](TMarkdownViewerModel& m) {
             for (int i = 0; i < 2; ++i)
                 m.SetScrollOffset(m.ScrollOffset() - ViewportHeight);
         },
         true},
        {"home", [](TMarkdownViewerModel& m) { m.SetScrollOffset(0); }, true},
        {"the middle", [](TMarkdownViewerModel& m) { m.SetScrollOffset(m.DisplayList()->Height() / 2); }, false},
    };
    // Long enough that the middle lies far from the end and from the start.
    const QString text = Sections(1500);
    for (const TMove& move : moves) {
        SCOPED_TRACE(move.Name);
        TModel whole(false);
        TModel sliced(true);
        for (TModel* model : {&whole, &sliced}) {
            (*model)->SetText(text);
            const IDisplayTextRunPtr run = RunAt(*(*model)->DisplayList(), QStringLiteral("more words"));
            ASSERT_NE(run, nullptr);
            ASSERT_TRUE((*model)->SelectWordAt(Centre(run->Bounds())));
            (*model)->ScrollToEnd();
        }
        ASSERT_TRUE(sliced->IsLayoutProvisional());
        EXPECT_TRUE(sliced->HasSelection());
        move.Go(whole.Model);
        move.Go(sliced.Model);
        EXPECT_TRUE(sliced->HasSelection());
        EXPECT_FALSE(sliced->IsLayoutComplete());
        EXPECT_LT(sliced->DisplayList()->ItemCount(), whole->DisplayList()->ItemCount() / 10);
        const TTopEdge top = TopEdge(sliced.Model);
        EXPECT_FALSE(top.Text.isEmpty());
        if (move.AsAWholeLayout) {
            EXPECT_EQ(top.Text, TopEdge(whole.Model).Text);
            EXPECT_NEAR(top.Distance, TopEdge(whole.Model).Distance, 0.01);
        }
        sliced.Drain();
        EXPECT_EQ(TopEdge(sliced.Model).Text, top.Text);
        EXPECT_NEAR(TopEdge(sliced.Model).Distance, top.Distance, 0.01);
        EXPECT_EQ(sliced.Dump(), whole.Dump());
        EXPECT_EQ(sliced->SelectedText(), QStringLiteral("words"));
        EXPECT_EQ(whole->SelectedText(), QStringLiteral("words"));
    }
}

// Select All selects what is laid out at once and takes in the rest as it is laid out; a zoom step or a new
// width with all selected, or with a word selected far from the view, lays out only the view at once, and the
// selection is there again once its place is laid out.
TEST(SlicedLayoutTest, SelectAllAndAZoomStepOrANewWidthWithASelectionActAtOnce) {
    const QString text = Sections(600);
    {
        SCOPED_TRACE("select all while the document is laid out");
        TModel whole(false);
        TModel sliced(true);
        whole->SetText(text);
        sliced->SetText(text);
        ASSERT_TRUE(whole->SelectAll());
        ASSERT_TRUE(sliced->SelectAll());
        EXPECT_FALSE(sliced->IsLayoutComplete());
        EXPECT_FALSE(sliced->IsSelectionLaidOut());
        const QString first = sliced->SelectedText();
        ASSERT_FALSE(first.isEmpty());
        EXPECT_TRUE(whole->SelectedText().startsWith(first));
        EXPECT_EQ(sliced->SelectedMarkdown(), whole->SelectedMarkdown()) << "all of the source";
        sliced->ContinueLayout(0);
        EXPECT_GT(sliced->SelectedText().size(), first.size());

        whole->SetZoom(150);
        sliced->SetZoom(150);
        EXPECT_FALSE(sliced->IsLayoutComplete());
        EXPECT_LT(sliced->DisplayList()->ItemCount(), whole->DisplayList()->ItemCount() / 10);
        EXPECT_FALSE(sliced->SelectedText().isEmpty());
        sliced.Drain();
        EXPECT_TRUE(sliced->IsSelectionLaidOut());
        EXPECT_EQ(sliced->SelectedText(), whole->SelectedText());
    }
    struct TSelection {
        const char* Name;
        std::function<void(TMarkdownViewerModel&)> Select;
    };
    const TSelection selections[] = {
        {"all", [](TMarkdownViewerModel& m) { ASSERT_TRUE(m.SelectAll()); }},
        {"a word far down",
         [](TMarkdownViewerModel& m) {
             m.SetScrollOffset(120000);
             const IDisplayTextRunPtr run = RunAt(*m.DisplayList(), QStringLiteral("more words"), 120000);
             ASSERT_NE(run, nullptr);
             ASSERT_TRUE(m.SelectWordAt(Centre(run->Bounds())));
             m.SetScrollOffset(0);
         }},
    };
    const struct {
        const char* Name;
        std::function<void(TMarkdownViewerModel&)> Apply;
    } changes[] = {
        {"zoom in", [](TMarkdownViewerModel& m) { m.SetZoom(150); }},
        {"narrower", [](TMarkdownViewerModel& m) { m.SetViewport(350, ViewportHeight); }},
    };
    const QString farText = Sections(1500);
    for (const TSelection& selection : selections) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(selection.Name) + ", " + change.Name);
            TModel whole(false);
            TModel sliced(true);
            for (TModel* model : {&whole, &sliced}) {
                (*model)->SetText(farText);
                model->Drain();
                selection.Select(model->Model);
                change.Apply(model->Model);
            }
            EXPECT_FALSE(sliced->IsLayoutComplete());
            EXPECT_LT(sliced->DisplayList()->ItemCount(), whole->DisplayList()->ItemCount() / 10);
            EXPECT_TRUE(sliced->HasSelection());
            EXPECT_EQ(TopEdge(sliced.Model).Text, TopEdge(whole.Model).Text);
            sliced.Drain();
            ASSERT_FALSE(whole->SelectedText().isEmpty());
            EXPECT_EQ(sliced->SelectedText(), whole->SelectedText());
        }
    }
}
