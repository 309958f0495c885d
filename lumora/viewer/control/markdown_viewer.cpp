/*
 * Shows a Markdown document in a scrollable Qt widget: a model holds the text, layout, selection
 * and scroll offset, while this class feeds it events and paints the result. A change goes to the
 * model first; then, as needed, images are requested, the scroll bar is matched, further layout is
 * scheduled and a repaint is queued. Timers drive the work that is spread out or put off: appended
 * text, layout slices, resizing and zooming. The model's offset is the one that counts and the
 * scroll bar mirrors it. SetText and AppendMarkdown move themselves to the UI thread when called
 * from another.
 */
#include "lumora/viewer/control/markdown_viewer.h"

#include "lumora/core/base/format.h"
#include "lumora/core/base/mul_div.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/interaction/hit_testing.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/layout/interaction/zoom_steps.h"
#include "lumora/layout/math/math_font.h"
#include "lumora/viewer/images/viewer_image_downloader.h"
#include "lumora/viewer/images/viewer_image_loading.h"
#include "lumora/viewer/input/qt_auto_scroll.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/painting/scroll_bar_theme.h"
#include "lumora/viewer/shared/not_supported_error.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace Lumora {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// Painting and the scroll bar both round the offset here, so they agree on the pixel shown.
int RoundToInt(float value) {
    return int(std::nearbyint(value));
}

// The tolerance is a ten-thousandth of the smaller value, but at least 0.0001: near 2000 a
// difference of 0.2 still counts as equal, near 0.5 just 0.0001.
bool SameSingle(float a, float b) {
    const float tolerance = std::max(1e-4f * std::min(std::fabs(a), std::fabs(b)), 1e-4f);
    return std::fabs(a - b) <= tolerance;
}

// The detected encoding is dropped, as a stream is read here without being written back.
QString DecodeStreamText(const QByteArray& bytes) {
    TMarkdownTextEncoding encoding;
    return DecodeMarkdownText(bytes, encoding);
}

} // namespace

TMarkdownViewer::TMarkdownViewer(QWidget* parent)
    : QAbstractScrollArea(parent), FLifetime(TMarkdownViewerLifetime::Create()) {
    // Once per process: a program's own math font is added before the first formula is measured.
    TMarkdownMathFont::EnsureInstalled();
    // The whole viewport is painted from the buffer, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    resize(300, 200);

    // FTheme is the pointer in use; FOwnedTheme is set just while the viewer itself made that
    // theme.
    FOwnedTheme = std::make_unique<TMarkdownTheme>(TMarkdownTheme::CreateLight());
    FTheme = FOwnedTheme.get();
    FMeasurePainter = TMarkdownQtPainter::CreateMeasurer(PixelsPerInch());
    FModel = std::make_unique<TMarkdownViewerModel>(FTheme, FMeasurePainter);
    FModel->SetLayoutInSlices(true);
    FModel->SetBackgroundParseLength(BackgroundParseLength);
    FModel->SetImageKeyFunction([this](const QString& source) { return ImageKey(source); });
    FImageDownloader = std::make_unique<TMarkdownImageDownloader>(
        [this](const QString& key, const QByteArray& bytes) { ImageDownloadCompleted(key, bytes); },
        [this](const QString& key) { ImageDownloadFailed(key); });
    FImageDownloader->SetOnAddressAllowed([this](const QString& url) { return IsRemoteImageAllowed(url); });
    FModel->SetOnExtensionError([this](void*, const QString& extension, const std::exception& error) {
        if (OnExtensionError)
            OnExtensionError(this, extension, error);
    });
    // A placeholder; paintEvent replaces it as soon as the viewport's size in device pixels
    // differs.
    FBuffer = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);

    FFlushTimer.setInterval(FlushTimerMilliseconds);
    QObject::connect(&FFlushTimer, &QTimer::timeout, this, [this] { OnFlushTimer(); });
    // An interval of 0 fires whenever the event loop has handled its waiting events, so input gets
    // its turn between layout slices.
    FLayoutTimer.setInterval(0);
    QObject::connect(&FLayoutTimer, &QTimer::timeout, this, [this] { OnLayoutTimer(); });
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
    // UpdateScrollBar also changes the value; the flag keeps those changes from coming back as if
    // the user had scrolled.
    QObject::connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!FUpdatingScrollBar)
            SetScrollOffset(float(value));
    });
    ApplyScrollBarTheme(verticalScrollBar(), FTheme->BackgroundColor());
    FAutoScroller = std::make_unique<TMarkdownQtAutoScroller>(viewport(), this, this);
    TMarkdownViewerShared::RegisterDefaultHighlighters();
}

