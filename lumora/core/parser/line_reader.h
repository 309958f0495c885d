#pragma once

#include <QString>

namespace Lumora {

// One source line without its line break. StartOffset is the 1-based index of its first character;
// EndOffset is the index of the break that ends it, or the source length + 1 for a last line without one.
struct TSourceLine {
    QString Text;
    int StartOffset = 0;
    int EndOffset = 0;
};

// Cuts a source into lines; CR LF, CR and LF each end one line. A line's text shares the source's buffer,
// so the source must outlive the lines read from it.
class TLineReader {
public:
    explicit TLineReader(const QString& source) : TLineReader(source, 0, static_cast<int>(source.size())) {}
    // The lines of the characters from from to to (0-based, to exclusive) only, with offsets into the whole.
    TLineReader(const QString& source, int from, int to) : FSource(source), FPosition(from + 1), FEnd(to) {}
    bool TryReadLine(TSourceLine& line);

private:
    const QString& FSource;
    int FPosition;
    int FEnd;
};

} // namespace Lumora
