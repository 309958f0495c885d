/*
 * Drives the auto-scroll state machine from mouse events and a repeating timer. A middle press
 * leads to Begin, which grabs the mouse and starts the timer; each Tick then reads the pointer,
 * updates the cursor and hands the target the pixels to scroll. Another press, the release of a
 * hold, disabling or a lost grab all end in Stop, which undoes what Begin set up.
 */
#include "lumora/viewer/input/qt_auto_scroll.h"

#include "lumora/viewer/input/auto_scroll_cursors.h"
#include "lumora/viewer/input/auto_scroll_icon.h"

#include <QCursor>
#include <QWidget>
#include <chrono>
#include <utility>

namespace Lumora {

namespace {

// A steady clock does not jump when the system time is changed, so the steps between ticks stay
// true.
int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Qt lays out in device-independent pixels, which are the logical pixels of the dead zone already.
constexpr float ControlScale = 1;

} // namespace

TMarkdownQtAutoScroller::TMarkdownQtAutoScroller(QWidget* control, IMarkdownAutoScrollTarget* target,
                                                 QWidget* focusWidget)
    : FControl(control), FTarget(target), FFocusWidget(focusWidget ? focusWidget : control),
      FClock(SteadyMilliseconds) {
    FPointerSource = [this] { return FControl ? QPointF(FControl->mapFromGlobal(QCursor::pos())) : QPointF(); };
    FTimer.setInterval(TimerMilliseconds);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
}

// Gives back the grab without calling Stop, so the target gets no AutoScrollChanged call during
// destruction.
TMarkdownQtAutoScroller::~TMarkdownQtAutoScroller() {
    FTimer.stop();
    if (FControl && QWidget::mouseGrabber() == FControl)
        FControl->releaseMouse();
}

void TMarkdownQtAutoScroller::SetEnabled(bool value) {
    FEnabled = value;
    if (!value)
        Stop();
}

bool TMarkdownQtAutoScroller::TryHandlePress(Qt::MouseButton button, float x, float y) {
    if (IsActive()) {
        // Each stopping press rewrites the mark, so it is true only when the latest one was a
        // right press and has not been read yet.
        FStoppedByRightClick = button == Qt::RightButton;
        Stop();
        return true;
    }
    if (button != Qt::MiddleButton || !FEnabled)
        return false;
    if (FFocusWidget && FFocusWidget->focusPolicy() != Qt::NoFocus)
        FFocusWidget->setFocus(Qt::MouseFocusReason);
    Begin(x, y);
    return true;
}

void TMarkdownQtAutoScroller::Begin(float x, float y) {
    // Returning here starts nothing, yet TryHandlePress still reports the middle press as
    // consumed.
    if (!FEnabled || !FTarget || !FTarget->CanAutoScroll())
        return;
    FAutoScroll.Start(x, y, ControlScale, FClock());
    FRunning = true;
    // Toggled mode keeps the pointer's moves coming to the control after the button is up.
    if (FControl)
        FControl->grabMouse();
    // Records whether the grab really took. Without this, Tick would take a grab that never
    // succeeded for a lost one and stop at once.
    FGrabbed = FControl && QWidget::mouseGrabber() == FControl;
    FTimer.start();
    SetAutoScrollCursor(FControl, FAutoScroll.Direction(y));
    FTarget->AutoScrollChanged();
}

bool TMarkdownQtAutoScroller::TakeSuppressedMenu() {
    const bool result = FStoppedByRightClick;
    FStoppedByRightClick = false;
    return result;
}

void TMarkdownQtAutoScroller::HandleMove(float x, float y) {
    if (!IsActive())
        return;
    FAutoScroll.PointerMoved(x, y);
    SetAutoScrollCursor(FControl, FAutoScroll.Direction(y));
}

void TMarkdownQtAutoScroller::HandleMiddleUp() {
    // The release of an unmoved press answers false, and scrolling goes on in Toggled.
    if (IsActive() && FAutoScroll.Release())
        Stop();
}

void TMarkdownQtAutoScroller::Stop() {
    // Both flags are cleared before the target is told, so a Stop called from within
    // AutoScrollChanged finds nothing active and returns.
    const bool wasActive = std::exchange(FRunning, false);
    FAutoScroll.Stop();
    FTimer.stop();
    const bool grabbed = std::exchange(FGrabbed, false);
    if (!wasActive)
        return;
    if (FControl) {
        // Another widget may hold the mouse by now; only a grab still belonging to this control is
        // released.
        if (grabbed && QWidget::mouseGrabber() == FControl)
            FControl->releaseMouse();
        // Back to the control's own cursor; its hover handling sets a link cursor again on the next move.
        FControl->unsetCursor();
    }
    if (FTarget)
        FTarget->AutoScrollChanged();
}

void TMarkdownQtAutoScroller::Tick() {
    if (!IsActive()) {
        FTimer.stop();
        return;
    }
    if (FGrabbed && QWidget::mouseGrabber() != FControl) {
        Stop();
        return;
    }
    const QPointF pointer = FPointerSource ? FPointerSource() : QPointF();
    SetAutoScrollCursor(FControl, FAutoScroll.Direction(float(pointer.y())));
    const float delta = FAutoScroll.Step(FClock(), float(pointer.y()));
    // Inside the dead zone the step is 0 and the target is not called.
    if (delta != 0 && FTarget)
        FTarget->AutoScrollBy(delta);
}

void TMarkdownQtAutoScroller::PaintOrigin(IPainter& painter, uint32_t backgroundColor, uint32_t textColor) const {
    if (!IsActive())
        return;
    PaintAutoScrollOrigin(painter, TLayoutPointF{FAutoScroll.FOriginX, FAutoScroll.FOriginY}, backgroundColor,
                          textColor, ControlScale);
}

} // namespace Lumora
