/*
 * Drives the viewer control with synthetic mouse, key and wheel events and checks selection,
 * clipboard, links, find, auto-scrolling and the context menu. The fixture builds a new form with
 * one viewer for each test and destroys it afterwards. A test sets the text first, then looks up
 * where a piece of it was laid out and sends events to that point. Results are read from the
 * viewer's state, from the clipboard, or from callbacks that write to the test's local variables.
 * Auto-scrolling is tested with a clock and pointer position supplied by the test, so no real time
 * has to pass.
 */
#include "lumora/viewer/control/markdown_viewer.h"
#include "lumora/viewer/input/qt_auto_scroll.h"

#include "tests/support/display_items.h"
#include "tests/support/test_application.h"
#include "tests/support/viewer_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDevice>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace Lumora {
namespace {

// The control inside a top-level form, driven by QTest's synthetic input on its viewport. Positions come
// from the display list, so the test does not depend on the fonts' metrics.
class ViewerInputTest : public ::testing::Test {
protected:
    // The application object has to exist before the first widget. With no margins the viewer
    // fills the whole 500 by 300 form, and showing the form gives it that size before a test asks
    // for positions.
    void SetUp() override {
        Testing::EnsureApplication();
        Form = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Form.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Viewer = new TMarkdownViewer(Form.get());
        layout->addWidget(Viewer);
        Testing::ShowOffscreen(*Form, 500, 300);
        Viewer->setFocus();
    }

    // Destroying the form also deletes the viewer, its child, so Viewer must not be used after
    // this.
    void TearDown() override {
        Form.reset();
        Testing::ReleaseInputDevices();
    }

    // Mouse and wheel events go to the viewport, which shows the content, while key events are
    // sent to the viewer itself.
    QWidget* View() const { return Viewer->viewport(); }

    // Finds the first run with this text, so a test needs text that is unique in its document. A
    // missing run is recorded with ADD_FAILURE because fatal assertions cannot be used in a
    // function that returns a value; the caller goes on with an empty rectangle.
    TLayoutRectF BoundsOf(const QString& text) const {
        if (const IDisplayTextRunPtr run = Testing::FirstRunWithText(Viewer->DisplayList(), text))
            return run->Bounds();
        ADD_FAILURE() << "no run " << text.toStdString();
        return {};
    }

    QPoint CentreOf(const QString& text) const { return Testing::CentreOfRun(*Viewer, text); }

    // Sends the whole sequence of a double click: mouseClick gives the first press and release,
    // mouseDClick the second press, and mouseRelease ends it.
    void DoubleClick(const QPoint& point) {
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, point);
    }

    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    std::unique_ptr<QWidget> Form;
    // Owned by Form through Qt's parent relation, so it is never deleted here.
    TMarkdownViewer* Viewer = nullptr;
};

TEST_F(ViewerInputTest, DoubleClickAWordAndCopyIt) {
    Viewer->SetText("alpha *beta* gamma\n\nsecond paragraph");
    int doubleClicks = 0;
    int clicks = 0;
    Viewer->OnDblClick = [&](TMarkdownViewer*) { ++doubleClicks; };
    Viewer->OnClick = [&](TMarkdownViewer*) { ++clicks; };
    // The clipboard outlives a single test, so a known text is put there first. Otherwise "beta"
    // left by an earlier run could hide a copy that did nothing.
    QGuiApplication::clipboard()->setText("old");
    DoubleClick(CentreOf("beta"));
    EXPECT_EQ(Viewer->SelectedText(), "beta");
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(clicks, 1); // the first press and release of the pair
    QTest::keyClick(Viewer, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "beta");
}

// The third click has to follow at the same point and without delay to count as part of the
// series. The selection covers the item's text without the bullet or the asterisks.
TEST_F(ViewerInputTest, TripleClickSelectsTheLine) {
    Viewer->SetText("- first *item* here\n- second");
    int clicks = 0;
    Viewer->OnClick = [&](TMarkdownViewer*) { ++clicks; };
    const QPoint point = CentreOf("item");
    DoubleClick(point);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(Viewer->SelectedText(), "first item here");
    // One click comes from the first press and release in DoubleClick, the other from the third
    // click. The double click itself adds none.
    EXPECT_EQ(clicks, 2);
}

TEST_F(ViewerInputTest, SelectAllAndCopyAsMarkdown) {
    const QString source = "# Head\n\nSome *text*\nhere.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
    Viewer->SetText(source);
    // With everything selected, the Markdown copy must return the source character for character,
    // including the soft line break and the table.
    QTest::keyClick(Viewer, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Viewer, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Clipboard(), source) << "the clipboard's text has LF line breaks";
    // Without Markdown copy the same keys copy the text as shown.
    Viewer->SetCopyAsMarkdown(false);
    // The selection from Ctrl+A is still in place. The heading now arrives as "Head" without its
    // "# ".
    QTest::keyClick(Viewer, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Clipboard(), Viewer->SelectedText());
    EXPECT_TRUE(Clipboard().startsWith("Head\n"));
}