// The order matters. The auto-scroller goes first because it holds this viewer. The timers stop
// before the model is released, since their handlers use FModel without a null test.
TMarkdownViewer::~TMarkdownViewer() {
    FAutoScroller.reset();
    // Queued text and other late work for this control is dropped from here on.
    FLifetime->Shutdown();
    FFlushTimer.stop();
    FLayoutTimer.stop();
    FResizeTimer.stop();
    FZoomTimer.stop();
    FCopyFeedbackTimer.stop();
    FImageDownloader.reset();
    FModel.reset();
}

// Taken from the steady clock, so a change of the system time cannot disturb the pacing. The
// number has no meaning as a date; it serves for differences.
int64_t TMarkdownViewer::NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Without an application object there is no main thread to hand work to, so the caller's thread
// counts as the right one.
bool TMarkdownViewer::IsUiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

// Qt lays out in device-independent pixels and scales to the screen itself, so the layout always sees 96.
int TMarkdownViewer::PixelsPerInch() const {
    return 96;
}

// Adds the scroll offset to y: a pointer at y 100 with the document scrolled by 500 is at 600. x
// stays as it is, since the viewer does not scroll sideways.
TLayoutPointF TMarkdownViewer::DocumentPoint(const QPointF& clientPoint) const {
    return TLayoutPointF{float(clientPoint.x()), float(clientPoint.y()) + ScrollOffset()};
}

// Answers true when the action was queued, and the caller must then return at once. The action
// calls the same method again on the main thread, where this answers false and the method runs on.
bool TMarkdownViewer::InvokeOnMainThread(std::function<void()> action) {
    if (IsUiThread())
        return false;
    // The queued action refers to the viewer by a bare pointer, so it may run only while the
    // viewer lives. The lambda holds its own copy of FLifetime to ask that, because the viewer's
    // members may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [lifetime = FLifetime, action = std::move(action)] {
            if (lifetime->IsAlive())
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
    // Downloads, hover and half-finished mouse presses belong to the old document. A link or
    // disclosure pressed before the change must not act when the button is released over the new
    // one.
    FImageDownloader->CancelPending();
    FRequestedImageSources.clear();
    ResetCodeHover();
    FCopyFeedback = false;
    FCopyFeedbackTimer.stop();
    FSelecting = false;
    FHasPressedLink = false;
    FHasPressedDisclosure = false;
    // A new document starts at the top (this is not a user scroll, so no OnScroll): set first, the layout
    // lays out what the view shows there.
    FModel->SetScrollOffset(0);
    FModel->SetText(value);
    FModel->SetScrollOffset(0);
    RequestRemoteRefusedImagesAgain();
    RequestPendingImages();
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
}

void TMarkdownViewer::AppendMarkdown(const QString& markdown) {
    if (InvokeOnMainThread([this, markdown] { AppendMarkdown(markdown); }))
        return;
    // The text is handed over with the time and shows once a tick of FFlushTimer gets TryFlush to
    // take it in, so many small pieces can share one update.
    FModel->AppendMarkdown(markdown, NowMilliseconds());
    // A running timer is left alone: starting it again would restart its interval, and text coming
    // faster than that interval would put the update off for as long as it kept coming.
    if (FModel->IsDirty() && !FFlushTimer.isActive())
        FFlushTimer.start();
}

void TMarkdownViewer::LoadFromFile(const QString& fileName) {
    TMarkdownTextFormat format;
    // Read before anything changes: if this throws, the old folder and document stay.
    const QString text = LoadTextFile(fileName, format);
    FDocumentFolder = QFileInfo(fileName).absolutePath();
    SetText(text);
}

void TMarkdownViewer::LoadFromStream(QIODevice& stream) {
    // Reads from the stream's current position to its end. The document folder stays as it was,
    // unlike in LoadFromFile.
    SetText(NormalizeLineEndings(DecodeStreamText(stream.readAll())));
}

void TMarkdownViewer::OnFlushTimer() {
    if (FModel->TryFlush(NowMilliseconds())) {
        // Scrolling comes before the hover is refreshed, because the document point under a
        // resting pointer depends on the offset.
        if (FModel->ShouldAutoFollow())
            ScrollToEnd();
        RequestPendingImages();
        RefreshCodeHover();
        UpdateScrollBar();
        ScheduleLayout();
        Repaint();
    }
    // A flush may be declined for now; the timer then keeps ticking until nothing is waiting.
    if (!FModel->IsDirty())
        FFlushTimer.stop();
}

void TMarkdownViewer::ScheduleLayout() {
    if (!FModel->IsLayoutComplete() && !FLayoutTimer.isActive()) {
        // While the layout waits for the parse there is nothing to lay out, so the timer polls at
        // ParseWaitMilliseconds instead of firing without a pause.
        FLayoutTimer.setInterval(FModel->IsWaitingForParse() ? ParseWaitMilliseconds : 0);
        FLayoutTimer.start();
    }
}

