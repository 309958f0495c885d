#pragma once

// The notation of the command tests: a text whose selection is written «like this» (the caret at the »)
// and whose caret without a selection is ‸.
#include "app/editor/commands/edit_buffer.h"
#include "tests/support/qt_printers.h"

#include <QString>

namespace Vesk::Testing {

inline const QChar SelectionBegin = QChar(0x00AB);
inline const QChar SelectionEnd = QChar(0x00BB);
inline const QChar Caret = QChar(0x2038);

// A buffer holding the text of the notation, with its selection or caret.
inline TMemoryEditBuffer BufferOf(const QString& notation) {
    QString text;
    TBufferCoord coord, begin, end;
    bool hasBegin = false, hasEnd = false;
    for (qsizetype i = 0; i < notation.size(); ++i) {
        const QChar c = notation[i];
        if (c == SelectionBegin) {
            begin = coord;
            hasBegin = true;
        } else if (c == SelectionEnd || c == Caret) {
            end = coord;
            hasEnd = true;
        } else {
            text += c;
            coord = c == u'\n' ? TBufferCoord{1, coord.Line + 1} : TBufferCoord{coord.Char + 1, coord.Line};
        }
    }
    TMemoryEditBuffer buffer(text);
    if (!hasEnd)
        end = coord;
    buffer.SetSelection(hasBegin ? begin : end, end);
    return buffer;
}

// The buffer's text (lines joined by LF) in the notation.
inline QString NotationOf(const IEditBuffer& buffer) {
    const TBufferCoord begin = buffer.BlockBegin(), end = buffer.BlockEnd();
    const bool selection = begin != end;
    QString out;
    for (int line = 1; line <= buffer.LineCount(); ++line) {
        if (line > 1)
            out += u'\n';
        const QString text = buffer.Line(line);
        for (int c = 1; c <= text.size() + 1; ++c) {
            const TBufferCoord here{c, line};
            if (selection && here == begin)
                out += SelectionBegin;
            if (here == end)
                out += selection ? SelectionEnd : Caret;
            if (c <= text.size())
                out += text[c - 1];
        }
    }
    return out;
}

} // namespace Vesk::Testing
