#include "app/editor/window/source_edit.h"

#include "app/editor/window/scintilla_edit_buffer.h"
#include "app/editor/window/source_accessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <algorithm>

namespace Vesk {

namespace {

// X11's hardware codes of the top row's digit keys 1 to 6 (the evdev key code plus 8).
constexpr quint32 FirstDigitScanCode = 10;

QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

bool IsOpener(char c) {
    return c == '(' || c == '[' || c == '{' || c == '"' || c == '\'';
}

char CloserOf(char c) {
    switch (c) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    default:
        return c;
    }
}

bool IsWordByte(char c) {
    const auto u = uint8_t(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

} // namespace

int HeadingLevelOfKey(int key, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, bool x11) {
    if ((modifiers & ~Qt::KeypadModifier) != (Qt::ControlModifier | Qt::ShiftModifier))
        return 0;
    if (key >= Qt::Key_1 && key <= Qt::Key_6)
        return key - Qt::Key_0;
    if (x11 && nativeScanCode >= FirstDigitScanCode && nativeScanCode < FirstDigitScanCode + 6)
        return int(nativeScanCode - FirstDigitScanCode) + 1;
    return 0;
}

TVeskSourceEdit::TVeskSourceEdit(QWidget* parent) : QsciScintilla(parent) {
    // Qt hands drops only to widgets that accept them, and the drops land on the viewport.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The control tells of coming changes only: its notice of a made change lets QScintilla's accessibility
    // count the characters from the start of the text, a tenth of a second per keystroke in a large file.
    // A change is completed at the next one and told to the window once the control's event has run.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, SC_LINECHARACTERINDEX_UTF16);
    // QScintilla shows annotations, which the source has none of; with word wrap, the control then lays out
    // every inserted line at once to find its height (seconds when a large file is opened).
    SendScintilla(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    TVeskSourceAccessible::Install();
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                BeforeChange(position, type, length);
            });
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { TellCaret(); });
    // Defined through QScintilla, which otherwise ignores the colours the window gives the marker.
    markerDefine(FullRectangle, ChangeMarker);
    // The control keeps a table of the marked lines from the first mark on. Made now, it grows with the
    // text as that is loaded, instead of being built for every line of a large file at the first change.
    SendScintilla(SCI_MARKERADD, 0, ChangeMarker);
    SendScintilla(SCI_MARKERDELETE, 0, ChangeMarker);
    connect(this, &QsciScintillaBase::SCN_SAVEPOINTREACHED, this, [this] { ForgetChanges(); });
}

int TVeskSourceEdit::OffsetOfPosition(long position) const {
    const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
    return int(SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, long(SC_LINECHARACTERINDEX_UTF16)) +
               SendScintilla(SCI_COUNTCODEUNITS, SendScintilla(SCI_POSITIONFROMLINE, line), position));
}

long TVeskSourceEdit::PositionOfOffset(int offset) const {
    const long length = SendScintilla(SCI_GETLENGTH);
    if (offset <= 0)
        return 0;
    const long line = SendScintilla(SCI_LINEFROMINDEXPOSITION, offset, long(SC_LINECHARACTERINDEX_UTF16));
    const long lineOffset = SendScintilla(SCI_INDEXPOSITIONFROMLINE, line, long(SC_LINECHARACTERINDEX_UTF16));
    const long lineStart = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long lineEnd = line + 1 < lines() ? SendScintilla(SCI_POSITIONFROMLINE, line + 1) : length;
    // Within the line, or its end for offsets past it.
    if (offset - lineOffset >= SendScintilla(SCI_COUNTCODEUNITS, lineStart, lineEnd))
        return lineEnd;
    return SendScintilla(SCI_POSITIONRELATIVECODEUNITS, lineStart, offset - lineOffset);
}

QByteArray TVeskSourceEdit::Bytes(long start, long end) const {
    return ControlBytes(*this, start, end);
}

