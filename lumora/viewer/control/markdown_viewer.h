#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/interaction/resize_pacing.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/images/viewer_image_settings.h"
#include "lumora/viewer/input/auto_scroll.h"
#include "lumora/viewer/input/click_gestures.h"
#include "lumora/viewer/input/context_menu_items.h"
#include "lumora/viewer/model/viewer_model.h"
#include "lumora/viewer/shared/viewer_lifetime.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class QIODevice;
class QMenu;
class QMimeData;

namespace Lumora {

class TMarkdownImageDownloader;
class TMarkdownQtPainter;
class TMarkdownViewer;

using TMarkdownLinkClickEvent = std::function<void(TMarkdownViewer* sender, const QString& url)>;
using TMarkdownLinkHoverEvent = std::function<void(TMarkdownViewer* sender, const QString& url)>;
using TMarkdownNotifyEvent = std::function<void(TMarkdownViewer* sender)>;
// Lets formatted copy add its own formats to what a copy puts on the clipboard (text/plain is set already).
using TMarkdownCopyFormatsEvent = std::function<void(TMarkdownViewer* sender, QMimeData& data)>;
// The application may fill picture for the resolved address and set handled.
using TMarkdownResolveImageEvent =
    std::function<void(TMarkdownViewer* sender, const QString& url, QImage& picture, bool& handled)>;
// Comes with allow set from the image settings; the application may change it.
using TMarkdownRemoteImageEvent = std::function<void(TMarkdownViewer* sender, const QString& url, bool& allow)>;

// The control that shows a Markdown document: owns a view model, measures text with a painter of its own,
// paints its viewport from a back buffer, keeps a vertical scroll bar, paces re-layout while resizing and
// zooming, and accepts text from any thread. Lengths are device-independent pixels.
class TMarkdownQtAutoScroller;

class TMarkdownViewer : public QAbstractScrollArea, public IMarkdownAutoScrollTarget {
public:
    static constexpr int FlushTimerMilliseconds = 25;
    static constexpr int ResizeTimerMilliseconds = 150;
    static constexpr int ZoomTimerMilliseconds = 150;
    static constexpr int CopyFeedbackMilliseconds = 1200;
    // What the view does not show is laid out in slices of about this long between the events of the window.
    static constexpr int LayoutSliceMilliseconds = 50;
    // How often a slice looks whether the parse of a long text on a worker thread is there.
    static constexpr int ParseWaitMilliseconds = 10;
    // Texts from this long are parsed on a worker thread, their beginning shown meanwhile.
    static constexpr qsizetype BackgroundParseLength = 1024 * 1024;
    // The copy button of a hovered code block, in layout pixels.
    static constexpr float CopyButtonWidth = 54;
    static constexpr float CopyButtonHeight = 22;
    static constexpr float CopyButtonInset = 6;
    // Translucent fills over the document.
    static constexpr uint32_t FindHighlightColor = 0x55E3B341;
    static constexpr uint32_t SelectionColor = 0x402F81F7;

    explicit TMarkdownViewer(QWidget* parent = nullptr);
    ~TMarkdownViewer() override;

    // Text: the whole text, streamed text included. Both setters may be called from any thread; off the UI
    // thread the call is queued and dropped if the control is destroyed before it runs.
    QString Text() const;
    void SetText(const QString& value);
    void AppendMarkdown(const QString& markdown);
    // The document folder becomes the file's folder. Throws EMarkdownError when the file cannot be read.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    const QString& DocumentFolder() const { return FDocumentFolder; }

    TMarkdownThemePreset ThemePreset() const { return FThemePreset; }
    // Replaces the theme with a new owned one of the preset.
    void SetThemePreset(TMarkdownThemePreset value);
    TMarkdownTheme* Theme() const { return FTheme; }
    // The theme is not owned: the caller keeps it alive while the control uses it. Null is ignored.
    void SetTheme(TMarkdownTheme* value);

    // Reads the requested zoom, which may run ahead of the laid-out one while zooming is paced.
    int Zoom() const { return FPendingZoom; }
    // Clamped to 25..500 and applied at once.
    void SetZoom(int value);
    void ZoomIn();
    void ZoomOut();
    void ResetZoom();

    bool CopyAsMarkdown() const { return FCopyAsMarkdown; }
    void SetCopyAsMarkdown(bool value) { FCopyAsMarkdown = value; }

    // Middle-button auto-scroll; false stops a running one.
    bool AutoScroll() const;
    void SetAutoScroll(bool value);
    bool IsAutoScrolling() const;
    TMarkdownQtAutoScroller& AutoScroller() const { return *FAutoScroller; }