void TMarkdownViewer::OnLayoutTimer() {
    // These three describe the view before the slice and are compared with the state after it.
    // Taken later they would show no difference and the repaint would be missed. With 3000 laid
    // out, an offset of 2600 and a view 600 high, the view reached 3200, past the end, and must be
    // painted again.
    const IMarkdownDocumentPtr document = FModel->Document();
    const bool provisional = FModel->IsLayoutProvisional();
    const float laidOut = FModel->DisplayList() ? FModel->DisplayList()->Height() : 0;
    const bool more = FModel->ContinueLayout(LayoutSliceMilliseconds);
    RequestPendingImages();
    UpdateScrollBar();
    // The view changes only where it showed the end of what was laid out, when the whole parse took the place
    // of the first look, or when the layout from the start took the place of a provisional one.
    if (FModel->Document() != document || FModel->IsLayoutProvisional() != provisional ||
        ScrollOffset() + float(viewport()->height()) > laidOut)
        Repaint();
    // The interval is set again after each unfinished slice, since the parse may have ended or
    // begun to be waited for in the meantime.
    if (more) {
        FLayoutTimer.setInterval(FModel->IsWaitingForParse() ? ParseWaitMilliseconds : 0);
        return;
    }
    FLayoutTimer.stop();
    RefreshCodeHover();
    if (OnLayoutComplete)
        OnLayoutComplete(this);
}

// Lays out the rest in one go on the calling thread, which blocks until it is done. A running
// FLayoutTimer is not stopped here, so OnLayoutComplete can still come from its next tick.
void TMarkdownViewer::CompleteLayout() {
    if (FModel->IsLayoutComplete())
        return;
    FModel->CompleteLayout();
    RequestPendingImages();
    UpdateScrollBar();
    Repaint();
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

void TMarkdownViewer::SetTheme(TMarkdownTheme* value) {
    // Leaving early for the theme already in use also matters when the viewer owns it: going on
    // would free the theme that FTheme and the model still point to.
    if (!value || value == FTheme)
        return;
    FTheme = value;
    ResetCodeHover();
    FModel->ApplyTheme(FTheme);
    // The viewer does not own the theme passed in. The caller must keep it alive until another one
    // replaces it or the viewer is gone.
    FOwnedTheme.reset();
    ApplyThemeChange();
}

void TMarkdownViewer::ApplyThemeChange() {
    UpdateScrollBar();
    ScheduleLayout();
    ApplyScrollBarTheme(verticalScrollBar(), FTheme->BackgroundColor());
    Repaint();
}

int TMarkdownViewer::ContentHeight() const {
    const IMarkdownDisplayListPtr& displayList = FModel->DisplayList();
    // Rounded up, so a part of a pixel counts as a whole one: a height of 600.2 gives 601. Without
    // a display list the height is 0.
    return displayList ? int(std::ceil(displayList->Height())) : 0;
}

float TMarkdownViewer::ScrollOffset() const {
    return FModel->ScrollOffset();
}

// Wheel, keys, scroll bar, anchors, find and auto-scrolling all come through here. OnScroll is
// raised on each call, even when the model keeps the offset it had.
void TMarkdownViewer::SetScrollOffset(float value) {
    FModel->SetScrollOffset(value);
    // Far from what is laid out the view may show a provisional layout, which the slices take over from.
    ScheduleLayout();
    UpdateScrollBar();
    Repaint();
    if (OnScroll)
        OnScroll(this);
}

void TMarkdownViewer::ScrollToEnd() {
    FModel->ScrollToEnd();
    RequestPendingImages();
    // The model has already moved; setting its own offset again brings the scroll bar, the repaint
    // and OnScroll along.
    SetScrollOffset(FModel->ScrollOffset());
}

bool TMarkdownViewer::ScrollToAnchor(const QString& anchor) {
    float offset = 0;
    // An unknown anchor leaves the view where it is, and the answer lets ReleasePressedLink pass
    // the link on to OnLinkClick.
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
    // A document 3000 high in a view of 600 gives positions 0 to 2400; one that fits gives an
    // empty range.
    bar->setRange(0, std::max(documentHeight - page, 0));
    bar->setPageStep(std::max(page, 1));
    bar->setSingleStep(LineStep());
    // The bar holds whole pixels. Without the guard this would write the rounded value back into
    // the model and lose the fraction of its offset.
    bar->setValue(RoundToInt(ScrollOffset()));
    FUpdatingScrollBar = wasUpdating;
}

void TMarkdownViewer::scrollContentsBy(int, int) {
    // The offset reaches the model through the bar's valueChanged; the buffer repaints the whole view.
}

void TMarkdownViewer::Repaint() {
    // Only queues a paint. Several calls while one event is handled end in a single paintEvent, so
    // callers need not avoid repeating it.
    viewport()->update();
}

void TMarkdownViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const int width = viewport()->width();
    // An unchanged width needs no new line breaks and is applied at once. Otherwise the pacer
    // decides from the time the last layout took whether to reflow now or leave it to
    // FResizeTimer.
    if (width == FAppliedWidth || FResizePacer.TryReflowNow(NowMilliseconds(), FModel->LastLayoutMilliseconds())) {
        ApplyViewport();
    } else {
        // Slow layouts: keep the old width until the user stops dragging.
        FModel->SetViewport(float(FAppliedWidth), float(viewport()->height()));
        FResizeTimer.start();
    }
    RequestPendingImages();
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
}

