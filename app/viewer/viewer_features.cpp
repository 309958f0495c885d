/*
 * Adds find, highlighting, selection and copying on top of a viewer control by reading its display
 * list and painting over its viewport. Searching turns text runs into matches in document order,
 * and choosing one stores it with the display list it was found on. A selection counts only while
 * the viewer still returns that same list, so painting and copying check this before they use a
 * stored item index. Painting is taken over through an event filter, which lets the control draw
 * itself first. Highlights are kept only as a search string and are searched again at every paint.
 */
#include "app/viewer/viewer_features.h"

#include "lumora/viewer/qt_painter.h"

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace Vesk {

using namespace Lumora;

namespace {

// Search, painting and copying all pick their runs through this filter, so what can be found is
// also what can be copied. The result is null for items that are not text runs and for runs of
// other roles, so callers scanning a list must expect null.
IDisplayTextRunPtr SelectableRun(const IMarkdownDisplayList& list, int index) {
    auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list.Item(index));
    if (!run)
        return nullptr;
    const TDisplayTextRunRole role = run->GetRole();
    return role == TDisplayTextRunRole::Text || role == TDisplayTextRunRole::Source ? run : nullptr;
}

int TopLevelBlockOf(const IMarkdownDisplayList& list, int itemIndex) {
    for (int i = 0; i < list.BlockCount(); ++i) {
        const TLayoutBlockInfo block = list.Block(i);
        // The range is half open: a block with first item 5 and 3 items holds 5, 6 and 7, and item
        // 8 belongs to the next one. An item outside every block gives -1.
        if (itemIndex >= block.FirstItemIndex && itemIndex < block.FirstItemIndex + block.ItemCount)
            return i;
    }
    return -1;
}

// What separates a run from the selected run before it in copied text.
QString Separator(const IMarkdownDisplayList& list, int previousIndex, const IDisplayTextRun& previous, int index,
                  const IDisplayTextRun& run) {
    // Two spaces per indent level, so level 2 puts four spaces after the line break. Only the
    // line-breaking joins below use it.
    const QString indent(2 * run.GetIndentLevel(), QLatin1Char(' '));
    switch (run.GetJoin()) {
    case TDisplayTextJoin::None:
        if (TopLevelBlockOf(list, previousIndex) != TopLevelBlockOf(list, index))
            return QStringLiteral("\r\n");
        // Within one block the vertical position decides. Tops of 100.0 and 100.4 count as the
        // same line and join directly, while 100 and 118 mean the text wrapped, and a space
        // replaces the visual break.
        return std::abs(previous.Bounds().Top - run.Bounds().Top) <= 0.5f ? QString() : QStringLiteral(" ");
    case TDisplayTextJoin::Adjacent:
        return QString();
    case TDisplayTextJoin::Space:
        return QStringLiteral(" ");
    case TDisplayTextJoin::Tab:
        return QStringLiteral("\t");
    case TDisplayTextJoin::HardBreak:
    case TDisplayTextJoin::LineBreak:
        return QStringLiteral("\r\n") + indent;
    case TDisplayTextJoin::BlankLine:
        return QStringLiteral("\r\n\r\n") + indent;
    }
    return QString();
}

} // namespace

// The viewer is held by reference and must outlive this object.
TVeskViewerFeatures::TVeskViewerFeatures(TMarkdownViewer& viewer)
    : FViewer(viewer), FMeasurer(TMarkdownQtPainter::CreateMeasurer(96)) {
    FViewer.viewport()->installEventFilter(this);
}

TVeskViewerFeatures::~TVeskViewerFeatures() = default;

bool TVeskViewerFeatures::eventFilter(QObject* watched, QEvent* event) {
    // The nested send below passes through this filter again. FPainting makes that inner pass
    // return false, so the event reaches the viewport instead of recursing here.
    if (event->type() != QEvent::Paint || watched != FViewer.viewport() || FPainting)
        return false;
    // The control paints first, then the highlights and the selection go on top.
    FPainting = true;
    QCoreApplication::sendEvent(watched, event);
    FPainting = false;
    PaintOverlay();
    // Reporting the event as handled stops Qt from delivering it a second time, which would paint
    // the control over the overlay.
    return true;
}

