#include "lumora/core/output/writer_emphasis_search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>

namespace Lumora {

namespace {

// The order in which the search goes through its starts (0 to 2 the preferred characters, all "*" and all "_",
// 3 to 5 those as a source would spell them): each first as a single path, then the source's spellings at one
// departure, which they mostly are from one that pairs, then the first three as the budget lets them deepen.
struct TSearchPhase {
    int Start = 0;
    int Limit = 0;
    bool Deepens = false;
};
constexpr TSearchPhase SearchPhases[] = {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false},
                                         {4, 0, false}, {5, 0, false}, {3, 1, false}, {4, 1, false},
                                         {5, 1, false}, {0, 1, true},  {1, 1, true},  {2, 1, true}};

// How many of a pad's characters may join the run: none, one to three, all. Past three only the rule of three
// tells lengths apart; leaving one escaped shows the run a delimiter character beside it.
std::vector<int> PadCounts(const TPairingPad& pad) {
    std::vector<int> counts{0};
    for (int count = 1; count <= std::min(pad.Count, 3); ++count)
        counts.push_back(count);
    if (pad.Count > 3)
        counts.push_back(pad.Count);
    return counts;
}

// The characters a junction's openers may take: the preferred ones, all "*", all "_", then each other subset of
// the innermost ones flipped from the preferred character.
constexpr int MaxFlipped = 6;

class TChoiceSearch {
public:
    TChoiceSearch(TScopeLayout& layout, const std::vector<int>& preferred)
        : FLayout(layout), FFirstPreferred(preferred), FJunctionCount(static_cast<int>(layout.Junctions.size())),
          FAllAsterisks(layout.Items.size(), Asterisk),
          FAllUnderscores(layout.Items.size(), Underscore), FStarts{&FFirstPreferred, &FAllAsterisks, &FAllUnderscores},
          FPreference(FStarts[0]), FPads(static_cast<size_t>(FJunctionCount)),
          FPairing(layout.Items, layout.Junctions) {
        FOpeners.resize(static_cast<size_t>(FJunctionCount));
        FPadsBefore.resize(static_cast<size_t>(FJunctionCount));
        FPadsAfter.resize(static_cast<size_t>(FJunctionCount));
        for (const TPairingJunction& junction : layout.Junctions)
            FSides.push_back({junction.Before, junction.After, junction.PadBefore.Beyond});
        FMarksBefore.assign(static_cast<size_t>(FJunctionCount) + 1, 0);
        for (int j = 0; j < FJunctionCount; ++j) {
            const TPairingJunction& junction = layout.Junctions[j];
            FMarksBefore[j + 1] = FMarksBefore[j] + static_cast<int64_t>(junction.Marks.size());
            for (auto mark = junction.Marks.rbegin(); mark != junction.Marks.rend(); ++mark) {
                if (mark->Opens)
                    FOpeners[j].push_back(mark->Item);
            }
            FPadsBefore[j] = PadCounts(junction.PadBefore);
            FPadsAfter[j] = PadCounts(junction.PadAfter);
        }
        for (size_t item = 0; item < layout.Items.size(); ++item)
            layout.Items[item].Char = DelimiterChar(preferred[item]);
    }

    TChoices Run();
    int64_t Work() const { return FPairing.Work(); }

private:
    struct TLevel {
        int Junction = 0;
        int Option = 0;
        // How many junctions on the way here, this one included, took other than their first option.
        int Departures = 0;
        TDelimiterPairing::TPoint Point;
        // What the search past this level depends on (StateAfter).
        uint64_t State = 0;
    };

    // What a junction sees beside it, and beyond the pad before it, with no references.
    struct TSides {
        QChar Before;
        QChar After;
        QChar BeyondPadBefore;
    };

