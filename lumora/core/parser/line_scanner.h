#pragma once

#include "lumora/core/base/char_classes.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>

namespace Lumora {

struct TLineScannerState {
    int Index = 1;
    int Column = 0;
    bool PartiallyConsumedTab = false;
};

// Walks one line by characters and by columns, with tab stops of 4; a tab can be consumed partly.
// Indexes are 1-based; columns 0-based.
class TLineScanner {
public:
    void Reset(QString line);
    void FindNextNonSpace();

    int Offset() const { return FIndex; }
    int Column() const { return FColumn; }
    bool PartiallyConsumedTab() const { return FPartiallyConsumedTab; }
    int NextNonSpaceIndex() const { return FNextNonSpaceIndex; }
    int NextNonSpaceColumn() const { return FNextNonSpaceColumn; }
    const QString& Line() const { return FLine; }
    int Length() const { return static_cast<int>(FLine.size()); }

    int Indent() const { return FNextNonSpaceColumn - FColumn; }
    bool IsBlank() const { return FNextNonSpaceIndex > Length(); }
    // The character at the next non-space position; QChar(0) for a blank rest.
    QChar NextChar() const { return CharAt(FNextNonSpaceIndex); }
    // QChar(0) outside the line.
    QChar CharAt(int index) const { return index >= 1 && index <= Length() ? FLine[index - 1] : QChar(0); }
    void AdvanceOffset(int count, bool byColumns);
    void AdvanceNextNonSpace();
    void AdvanceToLineEnd();
    // The text from the current position; a partly consumed tab gives its remaining columns as spaces.
    QString RestOfLine() const;
    // The line from index on, a view into it.
    QStringView TextFrom(int index) const {
        return index > Length() ? QStringView() : QStringView(FLine).mid(std::max(index, 1) - 1);
    }
    // True when only spaces and tabs follow from index on (true beyond the end).
    bool IsBlankFrom(int index) const;
    TLineScannerState SaveState() const { return {FIndex, FColumn, FPartiallyConsumedTab}; }
    void RestoreState(const TLineScannerState& state);

    // Characters the scans and moves have stepped over since the scanner was made, for tests that check
    // that the parse's work grows linearly with its input.
    int64_t CharactersScanned() const { return FCharactersScanned; }

    static bool IsSpaceOrTab(QChar value) { return Lumora::IsSpaceOrTab(value); }
    static int NextTabStop(int column) { return column - column % 4 + 4; }

private:
    QString FLine;
    int FIndex = 1;
    int FColumn = 0;
    bool FPartiallyConsumedTab = false;
    int FNextNonSpaceIndex = 1;
    int FNextNonSpaceColumn = 0;
    // Where the scan that found the next non-space position started; 0 before the first scan of a line.
    int FScannedFrom = 0;
    // The scanned run holds spaces only and started at a whole column.
    bool FScannedOnlySpaces = false;
    // Counting does not change what the scanner reads.
    mutable int64_t FCharactersScanned = 0;
};

} // namespace Lumora