void TMarkdownViewer::OnResizeTimer() {
    // The timer repeats, so a refusal just means another try at the next tick. ApplyViewport stops
    // it once the new width is in use.
    if (!FResizePacer.TryFlush(NowMilliseconds(), IsPrimaryButtonDown()))
        return;
    ApplyViewport();
    RequestPendingImages();
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
}

void TMarkdownViewer::ApplyViewport() {
    FResizeTimer.stop();
    FAppliedWidth = viewport()->width();
    FModel->SetViewport(float(FAppliedWidth), float(viewport()->height()));
    // A taller view or a shorter layout lowers the last valid offset; keep the view and the bar in step.
    FModel->SetScrollOffset(FModel->ScrollOffset());
}

void TMarkdownViewer::SetZoom(int value) {
    // A zoom set by the program is applied at once; the zoom commands go through RequestZoom,
    // which may delay them.
    FPendingZoom = ClampZoom(value);
    ApplyPendingZoom();
}

void TMarkdownViewer::ZoomIn() {
    // Steps from the pending zoom, not from the one in the model, so quick repeated commands add
    // up while the layout for them is still put off.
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
    // The false stands where OnResizeTimer tells whether the mouse button is down: a zoom step is
    // no drag to wait for.
    if (FZoomPacer.TryFlush(NowMilliseconds(), false))
        ApplyPendingZoom();
}

void TMarkdownViewer::ApplyPendingZoom() {
    FZoomTimer.stop();
    // Steps that cancel each other out before the timer fires cause neither a layout nor an
    // OnZoomChange.
    if (FPendingZoom == FModel->Zoom())
        return;
    FModel->SetZoom(FPendingZoom);
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
    if (OnZoomChange)
        OnZoomChange(this);
}

void TMarkdownViewer::paintEvent(QPaintEvent*) {
    const qreal ratio = viewport()->devicePixelRatioF();
    // The buffer is measured in device pixels: a viewport of 300 by 200 at a ratio of 1.5 needs
    // 450 by 300. At least one pixel is kept, since a painter cannot open an empty image.
    const QSize size = (viewport()->size() * ratio).expandedTo(QSize(1, 1));
    if (FBuffer.size() != size) {
        FBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        FBuffer.setDevicePixelRatio(ratio);
    }
    // The painter in there has ended when this returns. An image takes one active painter at a
    // time, so the block below can open its own, which ends in turn before the buffer is drawn to
    // the viewport.
    RenderToBuffer();
    if (IsAutoScrolling()) {
        // Client coordinates, over the document.
        QPainter canvas(&FBuffer);
        TMarkdownQtPainter painter(&canvas, PixelsPerInch());
        FAutoScroller->PaintOrigin(painter, FTheme->BackgroundColor(), FTheme->TextColor());
    }
    QPainter target(viewport());
    target.drawImage(0, 0, FBuffer);
}

// Paints from back to front: the document, the find highlights, the selection and, last, the copy
// button. All of it uses document coordinates, which the translation moves into the view.
void TMarkdownViewer::RenderToBuffer() {
    QPainter canvas(&FBuffer);
    TMarkdownQtPainter painter(&canvas, PixelsPerInch());
    // An image that is not loaded resolves to a null image; the query below tells one that failed
    // from one that may still come.
    painter.SetImageResolver([this](const QString& source) { return FLoadedImages.value(ImageKey(source)); });
    painter.SetBrokenImageQuery([this](const QString& source) {
        return FModel->ImageSlotState(ImageKey(source)) == TMarkdownImageSlotState::Failed;
    });
    // Layout coordinates are used as they are; the translation ends with the canvas, also on an exception.
    const int offset = RoundToInt(ScrollOffset());
    canvas.translate(0, -offset);
    const TLayoutRectF viewRect =
        TLayoutRectF::Create(0, float(offset), float(viewport()->width()), float(offset + viewport()->height()));
    TMarkdownDisplayListRenderer::Render(FModel->DisplayList(), painter, viewRect, FTheme->BackgroundColor());
    for (const TLayoutRectF& rect : FModel->HighlightRectsWithin(viewRect))
        painter.FillRect(rect, FindHighlightColor);
    for (const TLayoutRectF& rect : FModel->SelectionRectsWithin(viewRect))
        painter.FillRect(rect, SelectionColor);
    if (FCodeHoverActive)
        PaintCopyButton(painter);
}

