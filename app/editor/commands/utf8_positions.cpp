#include "app/editor/commands/utf8_positions.h"

#include "lumora/core/text/text_file_format.h"

namespace Vesk {

namespace {

// The bytes and UTF-16 units of the character starting at index; a byte that starts no valid sequence is
// one unit of its own, as the decoder makes it one replacement character.
void CharacterAt(const QByteArray& bytes, int index, int& byteCount, int& unitCount) {
    const int trail = Lumora::Utf8TrailByteCount(uint8_t(bytes[index]));
    byteCount = 1;
    unitCount = 1;
    if (trail <= 0 || index + trail >= bytes.size())
        return;
    for (int k = 1; k <= trail; ++k)
        if ((uint8_t(bytes[index + k]) & 0xC0) != 0x80)
            return;
    byteCount = trail + 1;
    unitCount = trail == 3 ? 2 : 1;
}

// Walks on from bytes and units over the line's characters until the next one would pass the limit of its
// own count (bytes or units) or the line ends.
template <bool ByBytes> void WalkOn(const QByteArray& line, int limit, int& bytes, int& units) {
    const int size = int(line.size());
    while (bytes < size) {
        int byteCount, unitCount;
        CharacterAt(line, bytes, byteCount, unitCount);
        if ((ByBytes ? bytes + byteCount : units + unitCount) > limit)
            return;
        bytes += byteCount;
        units += unitCount;
    }
}

// The bytes and units of the line up to the limit, plus what the limit lies past the line's end in both.
template <bool ByBytes> void Walk(const QByteArray& line, int limit, int& bytes, int& units) {
    bytes = units = 0;
    WalkOn<ByBytes>(line, limit, bytes, units);
    if (bytes >= int(line.size())) {
        const int beyond = limit - (ByBytes ? bytes : units);
        bytes += beyond;
        units += beyond;
    }
}

} // namespace

int Utf16IndexOfUtf8Index(const QByteArray& lineUtf8, int byteIndex) {
    int bytes, units;
    Walk<true>(lineUtf8, byteIndex, bytes, units);
    return units;
}

int Utf8IndexOfUtf16Index(const QByteArray& lineUtf8, int unitIndex) {
    int bytes, units;
    Walk<false>(lineUtf8, unitIndex, bytes, units);
    return bytes;
}

TUtf8IndexWalker::TUtf8IndexWalker(const QByteArray& lineUtf8) : FLine(lineUtf8) {}

int TUtf8IndexWalker::Utf8IndexOf(int unitIndex) {
    if (unitIndex < FUnits)
        FBytes = FUnits = 0;
    WalkOn<false>(FLine, unitIndex, FBytes, FUnits);
    return FBytes >= int(FLine.size()) ? FBytes + unitIndex - FUnits : FBytes;
}

TBufferCoord BufferCoordOfControlPosition(int line, int byteIndex, const QByteArray& lineUtf8) {
    return {Utf16IndexOfUtf8Index(lineUtf8, byteIndex) + 1, line + 1};
}

int ControlIndexOfBufferCoord(const TBufferCoord& coord, const QByteArray& lineUtf8) {
    return Utf8IndexOfUtf16Index(lineUtf8, coord.Char - 1);
}

} // namespace Vesk
