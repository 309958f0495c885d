/*
 * Drives a shown viewer control through its own calls and through Qt events made by hand, then
 * compares what the model, the scroll bar, the painted picture and the clipboard say. Events sent
 * with sendEvent are handled before the call returns, so many checks may follow directly. Layout
 * may come later, from a timer or in slices, and work from other threads is queued; such tests run
 * the event loop until a condition holds or a time limit ends the wait. The fixture gives a test
 * its own control, while the highlighter registry and the clipboard outlive it.
 */
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/highlight/highlighter_json.h"
#include "lumora/viewer/control/markdown_viewer.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include "tests/support/display_items.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/viewer_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace Lumora {
namespace {

// Paragraph numbers start at 0, so LongDocument(20000) ends with "Paragraph 19999", which tests
// below look for. A count of 0 leaves only the heading.
QString LongDocument(int paragraphs) {
    QString text = QStringLiteral("# Title\n\n");
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 with some words to wrap across the width of the view.\n\n").arg(i);
    return text;
}

// QColor::rgb() makes the result opaque whatever alpha the theme colour has: 0x80102030 becomes
// 0xFF102030. That is the form in which pixels of an opaque picture read back.
QRgb ArgbOf(uint32_t color) {
    return QColor::fromRgba(color).rgb();
}

// How long a deferred re-layout may take to arrive.
constexpr int SettleMilliseconds = 3000;

// Sends the press without a release. The event may live on the stack because sendEvent, unlike
// postEvent, takes no ownership and returns after delivery.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
}

// Answers whether the event was accepted.
bool SendWheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The point only has to lie within the target. The pixel delta stays null, so the angle delta
    // alone tells the distance: 120 is one notch, and a negative value turns towards the end of
    // the document.
    const QPointF position(10, 10);
    QWheelEvent wheel(position, target->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

// The held buttons must match the event: a press reports its button as down, while a move sent
// here has none held and so counts as hovering, not as dragging.
void SendMouse(QWidget* target, QEvent::Type type, const QPointF& position, Qt::MouseButton button) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Shares the shown control and the two measures that the scroll tests need.
class MarkdownViewerTest : public ::testing::Test {
protected:
    // A scroll area gets mouse and wheel input through its viewport, so positions in these tests
    // count from the viewport's corner and not from the control's.
    QWidget* View() const { return Viewer->viewport(); }
    // Keeps the fraction that the integer scroll bar loses: a height of 1000.4 in a view of 300
    // gives 700.4, where the bar can show only 700. It is computed anew at a call, so it follows a
    // layout that is still growing.
    float MaxOffset() const { return std::max(0.0f, Viewer->DisplayList()->Height() - float(View()->height())); }

    Testing::TShownViewer Viewer;
};

TEST_F(MarkdownViewerTest, EmptyControlHasNoContentAndPaintsTheBackground) {
    EXPECT_EQ(Viewer->ContentHeight(), 0);
    EXPECT_EQ(Viewer->verticalScrollBar()->maximum(), 0);
    // Grabbing renders the control into a pixmap at once, so no paint event has to be awaited.
    const QImage image = Viewer->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), ArgbOf(Viewer->Theme()->BackgroundColor()));
}