void TMarkdownViewer::PaintCopyButton(TMarkdownQtPainter& painter) {
    const QString caption = FCopyFeedback ? QStringLiteral("Copied") : QStringLiteral("Copy");
    // A fixed size: the button is chrome, not document, and does not zoom.
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create(FTheme->BaseFont().FamilyName, 12, false, false);
    // The rectangle is in document coordinates, like the code block it belongs to, so the button
    // scrolls with the block. The caption is centred in it from its measured width and line
    // height.
    const TLayoutRectF& rect = FCopyButtonRect;
    painter.FillRect(rect, FTheme->BackgroundColor());
    painter.DrawRect(rect, FTheme->TableBorderColor(), 1);
    const float captionWidth = painter.MeasureText(caption, font).Width;
    const float lineHeight = painter.LineHeight(font);
    const TLayoutPointF topLeft{rect.Left + (CopyButtonWidth - captionWidth) / 2,
                                rect.Top + (CopyButtonHeight - lineHeight) / 2};
    painter.DrawTextRun(topLeft, caption, font, FCopyFeedback ? FTheme->LinkColor() : FTheme->BlockQuoteTextColor());
}

// Input. Pointer positions arrive in viewport coordinates; every hit test uses the document point.

void TMarkdownViewer::wheelEvent(QWheelEvent* event) {
    // The wheel just ends auto-scrolling; this turn neither scrolls nor zooms.
    if (IsAutoScrolling()) {
        FAutoScroller->Stop();
        event->accept();
        return;
    }
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has no use here and is left for the parent.
    if (delta == 0) {
        event->ignore();
        return;
    }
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
    // One notch of a common wheel is 120, which makes three line steps: 40 * 3 = 120 pixels,
    // upwards when positive. A finer device sending 30 moves 30 pixels.
    SetScrollOffset(ScrollOffset() - float(LineStep()) * (float(delta) / 120.0f * 3.0f));
    event->accept();
}