TEST_F(ViewerInputTest, LinkClicksAndHover) {
    Viewer->SetText("see [one](http://one.example/) and [two](http://two.example/)\n\n## Target\n\n[jump](#target) "
                    "[missing](#nowhere)");
    QStringList clicked;
    QStringList hovered;
    Viewer->OnLinkClick = [&](TMarkdownViewer*, const QString& url) { clicked << url; };
    Viewer->OnLinkHover = [&](TMarkdownViewer*, const QString& url) { hovered << url; };

    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("one"));
    EXPECT_EQ(clicked, QStringList{"http://one.example/"});
    // A click on a link must not leave a selection behind.
    EXPECT_FALSE(Viewer->Model().HasSelection());

    // Pressed on one link, released over another or off it: nothing opens.
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("one"));
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("two"));
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("one"));
    // A link opens only when press and release hit the same one, so the count stays at the single
    // click made above.
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("see "));
    EXPECT_EQ(clicked.size(), 1);

    // An anchor of an existing heading scrolls there instead of raising the event; a missing one raises it.
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("missing"));
    EXPECT_EQ(clicked.back(), "#nowhere");
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf("jump"));
    // Still 2, from "one" and "missing": the jump to the existing heading was handled inside the
    // viewer.
    EXPECT_EQ(clicked.size(), 2);

    // A move with no button held is a hover. It is built by hand and sent directly, so the real
    // mouse pointer plays no part.
    QMouseEvent move(QEvent::MouseMove, QPointF(CentreOf("two")), View()->mapToGlobal(QPointF(CentreOf("two"))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View(), &move);
    EXPECT_EQ(hovered, QStringList{"http://two.example/"});
    EXPECT_EQ(View()->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(View(), &leave);
    // Leaving the view adds a second report, which tells the application that the pointer is no
    // longer over a link.
    EXPECT_EQ(hovered, (QStringList{"http://two.example/", ""}));
}

TEST_F(ViewerInputTest, DragSelectsWithoutAClick) {
    Viewer->SetText("alpha beta gamma delta");
    int clicks = 0;
    Viewer->OnClick = [&](TMarkdownViewer*) { ++clicks; };
    const TLayoutRectF bounds = BoundsOf("alpha beta gamma delta");
    const int y = int((bounds.Top + bounds.Bottom) / 2);
    // Press and release lie one pixel inside the ends of the run, so both points still hit the
    // text and the drag covers all of it.
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, QPoint(int(bounds.Left) + 1, y));
    // The held left button in the buttons argument makes this a drag; the button argument is
    // NoButton because a move is not caused by a button.
    QMouseEvent move(QEvent::MouseMove, QPointF(bounds.Right - 1, y), View()->mapToGlobal(QPointF(bounds.Right - 1, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(View(), &move);
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, QPoint(int(bounds.Right) - 1, y));
    EXPECT_EQ(Viewer->SelectedText(), "alpha beta gamma delta");
    EXPECT_EQ(clicks, 0);
}

// Searching ignores case by default, so "Needle" counts and there are 3 matches. The first option
// turns case matching on and leaves 2.
TEST_F(ViewerInputTest, FindCountsAndWrapsAround) {
    Viewer->SetText("Needle one\n\nneedle two\n\nthe last needle");
    EXPECT_EQ(Viewer->FindMatchCount("needle"), 3);
    EXPECT_EQ(Viewer->FindMatchCount("needle", TMarkdownFindOptions::Create(true, false)), 2);
    TMarkdownFindOptions options;
    // Each search starts from the match selected by the one before: 0, 1, 2, then past the end
    // back to 0. FindPrevious then wraps the other way, from 0 to 2.
    for (int expected : {0, 1, 2, 0}) {
        ASSERT_TRUE(Viewer->FindText("needle"));
        EXPECT_EQ(Viewer->FindMatchIndex("needle", options), expected);
    }
    ASSERT_TRUE(Viewer->FindPrevious("needle"));
    EXPECT_EQ(Viewer->FindMatchIndex("needle", options), 2);
    EXPECT_EQ(Viewer->SelectedText(), "needle");
    Viewer->HighlightMatches("needle");
    EXPECT_EQ(Viewer->HighlightCount(), 3);
    EXPECT_FALSE(Viewer->FindText("absent"));
}

TEST_F(ViewerInputTest, SelectionAndFindHighlightsArePainted) {
    Viewer->SetText("first words here\n\nsecond words");
    // Each call grabs the viewer again, so it sees the current highlights and selection. The run's
    // bounds serve directly as pixel positions, which fits here because the document is not
    // scrolled.
    const auto pixelAt = [&](const QString& run) {
        const TLayoutRectF bounds = BoundsOf(run);
        // The top-left corner of the line box, above the glyphs.
        return QColor(Viewer->grab().toImage().pixel(int(bounds.Left) + 1, int(bounds.Top) + 1));
    };
    const QColor plain = pixelAt("second words");
    Viewer->HighlightMatches("second");
    const QColor highlighted = pixelAt("second words");
    // Cleared before selecting, so the next sample shows the selection colour without the find
    // colour mixed in.
    Viewer->ClearHighlights();
    Viewer->SelectAll();
    const QColor selected = pixelAt("second words");
    EXPECT_NE(highlighted, plain);
    EXPECT_GT(highlighted.red(), highlighted.blue()) << "the find colour is amber";
    EXPECT_NE(selected, plain);
    EXPECT_GT(selected.blue(), selected.red()) << "the selection colour is blue";
}

// Sixty separate paragraphs are far taller than the 300 pixel form, which gives auto-scrolling
// room to move.
QString LongText() {
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    return text;
}

TEST_F(ViewerInputTest, MiddleClickTogglesAutoScrollAndAKeyStopsIt) {
    Viewer->SetText(LongText());
    int changes = 0;
    Viewer->OnAutoScrollChange = [&](TMarkdownViewer*) { ++changes; };
    int64_t now = 1000;
    // The clock reads now by reference, so the test moves time on by changing the variable. The
    // pointer is fixed at y 150, 50 pixels below the click at y 100 that sets the origin.
    Viewer->AutoScroller().SetClock([&] { return now; });
    Viewer->AutoScroller().SetPointerSource([] { return QPointF(100, 150); });

    QTest::mouseClick(View(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(Viewer->IsAutoScrolling());
    EXPECT_EQ(changes, 1);
    now += 20;
    Viewer->AutoScroller().Tick(); // 50 px below the origin
    // After one tick with the clock 20 further on, the offset equals AutoScrollSpeed(50), the
    // distance covered in such a step.
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), AutoScrollSpeed(50));

    QTest::keyClick(Viewer, Qt::Key_Down);
    EXPECT_FALSE(Viewer->IsAutoScrolling());
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), AutoScrollSpeed(50)) << "the key only stops auto-scrolling";
    // One change for the start and one for the stop.
    EXPECT_EQ(changes, 2);

    // A wheel turn stops it as well, and does not scroll.
    QTest::mouseClick(View(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(Viewer->IsAutoScrolling());
    // An angle of -120 is one notch downwards, which would normally raise the offset. The
    // unchanged offset below shows that the turn was used up by stopping.
    QWheelEvent wheel(QPointF(10, 10), View()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(View(), &wheel);
    EXPECT_FALSE(Viewer->IsAutoScrolling());
    EXPECT_FLOAT_EQ(Viewer->ScrollOffset(), AutoScrollSpeed(50));
}

// The first half has nothing to scroll. The second uses a long document with the option off, so
// that only the option can be the reason.
TEST_F(ViewerInputTest, ShortDocumentsDoNotAutoScroll) {
    Viewer->SetText("short");
    QTest::mouseClick(View(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(Viewer->IsAutoScrolling());
    Viewer->SetText(LongText());
    Viewer->SetAutoScroll(false);
    QTest::mouseClick(View(), Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(Viewer->IsAutoScrolling());
}

// The first right click is spent on stopping auto-scroll. The same click again, with auto-scroll
// off, opens the menu.
TEST_F(ViewerInputTest, RightClickWhileAutoScrollingOpensNoMenu) {
    Viewer->SetText(LongText());
    QTest::mouseClick(View(), Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(Viewer->IsAutoScrolling());
    QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_FALSE(Viewer->IsAutoScrolling());
    EXPECT_EQ(Viewer->BuiltInContextMenu(), nullptr);

    QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QMenu* menu = Viewer->BuiltInContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    // Turns the menu into a list of strings, with "-" for a separator and " (off)" after a
    // disabled entry, so order and state are compared at once. Both copy entries are off because
    // nothing is selected yet.
    for (QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isEnabled() ? "" : " (off)"));
    EXPECT_EQ(captions, (QStringList{"Copy (off)", "Copy as Markdown (off)", "-", "Select All"}));
    // Select All from the menu selects.
    menu->actions().back()->trigger();
    EXPECT_TRUE(Viewer->Model().HasSelection());
    // Closed here so that no open popup remains when the form is destroyed.
    menu->close();
}

// With a menu set by the application, a right click must not even create the built-in one. The
// menu is a local variable and is destroyed before TearDown deletes the viewer.
TEST_F(ViewerInputTest, AnApplicationMenuReplacesTheBuiltInOne) {
    Viewer->SetText("text");
    QMenu own;
    Viewer->SetPopupMenu(&own);
    QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(Viewer->BuiltInContextMenu(), nullptr);
}

} // namespace
} // namespace Lumora