// The match must come from the given list, because the run is used without a null check. Both
// edges are measured as prefixes from the start of the run: with Start 3 and Count 2, the left
// edge is the width of the first 3 characters and the right edge that of the first 5. A Source run
// is covered whole, since its text is not measured against what is drawn.
TLayoutRectF TVeskViewerFeatures::MatchRect(const IMarkdownDisplayList& list, const TMatch& match) const {
    const IDisplayTextRunPtr run = SelectableRun(list, match.ItemIndex);
    TLayoutRectF rect = run->Bounds();
    if (run->GetRole() == TDisplayTextRunRole::Source)
        return rect;
    const QString text = run->GetText();
    const TMarkdownFontStyle font = run->GetFont();
    const float left = rect.Left;
    rect.Left = left + (match.Start > 0 ? FMeasurer->MeasureText(text.left(match.Start), font).Width : 0);
    rect.Right = left + FMeasurer->MeasureText(text.left(match.Start + match.Count), font).Width;
    return rect;
}

void TVeskViewerFeatures::PaintOverlay() {
    const IMarkdownDisplayListPtr list = FViewer.DisplayList();
    if (!list)
        return;
    const bool selection = SelectionValid();
    if (FHighlightNeedle.isEmpty() && !selection)
        return;
    QPainter painter(FViewer.viewport());
    // Display list coordinates are relative to the document, so the scroll offset is subtracted
    // when drawing. It is rounded to whole pixels first.
    const float offset = std::nearbyint(FViewer.ScrollOffset());
    const float bottom = offset + static_cast<float>(FViewer.viewport()->height());
    const auto fill = [&](const TLayoutRectF& rect, uint32_t color) {
        // With offset 200 and a viewport 600 high, a rectangle from 850 to 870 is skipped because
        // its top lies below 800.
        if (rect.Bottom < offset || rect.Top > bottom)
            return;
        // fromRgba keeps the alpha byte of the color, so the text beneath stays readable.
        painter.fillRect(QRectF(rect.Left, rect.Top - offset, rect.Width(), rect.Height()), QColor::fromRgba(color));
    };
    for (const TMatch& match : Matches(FHighlightNeedle))
        fill(MatchRect(*list, match), HighlightColor);
    if (!selection)
        return;
    if (FSelection == TSelection::Match) {
        fill(MatchRect(*list, FSelected), SelectionColor);
        return;
    }
    for (int i = 0; i < list->ItemCount(); ++i)
        if (const IDisplayTextRunPtr run = SelectableRun(*list, i); run && !run->GetText().isEmpty())
            fill(run->Bounds(), SelectionColor);
}

void TVeskViewerFeatures::Repaint() {
    FViewer.viewport()->update();
}

// The highlight needle is kept, so matches in the new text are highlighted as well.
void TVeskViewerFeatures::SetText(const QString& text) {
    ClearSelection();
    FViewer.SetText(text);
}

std::vector<TVeskViewerFeatures::TMatch> TVeskViewerFeatures::Matches(const QString& needle) const {
    std::vector<TMatch> matches;
    const IMarkdownDisplayListPtr list = FViewer.DisplayList();
    // An empty needle must stop here: the search below advances by the needle's length and would
    // never move on.
    if (needle.isEmpty() || !list)
        return matches;
    for (int i = 0; i < list->ItemCount(); ++i) {
        const IDisplayTextRunPtr run = SelectableRun(*list, i);
        if (!run)
            continue;
        const QString text = run->GetText();
        // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2. The scan yields them sorted
        // by item and then by start, an order SelectMatch depends on.
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
            // A formula's source run is found and selected as a whole, once.
            if (run->GetRole() == TDisplayTextRunRole::Source) {
                matches.push_back({i, 0, static_cast<int>(text.size())});
                break;
            }
            matches.push_back({i, static_cast<int>(at), static_cast<int>(needle.size())});
        }
    }
    return matches;
}

bool TVeskViewerFeatures::SelectionValid() const {
    // Comparing the list pointers is what makes stored item indexes usable. Once the viewer
    // returns another list, the old indexes could point at different runs.
    return FSelection != TSelection::None && FSelectionList && FSelectionList == FViewer.DisplayList();
}

// An empty match list returns false and leaves the current selection as it was.
bool TVeskViewerFeatures::SelectMatch(const std::vector<TMatch>& matches, bool forward) {
    if (matches.empty())
        return false;
    // This default is also the wrap-around. With matches at 2, 8 and 15 in one run and 8 selected,
    // searching forward takes 15; from 15 no later match exists, so the first one, at 2, stays
    // chosen.
    const TMatch* chosen = forward ? &matches.front() : &matches.back();
    if (SelectionValid() && FSelection == TSelection::Match) {
        // Only positions are compared, so the search continues from the selected place even when
        // the needle has changed.
        const auto before = [](const TMatch& a, const TMatch& b) {
            return a.ItemIndex != b.ItemIndex ? a.ItemIndex < b.ItemIndex : a.Start < b.Start;
        };
        if (forward) {
            for (const TMatch& match : matches)
                if (before(FSelected, match)) {
                    chosen = &match;
                    break;
                }
        } else {
            for (auto it = matches.rbegin(); it != matches.rend(); ++it)
                if (before(*it, FSelected)) {
                    chosen = &*it;
                    break;
                }
        }
    }
    FSelection = TSelection::Match;
    FSelected = *chosen;
    // The list must be stored before Reveal, which looks up the item through it.
    FSelectionList = FViewer.DisplayList();
    Reveal(FSelected);
    Repaint();
    return true;
}

