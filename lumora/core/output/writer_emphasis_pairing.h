#pragma once

#include <QChar>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Lumora {

// Whether a run of the delimiter c written between before and after can open, or close, emphasis.
bool DelimiterRunCanOpen(QChar c, QChar before, QChar after);
bool DelimiterRunCanClose(QChar c, QChar before, QChar after);

// An emphasis or strong node of a scope: the length of its delimiters and the character chosen for them.
struct TPairingItem {
    int Length = 1;
    QChar Char = u'*';
};

// The opening or closing delimiter of an item.
struct TPairingMark {
    int Item = 0;
    bool Opens = false;
};

// The delimiter characters at the near end of a text beside a junction, some or all of which may go
// unescaped to join its run.
struct TPairingPad {
    // U+0000 where the text offers none.
    QChar Char;
    int Count = 0;
    // The character written beyond all of them; beyond some lies an escaped one.
    QChar Beyond;
};

// Delimiters written one right after another, and what is written on either side of them.
struct TPairingJunction {
    std::vector<TPairingMark> Marks;
    QChar Before;
    QChar After;
    TPairingPad PadBefore;
    TPairingPad PadAfter;
    // A link written bare right before the junction, or an address right after it, would take in a "_"
    // written beside it.
    bool LinkBefore = false;
    bool AddressAfter = false;
};

// Pairs the delimiter runs of one scope as the inline parser does, a junction at a time, and tells whether
// every delimiter pairs with its own. Each change is logged, so that a search can take junctions back.
class TDelimiterPairing {
public:
    TDelimiterPairing(const std::vector<TPairingItem>& items, const std::vector<TPairingJunction>& junctions);
    // The log points into the object itself.
    TDelimiterPairing(const TDelimiterPairing&) = delete;
    TDelimiterPairing& operator=(const TDelimiterPairing&) = delete;

    // Adds a junction as written with the items' characters, so many characters of its pads unescaped, or
    // bridged: written as one with the next across the text between them, all unescaped (the junction's
    // PadAfter; padAfter is then the next one's). False when one of its delimiters cannot open or close there
    // or pairs with another than its own.
    bool Add(int junction, int padBefore, int padAfter, bool bridged = false);
    // Every delimiter added so far has paired.
    bool Settled() const { return FOutstanding == 0; }

    struct TPoint {
        size_t Log = 0;
        size_t Runs = 0;
        size_t Units = 0;
    };
    TPoint Point() const { return {FLog.size(), FRuns.size(), FUnits.size()}; }
    void Undo(const TPoint& point);
    // What was added so far can no longer be taken back.
    void Keep() {
        FLog.clear();
        FKeptRuns = static_cast<int>(FRuns.size());
    }

    // A digest of what the pairing of later junctions depends on: the runs added since the last Keep that still
    // stand, as they stand, with their delimiters, folded into seed.
    uint64_t Digest(uint64_t seed) const;

    // Steps taken so far, to bound a search.
    int64_t Work() const { return FWork; }

private:
    struct TRun {
        QChar Char;
        int Count = 0;
        int Original = 0;
        bool CanOpen = false;
        bool CanClose = false;
        // The units not yet paired, FUnits[Left, Right); pads count as units without an item.
        int Left = 0;
        int Right = 0;
        int ItemUnits = 0;
        int Prev = -1;
        int Next = -1;
    };
    struct TUnit {
        int Item = -1;
        bool Opens = false;
        int Length = 0;
    };
    // A delimiter or pad as written, before runs are formed.
    struct TWritten {
        QChar Char;
        TUnit Unit;
    };

    const std::vector<TPairingItem>& FItems;
    const std::vector<TPairingJunction>& FJunctions;
    // Reserved up front, so that the log may point into them.
    std::vector<TRun> FRuns;
    std::vector<TUnit> FUnits;
    std::vector<std::pair<int*, int>> FLog;
    std::vector<TWritten> FWritten;
    // Where the search for an opener stops, by character, whether the closer can open and its length modulo 3.
    std::array<int, 12> FBottoms;
    // Kept runs known to hold no opener for a key: those up to this index. A search that is taken back
    // forgets its bottoms, but what it learnt about the kept runs stays true.
    std::array<int, 12> FKeptWithoutOpener;
    int FKeptRuns = 0;
    int FFirst = -1;
    int FLast = -1;
    int FOutstanding = 0;
    int64_t FWork = 0;

    void Set(int& field, int value);
    void Append(const TRun& run);
    void Unlink(int run);
    bool Close(int run);
    bool Wrap(int opener, int closer);
};

} // namespace Lumora
