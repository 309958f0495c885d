#include "lumora/core/parser/line_reader.h"

#include "lumora/core/base/char_search.h"

namespace Lumora {

bool TLineReader::TryReadLine(TSourceLine& line) {
    if (FPosition > FEnd)
        return false;
    // Both kinds of break in one pass.
    const int end = static_cast<int>(FindEitherChar(QStringView(FSource).first(FEnd), FPosition - 1, u'\n', u'\r')) + 1;
    // A view into the source: lines live only while the source is being parsed.
    line.Text = QString::fromRawData(FSource.constData() + FPosition - 1, end - FPosition);
    line.StartOffset = FPosition;
    line.EndOffset = end;
    FPosition = end;
    if (FPosition <= FEnd) {
        const bool isCarriageReturn = FSource.at(FPosition - 1) == u'\r';
        ++FPosition;
        if (isCarriageReturn && FPosition <= FEnd && FSource.at(FPosition - 1) == u'\n')
            ++FPosition;
    }
    return true;
}

} // namespace Lumora
