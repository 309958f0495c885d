// The layout schedule alone, driven call by call against a host that records what it is told.
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/model/layout_schedule.h"

#include "tests/support/qt_printers.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace Lumora;

namespace {

// Sections of a heading and a paragraph, alike so that the estimates have a steady rate to go by; 1500 of
// them are far longer than what is laid out at once where something needs it.
QString EvenSections(int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("## Part ") + QString::number(i) +
                QStringLiteral("\n\nWords of a paragraph that wraps at the width of the view, the same in every part "
                               "of the text.\n\n");
    return text;
}

const char* ChangeName(TMarkdownLayoutChange change) {
    switch (change) {
    case TMarkdownLayoutChange::Provisional:
        return "provisional";
    case TMarkdownLayoutChange::WholeParse:
        return "whole parse";
    case TMarkdownLayoutChange::FromStartKeepingView:
        return "from the start, view kept";
    case TMarkdownLayoutChange::FromStart:
        return "from the start";
    }
    return "?";
}

// Records each call of the schedule as a line; the list last shown is the host's display list.
class TRecordingHost : public IMarkdownLayoutScheduleHost {
public:
    TMarkdownTheme Theme = TMarkdownTheme::CreateLight();
    ITextMeasurerPtr Measurer = std::make_shared<TFixedMetricsMeasurer>();
    QStringList Calls;
    IMarkdownDisplayListPtr Shown;

    TMarkdownLayoutInputs LayoutInputs() override {
        return TMarkdownLayoutInputs{600, &Theme, Measurer, nullptr, nullptr, nullptr, {}};
    }
    void DocumentAdopted() override { Calls << QStringLiteral("adopted"); }
    void LayoutReplacing(TMarkdownLayoutChange change) override {
        Calls << QStringLiteral("replacing ") + QLatin1String(ChangeName(change));
    }
    void LayoutReplaced(TMarkdownLayoutChange change) override {
        Calls << QStringLiteral("replaced ") + QLatin1String(ChangeName(change));
    }
    void ShowLayout(IMarkdownDisplayListPtr list, bool fresh) override {
        Calls << QLatin1String(fresh ? "show fresh " : "show ") + QString::number(list->BlockCount());
        Shown = std::move(list);
    }
    QStringList TakeCalls() { return std::exchange(Calls, QStringList()); }
};

// A schedule in slices that lays out nothing at once beyond what it is asked for.
struct TSliced {
    TRecordingHost Host;
    TMarkdownLayoutSchedule Schedule{Host};

