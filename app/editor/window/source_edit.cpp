#include "app/editor/window/source_edit.h"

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
    // Keeps the closing character of an auto-closed pair in step with edits before it.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                if (FPendingCloser < 0)
                    return;
                if (type & SC_MOD_INSERTTEXT) {
                    if (position <= FPendingCloser)
                        FPendingCloser += length;
                } else if (type & SC_MOD_DELETETEXT) {
                    if (position + length <= FPendingCloser)
                        FPendingCloser -= length;
                    else if (position <= FPendingCloser)
                        FPendingCloser = -1;
                }
            });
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
    return QsciScintilla::event(event);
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
    if (AutoClose(*event)) {
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

bool TVeskSourceEdit::AutoClose(const QKeyEvent& event) {
    if (!FAutoCloseBrackets || isReadOnly() || isListActive() || event.text().size() != 1 ||
        (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const char typed = event.text()[0].toLatin1();
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    if (SendScintilla(SCI_GETSELECTIONSTART) != SendScintilla(SCI_GETSELECTIONEND)) {
        FPendingCloser = -1;
        return false;
    }
    const char next = char(SendScintilla(SCI_GETCHARAT, caret));
    if (caret == FPendingCloser && next == typed && typed != 0) {
        FPendingCloser = -1;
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
    FPendingCloser = caret + 1;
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
