#include "lumora/core/parser/line_reader.h"

#include <algorithm>

namespace Lumora {

bool TLineReader::TryReadLine(TSourceLine& line) {
    const int length = static_cast<int>(FSource.size());
    if (FPosition > length)
        return false;
    // Vectorised searches beat a character loop: the next LF and the next CR. Each one found is kept until
    // the lines pass it, so that neither kind of break makes the other search to the end for every line.
    const QStringView source(FSource);
    if (FNextLineFeed < FPosition - 1) {
        FNextLineFeed = source.indexOf(u'\n', FPosition - 1);
        if (FNextLineFeed < 0)
            FNextLineFeed = length;
    }
    if (FNextCarriageReturn < FPosition - 1) {
        FNextCarriageReturn = source.indexOf(u'\r', FPosition - 1);
        if (FNextCarriageReturn < 0)
            FNextCarriageReturn = length;
    }
    const qsizetype lineFeed = FNextLineFeed;
    const int end = static_cast<int>(std::min(FNextCarriageReturn, lineFeed)) + 1;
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
