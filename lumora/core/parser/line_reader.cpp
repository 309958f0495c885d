#include "lumora/core/parser/line_reader.h"

namespace Lumora {

bool TLineReader::TryReadLine(TSourceLine& line) {
    const int length = static_cast<int>(FSource.size());
    if (FPosition > length)
        return false;
    // Two vectorised searches beat a character loop: the next LF, then a CR before it (rare). The LF found
    // is kept, so that a text of CR breaks alone does not search to its end for every line.
    const QStringView source(FSource);
    if (FNextLineFeed < FPosition - 1) {
        FNextLineFeed = source.indexOf(u'\n', FPosition - 1);
        if (FNextLineFeed < 0)
            FNextLineFeed = length;
    }
    const qsizetype lineFeed = FNextLineFeed;
    const qsizetype carriageReturn = source.mid(FPosition - 1, lineFeed - (FPosition - 1)).indexOf(u'\r');
    const int end = static_cast<int>(carriageReturn >= 0 ? FPosition - 1 + carriageReturn : lineFeed) + 1;
    // A view into the source: lines live only while the source is being parsed.
    line.Text = QString::fromRawData(FSource.constData() + FPosition - 1, end - FPosition);
    line.StartOffset = FPosition;
    line.EndOffset = end;
    FPosition = end;
    if (FPosition <= length) {
        const bool isCarriageReturn = FSource.at(FPosition - 1) == u'\r';
        ++FPosition;
        if (isCarriageReturn && FPosition <= length && FSource.at(FPosition - 1) == u'\n')
            ++FPosition;
    }
    return true;
}

} // namespace Lumora
