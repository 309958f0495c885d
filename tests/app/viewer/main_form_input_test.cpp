/*
 * Checks the viewer window's response to mouse and keyboard: copying, following links, opening
 * collapsible sections, searching and the context menu. Each test opens a small Markdown file with
 * Open and then sends input to the viewer; it judges the outcome by the clipboard, the display
 * list, the window's title and action states, and the recorded prompts. Open must come before the
 * helpers that reach the viewer, as they go through Form, which is null until then.
 */
#include "tests/support/viewer_fixture.h"
#include "vesk_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputDevice>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace Vesk::Testing {
namespace {

using Lumora::IDisplayTextRun;

// The main window driven by QTest's synthetic mouse and keys on the viewer, as a user works it. Positions
// come from the display list, so the tests do not depend on the fonts' metrics.
class ViewerFormInputTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    void TearDown() override {
        Form.reset();
        // QTest makes an input device per synthetic pointer; they would outlive the window.
        ReleaseInputDevices();
    }

    // Waits until the window is active and the file is loaded, then gives the viewer the focus so
    // that keys reach it. FileName() is polled while events are processed, as loading need not be
    // done when the window shows.
    void Open(const QString& name, const QByteArray& text) {
        const QString path = FAppData.FilePath(name);
        WriteFile(path, text);
        Form = std::make_unique<TTestMain>(QStringList{QStringLiteral("vesk"), path});
        Form->show();
        Form->activateWindow();
        // Window shortcuts need the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Form->FileName() == path; }));
        Viewer()->setFocus();
        QCoreApplication::processEvents();
    }

    Lumora::TMarkdownViewer* Viewer() const { return Form->MarkdownViewer(); }
    QWidget* View() const { return Viewer()->viewport(); }

    // Looks at one run at a time: text that is split over two runs, as by a change of formatting,
    // is not found. Without a display list the answer is false.
    bool Shows(const QString& text) const {
        const auto list = Viewer()->DisplayList();
        for (int i = 0; list && i < list->ItemCount(); ++i)
            if (const auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i)))
                if (run->Text().contains(text))
                    return true;
        return false;
    }

    QPoint CentreOf(const QString& text) const { return CentreOfRun(*Viewer(), text); }

    // The release comes last so that the button is not left down for the steps that follow.
    void DoubleClick(const QPoint& point) {
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, point);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Viewer(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Fetched anew on each call, since a copy can replace the clipboard's data object and a kept
    // reference could dangle.
    static const QMimeData& Clipboard() { return *QGuiApplication::clipboard()->mimeData(); }

    TAppDataScope FAppData;
    // Declared after FAppData so that it is destroyed first, and the folder outlives the window.
    std::unique_ptr<TTestMain> Form;
};

TEST_F(ViewerFormInputTest, CtrlCCopiesADoubleClickedWordFormattedAndItsPlainText) {
    Open(QStringLiteral("word.md"), "# Words\n\nalpha **beta** gamma\n");
    QGuiApplication::clipboard()->clear();
    DoubleClick(CentreOf(QStringLiteral("beta")));
    ASSERT_EQ(Viewer()->SelectedText(), QStringLiteral("beta"));
    Key(Qt::Key_C, Qt::ControlModifier);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(Form->Prompts().Messages.empty()) << Form->Prompts().Messages.front().Text.toStdString();
    EXPECT_EQ(Clipboard().text(), QStringLiteral("beta"));
    // The form's formatted copy took the key, not the control's plain one.
    EXPECT_TRUE(Clipboard().hasHtml());
    EXPECT_TRUE(Clipboard().html().contains(QStringLiteral("beta")));
}

TEST_F(ViewerFormInputTest, SelectAllAndCopyAsMarkdownGiveTheWholeSourceWithLf) {
    Open(QStringLiteral("all.md"), "# Title\n\nOne *two* three.\n\n- item\n");
    EXPECT_FALSE(Form->acCopyMarkdown->isEnabled());
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(Form->acCopyMarkdown->isEnabled());
    Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Clipboard().text(), QStringLiteral("# Title\n\nOne *two* three.\n\n- item\n"));
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // The plain copy gives the text as rendered: no markup, a bullet sign for the list item, and
    // no line end after the last block.
    EXPECT_EQ(Clipboard().text(), QStringLiteral("Title\n\nOne two three.\n\n\u2022 item"));
    EXPECT_FALSE(Clipboard().hasHtml());
}

