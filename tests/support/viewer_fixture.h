#pragma once

#include "lumora/viewer/control/markdown_viewer.h"

#include <QPoint>
#include <QString>
#include <memory>

class QWidget;

namespace Lumora::Testing {

// Shows a widget at that size without a platform window and lets it settle: the test binary's application
// lives in a static, and platform windows (with their input devices) must not outlive it at exit.
void ShowOffscreen(QWidget& widget, int width, int height);

// A viewer control of its own, shown off screen (400 x 300 unless told otherwise) once the application
// exists. Letting it go frees the control and the input devices the test's events made.
class TShownViewer {
public:
    explicit TShownViewer(int width = 400, int height = 300);
    ~TShownViewer();
    TShownViewer(const TShownViewer&) = delete;
    TShownViewer& operator=(const TShownViewer&) = delete;

    TMarkdownViewer* operator->() const { return FViewer.get(); }
    TMarkdownViewer& operator*() const { return *FViewer; }
    TMarkdownViewer* get() const { return FViewer.get(); }
    // Frees the control before the test ends, e.g. to see what its queued work does without it.
    void reset();

private:
    std::unique_ptr<TMarkdownViewer> FViewer;
};

// The client point at the middle of the viewer's text run with exactly that text (of the Text role), at
// the current scroll offset; a failure of the test when there is none.
QPoint CentreOfRun(const TMarkdownViewer& viewer, const QString& text);

} // namespace Lumora::Testing
