/*
 * Shows a Markdown document in a Qt scroll area. The model holds the text, layout, zoom and scroll
 * offset; this widget passes input to it and paints its display list through an off-screen image.
 * Changes go to the model first, then the scroll bar is brought in line and a repaint is
 * requested. Timers can hold back appended text, new widths and zoom steps, so that slow layouts
 * do not run for every event. The offset travels both ways between model and bar, and
 * FUpdatingScrollBar keeps that from looping.
 */
#include "lumora/viewer/markdown_viewer.h"

#include "lumora/core/mul_div.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/layout/display_list_renderer.h"
#include "lumora/layout/zoom_steps.h"
#include "lumora/viewer/font_mapping.h"
#include "lumora/viewer/qt_painter.h"
#include "lumora/viewer/scroll_bar_theme.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace Lumora {

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundToInt(float value) {
    return int(std::nearbyint(value));
}

// The tolerance is a ten-thousandth of the smaller magnitude but at least 0.0001: around 5000 it
// is 0.5, around 0.5 it is 0.0001.
bool SameSingle(float a, float b) {
    const float tolerance = std::max(1e-4f * std::min(std::fabs(a), std::fabs(b)), 1e-4f);
    return std::fabs(a - b) <= tolerance;
}

QString DecodeStreamText(const QByteArray& bytes) {
    TMarkdownTextEncoding encoding;
    return DecodeMarkdownText(bytes, encoding);
}

} // namespace

TMarkdownViewer::TMarkdownViewer(QWidget* parent)
    : QAbstractScrollArea(parent), FLifetime(std::make_shared<std::atomic<bool>>(true)) {
    InstallFontSubstitutions();
    // The whole viewport is painted from the buffer, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // Moves must arrive with no button held, or the copy button of a code block would not appear
    // on hover.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // The model does not exist yet. Qt holds back the resize event of a hidden widget until it is
    // shown, and by then resizeEvent can use the model.
    resize(300, 200);

    FOwnedTheme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreateLight());
    FTheme = FOwnedTheme.get();
    // The model is built on the theme and this painter, so both must be ready before it.
    FMeasurePainter = TMarkdownQtPainter::CreateMeasurer(PixelsPerInch());
    FModel = std::make_unique<TMarkdownViewerModel>(FTheme, FMeasurePainter);
    FModel->SetOnExtensionError([this](void*, const QString& extension, const std::exception& error) {
        if (OnExtensionError)
            OnExtensionError(this, extension, error);
    });
    FBuffer = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);

    FFlushTimer.setInterval(FlushTimerMilliseconds);
    QObject::connect(&FFlushTimer, &QTimer::timeout, this, [this] { OnFlushTimer(); });
    FResizeTimer.setInterval(ResizeTimerMilliseconds);
    QObject::connect(&FResizeTimer, &QTimer::timeout, this, [this] { OnResizeTimer(); });
    FZoomTimer.setInterval(ZoomTimerMilliseconds);
    QObject::connect(&FZoomTimer, &QTimer::timeout, this, [this] { OnZoomTimer(); });
    FCopyFeedbackTimer.setInterval(CopyFeedbackMilliseconds);
    FCopyFeedbackTimer.setSingleShot(true);
    QObject::connect(&FCopyFeedbackTimer, &QTimer::timeout, this, [this] {
        FCopyFeedback = false;
        Repaint();
    });
    // The signal comes from the user's moves and from UpdateScrollBar alike. The flag lets only
    // the former through, as the latter would send the model its own offset, rounded to a whole
    // number.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!FUpdatingScrollBar)
            SetScrollOffset(float(value));
    });
    ApplyScrollBarTheme(verticalScrollBar(), FTheme->BackgroundColor());
}

TMarkdownViewer::~TMarkdownViewer() {
    // Queued text and other late work for this control is dropped from here on.
    FLifetime->store(false);
    FFlushTimer.stop();
    FResizeTimer.stop();
    FZoomTimer.stop();
    FCopyFeedbackTimer.stop();
    // Destroyed here in the body, while the owned theme and FMeasurePainter, which it was given,
    // still exist as members.
    FModel.reset();
}

int64_t TMarkdownViewer::NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TMarkdownViewer::IsUiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no thread to queue to, so the caller's thread counts as the
    // right one and the work runs directly.
    return !application || QThread::currentThread() == application->thread();
}

// Qt lays out in device-independent pixels and scales to the screen itself, so the layout always sees 96.
int TMarkdownViewer::PixelsPerInch() const {
    return 96;
}

