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
    explicit TLineReader(const QString& source) : FSource(source) {}
    bool TryReadLine(TSourceLine& line);

private:
    const QString& FSource;
    int FPosition = 1;
};

} // namespace Lumora