TEST_F(MarkdownViewerTest, TextIsLaidOutAtTheViewportAndPainted) {
    Viewer->SetText(QStringLiteral("# Heading\n\nSome **strong** text.\n"));
    EXPECT_EQ(Viewer->Text(), QStringLiteral("# Heading\n\nSome **strong** text.\n"));
    ASSERT_TRUE(Viewer->DisplayList());
    // The layout width is that of the viewport, without the frame and scroll bar of the control.
    EXPECT_EQ(Viewer->Model().ViewportWidth(), float(View()->width()));
    EXPECT_EQ(Viewer->Model().ViewportHeight(), float(View()->height()));
    EXPECT_GT(Viewer->ContentHeight(), 0);
    // Short document: the bar has nothing to move.
    EXPECT_EQ(Viewer->verticalScrollBar()->maximum(), 0);

    const QImage image = Viewer->grab().toImage();
    const QRgb background = ArgbOf(Viewer->Theme()->BackgroundColor());
    // Two lines of text end far above the bottom right corner, so that pixel tells the background
    // colour.
    EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2), background);
    // Any pixel that differs from the background counts, smoothed glyph edges included. The limit
    // of 50 only has to tell real text from a few stray pixels.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != background;
    EXPECT_GT(inked, 50) << "no text was painted";

    // The text is not set again: the theme change alone has to reach the next picture.
    Viewer->SetThemePreset(TMarkdownThemePreset::Dark);
    const QImage dark = Viewer->grab().toImage();
    EXPECT_EQ(dark.pixel(dark.width() - 2, dark.height() - 2), ArgbOf(Viewer->Theme()->BackgroundColor()));
    // If both presets shared a background, the check before this one would pass without any
    // switch.
    EXPECT_NE(ArgbOf(Viewer->Theme()->BackgroundColor()), background);
}

// The registry is static and shared by the whole process, so the test starts from an empty one. It
// does without the fixture because the control has to be constructed after the registry was
// cleared and the application's own entry was made.
TEST(MarkdownViewerHighlighters, ControlsRegisterTheBuiltInsOnceAndKeepAnApplicationsOwn) {
    Testing::EnsureApplication();
    THighlighterRegistry::Clear();
    const auto own = std::make_shared<TJsonSyntaxHighlighter>();
    // The name and the kind of highlighter need not fit together; only the identity of the object
    // is compared later.
    THighlighterRegistry::Register(QStringLiteral("SQL"), own);
    auto viewer = std::make_unique<TMarkdownViewer>();
    const std::vector<TRegisteredHighlighter> entries = THighlighterRegistry::Entries();
    QStringList languages;
    for (const TRegisteredHighlighter& entry : entries)
        languages << entry.Language;
    // Entries keep their order of registration, so the application's own comes first and the
    // built-ins follow it.
    EXPECT_EQ(languages, (QStringList{"SQL", "pascal", "json", "xml", "diff"}));
    EXPECT_EQ(entries[0].Highlighter, own);
    const auto second = std::make_unique<TMarkdownViewer>();
    const std::vector<TRegisteredHighlighter> again = THighlighterRegistry::Entries();
    // The loop below indexes both lists with one counter, so a difference in length must stop the
    // test here.
    ASSERT_EQ(again.size(), entries.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].Highlighter, entries[i].Highlighter) << i;

    // The control counts as visible and gets its show and resize handling, but no window appears
    // on the screen.
    viewer->setAttribute(Qt::WA_DontShowOnScreen);
    viewer->resize(400, 300);
    viewer->show();
    QCoreApplication::processEvents();
    for (const TMarkdownThemePreset preset : {TMarkdownThemePreset::Light, TMarkdownThemePreset::Dark}) {
        viewer->SetThemePreset(preset);
        viewer->SetText(QStringLiteral("```pascal\nbegin\n```\n"));
        // Without this flag a list that holds no text run would pass, as the colour check would
        // not run at all. The block holds the single keyword "begin", so the colour is expected of
        // any text run found.
        bool found = false;
        const IMarkdownDisplayListPtr list = viewer->DisplayList();
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i))) {
                EXPECT_EQ(run->Color(), viewer->Theme()->GetTokenColor(TSyntaxTokenKind::Keyword));
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    viewer.reset();
    Testing::ReleaseInputDevices();
    // Without this pair the SQL entry would stay registered for the tests that run later in the
    // same process.
    THighlighterRegistry::Clear();
    TMarkdownViewerShared::RegisterDefaultHighlighters();
}

TEST_F(MarkdownViewerTest, NewTextStartsAtTheTopWithoutScrollEvent) {
    Viewer->SetText(LongDocument(80));
    // The handler is set only after this jump, so the counter sees nothing but what the second
    // SetText causes.
    Viewer->SetScrollOffset(500);
    int scrolls = 0;
    Viewer->OnScroll = [&](TMarkdownViewer*) { ++scrolls; };
    // Sixty paragraphs still make a long document, so the offset becomes 0 by a reset and not
    // because clamping leaves it no room.
    Viewer->SetText(LongDocument(60));
    EXPECT_EQ(Viewer->ScrollOffset(), 0);
    EXPECT_EQ(Viewer->verticalScrollBar()->value(), 0);
    EXPECT_EQ(scrolls, 0);
}