// Only y is shifted, as the view does not scroll sideways: client y 50 at offset 200 is document y
// 250.
TLayoutPointF TMarkdownViewer::DocumentPoint(const QPointF& clientPoint) const {
    return TLayoutPointF{float(clientPoint.x()), float(clientPoint.y()) + ScrollOffset()};
}

// True means the action was queued and the caller must return at once; false means the caller is
// on the right thread and does the work itself. Callers queue a call to themselves, which gets
// false the second time.
bool TMarkdownViewer::InvokeOnMainThread(std::function<void()> action) {
    if (IsUiThread())
        return false;
    // The flag is captured as a shared pointer, so it can still be read after the viewer is gone.
    // The destructor has set it to false by then, and the action, which holds a plain this, is
    // skipped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [lifetime = FLifetime, action = std::move(action)] {
            if (lifetime->load())
                action();
        },
        Qt::QueuedConnection);
    return true;
}

QString TMarkdownViewer::Text() const {
    return FModel->FullText();
}

void TMarkdownViewer::SetText(const QString& value) {
    if (InvokeOnMainThread([this, value] { SetText(value); }))
        return;
    // What belongs to the old document goes first: its requested images, the hovered code block
    // and the Copied caption.
    FRequestedImageSources.clear();
    ResetCodeHover();
    FCopyFeedback = false;
    FCopyFeedbackTimer.stop();
    FModel->SetText(value);
    // A new document starts at the top; this is not a user scroll, so no OnScroll.
    FModel->SetScrollOffset(0);
    RequestPendingImages();
    UpdateScrollBar();
    Repaint();
}

void TMarkdownViewer::AppendMarkdown(const QString& markdown) {
    if (InvokeOnMainThread([this, markdown] { AppendMarkdown(markdown); }))
        return;
    FModel->AppendMarkdown(markdown, NowMilliseconds());
    // A running timer is left alone: restarting it with each append would push the tick back for
    // as long as text keeps streaming in.
    if (FModel->IsDirty() && !FFlushTimer.isActive())
        FFlushTimer.start();
}

void TMarkdownViewer::LoadFromFile(const QString& fileName) {
    TMarkdownTextFormat format;
    const QString text = LoadTextFile(fileName, format);
    // Set after the file has been read, so an exception there leaves the old folder in place, and
    // before SetText, which requests the new document's images.
    FDocumentFolder = QFileInfo(fileName).absolutePath();
    SetText(text);
}

void TMarkdownViewer::LoadFromStream(QIODevice& stream) {
    SetText(NormalizeLineEndings(DecodeStreamText(stream.readAll())));
}

void TMarkdownViewer::OnFlushTimer() {
    if (FModel->TryFlush(NowMilliseconds())) {
        // Following the end comes before the hover refresh, which needs the final scroll offset to
        // find the block under the pointer.
        if (FModel->ShouldAutoFollow())
            ScrollToEnd();
        RequestPendingImages();
        // New text can change the block under a pointer that has not moved, and no mouse event
        // would tell.
        RefreshCodeHover();
        UpdateScrollBar();
        Repaint();
    }
    // While text is still waiting the timer keeps running, so a flush that was declined is tried
    // again at the next tick.
    if (!FModel->IsDirty())
        FFlushTimer.stop();
}

void TMarkdownViewer::SetThemePreset(TMarkdownThemePreset value) {
    FThemePreset = value;
    auto theme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreatePreset(value));
    FTheme = theme.get();
    // The model switches before the old owned theme goes, so it never points at a freed one.
    ResetCodeHover();
    FModel->ApplyTheme(FTheme);
    FOwnedTheme = std::move(theme);
    ApplyThemeChange();
}

// Stores only the pointer: the caller keeps ownership and must keep the theme alive while it is in
// use. The current theme is turned away because it may be the owned one, which the reset below
// would free.
void TMarkdownViewer::SetTheme(TMarkdownTheme* value) {
    if (!value || value == FTheme)
        return;
    FTheme = value;
    ResetCodeHover();
    FModel->ApplyTheme(FTheme);
    FOwnedTheme.reset();
    ApplyThemeChange();
}

void TMarkdownViewer::ApplyThemeChange() {
    UpdateScrollBar();
    ApplyScrollBarTheme(verticalScrollBar(), FTheme->BackgroundColor());
    Repaint();
}

int TMarkdownViewer::ContentHeight() const {
    const IMarkdownDisplayListPtr& displayList = FModel->DisplayList();
    // A part of a pixel counts as a whole one: a height of 600.2 gives 601.
    return displayList ? int(std::ceil(displayList->Height())) : 0;
}

float TMarkdownViewer::ScrollOffset() const {
    return FModel->ScrollOffset();
}

