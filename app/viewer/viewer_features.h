#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/display_list.h"
#include "lumora/viewer/markdown_viewer.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace Vesk {

using TMarkdownRemoteImageEvent = std::function<void(Lumora::TMarkdownViewer* sender, const QString& url, bool& allow)>;
using TMarkdownResolveImageEvent =
    std::function<void(Lumora::TMarkdownViewer* sender, const QString& url, QImage& picture, bool& handled)>;

// Image settings of the viewer control the program sets before each new text.
struct TVeskViewerImageSettings {
    QString BaseUrl;
    bool AllowRemote = true;
};

// What the main form needs of the viewer control beyond what the control offers so far: find, selection,
// plain and Markdown copy, image settings and the image and auto-scroll events. The names are the
// control's own; once the control has a member, the method here forwards to it and the form is unchanged.
// Until then selections are made only by find and SelectAll; highlights and the selection are painted over
// the control's own picture.
class TVeskViewerFeatures : public QObject {
public:
    explicit TVeskViewerFeatures(Lumora::TMarkdownViewer& viewer);
    ~TVeskViewerFeatures() override;

    // Sets the control's text and forgets the selection.
    void SetText(const QString& text);

    TVeskViewerImageSettings& Images() { return FImages; }
    const TVeskViewerImageSettings& Images() const { return FImages; }

    // Case-insensitive, never across runs. Select the next (previous) match after (before) the selection,
    // wrapping around, and scroll it to the middle of the view when it is not visible.
    bool FindText(const QString& needle);
    bool FindPrevious(const QString& needle);
    int FindMatchCount(const QString& needle) const;
    void HighlightMatches(const QString& needle);
    void ClearHighlights() { HighlightMatches(QString()); }
    int HighlightCount() const;

    bool SelectAll();
    void ClearSelection();
    bool HasSelection() const;
    QString SelectedText() const;
    QString SelectedMarkdown() const;
    bool TryGetSelectionSourceSegment(Lumora::TMarkdownSegment& segment) const;
    void CopySelectionToClipboard() const;
    void CopySelectionAsMarkdown() const;

    TMarkdownRemoteImageEvent OnRemoteImageRequest;
    TMarkdownResolveImageEvent OnResolveImage;
    Lumora::TMarkdownNotifyEvent OnAutoScrollChange;

    static constexpr uint32_t HighlightColor = 0x55E3B341;
    static constexpr uint32_t SelectionColor = 0x402F81F7;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TMatch {
        int ItemIndex = 0;
        int Start = 0; // 0-based in the run's text
        int Count = 0;
    };

    std::vector<TMatch> Matches(const QString& needle) const;
    bool SelectMatch(const std::vector<TMatch>& matches, bool forward);
    void Reveal(const TMatch& match);
    bool SelectionValid() const;
    Lumora::TLayoutRectF MatchRect(const Lumora::IMarkdownDisplayList& list, const TMatch& match) const;
    void PaintOverlay();
    void Repaint();

    Lumora::TMarkdownViewer& FViewer;
    TVeskViewerImageSettings FImages;
    enum class TSelection { None, Match, All } FSelection = TSelection::None;
    TMatch FSelected;
    // The layout the selection was made on; another layout ends it.
    Lumora::IMarkdownDisplayListPtr FSelectionList;
    QString FHighlightNeedle;
    std::shared_ptr<Lumora::ITextMeasurer> FMeasurer;
    bool FPainting = false;
};

} // namespace Vesk