    explicit TSliced(const QString& text, qsizetype backgroundParseLength = 0) {
        Schedule.SetInSlices(true);
        Schedule.SetImmediateMilliseconds(0);
        Schedule.SetBackgroundParseLength(backgroundParseLength);
        Schedule.Parse(text);
        Schedule.Start();
    }
    // The list of the same text laid out whole.
    static QString WholeDump(const QString& text) {
        TRecordingHost host;
        TMarkdownLayoutSchedule whole(host);
        whole.Parse(text);
        whole.Start();
        whole.Complete();
        return DumpDisplayList(*host.Shown);
    }
};

// Each slice of a zero budget lays out one block more and shows the list grown; the last one leaves the list
// of a whole layout.
TEST(LayoutScheduleTest, SlicesGoOnOneBlockAtATimeUpToTheListOfAWholeLayout) {
    const QString text = EvenSections(30);
    TSliced sliced(text);
    EXPECT_EQ(sliced.Host.TakeCalls(), QStringList{QStringLiteral("show fresh 0")});
    sliced.Schedule.LayOutTo(300);
    const int shownAtOnce = sliced.Schedule.LaidOutFromStart();
    EXPECT_GT(shownAtOnce, 0);
    EXPECT_LT(shownAtOnce, 10) << "no more than the view needs";
    EXPECT_GE(sliced.Schedule.BottomFromStart(), 300);
    sliced.Host.TakeCalls();

    int slices = 0;
    while (sliced.Schedule.Continue(0)) {
        ++slices;
        ASSERT_EQ(sliced.Host.TakeCalls(),
                  QStringList{QStringLiteral("show ") + QString::number(shownAtOnce + slices)});
        ASSERT_FALSE(sliced.Schedule.IsComplete());
    }
    EXPECT_EQ(shownAtOnce + slices + 1, sliced.Schedule.Document()->GetChildCount());
    EXPECT_TRUE(sliced.Schedule.IsComplete());
    EXPECT_EQ(DumpDisplayList(*sliced.Host.Shown), TSliced::WholeDump(text));
}

// The first look lays out only its own blocks, however far down it is asked to; the worker's document then
// takes its place in one step the host is told of on both sides.
TEST(LayoutScheduleTest, TheFirstLookLaysOutItsOwnBlocksUntilTheWholeParseTakesOver) {
    const QString text = EvenSections(1500);
    TSliced sliced(text, 1);
    ASSERT_TRUE(sliced.Schedule.IsWaitingForParse());
    const IMarkdownDocumentPtr firstLook = sliced.Schedule.Document();
    ASSERT_NE(firstLook, nullptr);
    sliced.Schedule.LayOutTo(1e9f, false);
    const int firstLookBlocks = sliced.Schedule.LaidOutFromStart();
    EXPECT_GT(firstLookBlocks, 2);
    EXPECT_LT(firstLookBlocks, 1500) << "the first look is the beginning of the text";
    EXPECT_TRUE(sliced.Schedule.IsWaitingForParse());
    EXPECT_FALSE(sliced.Schedule.IsComplete());

    const uint64_t serial = sliced.Schedule.DocumentSerial();
    sliced.Host.TakeCalls();
    ASSERT_TRUE(sliced.Schedule.TryAdoptParse(true));
    EXPECT_EQ(sliced.Host.TakeCalls(),
              (QStringList{QStringLiteral("replacing whole parse"), QStringLiteral("adopted"),
                           QStringLiteral("show fresh 0"), QStringLiteral("replaced whole parse")}));
    EXPECT_NE(sliced.Schedule.Document(), firstLook);
    EXPECT_EQ(sliced.Schedule.DocumentSerial(), serial + 1);
    EXPECT_EQ(sliced.Schedule.Document()->GetChildCount(), 3000);
    EXPECT_FALSE(sliced.Schedule.IsWaitingForParse());
    sliced.Schedule.Complete();
    EXPECT_EQ(DumpDisplayList(*sliced.Host.Shown), TSliced::WholeDump(text));
}

// Before any of it is laid out the estimates go by the text's length; once some is, they are exact where the
// layout has got to and straight on from there.
TEST(LayoutScheduleTest, EstimatesAreExactWhereTheLayoutHasGotToAndStraightOnFromThere) {
    const QString text = EvenSections(400);
    TRecordingHost wholeHost;
    TMarkdownLayoutSchedule whole(wholeHost);
    whole.Parse(text);
    whole.Start();
    whole.Complete();
    const float height = wholeHost.Shown->Height();

    TSliced sliced(text);
    EXPECT_GT(sliced.Schedule.EstimatedHeight(), 0);
    sliced.Schedule.LayOutTo(2000);
    const int laidOut = sliced.Schedule.LaidOutFromStart();
    EXPECT_FLOAT_EQ(sliced.Schedule.EstimatedTop(laidOut), sliced.Schedule.BottomFromStart());
    EXPECT_FLOAT_EQ(sliced.Schedule.EstimatedTop(0), sliced.Host.Theme.ContentPadding());
    // Parts alike (but for the growing numbers in their headings): the rate of the first few holds for the rest.
    EXPECT_NEAR(sliced.Schedule.EstimatedHeight(), height, height * 0.05);
    for (const int block : {laidOut + 1, 200, 799}) {
        SCOPED_TRACE(block);
        EXPECT_NEAR(sliced.Schedule.EstimatedTop(block), wholeHost.Shown->Block(block).Top, height * 0.05);
        EXPECT_EQ(sliced.Schedule.EstimatedBlockAt(sliced.Schedule.EstimatedTop(block) + 1), block);
    }
    // The block about pixels above another, never above what the layout from the start has.
    const int above = sliced.Schedule.WindowBlockAbove(600, 500);
    EXPECT_LT(above, 600);
    EXPECT_GT(above, 580);
    EXPECT_EQ(sliced.Schedule.WindowBlockAbove(laidOut + 2, 1e6f), laidOut);
}

// A jump far past what is laid out shows its target in a provisional layout at its estimated place; the
// layout from the start goes on behind it unseen, and takes over once it has got as far, keeping the view.
TEST(LayoutScheduleTest, AFarJumpIsLaidOutProvisionallyUntilTheLayoutFromTheStartGetsThere) {
    const QString text = EvenSections(1500);
    TSliced sliced(text);
    sliced.Schedule.LayOutTo(300);
    const int target = 2000;
    ASSERT_FALSE(sliced.Schedule.IsNear(sliced.Schedule.LaidOutFromStart(), target));
    sliced.Host.TakeCalls();
    sliced.Schedule.LayOutJumpTarget(target, 300);

    ASSERT_TRUE(sliced.Schedule.IsProvisional());
    const int first = sliced.Schedule.FirstShownBlock();
    EXPECT_LT(first, target);
    EXPECT_GT(first, target - 10) << "from about a view above the target";
    EXPECT_EQ(sliced.Schedule.LaidOutProvisionally(), target + 1);
    const QStringList calls = sliced.Host.TakeCalls();
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.mid(0, 3), (QStringList{QStringLiteral("replacing provisional"),
                                            QStringLiteral("show fresh ") + QString::number(first),
                                            QStringLiteral("replaced provisional")}));
    EXPECT_FLOAT_EQ(sliced.Host.Shown->Block(first).Top, sliced.Schedule.ProvisionalTop());
    EXPECT_FLOAT_EQ(sliced.Host.Shown->Height(), sliced.Schedule.EstimatedHeight());

