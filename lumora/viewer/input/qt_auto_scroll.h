#pragma once

#include "lumora/layout/display/painter.h"
#include "lumora/viewer/input/auto_scroll.h"

#include <QPointF>
#include <QTimer>
#include <functional>

class QWidget;

namespace Lumora {

// Middle-button auto-scrolling of a widget: the timer, the mouse grab and the cursors around the state
// machine. The clock and the pointer position can be replaced, so that tests drive it step by step.
class TMarkdownQtAutoScroller {
public:
    static constexpr int TimerMilliseconds = 16;

    using TClock = std::function<int64_t()>;
    // The pointer in the control's client coordinates.
    using TPointerSource = std::function<QPointF()>;

    // None is owned; all must outlive the scroller. The control gets the mouse grab and the cursors; a middle
    // press gives the focus to focusWidget (the control when null), for a control whose events arrive on a
    // child widget.
    TMarkdownQtAutoScroller(QWidget* control, IMarkdownAutoScrollTarget* target, QWidget* focusWidget = nullptr);
    ~TMarkdownQtAutoScroller();
    TMarkdownQtAutoScroller(const TMarkdownQtAutoScroller&) = delete;
    TMarkdownQtAutoScroller& operator=(const TMarkdownQtAutoScroller&) = delete;

    void SetClock(TClock clock) { FClock = std::move(clock); }
    void SetPointerSource(TPointerSource source) { FPointerSource = std::move(source); }

    bool Enabled() const { return FEnabled; }
    // False stops a running auto-scroll.
    void SetEnabled(bool value);

    bool IsActive() const { return FRunning; }
    const TMarkdownAutoScroll& State() const { return FAutoScroll; }
    const QTimer& Timer() const { return FTimer; }

    // Called first by every press of the control; true when the press is consumed: any press while active
    // stops, a middle press starts (when the content can scroll) and is consumed even when it cannot.
    bool TryHandlePress(Qt::MouseButton button, float x, float y);
    // Whether the right press that stopped auto-scrolling should open no menu; cleared by reading.
    bool TakeSuppressedMenu();
    void HandleMove(float x, float y);
    void HandleMiddleUp();
    void Stop();
    // One timer step: scrolls by the distance for the time since the last step.
    void Tick();
    // The origin marker, in client coordinates, while active.
    void PaintOrigin(IPainter& painter, uint32_t backgroundColor, uint32_t textColor) const;

private:
    void Begin(float x, float y);

    QWidget* FControl;
    IMarkdownAutoScrollTarget* FTarget;
    QWidget* FFocusWidget;
    TMarkdownAutoScroll FAutoScroll;
    QTimer FTimer;
    bool FEnabled = true;
    bool FStoppedByRightClick = false;
    // Set from the start to Stop: the state machine is already Idle when a release ends a hold, and Stop must
    // still let the mouse go and report the change.
    bool FRunning = false;
    // The grab succeeded; losing it to another window later stops auto-scrolling.
    bool FGrabbed = false;
    TClock FClock;
    TPointerSource FPointerSource;
};

} // namespace Lumora