bool TMarkdownViewer::event(QEvent* event) {
    // While auto-scrolling a key only stops it, so no shortcut of the window may take the key first.
    if (event->type() == QEvent::ShortcutOverride && IsAutoScrolling()) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void TMarkdownViewer::keyPressEvent(QKeyEvent* event) {
    if (IsAutoScrolling()) {
        FAutoScroller->Stop();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // A Ctrl combination that is no command here falls through to the scroll keys, so Ctrl+Home
    // and Ctrl+End scroll like the plain keys.
    if (modifiers.testFlag(Qt::ControlModifier)) {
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
            break;
        }
        if (event->key() == Qt::Key_A) {
            SelectAll();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_C) {
            // With copying as Markdown switched off, Ctrl+Shift+C copies the plain text like
            // Ctrl+C.
            if (modifiers.testFlag(Qt::ShiftModifier) && FCopyAsMarkdown)
                CopySelectionAsMarkdown();
            else
                CopySelectionToClipboard();
            event->accept();
            return;
        }
    }
    if (HandleScrollKey(event->key())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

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
        // The model works out the end itself, so the last offset is not computed here.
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
    HandlePress(event, false);
}

// Qt sends this in place of the second press of a double click; it must count like a press.
void TMarkdownViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    HandlePress(event, true);
}

// Offers a press to its possible takers in a fixed order: auto-scroller, context menu, copy
// button, link, disclosure and finally text selection. The copy button is asked before links and
// text because it is painted over them.
void TMarkdownViewer::HandlePress(QMouseEvent* event, bool isDoubleClick) {
    if (isDoubleClick)
        QAbstractScrollArea::mouseDoubleClickEvent(event);
    else
        QAbstractScrollArea::mousePressEvent(event);
    event->accept();
    // The press counts as outside the text until PressInText says otherwise. The early returns
    // below therefore leave no text click behind for the release to report.
    FClickGesture.PressElsewhere();
    const QPointF position = event->position();
    if (FAutoScroller->TryHandlePress(event->button(), float(position.x()), float(position.y())))
        return;
    const TLayoutPointF point = DocumentPoint(position);
    switch (event->button()) {
    case Qt::RightButton:
        // A right press that opens a menu is not the one that stopped auto-scrolling.
        FAutoScroller->TakeSuppressedMenu();
        setFocus(Qt::MouseFocusReason);
        // Without a menu of the program's own the built-in one opens now; FPopupMenu waits for
        // contextMenuEvent.
        if (!FPopupMenu)
            ShowContextMenu(position.toPoint());
        return;
    case Qt::LeftButton:
        break;
    default:
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (TryCopyCodeBlock(point))
        return;
    TNodePtr<IMarkdownLink> link;
    if (TMarkdownHitTester::TryFindLink(FModel->DisplayList(), point, link)) {
        // The press is just remembered. The release decides, so dragging away can still cancel it.
        FHasPressedLink = true;
        FPressedLinkUrl = link->GetDestination();
        return;
    }
    int key = 0;
    if (FModel->TryGetDisclosureAt(point, key)) {
        FHasPressedDisclosure = true;
        FPressedDisclosureKey = key;
        return;
    }
    FSelecting = true;
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Uses the platform's double-click time and distance, so counting fits the user's settings.
    const int count = FClickCounter.RegisterPress(NowMilliseconds(), float(position.x()), float(position.y()),
                                                  isDoubleClick, uint32_t(hints->mouseDoubleClickInterval()),
                                                  float(hints->mouseDoubleClickDistance()));
    FClickGesture.PressInText(float(position.x()), float(position.y()), count);
    // Two presses select a word and three a line; any other count starts a new selection at the
    // point.
    if (count == 3)
        FModel->SelectLineAt(point);
    else if (count == 2)
        FModel->SelectWordAt(point);
    else
        FModel->SetSelectionAnchor(point);
    Repaint();
}

void TMarkdownViewer::mouseMoveEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseMoveEvent(event);
    // Kept in viewport coordinates for RefreshCodeHover, which needs it when the document moves
    // under a resting pointer.
    FLastMousePoint = event->position().toPoint();
    FHasLastMousePoint = true;
    if (IsAutoScrolling()) {
        FAutoScroller->HandleMove(float(event->position().x()), float(event->position().y()));
        return;
    }
    const TLayoutPointF point = DocumentPoint(event->position());
    // While text is being selected the move extends the selection and nothing else, so hover and
    // cursor stay as they were until the button is released.
    if (FSelecting) {
        FModel->SetSelectionExtent(point);
        Repaint();
        return;
    }
    UpdateCodeHover(point);
    if (FCodeHoverActive && FCopyButtonRect.Contains(point))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        UpdateLinkHover(point);
}

void TMarkdownViewer::UpdateLinkHover(const TLayoutPointF& point) {
    TNodePtr<IMarkdownLink> link;
    const bool overLink = TMarkdownHitTester::TryFindLink(FModel->DisplayList(), point, link);
    int key = 0;
    if (overLink || FModel->TryGetDisclosureAt(point, key))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    // An empty address reports that the pointer is over no link.
    SetHoveredLinkUrl(overLink ? link->GetDestination() : QString());
}

void TMarkdownViewer::SetHoveredLinkUrl(const QString& url) {
    // Mouse moves come in quick succession; OnLinkHover is raised just when the address differs
    // from the last one.
    if (url == FHoveredLinkUrl)
        return;
    FHoveredLinkUrl = url;
    if (OnLinkHover)
        OnLinkHover(this, url);
}

void TMarkdownViewer::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    const QPointF position = event->position();
    if (event->button() == Qt::MiddleButton) {
        FAutoScroller->HandleMiddleUp();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Asked on each release of the left button, before the branches below, so the gesture ends
    // even when the press was on a link. The result is raised last, after the selection, link or
    // disclosure has been dealt with.
    const TMarkdownClickKind kind =
        FClickGesture.Release(float(position.x()), float(position.y()), float(QApplication::startDragDistance()));
    if (FSelecting) {
        FSelecting = false;
    } else {
        const TLayoutPointF point = DocumentPoint(position);
        ReleasePressedLink(point);
        ReleasePressedDisclosure(point);
    }
    RaiseClick(kind);
}

void TMarkdownViewer::RaiseClick(TMarkdownClickKind kind) {
    switch (kind) {
    case TMarkdownClickKind::None:
        return;
    case TMarkdownClickKind::Click:
        if (OnClick)
            OnClick(this);
        return;
    case TMarkdownClickKind::DoubleClick:
        if (OnDblClick)
            OnDblClick(this);
        return;
    }
    // Reached by a kind that the cases do not handle, so a value added later fails visibly instead
    // of being lost.
    throw ENotSupportedException(FormatText(QStringLiteral("Unhandled click kind: %d"), {static_cast<int64_t>(kind)}));
}

void TMarkdownViewer::ReleasePressedLink(const TLayoutPointF& point) {
    if (!FHasPressedLink)
        return;
    // The pressed state is cleared before a handler runs, so an OnLinkClick that loads another
    // document or handles events finds nothing left over.
    FHasPressedLink = false;
    const QString url = std::exchange(FPressedLinkUrl, QString());
    // Only a release over a link to the same address opens it: dragging off cancels.
    TNodePtr<IMarkdownLink> link;
    if (!TMarkdownHitTester::TryFindLink(FModel->DisplayList(), point, link) || link->GetDestination() != url)
        return;
    // An address beginning with "#" is tried as an anchor of this document first; one that is not
    // found goes to OnLinkClick like any other link.
    if (url.startsWith(u'#') && ScrollToAnchor(url))
        return;
    if (OnLinkClick)
        OnLinkClick(this, url);
}

void TMarkdownViewer::ReleasePressedDisclosure(const TLayoutPointF& point) {
    if (!FHasPressedDisclosure)
        return;
    FHasPressedDisclosure = false;
    int key = 0;
    // The release must be over the disclosure that was pressed, not just over some disclosure.
    if (!FModel->TryGetDisclosureAt(point, key) || key != FPressedDisclosureKey)
        return;
    // Opening or closing moves what lies below and may bring new images into the document, so
    // images, hover, scroll bar and layout are all brought up to date.
    FModel->ToggleDisclosure(key);
    RequestPendingImages();
    RefreshCodeHover();
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
}

void TMarkdownViewer::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    HandleMouseLeave();
}