void TVeskSourceEdit::BeforeChange(long position, int type, long length) {
    CompleteChange();
    const bool insert = (type & SC_MOD_BEFOREINSERT) != 0;
    if (!insert && !(type & SC_MOD_BEFOREDELETE))
        return;
    // Keeps the auto-closed pairs in step with edits before and inside them; one losing its opener or its
    // closer is no pair any more.
    std::erase_if(FPendingPairs, [&](TAutoPair& pair) {
        if (insert) {
            if (position <= pair.Opener)
                pair.Opener += length;
            if (position <= pair.Closer)
                pair.Closer += length;
            return false;
        }
        const long end = position + length;
        if ((position <= pair.Opener && pair.Opener < end) || (position <= pair.Closer && pair.Closer < end))
            return true;
        if (end <= pair.Opener)
            pair.Opener -= length;
        if (end <= pair.Closer)
            pair.Closer -= length;
        return false;
    });
    FChange = {true, insert, position, length, {}};
    if (!insert && QAccessible::isActive())
        FChange.Removed = QString::fromUtf8(Bytes(position, position + length));
    if (!FFlushQueued) {
        // Changes made outside the control's events reach the window by the next turn of the event loop.
        FFlushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FFlushQueued = false;
                FlushTextChange();
            },
            Qt::QueuedConnection);
    }
}

void TVeskSourceEdit::CompleteChange() {
    if (!FChange.Pending)
        return;
    FChange.Pending = false;
    FChangeUntold = true;
    if (FMarkChanges)
        MarkChangedLines();
    if (!QAccessible::isActive())
        return;
    const int offset = OffsetOfPosition(FChange.Position);
    if (FChange.Insert) {
        QAccessibleTextInsertEvent event(this, offset,
                                         QString::fromUtf8(Bytes(FChange.Position, FChange.Position + FChange.Length)));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextRemoveEvent event(this, offset, FChange.Removed);
        QAccessible::updateAccessibility(&event);
    }
}

void TVeskSourceEdit::MarkChangedLines() {
    const long first = SendScintilla(SCI_LINEFROMPOSITION, FChange.Position);
    long last = first;
    if (FChange.Insert) {
        const long end = FChange.Position + FChange.Length;
        last = SendScintilla(SCI_LINEFROMPOSITION, end);
        // Whole lines inserted before a line leave that line as it was.
        if (last > first && SendScintilla(SCI_POSITIONFROMLINE, first) == FChange.Position &&
            SendScintilla(SCI_POSITIONFROMLINE, last) == end)
            --last;
    }
    const long marker = long(1) << ChangeMarker;
    for (long line = first; line <= last; ++line)
        if (!(SendScintilla(SCI_MARKERGET, line) & marker))
            SendScintilla(SCI_MARKERADD, line, ChangeMarker);
}

void TVeskSourceEdit::ForgetChanges() {
    FMarkChanges = false;
    CompleteChange();
    FMarkChanges = true;
    SendScintilla(SCI_MARKERDELETEALL, ChangeMarker);
}

void TVeskSourceEdit::FlushTextChange() {
    CompleteChange();
    if (!FChangeUntold)
        return;
    FChangeUntold = false;
    emit textChanged();
    if (const int count = lines(); count != FToldLineCount) {
        FToldLineCount = count;
        emit linesChanged();
    }
}

void TVeskSourceEdit::TellCaret() {
    if (!QAccessible::isActive())
        return;
    const int offset = OffsetOfPosition(SendScintilla(SCI_GETCURRENTPOS));
    if (offset == FToldCaret)
        return;
    FToldCaret = offset;
    QAccessibleTextCursorEvent event(this, offset);
    QAccessible::updateAccessibility(&event);
}

