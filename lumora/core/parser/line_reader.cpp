#include "lumora/core/parser/line_reader.h"

namespace Lumora {

bool TLineReader::TryReadLine(TSourceLine& line) {
    const int length = static_cast<int>(FSource.size());
    if (FPosition > length)
        return false;
    int end = FPosition;
    while (end <= length) {
        const char16_t c = FSource[end - 1].unicode();
        if (c == u'\n' || c == u'\r')
            break;
        ++end;
    }
    // A view into the source: lines live only while the source is being parsed.
    line.Text = QString::fromRawData(FSource.constData() + FPosition - 1, end - FPosition);
    line.StartOffset = FPosition;
    line.EndOffset = end;
    FPosition = end;
    if (FPosition <= length) {
        const bool carriageReturn = FSource[FPosition - 1] == u'\r';
        ++FPosition;
        if (carriageReturn && FPosition <= length && FSource[FPosition - 1] == u'\n')
            ++FPosition;
    }
    return true;
}

} // namespace Lumora
