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

} // namespace

int Utf16IndexOfUtf8Index(const QByteArray& lineUtf8, int byteIndex) {
    int bytes = 0, units = 0;
    const int size = int(lineUtf8.size());
    while (bytes < size) {
        int byteCount, unitCount;
        CharacterAt(lineUtf8, bytes, byteCount, unitCount);
        if (bytes + byteCount > byteIndex)
            return units;
        bytes += byteCount;
        units += unitCount;
    }
    return units + (byteIndex - size);
}

int Utf8IndexOfUtf16Index(const QByteArray& lineUtf8, int unitIndex) {
    int bytes = 0, units = 0;
    const int size = int(lineUtf8.size());
    while (bytes < size) {
        int byteCount, unitCount;
        CharacterAt(lineUtf8, bytes, byteCount, unitCount);
        if (units + unitCount > unitIndex)
            return bytes;
        bytes += byteCount;
        units += unitCount;
    }
    return bytes + (unitIndex - units);
}

TBufferCoord BufferCoordOfControlPosition(int line, int byteIndex, const QByteArray& lineUtf8) {
    return {Utf16IndexOfUtf8Index(lineUtf8, byteIndex) + 1, line + 1};
}

int ControlIndexOfBufferCoord(const TBufferCoord& coord, const QByteArray& lineUtf8) {
    return Utf8IndexOfUtf16Index(lineUtf8, coord.Char - 1);
}

} // namespace Vesk
