/*
 * Carries out the edit buffer's operations as messages to the control, keeping no copy of the
 * text, so each call sees the control's present state. CoordOfPosition and PositionOfCoord
 * translate between byte positions and line and character coordinates, and caret and selection
 * pass through them in both directions. Text is read as UTF-8 bytes through ControlBytes and
 * decoded; text put in first gets the control's line breaks and is then encoded.
 */
#include "app/editor/window/scintilla_edit_buffer.h"

#include "app/editor/commands/utf8_positions.h"
#include "app/editor/document/recovery_file.h"
#include "app/editor/window/markdown_lexer.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace Vesk {

long TQsciEditBuffer::Send(unsigned int message, unsigned long wParam, long lParam) const {
    return FEditor.SendScintilla(message, wParam, lParam);
}

int TQsciEditBuffer::LineCount() const {
    // At least 1, which PositionOfCoord relies on: std::clamp needs an upper bound not below the
    // lower one.
    return std::max(1, int(Send(QsciScintillaBase::SCI_GETLINECOUNT)));
}

// An end past the text is cut to its length, and a range that is empty or reversed gives no bytes.
QByteArray ControlBytes(const QsciScintillaBase& control, long start, long end) {
    end = std::min(end, control.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (end <= start)
        return QByteArray();
    // Room for the NUL that SCI_GETTEXTRANGE adds; it is chopped off before the bytes are
    // returned.
    QByteArray bytes(end - start + 1, Qt::Uninitialized);
    control.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, bytes.data());
    bytes.chop(1);
    return bytes;
}

void CopyControlText(const QsciScintillaBase& control, QByteArray& buffer) {
    const long length = control.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // The text and its closing NUL need length + 1 bytes. The extra eighth lets a growing text be
    // copied again without a new allocation each time: for 8000 bytes, 9001 are reserved.
    if (buffer.capacity() <= length)
        buffer.reserve(length + length / 8 + 1);
    buffer.resize(length + 1);
    control.SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, 0L, length, buffer.data());
    buffer.resize(length);
}

QByteArray TQsciEditBuffer::Bytes(long start, long end) const {
    return ControlBytes(FEditor, start, end);
}

QByteArray TQsciEditBuffer::LineBytes(int line) const {
    return Bytes(Send(QsciScintillaBase::SCI_POSITIONFROMLINE, line),
                 Send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line));
}

QString TQsciEditBuffer::Line(int line) const {
    // Lines count from 1 here and from 0 in the control; a line outside the text is empty.
    if (line < 1 || line > LineCount())
        return QString();
    return QString::fromUtf8(LineBytes(line - 1));
}

QString TQsciEditBuffer::Text() const {
    return BufferTextOfControlBytes(Bytes(0, Send(QsciScintillaBase::SCI_GETLENGTH)));
}

TBufferCoord TQsciEditBuffer::CoordOfPosition(long position) const {
    const int line = int(Send(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    const long start = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    return BufferCoordOfControlPosition(line, int(position - start), LineBytes(line));
}

long TQsciEditBuffer::PositionOfCoord(const TBufferCoord& coord) const {
    const int line = std::clamp(coord.Line, 1, LineCount()) - 1;
    const long start = Send(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = Send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    const QByteArray bytes = LineBytes(line);
    const int index = ControlIndexOfBufferCoord({std::max(coord.Char, 1), line + 1}, bytes);
    return std::min(start + index, end);
}

TBufferCoord TQsciEditBuffer::CaretXY() const {
    return CoordOfPosition(Send(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void TQsciEditBuffer::SetCaretXY(const TBufferCoord& caret) {
    Send(QsciScintillaBase::SCI_GOTOPOS, PositionOfCoord(caret));
    // Makes the new column the one that moving up and down keeps to; otherwise the caret would
    // jump back to the earlier column.
    Send(QsciScintillaBase::SCI_CHOOSECARETX);
}

TBufferCoord TQsciEditBuffer::BlockBegin() const {
    return CoordOfPosition(Send(QsciScintillaBase::SCI_GETSELECTIONSTART));
}

TBufferCoord TQsciEditBuffer::BlockEnd() const {
    return CoordOfPosition(Send(QsciScintillaBase::SCI_GETSELECTIONEND));
}

void TQsciEditBuffer::SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) {
    // The caret may lie before the anchor; BlockBegin and BlockEnd still give the two ends in text
    // order.
    Send(QsciScintillaBase::SCI_SETSEL, PositionOfCoord(anchor), PositionOfCoord(caret));
    Send(QsciScintillaBase::SCI_CHOOSECARETX);
}

QString TQsciEditBuffer::SelText() const {
    QString text = QString::fromUtf8(
        Bytes(Send(QsciScintillaBase::SCI_GETSELECTIONSTART), Send(QsciScintillaBase::SCI_GETSELECTIONEND)));
    // All breaks become LF first, pairs before single CRs, so that a CR LF does not turn into two
    // breaks in the last step.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

QString TQsciEditBuffer::WithControlLineBreaks(const QString& text) const {
    QString lineBreak;
    switch (Send(QsciScintillaBase::SCI_GETEOLMODE)) {
    case QsciScintillaBase::SC_EOL_CRLF:
        lineBreak = QStringLiteral("\r\n");
        break;
    case QsciScintillaBase::SC_EOL_CR:
        lineBreak = QStringLiteral("\r");
        break;
    default:
        lineBreak = QStringLiteral("\n");
        break;
    }
    // The text usually has the control's LF breaks already: a large one is not copied character by character.
    if (lineBreak == QLatin1String("\n") && !text.contains(u'\r'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Text between breaks is appended in one piece when the next break is met, and the rest
        // after the loop.
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        out += QStringView(text).mid(start, i - start);
        out += lineBreak;
        // A CR LF pair is one break: in CR mode "a\r\nb\n" becomes "a\rb\r", not "a\r\rb\r".
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out += QStringView(text).mid(start);
    return out;
}

void TQsciEditBuffer::SetSelText(const QString& text) {
    const QByteArray bytes = WithControlLineBreaks(text).toUtf8();
    // Through the target, which takes a length: the text may hold a NUL character.
    Send(QsciScintillaBase::SCI_TARGETFROMSELECTION);
    FEditor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    // Replacing the target does not put the caret behind the new text, so it is moved there.
    Send(QsciScintillaBase::SCI_GOTOPOS, Send(QsciScintillaBase::SCI_GETTARGETEND));
    Send(QsciScintillaBase::SCI_CHOOSECARETX);
}

bool TQsciEditBuffer::InCodeFence(int line) const {
    // The lexer's kept states answer only if the control is a QsciScintilla with this lexer;
    // otherwise the general way of IEditBuffer does. The lexer counts lines from 0.
    const auto* control = qobject_cast<const QsciScintilla*>(&FEditor);
    if (auto* lexer = control ? dynamic_cast<TVeskMarkdownLexer*>(control->lexer()) : nullptr)
        return lexer->InCodeFence(line - 1);
    return IEditBuffer::InCodeFence(line);
}

// Blocks may nest, and each needs its EndUndoBlock: the control closes the undo step with the
// outermost one.
void TQsciEditBuffer::BeginUndoBlock() {
    Send(QsciScintillaBase::SCI_BEGINUNDOACTION);
}

void TQsciEditBuffer::EndUndoBlock() {
    Send(QsciScintillaBase::SCI_ENDUNDOACTION);
}

} // namespace Vesk