    TScopeLayout& FLayout;
    const std::vector<int>& FFirstPreferred;
    const int FJunctionCount;
    std::vector<std::vector<int>> FOpeners;
    std::vector<std::vector<int>> FPadsBefore;
    std::vector<std::vector<int>> FPadsAfter;
    std::vector<TSides> FSides;
    // The marks before each junction, to measure a stretch of them.
    std::vector<int64_t> FMarksBefore;
    // What the search starts from: the preferred characters, then all "*" and all "_", as text is mostly written.
    const std::vector<int> FAllAsterisks;
    const std::vector<int> FAllUnderscores;
    const std::vector<int>* const FStarts[3];
    // Each of them also as a source would spell it (FSourceLike, starts 3 to 5), with the pads that spelling joins.
    static constexpr int StartCount = 6;
    int FPhase = 0;
    int FStart = 0;
    bool FSourceLikeStart = false;
    const std::vector<int>* FPreference;
    std::vector<int> FSourceLike[3];
    std::vector<bool> FJoinsBefore;
    std::vector<bool> FJoinsAfter;
    std::vector<TPadUse> FPads;
    TDelimiterPairing FPairing;
    std::vector<TLevel> FLevels;
    int FKept = 0;
    // Where the current phase started, for its budget.
    int64_t FPhaseWork = 0;
    // Per start, the states past which the paths ran out, with the most departures they had left: paths that reach
    // one with no more left need not go on. Different choices that pair alike reach the same state, so the search
    // goes past each state once rather than once per way to it. A state is known by a 64-bit digest: two that
    // differ share one too rarely to matter, and a path cut by one only leaves the spelling to other paths.
    std::unordered_map<uint64_t, int> FFailed[StartCount];
    int FFurthest = 0;
    // The most departures a path may take, raised whenever the paths within it run out.
    int FLimit = 0;
    int FJunction = 0;
    int FOption = 0;

    int CharOptions(int j) const {
        const int openers = static_cast<int>(FOpeners[j].size());
        return openers == 0 ? 1 : (1 << std::min(openers, MaxFlipped)) + 2;
    }

    void ApplyChars(int j, int option) {
        const int flips = option > 2 ? option - 2 : 0;
        for (int i = 0; i < static_cast<int>(FOpeners[j].size()); ++i) {
            const int item = FOpeners[j][i];
            int choice = (*FPreference)[item];
            if (option == 1 || option == 2)
                choice = option == 1 ? Asterisk : Underscore;
            else if (i < MaxFlipped && ((flips >> i) & 1) != 0)
                choice = 1 - choice;
            FLayout.Items[item].Char = DelimiterChar(choice);
        }
    }

    int RespellOptions(int j, bool before) const {
        return (before ? FLayout.RespelledBefore[j] : FLayout.RespelledAfter[j]).isNull() ? 1 : 2;
    }

    // A junction's options: its characters with each use of its pads and references, then joined with the next.
    int Options(int j, bool bridged) const {
        const int last = bridged ? j + 1 : j;
        if (bridged && (last >= FJunctionCount || !FLayout.Bridgeable[last]))
            return 0;
        const int chars = bridged ? CharOptions(j) * CharOptions(last) : CharOptions(j);
        return chars * static_cast<int>(FPadsBefore[j].size() * FPadsAfter[last].size()) * RespellOptions(j, true) *
               RespellOptions(last, false);
    }

    // Sets the characters, pads and references of an option; whether it joins the junction with the next.
    bool Apply(int j, int option) {
        const bool bridged = option >= Options(j, false);
        int rest = bridged ? option - Options(j, false) : option;
        const int last = bridged ? j + 1 : j;
        ApplyChars(j, rest % CharOptions(j));
        rest /= CharOptions(j);
        if (bridged) {
            ApplyChars(last, rest % CharOptions(last));
            rest /= CharOptions(last);
        }
        FPads[j] = FPads[last] = {};
        FPads[j].Before = PadAt(FPadsBefore[j], FSourceLikeStart && FJoinsBefore[j], rest);
        rest /= static_cast<int>(FPadsBefore[j].size());
        FPads[last].After = PadAt(FPadsAfter[last], FSourceLikeStart && FJoinsAfter[last], rest);
        rest /= static_cast<int>(FPadsAfter[last].size());
        const bool tabBefore = FSourceLikeStart && FLayout.RespelledBefore[j] == u'\t';
        const bool tabAfter = FSourceLikeStart && FLayout.RespelledAfter[last] == u'\t';
        FPads[j].RespellBefore = (rest % RespellOptions(j, true) != 0) != tabBefore;
        FPads[last].RespellAfter = (rest / RespellOptions(j, true) != 0) != tabAfter;
        if (bridged)
            FPads[j].After = FLayout.Junctions[j].PadAfter.Count;
        ApplySides(j, last);
        return bridged;
    }