// The scroll area passes no leave events of the viewport on; the pointer may leave it for the scroll bar.
bool TMarkdownViewer::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave)
        HandleMouseLeave();
    return QAbstractScrollArea::viewportEvent(event);
}

void TMarkdownViewer::HandleMouseLeave() {
    // While auto-scrolling is active the cursor is left as it is.
    if (!IsAutoScrolling())
        viewport()->unsetCursor();
    SetHoveredLinkUrl(QString());
    // Without a known pointer position RefreshCodeHover does nothing, so the copy button does not
    // come back on a later layout after the pointer has left.
    FHasLastMousePoint = false;
    if (FCodeHoverActive || FCopyFeedback) {
        ResetCodeHover();
        Repaint();
    }
}

void TMarkdownViewer::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Without the focus a key press would no longer reach the viewer to stop the scrolling.
    FAutoScroller->Stop();
}

void TMarkdownViewer::contextMenuEvent(QContextMenuEvent* event) {
    // The right press that stopped auto-scrolling opens no menu.
    if (FAutoScroller->TakeSuppressedMenu()) {
        event->accept();
        return;
    }
    if (FPopupMenu) {
        FPopupMenu->popup(event->globalPos());
        event->accept();
        return;
    }
    // The built-in menu opens on the right press itself.
    event->accept();
}

void TMarkdownViewer::ShowContextMenu(const QPoint& clientPoint) {
    if (!FContextMenu)
        FContextMenu = new QMenu(this);
    // The menu is created once and filled again at each opening, so captions and enabled states
    // match the present selection. Clearing deletes the old actions together with their
    // connections.
    FContextMenu->clear();
    for (const TViewerContextItem& item : BuildContextItems(*FModel, FCopyAsMarkdown)) {
        // A group at the very top gets no separator above it.
        if (item.StartsGroup && !FContextMenu->isEmpty())
            FContextMenu->addSeparator();
        QAction* action = FContextMenu->addAction(item.Caption);
        action->setEnabled(item.Enabled);
        // Shown only: the keys themselves are handled by keyPressEvent.
        action->setShortcut(item.ShortCut);
        action->setShortcutContext(Qt::WidgetShortcut);
        // Copied into a number for the lambda, since the item is gone by the time the user picks
        // the action.
        const int command = int(item.Command);
        action->setData(command);
        QObject::connect(action, &QAction::triggered, this, [this, command] { ExecuteContextMenuCommand(command); });
    }
    FContextMenu->popup(viewport()->mapToGlobal(clientPoint));
}

void TMarkdownViewer::ExecuteContextMenuCommand(int command) {
    switch (TViewerContextCommand(command)) {
    case TViewerContextCommand::SelectAll:
        // The view is repainted just when the command reports that it did something.
        if (ExecuteContextCommand(*FModel, TViewerContextCommand::SelectAll))
            Repaint();
        return;
    case TViewerContextCommand::Copy:
        CopySelectionToClipboard();
        return;
    case TViewerContextCommand::CopyAsMarkdown:
        CopySelectionAsMarkdown();
        return;
    }
    throw ENotSupportedException(FormatText(QStringLiteral("Unhandled context command: %d"), {int64_t(command)}));
}

// Selection, copy and find.

void TMarkdownViewer::SelectAll() {
    // What is laid out at once; the rest joins it as it is laid out.
    if (FModel->SelectAll())
        Repaint();
}

void TMarkdownViewer::ClearSelection() {
    FModel->ClearSelection();
    Repaint();
}

void TMarkdownViewer::SetClipboardText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    // Held by a unique_ptr until the clipboard takes it over, so the data is freed if the
    // OnCopyFormats handler throws. That handler can add further formats beside the plain text.
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    if (OnCopyFormats)
        OnCopyFormats(this, *data);
    clipboard->setMimeData(data.release());
}

// A selection may reach past what is laid out, as after SelectAll in a long document, and its text
// could not be read in full then. The layout is completed first, which can block for a while. The
// method is const for the sake of the getters, though it changes the model.
void TMarkdownViewer::LayOutSelection() const {
    if (FModel->IsSelectionLaidOut())
        return;
    FModel->CompleteLayout();
    viewport()->update();
}

QString TMarkdownViewer::SelectedText() const {
    LayOutSelection();
    return FModel->SelectedText();
}

QString TMarkdownViewer::SelectedMarkdown() const {
    LayOutSelection();
    return FModel->SelectedMarkdown();
}