void TVeskViewerFeatures::Reveal(const TMatch& match) {
    const IDisplayItemPtr item = FSelectionList->Item(match.ItemIndex);
    const TLayoutRectF bounds = item->Bounds();
    const float viewHeight = static_cast<float>(FViewer.viewport()->height());
    const float offset = FViewer.ScrollOffset();
    // Visibility is judged by the whole run, not the matched part. In a view 600 high, a run from
    // 1000 to 1020 gives offset 710, which places it at 290 to 310, the middle.
    if (bounds.Top < offset || bounds.Bottom > offset + viewHeight)
        FViewer.SetScrollOffset(bounds.Top - (viewHeight - bounds.Height()) / 2);
}

bool TVeskViewerFeatures::FindText(const QString& needle) {
    return SelectMatch(Matches(needle), true);
}

bool TVeskViewerFeatures::FindPrevious(const QString& needle) {
    return SelectMatch(Matches(needle), false);
}

int TVeskViewerFeatures::FindMatchCount(const QString& needle) const {
    return static_cast<int>(Matches(needle).size());
}

void TVeskViewerFeatures::HighlightMatches(const QString& needle) {
    FHighlightNeedle = needle;
}

int TVeskViewerFeatures::HighlightCount() const {
    return FindMatchCount(FHighlightNeedle);
}

// Succeeds only if some run has text; otherwise an earlier selection remains.
bool TVeskViewerFeatures::SelectAll() {
    const IMarkdownDisplayListPtr list = FViewer.DisplayList();
    if (!list)
        return false;
    for (int i = 0; i < list->ItemCount(); ++i) {
        const IDisplayTextRunPtr run = SelectableRun(*list, i);
        if (run && !run->GetText().isEmpty()) {
            FSelection = TSelection::All;
            FSelectionList = list;
            Repaint();
            return true;
        }
    }
    return false;
}

void TVeskViewerFeatures::ClearSelection() {
    FSelection = TSelection::None;
    FSelectionList.reset();
    Repaint();
}

bool TVeskViewerFeatures::HasSelection() const {
    return SelectionValid();
}

QString TVeskViewerFeatures::SelectedText() const {
    if (!SelectionValid())
        return QString();
    const IMarkdownDisplayList& list = *FSelectionList;
    if (FSelection == TSelection::Match) {
        const IDisplayTextRunPtr run = SelectableRun(list, FSelected.ItemIndex);
        return run ? run->GetText().mid(FSelected.Start, FSelected.Count) : QString();
    }
    QString text;
    IDisplayTextRunPtr previous;
    int previousIndex = -1;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const IDisplayTextRunPtr run = SelectableRun(list, i);
        // Empty runs are skipped together with their join, so a separator stands only between two
        // runs that have text.
        if (!run || run->GetText().isEmpty())
            continue;
        if (previous)
            text += Separator(list, previousIndex, *previous, i, *run);
        text += run->GetText();
        previous = run;
        previousIndex = i;
    }
    return text;
}

QString TVeskViewerFeatures::SelectedMarkdown() const {
    // Only a whole-document selection maps to source without the control's source mapping.
    if (!SelectionValid() || FSelection != TSelection::All)
        return QString();
    QString text = FViewer.Text();
    // The order matters: CRLF must become LF before single CRs do, or each CRLF would end up as
    // two breaks. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

bool TVeskViewerFeatures::TryGetSelectionSourceSegment(TMarkdownSegment& segment) const {
    // Set first, so that a false result never leaves the caller's old value in place.
    segment = TMarkdownSegment::Create(0, 0);
    if (!SelectionValid() || FSelection != TSelection::All || FViewer.Text().isEmpty())
        return false;
    // Positions count from 1: a text of 10 UTF-16 units gives Create(1, 11).
    segment = TMarkdownSegment::Create(1, static_cast<int>(FViewer.Text().size()) + 1);
    return true;
}

void TVeskViewerFeatures::CopySelectionToClipboard() const {
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// A selection made by find has no Markdown text, so the clipboard then keeps its content.
void TVeskViewerFeatures::CopySelectionAsMarkdown() const {
    const QString text = SelectedMarkdown();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

} // namespace Vesk
