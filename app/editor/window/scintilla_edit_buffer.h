#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QByteArray>

class QsciScintillaBase;

namespace Vesk {

// The edit buffer of the source control. The control counts UTF-8 bytes from 0; the buffer's coordinates
// are 1-based lines and UTF-16 characters, converted by utf8_positions. Line breaks handed in take the
// control's own end-of-line style.
class TQsciEditBuffer : public IEditBuffer {
public:
    explicit TQsciEditBuffer(QsciScintillaBase& editor) : FEditor(editor) {}

    int LineCount() const override;
    QString Line(int line) const override;
    QString Text() const override;
    TBufferCoord CaretXY() const override;
    void SetCaretXY(const TBufferCoord& caret) override;
    TBufferCoord BlockBegin() const override;
    TBufferCoord BlockEnd() const override;
    void SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) override;
    QString SelText() const override;
    void SetSelText(const QString& text) override;
    void BeginUndoBlock() override;
    void EndUndoBlock() override;
    // From the colouring's state of the line above, when the control colours Markdown.
    bool InCodeFence(int line) const override;

    // The control's byte position and the buffer's coordinate of the same place.
    TBufferCoord CoordOfPosition(long position) const;
    long PositionOfCoord(const TBufferCoord& coord) const;
    // The bytes of a 0-based line without its line break.
    QByteArray LineBytes(int line) const;
    // The bytes from start to end.
    QByteArray Bytes(long start, long end) const;
    // Text with every CR LF, CR and LF as the control's line break.
    QString WithControlLineBreaks(const QString& text) const;

private:
    long Send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;

    QsciScintillaBase& FEditor;
};

// The control's bytes from start to end (at most its length).
QByteArray ControlBytes(const QsciScintillaBase& control, long start, long end);
// The control's whole text into buffer, in its memory while its capacity suffices.
void CopyControlText(const QsciScintillaBase& control, QByteArray& buffer);

} // namespace Vesk