bool TMarkdownViewer::TryGetSelectionSourceSegment(TMarkdownSegment& segment) const {
    LayOutSelection();
    return FModel->TryGetSelectionSourceSegment(segment);
}

void TMarkdownViewer::CopySelectionToClipboard() {
    const QString text = SelectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        SetClipboardText(text);
}

void TMarkdownViewer::CopySelectionAsMarkdown() {
    const QString text = SelectedMarkdown();
    if (!text.isEmpty())
        SetClipboardText(text);
}

void TMarkdownViewer::RevealMatch(const TMarkdownFoundRange& match) {
    float offset = 0;
    // A match without a scroll target still has to show as selected, so the view is repainted in
    // place.
    if (FModel->TryGetScrollTarget(match, offset))
        SetScrollOffset(offset);
    else
        Repaint();
}

bool TMarkdownViewer::FindText(const QString& needle, const TMarkdownFindOptions& options) {
    TMarkdownFoundRange match;
    if (!FModel->TrySelectNextMatch(needle, options, match))
        return false;
    RevealMatch(match);
    return true;
}

bool TMarkdownViewer::FindPrevious(const QString& needle, const TMarkdownFindOptions& options) {
    TMarkdownFoundRange match;
    if (!FModel->TrySelectPreviousMatch(needle, options, match))
        return false;
    RevealMatch(match);
    return true;
}

void TMarkdownViewer::HighlightMatches(const QString& needle, const TMarkdownFindOptions& options) {
    FModel->HighlightMatches(needle, options);
    Repaint();
}

void TMarkdownViewer::ClearHighlights() {
    FModel->ClearHighlights();
    Repaint();
}

// Auto-scroll.

bool TMarkdownViewer::AutoScroll() const {
    return FAutoScroller->Enabled();
}

void TMarkdownViewer::SetAutoScroll(bool value) {
    FAutoScroller->SetEnabled(value);
}

bool TMarkdownViewer::IsAutoScrolling() const {
    // The auto-scroller is null until the constructor creates it near its end, and again once the
    // destructor has released it; events may come in both spans.
    return FAutoScroller && FAutoScroller->IsActive();
}

bool TMarkdownViewer::CanAutoScroll() {
    // The reverse of the test in wheelEvent: content of 601 in a view of 600 can scroll, content
    // of 600 cannot.
    return viewport()->height() < ContentHeight();
}

void TMarkdownViewer::AutoScrollBy(float delta) {
    // The offset is a float, so slow scrolling by parts of a pixel adds up instead of being
    // rounded away.
    SetScrollOffset(ScrollOffset() + delta);
}

void TMarkdownViewer::AutoScrollChanged() {
    Repaint();
    if (OnAutoScrollChange)
        OnAutoScrollChange(this);
}

void TMarkdownViewer::UpdateCodeHover(const TLayoutPointF& point) {
    TMarkdownCodeBlockRegion region;
    // A block narrower than 66 or lower than 28 gets no copy button and is treated like no block
    // at all.
    const bool found =
        FModel->TryGetCodeBlockAt(point, region) && region.Rect.Width() >= 66 && region.Rect.Height() >= 28;
    if (!found) {
        if (FCodeHoverActive) {
            ResetCodeHover();
            Repaint();
        }
        return;
    }
    // Still the same block with the same text: nothing is repainted, and a "Copied" caption stays
    // while the pointer moves within it. A text that has changed counts as a new block, so the
    // copy is up to date.
    if (FCodeHoverActive && SameSingle(FCodeHoverRect.Top, region.Rect.Top) &&
        SameSingle(FCodeHoverRect.Left, region.Rect.Left) && FCodeHoverText == region.Text)
        return;
    FCodeHoverActive = true;
    FCodeHoverRect = region.Rect;
    FCodeHoverText = region.Text;
    const float right = region.Rect.Right - CopyButtonInset;
    const float top = region.Rect.Top + CopyButtonInset;
    FCopyButtonRect = TLayoutRectF::Create(right - CopyButtonWidth, top, right, top + CopyButtonHeight);
    FCopyFeedback = false;
    Repaint();
}

void TMarkdownViewer::RefreshCodeHover() {
    // The stored viewport point is converted again with the present offset. At y 100 the pointer
    // is over 600 when scrolled by 500, and over 800 after scrolling to 700.
    if (FHasLastMousePoint)
        UpdateCodeHover(DocumentPoint(FLastMousePoint));
}

// Clears the state without painting; the callers repaint themselves.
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
    // Takes the text remembered by UpdateCodeHover and writes it straight to the clipboard, so
    // OnCopyFormats is not raised for this copy.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(FCodeHoverText);
    FCopyFeedback = true;
    // Starting the running single-shot timer again restarts its time, so a second click keeps
    // "Copied" showing for the full span.
    FCopyFeedbackTimer.start();
    Repaint();
    return true;
}

} // namespace Lumora
