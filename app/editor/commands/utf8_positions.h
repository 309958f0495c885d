#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QByteArray>

namespace Vesk {

// The one conversion between the source control's positions (0-based lines, UTF-8 byte indexes within the
// line) and the edit buffer's coordinates (1-based lines, 1-based UTF-16 indexes). Both directions take the
// line's UTF-8 bytes without its line break. A byte index inside a character's sequence counts as the
// character's start; so does a UTF-16 index between the two halves of a surrogate pair. Indexes past the
// line's end stay past it by the same amount, so that a caret after the last character maps both ways.

// The number of UTF-16 units the first byteIndex bytes of the line decode to.
int Utf16IndexOfUtf8Index(const QByteArray& lineUtf8, int byteIndex);
// The number of bytes of the line's first unitIndex UTF-16 units.
int Utf8IndexOfUtf16Index(const QByteArray& lineUtf8, int unitIndex);

// Utf8IndexOfUtf16Index for the rising indexes of one line, each in the time of the characters between it
// and the one before. The line must outlive the walker.
class TUtf8IndexWalker {
public:
    explicit TUtf8IndexWalker(const QByteArray& lineUtf8);
    int Utf8IndexOf(int unitIndex);

private:
    const QByteArray& FLine;
    int FBytes = 0;
    int FUnits = 0;
};

TBufferCoord BufferCoordOfControlPosition(int line, int byteIndex, const QByteArray& lineUtf8);
// The control's byte index within the line of coord.
int ControlIndexOfBufferCoord(const TBufferCoord& coord, const QByteArray& lineUtf8);

} // namespace Vesk