    // A menu of the application's; while one is set the built-in context menu is never shown. Not owned.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* value) { FPopupMenu = value; }
    // The built-in menu once it was first shown; null before.
    QMenu* BuiltInContextMenu() const { return FContextMenu; }

    // Selection, copy and find. What reads the selected text lays out first what the selection holds that is
    // not laid out yet (Select All while the document is laid out in slices).
    QString SelectedText() const;
    bool HasSelectedText() const { return FModel->HasSelectedText(); }
    QString SelectedMarkdown() const;
    bool TryGetSelectionSourceSegment(TMarkdownSegment& segment) const;
    void SelectAll();
    void ClearSelection();
    // Plain text on the clipboard when there is any; clipboard failures are ignored.
    void CopySelectionToClipboard();
    void CopySelectionAsMarkdown();
    // Select the next (previous) match, wrapping around, and scroll it into view when needed.
    bool FindText(const QString& needle, const TMarkdownFindOptions& options = {});
    bool FindPrevious(const QString& needle, const TMarkdownFindOptions& options = {});
    // Both over the whole document.
    int FindMatchCount(const QString& needle, const TMarkdownFindOptions& options = {}) const {
        FModel->CompleteLayout();
        return FModel->MatchCount(needle, options);
    }
    int FindMatchIndex(const QString& needle, const TMarkdownFindOptions& options) const {
        FModel->CompleteLayout();
        return FModel->MatchIndex(needle, options);
    }
    void HighlightMatches(const QString& needle, const TMarkdownFindOptions& options = {});
    void ClearHighlights();
    int HighlightCount() const { return FModel->HighlightCount(); }
    float SourceLineToScrollOffset(int sourceLine) { return FModel->SourceLineToScrollOffset(sourceLine); }
    int ScrollOffsetToSourceLine(float offset) { return FModel->ScrollOffsetToSourceLine(offset); }

    // The scroll target of auto-scrolling.
    bool CanAutoScroll() override;
    void AutoScrollBy(float delta) override;
    void AutoScrollChanged() override;

    // Ceil of the display list's height; 0 without one.
    int ContentHeight() const;
    float ScrollOffset() const;
    // Clamped by the model; raises OnScroll.
    void SetScrollOffset(float value);
    void ScrollToEnd();
    bool ScrollToAnchor(const QString& anchor);
    // Scroll distance of one line (arrow keys, three per wheel notch).
    int LineStep() const;

    IMarkdownDisplayListPtr DisplayList() const { return FModel->DisplayList(); }
    int LayoutCount() const { return FModel->LayoutCount(); }
    // Whether the display list holds the whole document: the rest is laid out in slices after what the view
    // shows. CompleteLayout lays it out now.
    bool IsLayoutComplete() const { return FModel->IsLayoutComplete(); }
    void CompleteLayout();
    const TMarkdownViewerModel& Model() const { return *FModel; }

    // Off the UI thread: queues the action to the UI thread, where it runs only while the control lives,
    // and answers true. On the UI thread: answers false and the caller does the work itself.
    bool InvokeOnMainThread(std::function<void()> action);

    TMarkdownLinkClickEvent OnLinkClick;
    TMarkdownLinkHoverEvent OnLinkHover;
    TMarkdownNotifyEvent OnScroll;
    TMarkdownNotifyEvent OnZoomChange;
    TMarkdownNotifyEvent OnAutoScrollChange;
    // A press and release on text within the drag threshold; a double click raises OnDblClick instead.
    TMarkdownNotifyEvent OnClick;
    TMarkdownNotifyEvent OnDblClick;
    TMarkdownExtensionErrorEvent OnExtensionError;
    TMarkdownCopyFormatsEvent OnCopyFormats;
    // The document is laid out whole, after it was laid out in slices.
    TMarkdownNotifyEvent OnLayoutComplete;

    // Image loading. Changes of the settings apply to images not requested yet.
    const TMarkdownViewerImageSettings& Images() const { return FImages; }
    TMarkdownViewerImageSettings& Images() { return FImages; }
    void SetImages(const TMarkdownViewerImageSettings& value) { FImages.Assign(value); }
    TMarkdownResolveImageEvent OnResolveImage;
    TMarkdownRemoteImageEvent OnRemoteImageRequest;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    static int64_t NowMilliseconds();
    static bool IsUiThread();
    int PixelsPerInch() const;
    TLayoutPointF DocumentPoint(const QPointF& clientPoint) const;