void TMarkdownViewer::SetScrollOffset(float value) {
    FModel->SetScrollOffset(value);
    // Reads the offset back from the model rather than using value, which the model may have
    // limited.
    UpdateScrollBar();
    Repaint();
    if (OnScroll)
        OnScroll(this);
}

void TMarkdownViewer::ScrollToEnd() {
    // The full height lies beyond the last top offset; this relies on the model to bring it down
    // to the last valid one.
    if (const IMarkdownDisplayListPtr& displayList = FModel->DisplayList())
        SetScrollOffset(displayList->Height());
}

// An unknown anchor answers false and leaves the view where it is.
bool TMarkdownViewer::ScrollToAnchor(const QString& anchor) {
    float offset = 0;
    if (!FModel->TryGetAnchorOffset(anchor, offset))
        return false;
    SetScrollOffset(offset);
    return true;
}

int TMarkdownViewer::LineStep() const {
    return MulDiv(40, PixelsPerInch(), 96);
}

// Qt's bar counts positions, not the document: its maximum is the last top offset, its page step the view.
void TMarkdownViewer::UpdateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // Not a signal blocker: the scroll area shows and hides the bar on its range signals.
    const bool wasUpdating = std::exchange(FUpdatingScrollBar, true);
    const IMarkdownDisplayListPtr& displayList = FModel->DisplayList();
    const int documentHeight = displayList ? RoundToInt(displayList->Height()) : 0;
    const int page = viewport()->height();
    // A document of 1000 in a view of 400 gives the range 0 to 600; one that fits gives 0 to 0.
    bar->setRange(0, std::max(documentHeight - page, 0));
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(LineStep());
    // Comes after setRange, because the bar limits a value to the range it has at that moment.
    bar->setValue(RoundToInt(ScrollOffset()));
    // Restores the former value instead of writing false, so a nested call does not lift the guard
    // of the outer one.
    FUpdatingScrollBar = wasUpdating;
}

void TMarkdownViewer::scrollContentsBy(int, int) {
    // The offset reaches the model through the bar's valueChanged; the buffer repaints the whole view.
}

// Only schedules a paint. Qt merges several requests into one, so callers may ask more than once.
void TMarkdownViewer::Repaint() {
    viewport()->update();
}

void TMarkdownViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    // With the width unchanged the new height is applied at once. A new width is applied now only
    // if the pacer, knowing how long the last layout took, agrees.
    if (width == FAppliedWidth || FResizePacer.TryReflowNow(NowMilliseconds(), FModel->LastLayoutMilliseconds())) {
        ApplyViewport();
    } else {
        // Slow layouts: keep the old width until the user stops dragging.
        FModel->SetViewport(float(FAppliedWidth), float(viewport()->height()));
        // Starting a running timer restarts it, so during a steady stream of resize events the
        // tick waits for a pause.
        FResizeTimer.start();
    }
    RequestPendingImages();
    UpdateScrollBar();
    Repaint();
}

void TMarkdownViewer::OnResizeTimer() {
    const bool pointerHeld = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    // A refusal leaves the timer running for another try; ApplyViewport stops it once the width is
    // applied.
    if (!FResizePacer.TryFlush(NowMilliseconds(), pointerHeld))
        return;
    ApplyViewport();
    RequestPendingImages();
    UpdateScrollBar();
    Repaint();
}

void TMarkdownViewer::ApplyViewport() {
    // The current width is applied here, so a resize still waiting for the timer has nothing left
    // to do.
    FResizeTimer.stop();
    FAppliedWidth = viewport()->width();
    FModel->SetViewport(float(FAppliedWidth), float(viewport()->height()));
    // A taller view or a shorter layout lowers the last valid offset; keep the view and the bar in step.
    FModel->SetScrollOffset(FModel->ScrollOffset());
}

// Applies at once without asking the pacer, unlike ZoomIn, ZoomOut and ResetZoom.
void TMarkdownViewer::SetZoom(int value) {
    FPendingZoom = ClampZoom(value);
    ApplyPendingZoom();
}

void TMarkdownViewer::ZoomIn() {
    // Steps from the pending zoom, not the one shown, so quick repeats add up while the layout is
    // held back.
    RequestZoom(NextZoomStep(FPendingZoom));
}

void TMarkdownViewer::ZoomOut() {
    RequestZoom(PreviousZoomStep(FPendingZoom));
}

void TMarkdownViewer::ResetZoom() {
    RequestZoom(DefaultZoomPercent);
}

void TMarkdownViewer::RequestZoom(int value) {
    FPendingZoom = ClampZoom(value);
    if (FZoomPacer.TryReflowNow(NowMilliseconds(), FModel->LastLayoutMilliseconds()))
        ApplyPendingZoom();
    else
        FZoomTimer.start();
}

