/*
 * Shows viewers off screen and finds where their text lies, so that tests can aim input at it. The
 * application is made before the viewer, as a QWidget needs one.
 */
#include "tests/support/viewer_fixture.h"

#include "tests/support/display_items.h"
#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace Lumora::Testing {

void ShowOffscreen(QWidget& widget, int width, int height) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(width, height);
    widget.show();
    QCoreApplication::processEvents();
}

TShownViewer::TShownViewer(int width, int height) {
    EnsureApplication();
    FViewer = std::make_unique<TMarkdownViewer>();
    ShowOffscreen(*FViewer, width, height);
}

TShownViewer::~TShownViewer() {
    reset();
}

void TShownViewer::reset() {
    // After an early reset the destructor comes here again with FViewer already empty.
    FViewer.reset();
    ReleaseInputDevices();
}

QPoint CentreOfRun(const TMarkdownViewer& viewer, const QString& text) {
    const IDisplayTextRunPtr run = FirstRunWithText(viewer.DisplayList(), text);
    if (!run) {
        ADD_FAILURE() << "no run " << text.toStdString();
        return {};
    }
    const TLayoutRectF bounds = run->Bounds();
    // Only y is corrected for scrolling: a run from 500 to 520 at offset 400 gives 110.
    return QPoint(int((bounds.Left + bounds.Right) / 2), int((bounds.Top + bounds.Bottom) / 2 - viewer.ScrollOffset()));
}

} // namespace Lumora::Testing