    // A guess at the source's spelling takes the pads it joins whole first.
    int PadAt(const std::vector<int>& counts, bool joined, int option) const {
        const size_t size = counts.size();
        return counts[(static_cast<size_t>(option) + (joined ? size - 1 : 0)) % size];
    }

    // What the junctions see beside them as the references so far show it.
    void ApplySides(int j, int last) {
        TPairingJunction& first = FLayout.Junctions[j];
        const TReferenceReach reach =
            j > 0 && FPads[j - 1].RespellAfter ? FLayout.AfterReferenceReaches[j - 1] : TReferenceReach::None;
        // The end of a reference, or a tab as it is.
        const QChar shown = j > 0 && FLayout.RespelledAfter[j - 1] == u'\t' ? QChar(u'\t') : QChar(u';');
        first.Before = FPads[j].RespellBefore ? FLayout.RespelledBefore[j]
                                              : (reach == TReferenceReach::NextJunction ? shown : FSides[j].Before);
        first.PadBefore.Beyond = reach == TReferenceReach::NextPad ? shown : FSides[j].BeyondPadBefore;
        FLayout.Junctions[last].After = FPads[last].RespellAfter ? FLayout.RespelledAfter[last] : FSides[last].After;
    }

    // A text of delimiter characters only between this junction and the one before must keep an escaped
    // character between the runs of its character that it joins: all unescaped, it writes the two as one.
    bool KeepsJunctionsApart(int j) const {
        if (j == 0 || !FLayout.Bridgeable[j])
            return true;
        const int size = FLayout.Junctions[j].PadBefore.Count;
        const int previous = FPads[j - 1].After;
        const int here = FPads[j].Before;
        if (previous + here < size)
            return true;
        const QChar c = FLayout.Junctions[j].PadBefore.Char;
        if (previous == size && here == 0)
            return FLayout.Items[FLayout.Junctions[j].Marks.front().Item].Char != c;
        if (here == size && previous == 0)
            return FLayout.Items[FLayout.Junctions[j - 1].Marks.back().Item].Char != c;
        return false;
    }

    // A tab as it is right after the pad of the junction before must not be what that junction sees past it.
    bool KeepsPadBeforeApart(int j) const {
        return !FPads[j].RespellBefore || !FLayout.RespellBeforeNeedsEscapedPad[j] ||
               FPads[j - 1].After < FLayout.Junctions[j - 1].PadAfter.Count;
    }

    // A phase that deepens may spend on the stretch since the last kept junction in proportion to the marks it
    // reached, past a base that lets deep runs whose junctions each need their pads and other characters find them;
    // one at a single departure a quarter of that.
    bool OverBudget() const {
        const int64_t budget = 100000 + 256 * (FMarksBefore[FFurthest] - FMarksBefore[FKept]);
        return FPairing.Work() - FPhaseWork > (SearchPhases[FPhase].Deepens ? budget : budget / 4);
    }

    bool HasPadBefore(int j) const { return FLayout.Junctions[j].PadBefore.Count > 0; }
    bool HasPadAfter(int j) const { return FLayout.Junctions[j].PadAfter.Count > 0; }
    // A text of delimiter characters only between this junction and the next that opens.
    bool LeftToNext(int j) const {
        return j + 1 < FJunctionCount && FLayout.Bridgeable[j + 1] && FLayout.Junctions[j + 1].Marks.front().Opens;
    }
    static int ChoiceOf(QChar c) { return c == u'_' ? Underscore : Asterisk; }