void TVeskSourceEdit::RemoveKeyBindings(const QList<QKeySequence>& shortcuts) {
    QList<int> keys;
    for (const QKeySequence& shortcut : shortcuts)
        if (!shortcut.isEmpty())
            keys << shortcut[0].toCombined();
    for (QsciCommand* command : standardCommands()->commands()) {
        if (keys.contains(command->key()))
            command->setKey(0);
        if (keys.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
}

void TVeskSourceEdit::setWrapMode(WrapMode mode) {
    QsciScintilla::setWrapMode(mode);
    // QScintilla keeps the layout of every line while wrapping; each change of styles then walks all of
    // them, which makes colouring a large file take minutes. The lines on screen are enough.
    SendScintilla(SCI_SETLAYOUTCACHE, SC_CACHE_PAGE);
}

int TVeskSourceEdit::HeadingLevelOf(const QKeyEvent& event) const {
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return HeadingLevelOfKey(event.key(), event.modifiers(), event.nativeScanCode(), x11);
}

bool TVeskSourceEdit::IsMacroKey(const QKeyEvent& event, bool& play) const {
    if ((event.modifiers() & ~Qt::KeypadModifier) != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    play = event.key() == Qt::Key_F12;
    return play || event.key() == Qt::Key_R;
}

void TVeskSourceEdit::LeavePairs() {
    if (FPendingPairs.empty())
        return;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    for (TAutoPair& pair : FPendingPairs)
        if (caret <= pair.Opener || caret > pair.Closer)
            pair.Inside = false;
}

bool TVeskSourceEdit::event(QEvent* event) {
    // The window's shortcuts never see these keys: the control takes them itself.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        bool play = false;
        if ((OnHeadingKey && HeadingLevelOf(*key) > 0) || (OnMacroKey && IsMacroKey(*key, play))) {
            event->accept();
            return true;
        }
    }
    const bool result = QsciScintilla::event(event);
    FlushTextChange();
    LeavePairs();
    return result;
}

bool TVeskSourceEdit::viewportEvent(QEvent* event) {
    const bool result = QsciScintilla::viewportEvent(event);
    FlushTextChange();
    LeavePairs();
    return result;
}

void TVeskSourceEdit::keyPressEvent(QKeyEvent* event) {
    if (const int level = HeadingLevelOf(*event); level > 0 && OnHeadingKey) {
        event->accept();
        OnHeadingKey(level);
        return;
    }
    bool play = false;
    if (OnMacroKey && IsMacroKey(*event, play)) {
        event->accept();
        OnMacroKey(play);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !isListActive() && OnLineBreak &&
        OnLineBreak()) {
        event->accept();
        return;
    }
    if (DeletePair(*event) || AutoClose(*event) || TypeOutsideBasicPlane(*event) || GoToEnd(*event)) {
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

bool TVeskSourceEdit::TypeOutsideBasicPlane(const QKeyEvent& event) {
    // QScintilla takes typed text only when its first UTF-16 unit is printable, which the first of a
    // character outside the Basic Multilingual Plane never is.
    const QString text = event.text();
    if (text.isEmpty() || !text[0].isHighSurrogate() || !QChar::isPrint(text.toUcs4().value(0)) ||
        (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    if (SendScintilla(SCI_GETOVERTYPE) && caret == SendScintilla(SCI_GETANCHOR) &&
        caret < SendScintilla(SCI_GETLINEENDPOSITION, SendScintilla(SCI_LINEFROMPOSITION, caret)))
        SendScintilla(SCI_SETSEL, caret, SendScintilla(SCI_POSITIONAFTER, caret));
    SendScintilla(SCI_REPLACESEL, uintptr_t(0), text.toUtf8().constData());
    return true;
}

bool TVeskSourceEdit::GoToEnd(const QKeyEvent& event) {
    // With word wrap, the control's own move to the end first wraps every line above that it has not
    // wrapped yet (seconds right after a large file is opened). The caret is put there and scrolled to
    // instead; painting wraps the lines on screen, which pushes the end down, so it is scrolled to again.
    if (wrapMode() == WrapNone || isListActive())
        return false;
    const QsciCommand* command =
        standardCommands()->boundTo(event.key() | int(event.modifiers() & ~Qt::KeypadModifier));
    if (!command ||
        (command->command() != QsciCommand::DocumentEnd && command->command() != QsciCommand::DocumentEndExtend))
        return false;
    const bool extend = command->command() == QsciCommand::DocumentEndExtend;
    const long end = SendScintilla(SCI_GETLENGTH);
    SendScintilla(SCI_SETSEL, extend ? SendScintilla(SCI_GETANCHOR) : end, end);
    viewport()->repaint();
    SendScintilla(SCI_SCROLLCARET);
    SendScintilla(SCI_CHOOSECARETX);
    // A macro being recorded gets the command, as if the control had run it.
    emit SCN_MACRORECORD(extend ? SCI_DOCUMENTENDEXTEND : SCI_DOCUMENTEND, 0, nullptr);
    return true;
}

bool TVeskSourceEdit::AutoClose(const QKeyEvent& event) {
    if (!FAutoCloseBrackets || isReadOnly() || isListActive() || event.text().size() != 1 ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const char typed = event.text()[0].toLatin1();
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    if (SendScintilla(SCI_GETSELECTIONSTART) != SendScintilla(SCI_GETSELECTIONEND)) {
        FPendingPairs.clear();
        return false;
    }
    const char next = char(SendScintilla(SCI_GETCHARAT, caret));
    if (const auto pair = std::find_if(FPendingPairs.rbegin(), FPendingPairs.rend(),
                                       [caret](const TAutoPair& p) { return p.Closer == caret; });
        pair != FPendingPairs.rend() && next == typed && typed != 0) {
        FPendingPairs.erase(std::next(pair).base());
        // Relative moves, so that a recorded macro steps the same wherever it plays.
        SendScintilla(SCI_CHARRIGHT);
        return true;
    }
    if (!IsOpener(typed))
        return false;
    const bool nextFree = next == 0 || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == ')' ||
                          next == ']' || next == '}';
    const bool quote = typed == '"' || typed == '\'';
    // An apostrophe inside a word ("don't") or a quote after a word is no opening quote.
    const bool afterWord = caret > 0 && IsWordByte(char(SendScintilla(SCI_GETCHARAT, caret - 1)));
    if (!nextFree || (quote && afterWord))
        return false;
    const char pair[3] = {typed, CloserOf(typed), 0};
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_REPLACESEL, uintptr_t(0), pair);
    SendScintilla(SCI_CHARLEFT);
    SendScintilla(SCI_ENDUNDOACTION);
    FPendingPairs.push_back({caret, caret + 1, true});
    return true;
}

bool TVeskSourceEdit::DeletePair(const QKeyEvent& event) {
    // The closer goes with its opener while it is plainly the pair's: right beside it, or with only what was
    // typed into the pair before the caret left it. Once the caret has left a pair with text in it, the closer
    // belongs to that text.
    if (event.key() != Qt::Key_Backspace || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier ||
        isReadOnly() || isListActive() || SendScintilla(SCI_GETSELECTIONSTART) != SendScintilla(SCI_GETSELECTIONEND))
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const auto pair = std::find_if(FPendingPairs.rbegin(), FPendingPairs.rend(),
                                   [caret](const TAutoPair& p) { return p.Opener + 1 == caret; });
    if (pair == FPendingPairs.rend() || (pair->Closer != caret && !pair->Inside))
        return false;
    const char opener = char(SendScintilla(SCI_GETCHARAT, pair->Opener));
    if (!IsOpener(opener) || char(SendScintilla(SCI_GETCHARAT, pair->Closer)) != CloserOf(opener))
        return false;
    // Relative commands, so that a recorded macro deletes the same pair wherever it plays.
    const long between = SendScintilla(SCI_COUNTCHARACTERS, caret, pair->Closer);
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_DELETEBACK);
    for (long i = 0; i < between; ++i)
        SendScintilla(SCI_CHARRIGHT);
    SendScintilla(SCI_CLEAR);
    for (long i = 0; i < between; ++i)
        SendScintilla(SCI_CHARLEFT);
    SendScintilla(SCI_ENDUNDOACTION);
    return true;
}

void TVeskSourceEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (!FPopupMenu) {
        QsciScintilla::contextMenuEvent(event);
        return;
    }
    FPopupMenu->exec(event->globalPos());
    event->accept();
}

void TVeskSourceEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (OnDropFiles && !LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragEnterEvent(event);
}

void TVeskSourceEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (OnDropFiles && !LocalFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QsciScintilla::dragMoveEvent(event);
}

void TVeskSourceEdit::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (OnDropFiles && !files.isEmpty()) {
        event->acceptProposedAction();
        OnDropFiles(event->position().toPoint(), files);
        return;
    }
    QsciScintilla::dropEvent(event);
}

} // namespace Vesk