TEST_F(MarkdownViewerTest, ResizingReLaysOutOnlyForANewWidth) {
    // Tall enough to keep the scroll bar at both heights, so the viewport's width stays.
    Viewer->SetText(LongDocument(60));
    // The scroll bar that the text brings narrows the viewport once.
    QCoreApplication::processEvents();
    const int layouts = Viewer->LayoutCount();
    // The width of 400 has to be the one the control already has; another would change the
    // viewport's width and call for a layout.
    Viewer->resize(400, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Viewer->LayoutCount(), layouts) << "a height change alone must not lay out";
    EXPECT_EQ(Viewer->Model().ViewportHeight(), float(View()->height()));

    // Taken before the control gets narrower, as the display list is replaced by the new layout.
    const float wideHeight = Viewer->DisplayList()->Height();
    Viewer->resize(200, 200);
    // A slow earlier layout (a busy machine) defers the re-layout to the pacing timer: wait for it.
    QElapsedTimer waited;
    // The loop pumps events at least once and stops at the first new layout. The limit of five
    // seconds turns a layout that never comes into a failed check instead of a hang, and the short
    // sleep keeps the wait from using a whole core.
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Viewer->LayoutCount() == layouts && waited.elapsed() < 5000);
    EXPECT_GT(Viewer->LayoutCount(), layouts);
    EXPECT_EQ(Viewer->Model().ViewportWidth(), float(View()->width()));
    EXPECT_GT(Viewer->DisplayList()->Height(), wideHeight) << "narrower text wraps onto more lines";
}

// The reader keeps their place when the window gets narrower: the paragraph under the top edge stays there,
// and the scroll bar follows.
TEST_F(MarkdownViewerTest, ResizingKeepsTheParagraphUnderTheTopEdge) {
    Viewer->SetText(LongDocument(80));
    QCoreApplication::processEvents();
    // Takes the first run that ends below the top edge and begins with "Paragraph ", and reads its
    // second word: "Paragraph 42 with" gives 42. Runs that begin otherwise, such as the rest of a
    // wrapped paragraph, are passed over. The result is -1 when none fits.
    auto paragraphAtTop = [this] {
        for (int i = 0; i < Viewer->DisplayList()->ItemCount(); ++i) {
            auto run = std::dynamic_pointer_cast<IDisplayTextRun>(Viewer->DisplayList()->Item(i));
            if (run && run->Bounds().Bottom > Viewer->ScrollOffset() && run->Text().startsWith(u"Paragraph "))
                return run->Text().section(u' ', 1, 1).toInt();
        }
        return -1;
    };
    Viewer->SetScrollOffset(1500);
    const int before = paragraphAtTop();
    // The place must be well below the start. Near the top, few lines above it would wrap anew,
    // and an offset merely kept in pixels could pass for a kept paragraph.
    ASSERT_GT(before, 10);
    const int layouts = Viewer->LayoutCount();
    Viewer->resize(250, 300);
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Viewer->LayoutCount() == layouts && waited.elapsed() < 5000);
    ASSERT_GT(Viewer->LayoutCount(), layouts);
    EXPECT_EQ(paragraphAtTop(), before);
    // The bar holds whole pixels, rounded half to even: an offset of 1500.5 shows as 1500.
    EXPECT_EQ(Viewer->verticalScrollBar()->value(), int(std::nearbyint(Viewer->ScrollOffset())));
}