void TMarkdownViewer::OnZoomTimer() {
    // Zooming has no drag to wait for, hence false for the held pointer.
    if (FZoomPacer.TryFlush(NowMilliseconds(), false))
        ApplyPendingZoom();
}

void TMarkdownViewer::ApplyPendingZoom() {
    FZoomTimer.stop();
    // Zooming in and back out before the timer fires ends here, with no layout and no
    // OnZoomChange.
    if (FPendingZoom == FModel->Zoom())
        return;
    FModel->SetZoom(FPendingZoom);
    UpdateScrollBar();
    Repaint();
    if (OnZoomChange)
        OnZoomChange(this);
}

void TMarkdownViewer::paintEvent(QPaintEvent*) {
    const qreal ratio = viewport()->devicePixelRatioF();
    // The buffer is measured in device pixels: a 300 x 200 view at ratio 1.5 needs 450 x 300. It
    // is at least 1 x 1, since a QPainter cannot open on an empty image.
    const QSize size = (viewport()->size() * ratio).expandedTo(QSize(1, 1));
    if (FBuffer.size() != size) {
        FBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, drawing into the buffer and drawing the buffer itself both use
        // logical units.
        FBuffer.setDevicePixelRatio(ratio);
    }
    RenderToBuffer();
    QPainter target(viewport());
    target.drawImage(0, 0, FBuffer);
}

void TMarkdownViewer::RenderToBuffer() {
    QPainter canvas(&FBuffer);
    TMarkdownQtPainter painter(&canvas, PixelsPerInch());
    painter.SetImageResolver([this](const QString& source) { return FLoadedImages.value(source); });
    painter.SetBrokenImageQuery(
        [this](const QString& source) { return FModel->ImageSlotState(source) == TMarkdownImageSlotState::Failed; });
    // Layout coordinates are used as they are; the translation ends with the canvas, also on an exception.
    const int offset = RoundToInt(ScrollOffset());
    canvas.translate(0, -offset);
    // In document coordinates, to match the translation: offset 250 with a view of 400 covers 250
    // to 650.
    const TLayoutRectF viewRect =
        TLayoutRectF::Create(0, float(offset), float(viewport()->width()), float(offset + viewport()->height()));
    TMarkdownDisplayListRenderer::Render(FModel->DisplayList(), painter, viewRect, FTheme->BackgroundColor());
    // Painted last so that it lies over the code block, and still under the translation because
    // its rectangle is in document coordinates.
    if (FCodeHoverActive)
        PaintCopyButton(painter);
}

void TMarkdownViewer::PaintCopyButton(TMarkdownQtPainter& painter) {
    const QString caption = FCopyFeedback ? QStringLiteral("Copied") : QStringLiteral("Copy");
    // A fixed size: the button is chrome, not document, and does not zoom.
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create(FTheme->BaseFont().FamilyName, 12, false, false);
    const TLayoutRectF& rect = FCopyButtonRect;
    painter.FillRect(rect, FTheme->BackgroundColor());
    painter.DrawRect(rect, FTheme->TableBorderColor(), 1);
    const float captionWidth = painter.MeasureText(caption, font).Width;
    const float lineHeight = painter.LineHeight(font);
    const TLayoutPointF topLeft{rect.Left + (CopyButtonWidth - captionWidth) / 2,
                                rect.Top + (CopyButtonHeight - lineHeight) / 2};
    painter.DrawTextRun(topLeft, caption, font, FCopyFeedback ? FTheme->LinkColor() : FTheme->BlockQuoteTextColor());
}

// Input. Selection, links, collapsible sections, the context menu and middle-button auto-scroll join these
// handlers later; each checks its own state first and falls through to what is here.

void TMarkdownViewer::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Tested before the height, so that zooming also works on a document that fits the view.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (delta < 1)
            ZoomOut();
        else
            ZoomIn();
        event->accept();
        return;
    }
    if (viewport()->height() >= ContentHeight()) {
        // Nothing to scroll: let the parent have the wheel.
        event->ignore();
        return;
    }
    // One notch of a common wheel reports 120, which makes three line steps: 40 * 3 = 120 pixels.
    // Turning away from the user is positive and must lower the offset, hence the minus.
    SetScrollOffset(ScrollOffset() - float(LineStep()) * (float(delta) / 120.0f * 3.0f));
    event->accept();
}

