/*
 * Replays the parser's delimiter pairing on emphasis that is about to be written, and fails as
 * soon as a delimiter would pair with anything but its own partner. Add turns one junction, or two
 * bridged ones, into delimiter runs, links them into a list through Append, then has Close search
 * back for openers, with Wrap consuming each matched pair. Changes to the list and to the counters
 * in it go through Set, which logs the old value so that Undo can return to an earlier point and
 * another spelling can be tried.
 */
#include "lumora/core/output/writer_emphasis_pairing.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/parser/parser_inlines.h"

#include <algorithm>

namespace Lumora {

// The neighbours are the characters just outside the whole run, not those beside a single
// delimiter in it.
bool DelimiterRunCanOpen(QChar c, QChar before, QChar after) {
    return DelimiterRunSides(c, before.unicode(), after.unicode()).CanOpen;
}

bool DelimiterRunCanClose(QChar c, QChar before, QChar after) {
    return DelimiterRunSides(c, before.unicode(), after.unicode()).CanClose;
}

TDelimiterPairing::TDelimiterPairing(const std::vector<TPairingItem>& items,
                                     const std::vector<TPairingJunction>& junctions)
    : FItems(items), FJunctions(junctions) {
    // The capacity is fixed up front because FLog keeps addresses of fields inside FRuns, and
    // growing the vector would move them.
    size_t marks = 0;
    for (const TPairingJunction& junction : junctions)
        marks += junction.Marks.size();
    // Every run holds a delimiter or a pad; a junction has up to three pads.
    FRuns.reserve(marks + 3 * junctions.size());
    FUnits.reserve(marks + 3 * junctions.size());
    // -1 sets no limit: it is also the Prev of the first run, where a backward search ends anyway.
    FBottoms.fill(-1);
    FKeptWithoutOpener.fill(-1);
}

void TDelimiterPairing::Set(int& field, int value) {
    FLog.push_back({&field, field});
    field = value;
}

// Entries are restored newest first, so a Count that went 3, 1, 0 ends at 3 again. The vectors
// shrink only afterwards, since logged addresses may lie in the runs being dropped.
void TDelimiterPairing::Undo(const TPoint& point) {
    while (FLog.size() > point.Log) {
        *FLog.back().first = FLog.back().second;
        FLog.pop_back();
    }
    FRuns.resize(point.Runs);
    FUnits.resize(point.Units);
}

void TDelimiterPairing::Append(const TRun& run) {
    const int index = static_cast<int>(FRuns.size());
    FRuns.push_back(run);
    // Needs no log entry, as Undo drops the new run whole; the links of older runs do.
    FRuns.back().Prev = FLast;
    if (FLast >= 0)
        Set(FRuns[FLast].Next, index);
    else
        Set(FFirst, index);
    Set(FLast, index);
    Set(FOutstanding, FOutstanding + run.ItemUnits);
}

// The run keeps its slot and its own links, so indices stay valid and restoring the neighbours'
// links puts it back.
void TDelimiterPairing::Unlink(int index) {
    const TRun& run = FRuns[index];
    if (run.Prev >= 0)
        Set(FRuns[run.Prev].Next, run.Next);
    else
        Set(FFirst, run.Next);
    if (run.Next >= 0)
        Set(FRuns[run.Next].Prev, run.Prev);
    else
        Set(FLast, run.Prev);
}

// A false result can leave runs appended and fields changed, so the state is usable again only
// after an Undo to a point taken before the call.
bool TDelimiterPairing::Add(int index, int padBefore, int padAfter, bool bridged) {
    const TPairingJunction& first = FJunctions[index];
    const TPairingJunction& last = FJunctions[bridged ? index + 1 : index];
    QChar before = first.Before;
    QChar after = last.After;
    FWritten.clear();
    // Item -1 marks literal characters, which add to a run's length but must never be consumed as
    // a delimiter.
    const auto writePad = [this](QChar c, int count) { FWritten.push_back({c, {-1, false, count}}); };
    const auto writeMarks = [this](const TPairingJunction& junction) {
        for (const TPairingMark& mark : junction.Marks)
            FWritten.push_back({FItems[mark.Item].Char, {mark.Item, mark.Opens, FItems[mark.Item].Length}});
    };
    // A pad that does not join the run beside it only adds a run of its own.
    if (padBefore > 0) {
        if (first.PadBefore.Char != FItems[first.Marks.front().Item].Char)
            return false;
        writePad(first.PadBefore.Char, padBefore);
        // With a pad of 3, writing 2 leaves one pad character as the run's neighbour; writing all
        // 3 exposes the character beyond.
        before = padBefore < first.PadBefore.Count ? first.PadBefore.Char : first.PadBefore.Beyond;
    }
    writeMarks(first);
    if (bridged) {
        writePad(first.PadAfter.Char, first.PadAfter.Count);
        writeMarks(last);
    }
    if (padAfter > 0) {
        if (last.PadAfter.Char != FItems[last.Marks.back().Item].Char)
            return false;
        writePad(last.PadAfter.Char, padAfter);
        after = padAfter < last.PadAfter.Count ? last.PadAfter.Char : last.PadAfter.Beyond;
    }
    if ((first.LinkBefore && FWritten.front().Char == u'_') || (last.AddressAfter && FWritten.back().Char == u'_'))
        return false;
    const int count = static_cast<int>(FWritten.size());
    const int firstNew = static_cast<int>(FRuns.size());
    FWork += count;
    // Neighbouring delimiters of one character form one run.
    for (int start = 0; start < count;) {
        const QChar c = FWritten[start].Char;
        int end = start + 1;
        while (end < count && FWritten[end].Char == c)
            ++end;
        // A closing strong and a closing emphasis, both "*", give one run with Count 3 and
        // ItemUnits 2. Count shrinks as pairs form, while Original keeps the 3 that the length
        // rule needs.
        TRun run;
        run.Char = c;
        run.Left = static_cast<int>(FUnits.size());
        bool opens = false;
        bool closes = false;
        for (int i = start; i < end; ++i) {
            const TUnit& unit = FWritten[i].Unit;
            FUnits.push_back(unit);
            run.Count += unit.Length;
            if (unit.Item >= 0) {
                ++run.ItemUnits;
                opens = opens || unit.Opens;
                closes = closes || !unit.Opens;
            }
        }
        run.Right = static_cast<int>(FUnits.size());
        run.Original = run.Count;
        const QChar runBefore = start == 0 ? before : FWritten[start - 1].Char;
        const QChar runAfter = end == count ? after : FWritten[end].Char;
        run.CanOpen = DelimiterRunCanOpen(c, runBefore, runAfter);
        run.CanClose = DelimiterRunCanClose(c, runBefore, runAfter);
        // A run holding both closing and opening delimiters must be able to do both.
        if ((opens && !run.CanOpen) || (closes && !run.CanClose))
            return false;
        Append(run);
        start = end;
    }
    // The parser takes closers from left to right, each looking back only: the runs before are settled.
    for (int run = firstNew; run < static_cast<int>(FRuns.size()); ++run) {
        if (!Close(run))
            return false;
    }
    return true;
}

uint64_t MixDigest(uint64_t digest, uint64_t value) {
    // One round of splitmix64 over the digest and the value.
    uint64_t z = digest + 0x9e3779b97f4a7c15ull + value;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t TDelimiterPairing::Digest(uint64_t seed) const {
    uint64_t digest = MixDigest(seed, static_cast<uint64_t>(FOutstanding));
    // Runs below FKeptRuns are left out, though their unpaired delimiters still count in
    // FOutstanding.
    for (int index = FLast; index >= FKeptRuns; index = FRuns[index].Prev) {
        const TRun& run = FRuns[index];
        const uint64_t flags = (run.CanOpen ? 1u : 0u) | (run.CanClose ? 2u : 0u) | (run.Char == u'_' ? 4u : 0u);
        // Count and Original have 20 bits each before they would overlap the next field.
        digest = MixDigest(digest, flags | static_cast<uint64_t>(run.Count) << 3 |
                                       static_cast<uint64_t>(run.Original) << 23 |
                                       static_cast<uint64_t>(run.ItemUnits) << 43);
        for (int unit = run.Left; unit < run.Right; ++unit) {
            const TUnit& written = FUnits[unit];
            digest = MixDigest(digest, static_cast<uint64_t>(static_cast<uint32_t>(written.Item)) |
                                           static_cast<uint64_t>(written.Length) << 32 |
                                           static_cast<uint64_t>(written.Opens ? 1u : 0u) << 62);
        }
        digest = MixDigest(digest, 0xffffffffull);
    }
    return digest;
}

bool TDelimiterPairing::Close(int index) {
    while (true) {
        TRun& closer = FRuns[index];
        if (!closer.CanClose || closer.Count == 0)
            return true;
        // Searches that fail for one kind of closer say nothing about another, so each kind has
        // its own bound. A "_" run of length 4 that can also open gets 6 + 3 + 1 = 10.
        const int key = (closer.Char == u'_' ? 6 : 0) + (closer.CanOpen ? 3 : 0) + closer.Original % 3;
        int found = -1;
        for (int opener = closer.Prev; opener > FKeptWithoutOpener[key] && opener != FBottoms[key];
             opener = FRuns[opener].Prev) {
            ++FWork;
            const TRun& candidate = FRuns[opener];
            if (!candidate.CanOpen || candidate.Char != closer.Char || candidate.Count == 0)
                continue;
            // Lengths matter only if one of the two runs can both open and close.
            if (!(closer.CanOpen || candidate.CanClose) || DelimiterLengthsPair(candidate.Original, closer.Original)) {
                found = opener;
                break;
            }
        }
        if (found >= 0) {
            if (!Wrap(found, index))
                return false;
            continue;
        }
        // The bound is the run before the closer, because the closer itself may stay as an opener.
        Set(FBottoms[key], closer.Prev);
        // Written without Set, so it outlives an Undo; the cap at FKeptRuns - 1 limits it to the
        // kept runs.
        FKeptWithoutOpener[key] = std::max(FKeptWithoutOpener[key], std::min(closer.Prev, FKeptRuns - 1));
        // A closing delimiter left in it stays unpaired: a run that stays takes part only as an opener.
        for (int unit = closer.Left; unit < closer.Right; ++unit) {
            if (FUnits[unit].Item >= 0 && !FUnits[unit].Opens)
                return false;
        }
        if (!closer.CanOpen) {
            if (closer.ItemUnits > 0)
                return false;
            Unlink(index);
        }
        return true;
    }
}

bool TDelimiterPairing::Wrap(int openerIndex, int closerIndex) {
    TRun& opener = FRuns[openerIndex];
    TRun& closer = FRuns[closerIndex];
    // With "***" on both sides the parser takes two characters first, so strong must be the inner
    // node: 2 are used, then 1. With emphasis innermost, its length 1 differs from 2 and the
    // spelling is refused.
    const int used = opener.Count >= 2 && closer.Count >= 2 ? 2 : 1;
    // A node takes the delimiters nearest its content: the inner end of each run.
    const TUnit& opening = FUnits[opener.Right - 1];
    const TUnit& closing = FUnits[closer.Left];
    if (opening.Item < 0 || opening.Item != closing.Item || !opening.Opens || closing.Opens || opening.Length != used)
        return false;
    Set(opener.Right, opener.Right - 1);
    Set(opener.Count, opener.Count - used);
    Set(opener.ItemUnits, opener.ItemUnits - 1);
    Set(closer.Left, closer.Left + 1);
    Set(closer.Count, closer.Count - used);
    Set(closer.ItemUnits, closer.ItemUnits - 1);
    Set(FOutstanding, FOutstanding - 2);
    // The runs between go back to text, and their delimiters with them.
    for (int between = opener.Next; between != closerIndex;) {
        ++FWork;
        const int next = FRuns[between].Next;
        // A delimiter still waiting here has lost its chance to pair; pads can simply drop out.
        if (FRuns[between].ItemUnits > 0)
            return false;
        Unlink(between);
        between = next;
    }
    // A run with characters left stays linked: the opener for later closers, the closer for the
    // next round in Close.
    if (opener.Count == 0)
        Unlink(openerIndex);
    if (closer.Count == 0)
        Unlink(closerIndex);
    return true;
}

} // namespace Lumora