TEST_F(ViewerFormInputTest, ClickingARelativeMarkdownLinkOpensThatFile) {
    // Written before the click, as the link leads to a file beside start.md that has to be there
    // by then.
    WriteFile(FAppData.FilePath(QStringLiteral("next.md")), "# Next page\n");
    Open(QStringLiteral("start.md"), "# Start\n\nGo to the [next](next.md) page.\n");
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf(QStringLiteral("next")));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->windowTitle().startsWith(QStringLiteral("next.md")); }));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("next.md – Quorvel.Vesk"));
    EXPECT_TRUE(Shows(QStringLiteral("Next page")));
    EXPECT_TRUE(Form->Prompts().Messages.empty());
}

TEST_F(ViewerFormInputTest, ClickingASummaryOpensAndClosesItsSection) {
    Open(QStringLiteral("details.md"),
         "# Notes\n\n<details>\n<summary>More</summary>\n\nHidden paragraph.\n\n</details>\n\nAfter.\n");
    EXPECT_FALSE(Shows(QStringLiteral("Hidden paragraph")));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf(QStringLiteral("More")));
    EXPECT_TRUE(Shows(QStringLiteral("Hidden paragraph")));
    // The position is worked out again, as opening the section may have moved the layout.
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, CentreOf(QStringLiteral("More")));
    EXPECT_FALSE(Shows(QStringLiteral("Hidden paragraph")));
}

TEST_F(ViewerFormInputTest, FindCountsTheMatchesAndF3WrapsAround) {
    Open(QStringLiteral("find.md"), "# Needle\n\nA needle, a NEEDLE.\n\nLast needle.\n");
    // The default options ignore case, which makes four matches: the heading, two in the paragraph
    // and one in the last line.
    const auto index = [&] { return Viewer()->FindMatchIndex(QStringLiteral("needle"), {}); };
    Form->Prompts().Inputs.push_back(QStringLiteral("needle"));
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Form->FindText(), QStringLiteral("needle"));
    EXPECT_EQ(Viewer()->HighlightCount(), 4);
    EXPECT_EQ(Viewer()->FindMatchCount(QStringLiteral("needle")), 4);
    EXPECT_EQ(index(), 0);
    // The search starts on match 0, so F3 gives 1, 2 and 3, and the fourth press wraps to 0.
    for (int expected : {1, 2, 3, 0}) {
        Key(Qt::Key_F3);
        EXPECT_EQ(index(), expected);
    }
    Key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(index(), 3) << "backwards from the first match wraps to the last";
    EXPECT_TRUE(Form->Prompts().Messages.empty());

    Form->Prompts().Inputs.push_back(QString());
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Viewer()->HighlightCount(), 0);
    EXPECT_TRUE(Form->Prompts().Messages.empty()) << "an empty search only clears";
}

TEST_F(ViewerFormInputTest, ARightClickShowsTheWindowsMenuWithCurrentStates) {
    Open(QStringLiteral("menu.md"), "# Menu\n\nalpha **beta** gamma\n");
    // The selection is what should make the text copy available when the menu updates.
    DoubleClick(CentreOf(QStringLiteral("beta")));
    Form->acCopyText->setEnabled(false); // stale until the menu updates it
    const QPoint at = CentreOf(QStringLiteral("beta"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, View()->mapToGlobal(at));
    QCoreApplication::sendEvent(View(), &event);
    ASSERT_TRUE(Form->PopupMenu()->isVisible());
    // The viewer's own menu must not appear beside the window's.
    EXPECT_EQ(Viewer()->BuiltInContextMenu(), nullptr);
    EXPECT_TRUE(Form->acCopyText->isEnabled());
    Form->PopupMenu()->close();
}

} // namespace
} // namespace Vesk::Testing