    // Nearby, the provisional layout goes on; far above it, the one from the start takes over as far as it is.
    sliced.Schedule.LayOutThroughBlock(target + 5);
    EXPECT_TRUE(sliced.Schedule.IsProvisional());
    EXPECT_EQ(sliced.Schedule.LaidOutProvisionally(), target + 6);
    const int provisionalBlocks = sliced.Schedule.LaidOutProvisionally();
    const int fromStart = sliced.Schedule.LaidOutFromStart();
    sliced.Host.TakeCalls();
    int slices = 0;
    while (sliced.Schedule.IsProvisional() && sliced.Schedule.Continue(0)) {
        ++slices;
        ASSERT_LE(slices, provisionalBlocks);
    }
    EXPECT_EQ(slices, provisionalBlocks - fromStart) << "one block a slice";
    EXPECT_EQ(sliced.Host.TakeCalls(), (QStringList{QStringLiteral("replacing from the start, view kept"),
                                                    QStringLiteral("show fresh ") + QString::number(provisionalBlocks),
                                                    QStringLiteral("replaced from the start, view kept")}))
        << "nothing is shown while the layout from the start is behind";
}

TEST(LayoutScheduleTest, ASelectionJustPastWhatIsLaidOutIsLaidOutAtOnceAndOneFarOffIsNot) {
    TSliced sliced(EvenSections(1500));
    sliced.Schedule.LayOutTo(300);
    const int laidOut = sliced.Schedule.LaidOutFromStart();
    sliced.Schedule.LayOutNear(laidOut + 1, laidOut + 4);
    EXPECT_EQ(sliced.Schedule.LaidOutFromStart(), laidOut + 5);
    sliced.Schedule.LayOutNear(2500, 2600);
    EXPECT_EQ(sliced.Schedule.LaidOutFromStart(), laidOut + 5);
    EXPECT_FALSE(sliced.Schedule.IsProvisional());

    // Above a provisional layout it waits for the layout from the start.
    sliced.Schedule.LayOutJumpTarget(2500, 300);
    ASSERT_TRUE(sliced.Schedule.IsProvisional());
    sliced.Schedule.LayOutNear(laidOut + 6, sliced.Schedule.LaidOutProvisionally() + 2);
    EXPECT_EQ(sliced.Schedule.LaidOutFromStart(), laidOut + 5);
    EXPECT_TRUE(sliced.Schedule.IsProvisional());
}

} // namespace