void TMarkdownViewer::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        switch (ZoomCommandForKey(event->key())) {
        case TMarkdownZoomCommand::ZoomIn:
            ZoomIn();
            event->accept();
            return;
        case TMarkdownZoomCommand::ZoomOut:
            ZoomOut();
            event->accept();
            return;
        case TMarkdownZoomCommand::Reset:
            ResetZoom();
            event->accept();
            return;
        case TMarkdownZoomCommand::None:
            // Other keys with Ctrl go on to the scroll keys, so Ctrl+Home acts like Home.
            break;
        }
    }
    if (HandleScrollKey(event->key())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// True means the key was one of the scroll keys, even if the view is already at its end and does
// not move.
bool TMarkdownViewer::HandleScrollKey(int key) {
    const float page = float(viewport()->height());
    switch (key) {
    case Qt::Key_PageUp:
        SetScrollOffset(ScrollOffset() - page);
        return true;
    case Qt::Key_PageDown:
        SetScrollOffset(ScrollOffset() + page);
        return true;
    case Qt::Key_End:
        ScrollToEnd();
        return true;
    case Qt::Key_Home:
        SetScrollOffset(0);
        return true;
    case Qt::Key_Up:
        SetScrollOffset(ScrollOffset() - float(LineStep()));
        return true;
    case Qt::Key_Down:
        SetScrollOffset(ScrollOffset() + float(LineStep()));
        return true;
    default:
        return false;
    }
}

void TMarkdownViewer::mousePressEvent(QMouseEvent* event) {
    QAbstractScrollArea::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // Relies on the hover state of the last move; a press outside the copy button changes nothing
    // here.
    if (TryCopyCodeBlock(DocumentPoint(event->position())))
        event->accept();
}

void TMarkdownViewer::mouseMoveEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseMoveEvent(event);
    // Kept in client coordinates, so RefreshCodeHover can convert it with the scroll offset valid
    // at that time.
    FLastMousePoint = event->position().toPoint();
    FHasLastMousePoint = true;
    const TLayoutPointF point = DocumentPoint(event->position());
    UpdateCodeHover(point);
    if (FCodeHoverActive && FCopyButtonRect.Contains(point))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void TMarkdownViewer::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    viewport()->unsetCursor();
    // Otherwise RefreshCodeHover would bring the button back at the next flush with the pointer
    // outside the view.
    FHasLastMousePoint = false;
    if (FCodeHoverActive || FCopyFeedback) {
        ResetCodeHover();
        Repaint();
    }
}

void TMarkdownViewer::UpdateCodeHover(const TLayoutPointF& point) {
    TMarkdownCodeBlockRegion region;
    // A block narrower than 66 or lower than 28 counts as no hit and gets no button.
    const bool found =
        FModel->TryGetCodeBlockAt(point, region) && region.Rect.Width() >= 66 && region.Rect.Height() >= 28;
    if (!found) {
        if (FCodeHoverActive) {
            ResetCodeHover();
            Repaint();
        }
        return;
    }
    // Still the same block. Returning here avoids a repaint on each move and keeps the Copied
    // caption, which the code below would clear.
    if (FCodeHoverActive && SameSingle(FCodeHoverRect.Top, region.Rect.Top) &&
        SameSingle(FCodeHoverRect.Left, region.Rect.Left) && FCodeHoverText == region.Text)
        return;
    FCodeHoverActive = true;
    FCodeHoverRect = region.Rect;
    FCodeHoverText = region.Text;
    // The button sits in the block's top right corner, moved in by the inset on both sides.
    const float right = region.Rect.Right - CopyButtonInset;
    const float top = region.Rect.Top + CopyButtonInset;
    FCopyButtonRect = TLayoutRectF::Create(right - CopyButtonWidth, top, right, top + CopyButtonHeight);
    FCopyFeedback = false;
    Repaint();
}

void TMarkdownViewer::RefreshCodeHover() {
    if (FHasLastMousePoint)
        UpdateCodeHover(DocumentPoint(FLastMousePoint));
}

// Does not repaint; callers do so once their other changes are made.
void TMarkdownViewer::ResetCodeHover() {
    FCodeHoverActive = false;
    FCodeHoverRect = {};
    FCodeHoverText.clear();
    FCopyButtonRect = {};
    FCopyFeedback = false;
}

bool TMarkdownViewer::TryCopyCodeBlock(const TLayoutPointF& point) {
    if (!FCodeHoverActive || !FCopyButtonRect.Contains(point))
        return false;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(FCodeHoverText);
    FCopyFeedback = true;
    // A second click while the caption shows restarts the single-shot timer and so keeps Copied up
    // for a full interval more.
    FCopyFeedbackTimer.start();
    Repaint();
    return true;
}

} // namespace Lumora