TEST_F(MarkdownViewerTest, ScrollOffsetIsClampedAndDrivesBarAndPicture) {
    Viewer->SetText(LongDocument(80));
    ASSERT_GT(Viewer->ContentHeight(), View()->height());
    int scrolls = 0;
    Viewer->OnScroll = [&](TMarkdownViewer*) { ++scrolls; };
    const QImage top = Viewer->grab().toImage();

    // Far beyond any possible end, so the result shows the clamp and not the requested value.
    Viewer->SetScrollOffset(1e9f);
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), MaxOffset());
    QScrollBar* bar = Viewer->verticalScrollBar();
    EXPECT_EQ(bar->pageStep(), View()->height());
    EXPECT_EQ(bar->maximum(), int(std::nearbyint(Viewer->DisplayList()->Height())) - View()->height());
    EXPECT_EQ(bar->value(), int(std::nearbyint(Viewer->ScrollOffset())));
    // The jump also moves the bar, whose change of value must not come back as a second scroll
    // event.
    EXPECT_EQ(scrolls, 1);
    EXPECT_NE(Viewer->grab().toImage(), top);

    Viewer->SetScrollOffset(-10);
    EXPECT_EQ(Viewer->ScrollOffset(), 0);
    // The same offset must give the same pixels, the bar's slider included.
    EXPECT_EQ(Viewer->grab().toImage(), top);

    // Moving the bar as the user would scrolls the model.
    bar->setValue(120);
    EXPECT_EQ(Viewer->ScrollOffset(), 120);
}

// A long document shows its first page at once and the rest after it, in slices between the events of the
// window: the scroll bar grows with the layout, and its end is announced once per layout.
TEST_F(MarkdownViewerTest, ALongDocumentIsLaidOutInSlicesAfterItsFirstPage) {
    int completions = 0;
    Viewer->OnLayoutComplete = [&](TMarkdownViewer*) { ++completions; };
    QScrollBar* bar = Viewer->verticalScrollBar();
    Viewer->SetText(LongDocument(20000));
    // The text has to be too long for the first step of layout, or the checks that follow would
    // prove nothing about slices.
    ASSERT_FALSE(Viewer->IsLayoutComplete());
    const int firstMaximum = bar->maximum();
    // Slices run only while the event loop does. The generous limit is for slow machines and
    // builds.
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return Viewer->IsLayoutComplete(); }, 120000));
    EXPECT_EQ(completions, 1);
    EXPECT_GT(bar->maximum(), firstMaximum);
    EXPECT_EQ(bar->maximum(), int(std::nearbyint(MaxOffset())));

    // The End key shows the end of the document at once, before the rest is laid out, and stays there.
    Viewer->SetText(LongDocument(20000));
    ASSERT_FALSE(Viewer->IsLayoutComplete());
    // Sent without running the event loop, so no slice can finish the layout between the key and
    // the checks after it.
    SendKey(Viewer.get(), Qt::Key_End);
    EXPECT_FALSE(Viewer->IsLayoutComplete());
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), MaxOffset());
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last paragraph is on screen.
    const auto lastShown = [&] {
        // Walks back from the last item and stops at one that ends above the top edge, so text
        // that was laid out but scrolled past does not count as shown.
        const IMarkdownDisplayList& list = *Viewer->DisplayList();
        for (int i = list.ItemCount() - 1; i >= 0 && list.Item(i)->Bounds().Bottom > Viewer->ScrollOffset(); --i)
            if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list.Item(i)))
                if (run->Text().contains(u"19999"))
                    return true;
        return false;
    };
    EXPECT_TRUE(lastShown());
    // Waits for the second completion, the first being that of the earlier text. The count rather
    // than IsLayoutComplete also proves that the handler was called.
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return completions == 2; }, 120000));
    // MaxOffset is read again from the finished layout, so an offset kept from the time of the key
    // would fail if the height has changed since.
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), MaxOffset());
    EXPECT_TRUE(lastShown());

    // Select All selects at once; a copy of it holds the whole document.
    Viewer->SetText(LongDocument(20000));
    SendKey(Viewer.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(Viewer->IsLayoutComplete());
    EXPECT_TRUE(Viewer->HasSelectedText());
    SendKey(Viewer.get(), Qt::Key_C, Qt::ControlModifier);
    // The copy is made while layout is still incomplete, so it cannot rest on laid-out text alone.
    // It holds the plain text: the heading comes without its mark and the last paragraph without
    // the blank line behind it.
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(u"Title"));
    EXPECT_TRUE(copied.endsWith(u"Paragraph 19999 with some words to wrap across the width of the view."));
}

