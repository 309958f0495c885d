#pragma once

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <vector>

class QMenu;

namespace Vesk {

// The heading level (1 to 6) that Ctrl+Shift with a digit key asks for, else 0. X11 reports the shifted
// symbol of the digit key ("!", "@", "\"" ...) as the key, so there the key's hardware code (10 to 15 for
// the digits 1 to 6 of the top row) decides.
int HeadingLevelOfKey(int key, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, bool x11);

// The source editor control: QScintilla with the editor's own handling of some keys, of dropped files and
// of its context menu.
class TVeskSourceEdit : public QsciScintilla {
public:
    explicit TVeskSourceEdit(QWidget* parent = nullptr);

    // Removes the control's own key bindings of these shortcuts, so that the window's actions get them.
    void RemoveKeyBindings(const QList<QKeySequence>& shortcuts);

    // The menu shown on a right click in place of the control's own; not owned.
    void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }

    // Enter with nothing else held; answers True when it handled the line break itself.
    std::function<bool()> OnLineBreak;
    // Ctrl+Shift+1 ... 6.
    std::function<void(int level)> OnHeadingKey;
    // Local files dropped at a point of the viewport.
    std::function<void(const QPoint& point, const QStringList& fileNames)> OnDropFiles;
    // The macro recorder's own keys: Ctrl+Shift+R (record or stop) and Ctrl+Shift+F12 (play).
    std::function<void(bool play)> OnMacroKey;

    // Typing an opening bracket or quote adds its closing one; typing that closing character right before
    // it steps over it, and Backspace on the opener takes it along (see DeletePair).
    bool AutoCloseBrackets() const { return FAutoCloseBrackets; }
    void SetAutoCloseBrackets(bool value) { FAutoCloseBrackets = value; }

    // The marker of the lines changed since the text was loaded or saved (the control's save point).
    static constexpr int ChangeMarker = 20;

    void setWrapMode(WrapMode mode) override;

    // Completes the pending change without marking its lines and removes every change mark: a text just
    // loaded is no change. Reaching the save point does the same.
    void ForgetChanges();

    // A change has begun that the window has not been told of yet.
    bool Changing() const { return FChange.Pending; }

    // Tells the window of the text changes made so far (textChanged, and linesChanged when the number of
    // lines changed). The control's events and the next turn of the event loop do so by themselves.
    void FlushTextChange();

    // Offsets in UTF-16 units from the start of the text, and the control's byte positions.
    int OffsetOfPosition(long position) const;
    long PositionOfOffset(int offset) const;
    // The bytes from start to end.
    QByteArray Bytes(long start, long end) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int HeadingLevelOf(const QKeyEvent& event) const;
    bool IsMacroKey(const QKeyEvent& event, bool& play) const;
    bool AutoClose(const QKeyEvent& event);
    bool DeletePair(const QKeyEvent& event);
    void LeavePairs();
    bool TypeOutsideBasicPlane(const QKeyEvent& event);
    bool GoToEnd(const QKeyEvent& event);
    void BeforeChange(long position, int type, long length);
    // Finishes the last change the control told of coming, now that it is made.
    void CompleteChange();
    void MarkChangedLines();
    void TellCaret();

    QMenu* FPopupMenu = nullptr;
    bool FAutoCloseBrackets = true;
    // The auto-closed pairs whose closer has not been stepped over, the innermost last: where the opener and
    // the closer stand, and whether the caret has stayed inside the pair since it was made.
    struct TAutoPair {
        long Opener = 0;
        long Closer = 0;
        bool Inside = true;
    };
    std::vector<TAutoPair> FPendingPairs;
    // The change coming or made but not yet completed; the deleted text only while assistive technology
    // listens.
    struct TChange {
        bool Pending = false;
        bool Insert = false;
        long Position = 0;
        long Length = 0;
        QString Removed;
    } FChange;
    bool FChangeUntold = false;
    bool FMarkChanges = true;
    bool FFlushQueued = false;
    int FToldLineCount = 1;
    int FToldCaret = -1;
};

} // namespace Vesk
