// The source colouring: every line of any text gives ordered tokens inside the line and a known end
// state, a line coloured again from the same state gives the same tokens, and the end state read from the
// line's bytes is the same.
// fuzz-links: vesk_editor
// fuzz-max-len: 4096
#include "app/editor/commands/edit_buffer.h"
#include "app/editor/source/markdown_source_colouring.h"

#include <cstdint>
#include <cstdlib>

using namespace Vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TSynMarkdownSyn syntax, again;
    uint32_t range = 0;
    for (const QString& line : SplitBufferLines(text)) {
        const uint32_t start = range;
        const std::vector<TMarkdownSourceToken> tokens = TokenizeMarkdownLine(syntax, line, range);
        int end = 0;
        for (const TMarkdownSourceToken& token : tokens) {
            if (token.Start < end || token.Length <= 0 || token.Start + token.Length > line.size() ||
                token.Kind == TtkTokenKind::tkSpace)
                abort();
            end = token.Start + token.Length;
        }
        if (end != line.size())
            abort();
        const TRangeInfo info = TRangeInfo::FromValue(range);
        if (info.State > 8 || (info.State != 1 && info.State != 8 && info.Length != 0))
            abort();
        uint32_t repeated = start;
        if (TokenizeMarkdownLine(again, line, repeated) != tokens || repeated != range)
            abort();
        if (RangeAfterLine(again, line.toUtf8(), start) != range)
            abort();
    }
    return 0;
}
