#include "lumora/core/parser/line_reader.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumora {

namespace {

// The 0-based index of the first CR or LF at or after from, or size when there is none. Every line of every
// parse comes through here, most of them a few dozen characters long: eight characters at a time, with
// both breaks in one pass, beats a general search for each kind of break.
qsizetype FindLineBreak(const char16_t* text, qsizetype from, qsizetype size) {
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    for (; at + 8 <= size; at += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(chunk, lineFeed), _mm_cmpeq_epi16(chunk, carriageReturn));
        // Two mask bits per character.
        if (const int mask = _mm_movemask_epi8(breaks))
            return at + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; at < size; ++at)
        if (text[at] == u'\n' || text[at] == u'\r')
            return at;
    return size;
}

} // namespace

bool TLineReader::TryReadLine(TSourceLine& line) {
    const int length = static_cast<int>(FSource.size());
    if (FPosition > length)
        return false;
    const auto* text = reinterpret_cast<const char16_t*>(FSource.constData());
    const int end = static_cast<int>(FindLineBreak(text, FPosition - 1, length)) + 1;
    // A view into the source: lines live only while the source is being parsed.
    line.Text = QString::fromRawData(FSource.constData() + FPosition - 1, end - FPosition);
    line.StartOffset = FPosition;
    line.EndOffset = end;
    FPosition = end;
    if (FPosition <= length) {
        const bool isCarriageReturn = text[FPosition - 1] == u'\r';
        ++FPosition;
        if (isCarriageReturn && FPosition <= length && text[FPosition - 1] == u'\n')
            ++FPosition;
    }
    return true;
}

} // namespace Lumora
