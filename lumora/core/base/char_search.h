#pragma once

#include <QStringView>

#include <cstdint>

namespace Lumora {

// The 0-based index of the first character at or after from that is first or second, or text's length when
// there is none. For the searches made on every line or tag of a document: most are over a few dozen
// characters, and this looks at several at a time without the set-up of a general search.
qsizetype FindEitherChar(QStringView text, qsizetype from, char16_t first, char16_t second);
// Whether wanted occurs anywhere in text: for a look through a whole document.
bool ContainsChar(QStringView text, char16_t wanted);
inline qsizetype FindChar(QStringView text, qsizetype from, char16_t wanted) {
    return FindEitherChar(text, from, wanted, wanted);
}

// Where a run of plain text ends, for a scan that stops at a set of ASCII characters, at others of them only
// directly after a third set (a letter that starts an autolink only at the start of a word), and, when
// asked, at every character from U+0080. The sets are kept both as a table and as the halves of a byte for
// a vector lookup, sixteen characters a round.
class TAsciiRunStops {
public:
    enum TClass : uint8_t { Stop = 1, StopAfterBoundary = 2, Boundary = 4 };
    TAsciiRunStops();
    void Add(char16_t c, TClass what);

    // The 0-based index of the first character at or after from where the run ends, or text's length.
    // The character before from counts as the one before the first.
    qsizetype Find(QStringView text, qsizetype from, bool stopAtNonAscii) const {
        const char16_t* chars = text.utf16();
        const qsizetype size = text.size();
        if (from >= size)
            return size;
        if (FVector && size >= 16)
            return FindByVector(chars, from, size, stopAtNonAscii);
        return FindFrom(chars, from, size, from > 0 && IsBoundary(chars[from - 1]), stopAtNonAscii);
    }

private:
    bool IsBoundary(char16_t c) const { return c < 128 && (FClasses[c] & Boundary); }
    qsizetype FindFrom(const char16_t* chars, qsizetype at, qsizetype size, bool afterBoundary,
                       bool stopAtNonAscii) const;
    qsizetype FindByVector(const char16_t* chars, qsizetype at, qsizetype size, bool stopAtNonAscii) const;

    // By low half of a byte, one bit for each high half (0 to 7) whose character is in the set.
    alignas(16) uint8_t FLowHalves[3][16] = {};
    uint8_t FClasses[128] = {};
    bool FVector = false;
};

} // namespace Lumora