TEST_F(MarkdownViewerTest, KeysScrollByLinePageAndEnds) {
    Viewer->SetText(LongDocument(80));
    const float page = float(View()->height());
    // A key, the offset it is pressed at and the offset it must lead to.
    struct TCase {
        int Key;
        float Start;
        float Expected;
    };
    // With a line step of 40, Down goes from 100 to 140, and Up from 10 would reach -30 and stops
    // at 0. Page Up starts at 400 so that a view of up to 400 pixels has room for a whole page.
    const TCase cases[] = {
        {Qt::Key_Down, 100, 100 + float(Viewer->LineStep())},
        {Qt::Key_Up, 100, 100 - float(Viewer->LineStep())},
        {Qt::Key_Up, 10, 0},
        {Qt::Key_PageDown, 100, 100 + page},
        {Qt::Key_PageUp, 400, 400 - page},
        {Qt::Key_Home, 400, 0},
        {Qt::Key_End, 0, MaxOffset()},
    };
    EXPECT_EQ(Viewer->LineStep(), 40);
    for (const TCase& item : cases) {
        // Set anew for each case, so a failure in one does not shift the start of the next.
        Viewer->SetScrollOffset(item.Start);
        SendKey(Viewer.get(), item.Key);
        EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), item.Expected) << "key " << item.Key << " from " << item.Start;
    }
}

TEST_F(MarkdownViewerTest, WheelScrollsThreeLinesPerNotchOrPassesOnWhenNothingToScroll) {
    Viewer->SetText(QStringLiteral("Short."));
    // Qt hands an ignored wheel event on to the parent widget, so a page around the viewer can
    // scroll.
    EXPECT_FALSE(SendWheel(View(), -120)) << "a short document leaves the wheel to the parent";
    EXPECT_EQ(Viewer->ScrollOffset(), 0);

    Viewer->SetText(LongDocument(80));
    EXPECT_TRUE(SendWheel(View(), -120));
    // One notch down is three steps of 40, which makes 120.
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), 3.0f * float(Viewer->LineStep()));
    // Fine-grained wheels keep their fraction of a notch.
    EXPECT_TRUE(SendWheel(View(), 40));
    // A delta of 40 is a third of a notch, hence one line up: 120 - 40 = 80, two steps from the
    // top.
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), 2.0f * float(Viewer->LineStep()));
}

TEST_F(MarkdownViewerTest, ZoomIsClampedAndStepsAlongTheTable) {
    Viewer->SetText(LongDocument(10));
    int changes = 0;
    Viewer->OnZoomChange = [&](TMarkdownViewer*) { ++changes; };
    // Kept to compare with the height after the reset, which must bring back the same layout.
    const float height100 = Viewer->DisplayList()->Height();

    Viewer->SetZoom(200);
    EXPECT_EQ(Viewer->Model().Zoom(), 200);
    // The factor stays below 2 to leave room for parts of the height that do not grow exactly with
    // the zoom.
    EXPECT_GT(Viewer->DisplayList()->Height(), height100 * 1.5f);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Viewer->verticalScrollBar()->maximum(),
              std::max(int(std::nearbyint(Viewer->DisplayList()->Height())) - View()->height(), 0));

    Viewer->SetZoom(1000);
    // The zoom is held between 25 and 500 percent, whether it is set directly or stepped at either
    // end.
    EXPECT_EQ(Viewer->Zoom(), 500);
    Viewer->ZoomIn();
    EXPECT_EQ(Viewer->Zoom(), 500);
    Viewer->SetZoom(10);
    EXPECT_EQ(Viewer->Zoom(), 25);
    Viewer->ZoomOut();
    EXPECT_EQ(Viewer->Zoom(), 25);
    EXPECT_EQ(Viewer->Model().Zoom(), 25);
    // Remembered here because the clamped calls before it may or may not have raised events; only
    // the next call is judged.
    const int changesAt25 = changes;
    Viewer->SetZoom(25);
    EXPECT_EQ(changes, changesAt25) << "an unchanged zoom raises no event";

    Viewer->ResetZoom();
    // A slow layout (as in a sanitizer build) leaves a requested zoom to the pacer's timer.
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return Viewer->Model().Zoom() == 100; }));
    EXPECT_FLOAT_EQ(Viewer->DisplayList()->Height(), height100);
}

