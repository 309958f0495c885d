#include "lumora/core/output/writer_emphasis_search.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace Lumora {

namespace {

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

private:
    struct TLevel {
        int Junction = 0;
        int Option = 0;
        // How many junctions on the way here, this one included, took other than their first option.
        int Departures = 0;
        TDelimiterPairing::TPoint Point;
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
    int FStart = 0;
    const std::vector<int>* FPreference;
    std::vector<TPadUse> FPads;
    TDelimiterPairing FPairing;
    std::vector<TLevel> FLevels;
    int FKept = 0;
    // Each start may spend on the stretch since the last kept junction in proportion to the marks it reached,
    // past a base that lets deep runs whose junctions each need their pads and other characters find them.
    int64_t FStartWork = 0;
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
        FPads[j].Before = FPadsBefore[j][rest % FPadsBefore[j].size()];
        rest /= static_cast<int>(FPadsBefore[j].size());
        FPads[last].After = FPadsAfter[last][rest % FPadsAfter[last].size()];
        rest /= static_cast<int>(FPadsAfter[last].size());
        FPads[j].RespellBefore = rest % RespellOptions(j, true) != 0;
        FPads[last].RespellAfter = rest / RespellOptions(j, true) != 0;
        if (bridged)
            FPads[j].After = FLayout.Junctions[j].PadAfter.Count;
        ApplySides(j, last);
        return bridged;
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

    bool OverBudget() const {
        return FPairing.Work() - FStartWork > 100000 + 256 * (FMarksBefore[FFurthest] - FMarksBefore[FKept]);
    }

    void StartOver() {
        FPairing.Undo(FLevels.empty() ? FPairing.Point() : FLevels.front().Point);
        FLevels.clear();
        FPreference = FStarts[++FStart];
        FStartWork = FPairing.Work();
        FFurthest = FKept;
        FJunction = FKept;
        FLimit = 0;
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

    void Backtrack() {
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
        FLevels.push_back({j, FOption, departures + (FOption > 0 ? 1 : 0), point});
        FJunction += bridged ? 2 : 1;
        FFurthest = std::max(FFurthest, FJunction);
        FOption = 0;
        // A text of delimiter characters only ties the next junction to this one.
        if (FPairing.Settled() && (FJunction == FJunctionCount || !FLayout.Bridgeable[FJunction])) {
            FLevels.clear();
            FPairing.Keep();
            FKept = FJunction;
            FLimit = 0;
            FStart = 0;
            FPreference = FStarts[FStart];
            FStartWork = FPairing.Work();
        }
    }
};

TChoices TChoiceSearch::Run() {
    while (FJunction < FJunctionCount) {
        const int departures = FLevels.empty() ? 0 : FLevels.back().Departures;
        const bool exhausted =
            FOption >= (departures < FLimit ? Options(FJunction, false) + Options(FJunction, true) : 1);
        if (exhausted && FLevels.empty() && FLimit < FJunctionCount - FKept && !OverBudget()) {
            ++FLimit;
            FOption = 0;
            continue;
        }
        const bool stuck = OverBudget() || (exhausted && FLevels.empty());
        if (stuck && FStart + 1 < static_cast<int>(std::size(FStarts))) {
            StartOver();
            continue;
        }
        if (stuck) {
            GiveUp();
            return {FPads, false};
        }
        if (exhausted)
            Backtrack();
        else
            Try(departures);
    }
    return {FPads, true};
}

} // namespace

TChoices SearchChoices(TScopeLayout& layout, const std::vector<int>& preferred) {
    return TChoiceSearch(layout, preferred).Run();
}

} // namespace Lumora