    // The starts as a source would spell them. A source writes a run in one character, a tab as it is, and the
    // delimiter characters of a text right beside a run were mostly left over from it: the openers of each
    // junction take the character of the pad before them, else that of the pad after the run that closes one of
    // them, else that of the junction's first delimiter. A text between two junctions was left over from the later
    // one, where its character fits (FindJoins). The guess goes by the tree alone, not by the nodes' source ranges,
    // so that the text it writes is written the same way again.
    void MakeSourceLike() {
        FJoinsBefore.assign(static_cast<size_t>(FJunctionCount), false);
        FJoinsAfter.assign(static_cast<size_t>(FJunctionCount), false);
        std::vector<int> closingPad(FLayout.Items.size(), -1);
        for (int j = 0; j < FJunctionCount; ++j) {
            const TPairingJunction& junction = FLayout.Junctions[j];
            if (!HasPadAfter(j) || junction.Marks.back().Opens || LeftToNext(j))
                continue;
            for (const TPairingMark& mark : junction.Marks)
                closingPad[mark.Item] = ChoiceOf(junction.PadAfter.Char);
        }
        for (int start = 0; start < 3; ++start) {
            std::vector<int>& chars = FSourceLike[start];
            chars = *FStarts[start];
            for (int j = 0; j < FJunctionCount; ++j) {
                const TPairingJunction& junction = FLayout.Junctions[j];
                int choice = chars[junction.Marks.front().Item];
                for (const int item : FOpeners[j])
                    choice = closingPad[item] >= 0 ? closingPad[item] : choice;
                if (junction.Marks.front().Opens && HasPadBefore(j))
                    choice = ChoiceOf(junction.PadBefore.Char);
                for (const int item : FOpeners[j])
                    chars[item] = choice;
            }
        }
    }

    // The pads the current start, as a source would spell it, takes whole first.
    void FindJoins() {
        const auto charOf = [this](const TPairingMark& mark) { return DelimiterChar((*FPreference)[mark.Item]); };
        for (int j = 0; j < FJunctionCount; ++j) {
            const TPairingJunction& junction = FLayout.Junctions[j];
            FJoinsBefore[j] = HasPadBefore(j) && junction.PadBefore.Char == charOf(junction.Marks.front());
            const bool takenByNext = j + 1 < FJunctionCount && FLayout.Bridgeable[j + 1] &&
                                     junction.PadAfter.Char == charOf(FLayout.Junctions[j + 1].Marks.front());
            FJoinsAfter[j] = HasPadAfter(j) && junction.PadAfter.Char == charOf(junction.Marks.back()) && !takenByNext;
        }
    }

    // The next phase, or more departures in a phase that deepens; false when none is left.
    bool NextPhase() {
        FPairing.Undo(FLevels.empty() ? FPairing.Point() : FLevels.front().Point);
        FLevels.clear();
        if (SearchPhases[FPhase].Deepens && FLimit < FJunctionCount - FKept && !OverBudget()) {
            ++FLimit;
        } else if (++FPhase < static_cast<int>(std::size(SearchPhases))) {
            FLimit = SearchPhases[FPhase].Limit;
            FPhaseWork = FPairing.Work();
            FFurthest = FKept;
        } else {
            return false;
        }
        UseStart(SearchPhases[FPhase].Start);
        return true;
    }

    void UseStart(int start) {
        FStart = start;
        FSourceLikeStart = start >= 3;
        // Made when first needed: most scopes pair as preferred.
        if (FSourceLikeStart && FJoinsBefore.empty())
            MakeSourceLike();
        FPreference = FSourceLikeStart ? &FSourceLike[start - 3] : FStarts[start];
        if (FSourceLikeStart)
            FindJoins();
        FJunction = FKept;
        FOption = 0;
    }

    // The rest stays as preferred.
    void GiveUp() {
        for (int rest = FKept; rest < FJunctionCount; ++rest) {
            FPads[rest] = {};
            for (const int item : FOpeners[rest])
                FLayout.Items[item].Char = DelimiterChar(FFirstPreferred[item]);
        }
    }