TEST_F(MarkdownViewerTest, ControlWheelAndKeysZoom) {
    Viewer->SetText(LongDocument(10));
    EXPECT_TRUE(SendWheel(View(), 120, Qt::ControlModifier));
    // From 100 the neighbouring steps are 90 and 110, and the wheel and the keys take the same
    // ones.
    EXPECT_EQ(Viewer->Zoom(), 110);
    EXPECT_TRUE(SendWheel(View(), -120, Qt::ControlModifier));
    EXPECT_EQ(Viewer->Zoom(), 100);
    // Zooming in and out again has to cancel in the offset, with a tolerance for float rounding.
    EXPECT_NEAR(Viewer->ScrollOffset(), 0, 0.01) << "zooming with the wheel must not scroll";

    SendKey(Viewer.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Viewer->Zoom(), 90);
    // Plus shares its key with the equals sign on many keyboards, so both codes zoom in: 90
    // becomes 100, then 110.
    SendKey(Viewer.get(), Qt::Key_Equal, Qt::ControlModifier);
    SendKey(Viewer.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Viewer->Zoom(), 110);
    SendKey(Viewer.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Viewer->Zoom(), 100);
    // The model follows at once after a fast layout, on the pacer's timer after a slow one.
    EXPECT_TRUE(Testing::ProcessEventsUntil([&] { return Viewer->Model().Zoom() == 100; }));
}

TEST_F(MarkdownViewerTest, StreamedTextFollowsTheBottomOnlyWhenThere) {
    Viewer->SetText(LongDocument(40));
    // Following depends on where the reader is when text arrives, so the view has to be at the end
    // before the append.
    Viewer->ScrollToEnd();
    Viewer->AppendMarkdown(LongDocument(20));
    EXPECT_EQ(Viewer->Text(), LongDocument(40) + LongDocument(20)) << "pending text is part of Text";
    // The appended text counts at once in Text() but is laid out later; the model stays dirty
    // until then.
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return !Viewer->Model().IsDirty(); }, SettleMilliseconds));
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), MaxOffset());
    EXPECT_EQ(Viewer->verticalScrollBar()->value(), int(std::nearbyint(MaxOffset())));

    // An offset of 200 is far from the end, so the view must stay there while the document grows
    // below it.
    Viewer->SetScrollOffset(200);
    Viewer->AppendMarkdown(LongDocument(20));
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return !Viewer->Model().IsDirty(); }, SettleMilliseconds));
    EXPECT_EQ(Viewer->ScrollOffset(), 200);
}

TEST_F(MarkdownViewerTest, TextFromAWorkerThreadArrivesQueued) {
    std::thread worker([&] {
        Viewer->SetText(QStringLiteral("# From a worker"));
        Viewer->AppendMarkdown(QStringLiteral("\n\nmore"));
    });
    // Joining first means that the control is not read here while the worker still calls it.
    worker.join();
    EXPECT_EQ(Viewer->Text(), QString()) << "the worker's call must not run on its own thread";
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return !Viewer->Text().isEmpty(); }, SettleMilliseconds));
    // The two calls must run in the order they were made. SetText replaces the whole text, so an
    // append that ran before it would be lost.
    EXPECT_EQ(Viewer->Text(), QStringLiteral("# From a worker\n\nmore"));
    ASSERT_TRUE(Testing::ProcessEventsUntil([&] { return !Viewer->Model().IsDirty(); }, SettleMilliseconds));
    EXPECT_TRUE(Viewer->DisplayList());
}