    void ApplyViewport();
    void UpdateScrollBar();
    void ApplyThemeChange();
    void Repaint();
    // Image loading; images are known by their keys (ImageKeyOf), which are their resolved addresses.
    QString ImageKey(const QString& source);
    void RequestPendingImages();
    void ResolveImageSource(const QString& key);
    // Setting a text again requests the sources that failed only because remote images were not allowed,
    // once they are.
    void RequestRemoteRefusedImagesAgain();
    bool IsRemoteImageAllowed(const QString& url);
    void ImageArrived(const QString& key, const QImage& picture);
    void ImageFailed(const QString& key);
    void ImageDownloadCompleted(const QString& key, const QByteArray& bytes);
    void ImageDownloadFailed(const QString& key);

    void RenderToBuffer();
    void PaintCopyButton(TMarkdownQtPainter& painter);

    void OnFlushTimer();
    // Lays out the rest of the document in slices after a layout of what the view shows.
    void ScheduleLayout();
    void OnLayoutTimer();
    void OnResizeTimer();
    void OnZoomTimer();
    void RequestZoom(int value);
    void ApplyPendingZoom();

    bool HandleScrollKey(int key);
    void UpdateCodeHover(const TLayoutPointF& point);
    void RefreshCodeHover();
    void ResetCodeHover();
    bool TryCopyCodeBlock(const TLayoutPointF& point);

    void HandlePress(QMouseEvent* event, bool isDoubleClick);
    void UpdateLinkHover(const TLayoutPointF& point);
    void HandleMouseLeave();
    void SetHoveredLinkUrl(const QString& url);
    void ReleasePressedLink(const TLayoutPointF& point);
    void ReleasePressedDisclosure(const TLayoutPointF& point);
    void RaiseClick(TMarkdownClickKind kind);
    void ShowContextMenu(const QPoint& clientPoint);
    void ExecuteContextMenuCommand(int command);
    void SetClipboardText(const QString& text);
    void RevealMatch(const TMarkdownFoundRange& match);
    void LayOutSelection() const;

    IMarkdownViewerLifetimePtr FLifetime;
    QString FDocumentFolder;
    TMarkdownViewerImageSettings FImages;
    std::unique_ptr<TMarkdownImageDownloader> FImageDownloader;
    QSet<QString> FRequestedImageSources;
    QSet<QString> FRemoteRefusedImageSources;
    // Keys by source, valid for the settings and folder they were made with.
    QHash<QString, QString> FImageKeys;
    TMarkdownViewerImageSettings FImageKeySettings;
    QString FImageKeyFolder;
    // Declared before the model, which points at the theme, so that the model ends first.
    std::unique_ptr<TMarkdownTheme> FOwnedTheme;
    TMarkdownTheme* FTheme = nullptr;
    TMarkdownThemePreset FThemePreset = TMarkdownThemePreset::Light;
    std::shared_ptr<TMarkdownQtPainter> FMeasurePainter;
    std::unique_ptr<TMarkdownViewerModel> FModel;
    QImage FBuffer;
    // Set while the control moves the bar itself, so that the bar's signal does not scroll back.
    bool FUpdatingScrollBar = false;
    QTimer FFlushTimer;
    QTimer FLayoutTimer;
    QTimer FResizeTimer;
    TMarkdownResizePacer FResizePacer;
    int FAppliedWidth = 0;
    QHash<QString, QImage> FLoadedImages;
    QPoint FLastMousePoint;
    bool FHasLastMousePoint = false;
    bool FCodeHoverActive = false;
    TLayoutRectF FCodeHoverRect;
    QString FCodeHoverText;
    TLayoutRectF FCopyButtonRect;
    bool FCopyFeedback = false;
    QTimer FCopyFeedbackTimer;
    QTimer FZoomTimer;
    TMarkdownResizePacer FZoomPacer;
    int FPendingZoom = 100;
    bool FCopyAsMarkdown = true;

    bool FSelecting = false;
    TMarkdownClickCounter FClickCounter;
    TMarkdownClickGesture FClickGesture;
    std::unique_ptr<TMarkdownQtAutoScroller> FAutoScroller;
    QMenu* FContextMenu = nullptr;
    QMenu* FPopupMenu = nullptr;
    bool FHasPressedLink = false;
    QString FPressedLinkUrl;
    bool FHasPressedDisclosure = false;
    int FPressedDisclosureKey = 0;
    QString FHoveredLinkUrl;
};

} // namespace Lumora
