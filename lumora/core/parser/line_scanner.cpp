#include "lumora/core/parser/line_scanner.h"

namespace Lumora {

void TLineScanner::Reset(QString line) {
    FLine = std::move(line);
    FIndex = 1;
    FColumn = 0;
    FPartiallyConsumedTab = false;
    FScannedFrom = 0;
    FindNextNonSpace();
}

void TLineScanner::FindNextNonSpace() {
    // Tab stops are columns of the line, so every position inside one run of blanks has the same next
    // non-space index and column: once the run is known, moving within it needs no new scan. Without this,
    // each container a deeply indented line continues would scan the rest of its indentation again.
    if (FScannedFrom >= 1 && FScannedFrom <= FIndex && FIndex <= FNextNonSpaceIndex)
        return;
    FScannedFrom = FIndex;
    FScannedOnlySpaces = !FPartiallyConsumedTab;
    int index = FIndex;
    int column = FColumn;
    const int length = Length();
    while (index <= length) {
        const QChar c = FLine.at(index - 1);
        if (c == u' ') {
            ++column;
        } else if (c == u'\t') {
            column = NextTabStop(column);
            FScannedOnlySpaces = false;
        } else {
            break;
        }
        ++index;
    }
    FCharactersScanned += index - FIndex;
    FNextNonSpaceIndex = index;
    FNextNonSpaceColumn = column;
}

void TLineScanner::AdvanceOffset(int count, bool byColumns) {
    FCharactersScanned += count;
    // Inside a known run of spaces a character is a column: the move needs no walk and no new scan.
    if (count > 0 && FScannedOnlySpaces && FScannedFrom >= 1 && FScannedFrom <= FIndex &&
        FIndex + count <= FNextNonSpaceIndex) {
        FIndex += count;
        FColumn += count;
        FPartiallyConsumedTab = false;
        return;
    }
    const int length = Length();
    while (count > 0 && FIndex <= length) {
        if (FLine.at(FIndex - 1) == u'\t') {
            const int width = NextTabStop(FColumn) - FColumn;
            if (byColumns) {
                if (count < width) {
                    FPartiallyConsumedTab = true;
                    FColumn += count;
                    count = 0;
                } else {
                    FPartiallyConsumedTab = false;
                    FColumn += width;
                    ++FIndex;
                    count -= width;
                }
            } else {
                FPartiallyConsumedTab = false;
                FColumn += width;
                ++FIndex;
                --count;
            }
        } else {
            FPartiallyConsumedTab = false;
            ++FIndex;
            ++FColumn;
            --count;
        }
    }
    FindNextNonSpace();
}

void TLineScanner::AdvanceNextNonSpace() {
    FIndex = FNextNonSpaceIndex;
    FColumn = FNextNonSpaceColumn;
    FPartiallyConsumedTab = false;
}

void TLineScanner::AdvanceToLineEnd() {
    // As AdvanceOffset(rest, false) does, without its checks for every character: only the column needs
    // the characters, for the tabs among them.
    const int length = Length();
    FCharactersScanned += length - FIndex + 1;
    for (; FIndex <= length; ++FIndex)
        FColumn = FLine.at(FIndex - 1) == u'\t' ? NextTabStop(FColumn) : FColumn + 1;
    FPartiallyConsumedTab = false;
    FindNextNonSpace();
}

QString TLineScanner::RestOfLine() const {
    if (FIndex > Length())
        return {};
    if (FPartiallyConsumedTab) {
        QString rest(NextTabStop(FColumn) - FColumn, u' ');
        rest += TextFrom(FIndex + 1);
        return rest;
    }
    return FLine.mid(FIndex - 1);
}

bool TLineScanner::IsBlankFrom(int index) const {
    for (int i = std::max(index, 1); i <= Length(); ++i) {
        ++FCharactersScanned;
        if (!IsSpaceOrTab(FLine[i - 1]))
            return false;
    }
    return true;
}

void TLineScanner::RestoreState(const TLineScannerState& state) {
    FIndex = state.Index;
    FColumn = state.Column;
    FPartiallyConsumedTab = state.PartiallyConsumedTab;
    FindNextNonSpace();
}

} // namespace Lumora
