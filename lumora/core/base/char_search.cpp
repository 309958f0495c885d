#include "lumora/core/base/char_search.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumora {

qsizetype FindEitherChar(QStringView text, qsizetype from, char16_t first, char16_t second) {
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i seconds = _mm_set1_epi16(static_cast<short>(second));
    for (; at + 8 <= size; at += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi16(chunk, firsts), _mm_cmpeq_epi16(chunk, seconds));
        // Two mask bits per character.
        if (const int mask = _mm_movemask_epi8(found))
            return at + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; at < size; ++at)
        if (chars[at] == first || chars[at] == second)
            return at;
    return size;
}

bool ContainsChar(QStringView text, char16_t wanted) {
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = 0;
#if defined(__SSE2__)
    // Whole texts: thirty-two characters a round, and only a yes or no.
    const __m128i wanteds = _mm_set1_epi16(static_cast<short>(wanted));
    const auto matches = [&](qsizetype offset) {
        return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + offset)), wanteds);
    };
    for (; at + 32 <= size; at += 32) {
        const __m128i found =
            _mm_or_si128(_mm_or_si128(matches(at), matches(at + 8)), _mm_or_si128(matches(at + 16), matches(at + 24)));
        if (_mm_movemask_epi8(found))
            return true;
    }
#endif
    for (; at < size; ++at)
        if (chars[at] == wanted)
            return true;
    return false;
}

} // namespace Lumora