TEST_F(MarkdownViewerTest, QueuedWorkForADestroyedControlIsDropped) {
    bool onUiThread = true;
    // On the UI thread the call returns false and leaves the closure unrun, which tells the caller
    // to do the work itself. From another thread it queues the closure and returns true.
    EXPECT_FALSE(Viewer->InvokeOnMainThread([&] { onUiThread = false; }));
    EXPECT_TRUE(onUiThread) << "on the UI thread the caller does the work";

    // The queued closure refers to this flag, so it has to outlive the event loop runs at the end
    // of the test.
    bool ran = false;
    bool queued = false;
    std::thread worker([&] {
        queued = Viewer->InvokeOnMainThread([&] { ran = true; });
        Viewer->SetText(QStringLiteral("late text"));
        Viewer->AppendMarkdown(QStringLiteral("late tail"));
    });
    // The worker must be done with the control before it is destroyed below.
    worker.join();
    EXPECT_TRUE(queued);
    Viewer.reset();
    // Queued closures run here and find the control gone; any touch of it would be a use after free.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST_F(MarkdownViewerTest, CopyButtonCopiesTheHoveredCodeBlock) {
    Viewer->SetText(QStringLiteral("Intro\n\n```\nfirst line\nsecond line\n```\n"));
    const std::vector<TMarkdownCodeBlockRegion> regions = Viewer->Model().CodeBlockRegions();
    ASSERT_EQ(regions.size(), 1u);
    const TLayoutRectF block = regions[0].Rect;
    // A block of this size is sure to hold the point aimed at below, 33 pixels from its right edge
    // and 17 from its top.
    ASSERT_GE(block.Width(), 66);
    ASSERT_GE(block.Height(), 28);
    // The clipboard is shared and may hold anything; a known text makes "nothing was copied"
    // visible.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // The button sits 6 px inside the top-right corner; a press beside it copies nothing.
    const QPointF button(block.Right - 6 - 27, block.Top + 6 + 11);
    // The button belongs to the block under the pointer, so a move comes before the press.
    SendMouse(View(), QEvent::MouseMove, button, Qt::NoButton);
    SendMouse(View(), QEvent::MouseButtonPress, QPointF(block.Left + 10, block.Top + 10), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    SendMouse(View(), QEvent::MouseMove, button, Qt::NoButton);
    const QImage hovered = Viewer->grab().toImage();
    SendMouse(View(), QEvent::MouseButtonPress, button, Qt::LeftButton);
    // The copy has the code without its fences and without a line break at the end.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));
    EXPECT_NE(Viewer->grab().toImage(), hovered) << "the caption changes to the feedback";

    // Leaving the control hides the button again.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Viewer.get(), &leave);
    Viewer->SetText(Viewer->Text());
    const QImage plain = Viewer->grab().toImage();
    EXPECT_NE(plain, hovered);
}

// A line wider than the window widens the block's background past the view; the button stays at the page's
// content edge, where it can be seen and pressed.
TEST_F(MarkdownViewerTest, CopyButtonOfAWideCodeBlockStaysInView) {
    Viewer->SetText(QStringLiteral("```\nshort\n") + QString(400, u'w') + QStringLiteral("\n```\n"));
    // The block's background is the first rectangle in the display list.
    const TLayoutRectF background = Testing::FirstItemOf<IDisplayRectangle>(*Viewer->DisplayList())->Bounds();
    const float contentRight = float(View()->width()) - Viewer->Theme()->ContentPadding();
    // If the long line fitted, the background's edge and the content edge could agree and the test
    // would show nothing.
    ASSERT_GT(background.Right, float(View()->width())) << "the background runs past the view";
    const std::vector<TMarkdownCodeBlockRegion> regions = Viewer->Model().CodeBlockRegions();
    ASSERT_EQ(regions.size(), 1u);
    // The region used for the button ends at the content edge, though the background drawn for the
    // same block runs on.
    EXPECT_EQ(regions[0].Rect.Right, contentRight);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QPointF button(contentRight - 6 - 27, background.Top + 6 + 11);
    SendMouse(View(), QEvent::MouseMove, button, Qt::NoButton);
    SendMouse(View(), QEvent::MouseButtonPress, button, Qt::LeftButton);
    // The long line is copied in full, including the part that lies outside the view.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("short\n") + QString(400, u'w'));
}

} // namespace
} // namespace Lumora