    // What the search from junction j on depends on: the pairing so far, what the junction before leaves of its
    // pads and references, and the character of its last delimiter.
    uint64_t StateAfter(int j) const {
        uint64_t seed = static_cast<uint64_t>(j);
        if (j > 0) {
            const TPadUse& pads = FPads[j - 1];
            const TPairingMark& last = FLayout.Junctions[j - 1].Marks.back();
            seed |= static_cast<uint64_t>(pads.After) << 20 | static_cast<uint64_t>(pads.RespellAfter ? 1u : 0u) << 40 |
                    static_cast<uint64_t>(FLayout.Items[last.Item].Char == u'_' ? 1u : 0u) << 41;
        }
        return FPairing.Digest(seed);
    }

    void Backtrack() {
        // Every path past this level, within the departures it had left, ran out.
        if (FLimit > 0) {
            int& failed = FFailed[FStart].try_emplace(FLevels.back().State, -1).first->second;
            failed = std::max(failed, FLimit - FLevels.back().Departures);
        }
        FPairing.Undo(FLevels.back().Point);
        FJunction = FLevels.back().Junction;
        FOption = FLevels.back().Option + 1;
        FLevels.pop_back();
    }

    // Tries the current option of the current junction, and goes on to the next junction where it pairs.
    void Try(int departures) {
        const int j = FJunction;
        const TDelimiterPairing::TPoint point = FPairing.Point();
        const bool bridged = Apply(j, FOption);
        if (!KeepsJunctionsApart(j) || !KeepsPadBeforeApart(j) ||
            !FPairing.Add(j, FPads[j].Before, FPads[bridged ? j + 1 : j].After, bridged)) {
            FPairing.Undo(point);
            ++FOption;
            return;
        }
        const int next = j + (bridged ? 2 : 1);
        const int taken = departures + (FOption > 0 ? 1 : 0);
        // A single path, at no departures, never comes back to a state.
        const uint64_t state = next < FJunctionCount && FLimit > 0 ? StateAfter(next) : 0;
        if (next < FJunctionCount && FLimit > 0) {
            const auto failed = FFailed[FStart].find(state);
            if (failed != FFailed[FStart].end() && failed->second >= FLimit - taken) {
                FPairing.Undo(point);
                ++FOption;
                return;
            }
        }
        FLevels.push_back({j, FOption, taken, point, state});
        FJunction = next;
        FFurthest = std::max(FFurthest, FJunction);
        FOption = 0;
        // A text of delimiter characters only ties the next junction to this one.
        if (FPairing.Settled() && (FJunction == FJunctionCount || !FLayout.Bridgeable[FJunction])) {
            FLevels.clear();
            FPairing.Keep();
            for (std::unordered_map<uint64_t, int>& failed : FFailed)
                failed.clear();
            FKept = FJunction;
            FLimit = 0;
            FPhase = 0;
            FPhaseWork = FPairing.Work();
            UseStart(0);
        }
    }
};

TChoices TChoiceSearch::Run() {
    while (FJunction < FJunctionCount) {
        const int departures = FLevels.empty() ? 0 : FLevels.back().Departures;
        const bool exhausted =
            FOption >= (departures < FLimit ? Options(FJunction, false) + Options(FJunction, true) : 1);
        if (OverBudget() || (exhausted && FLevels.empty())) {
            if (!NextPhase()) {
                GiveUp();
                return {FPads, false};
            }
        } else if (exhausted) {
            Backtrack();
        } else {
            Try(departures);
        }
    }
    return {FPads, true};
}

thread_local int64_t SearchSteps = 0;

} // namespace

TChoices SearchChoices(TScopeLayout& layout, const std::vector<int>& preferred) {
    TChoiceSearch search(layout, preferred);
    const TChoices choices = search.Run();
    SearchSteps += search.Work();
    return choices;
}

int64_t EmphasisSearchSteps() {
    return SearchSteps;
}

} // namespace Lumora
