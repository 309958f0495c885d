/*
 * Scans UTF-16 text for single characters or the end of a plain run, in vector blocks where the
 * build allows and one character at a time otherwise. TAsciiRunStops keeps its sets twice: Add
 * fills both the table FindFrom reads and the half-byte rows FindByVector reads, and the two must
 * agree for both scans to stop at the same place. Calls to Add therefore come before the searches
 * that should see them.
 */
#include "lumora/core/base/char_search.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
// Set only for GCC and Clang, since the code under it uses their target attribute and
// __builtin_cpu_supports.
#define LUMORA_BYTE_SHUFFLE 1
#endif

namespace Lumora {

qsizetype FindEitherChar(QStringView text, qsizetype from, char16_t first, char16_t second) {
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i firsts = _mm_set1_epi16(static_cast<short>(first));
    const __m128i seconds = _mm_set1_epi16(static_cast<short>(second));
    // Loads full blocks only, so nothing past the end is read; the plain loop takes the last seven
    // characters or fewer.
    for (; at + 8 <= size; at += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
        // A match in the third character, for example, sets mask bits 4 and 5, and 4 / 2 gives
        // offset 2.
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
    // Four comparisons are merged before the one mask test. That loses the position, which a yes
    // or no does not need.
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

TAsciiRunStops::TAsciiRunStops() {
#if defined(LUMORA_BYTE_SHUFFLE)
    // The build may target plain SSE2, so the processor is asked at run time before any SSSE3
    // instruction is executed.
    FVector = __builtin_cpu_supports("ssse3");
#endif
}

// Adds one class to a character; a character of two classes takes two calls. A combined value
// would set both bits in FClasses but reach only the third row of FLowHalves. Characters from 128
// are ignored, as the tables have no place for them.
void TAsciiRunStops::Add(char16_t c, TClass what) {
    if (c >= 128)
        return;
    FClasses[c] |= what;
    const int set = what == Stop ? 0 : what == StopAfterBoundary ? 1 : 2;
    // The low half selects the column and the high half the bit: "a" (0x61) sets bit 6 in column
    // 1.
    FLowHalves[set][c & 15] |= static_cast<uint8_t>(1u << (c >> 4));
}

qsizetype TAsciiRunStops::FindFrom(const char16_t* chars, qsizetype at, qsizetype size, bool afterBoundary,
                                   bool stopAtNonAscii) const {
    for (; at < size; ++at) {
        const char16_t c = chars[at];
        if (c >= 128) {
            if (stopAtNonAscii)
                return at;
            // A non-ASCII character is never a boundary, so a StopAfterBoundary character directly
            // after it does not stop the run.
            afterBoundary = false;
            continue;
        }
        const uint8_t what = FClasses[c];
        if ((what & Stop) || ((what & StopAfterBoundary) && afterBoundary))
            return at;
        // Updated after the test, so a character's own Boundary class affects only the next one.
        afterBoundary = what & Boundary;
    }
    return size;
}

#if defined(LUMORA_BYTE_SHUFFLE)
namespace {

// A bit for each of sixteen bytes that is in the set of the table: the byte's low half picks the table's
// entry, its high half the bit in it; a high half from 8 (a byte from 128) picks none.
__attribute__((target("ssse3"))) inline unsigned InSet(__m128i table, __m128i lows, __m128i highBits) {
    const __m128i hit = _mm_and_si128(_mm_shuffle_epi8(table, lows), highBits);
    // The comparison marks the bytes outside the set, hence the inversion of the sixteen bits.
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, _mm_setzero_si128()))) ^ 0xFFFFu;
}

} // namespace

// Needs size to be at least 16, because the last block starts at size - 16; Find checks this
// before calling.
__attribute__((target("ssse3"))) qsizetype TAsciiRunStops::FindByVector(const char16_t* chars, qsizetype at,
                                                                        qsizetype size, bool stopAtNonAscii) const {
    unsigned carry = at > 0 && IsBoundary(chars[at - 1]) ? 1u : 0u;
    const __m128i stops = _mm_load_si128(reinterpret_cast<const __m128i*>(FLowHalves[0]));
    const __m128i afterBoundary = _mm_load_si128(reinterpret_cast<const __m128i*>(FLowHalves[1]));
    const __m128i boundaries = _mm_load_si128(reinterpret_cast<const __m128i*>(FLowHalves[2]));
    const __m128i highBitTable = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i halfMask = _mm_set1_epi8(0x0F);
    // The sixteen characters from block: those from U+0080 become 0 or 255 in the packing, in no set.
    const auto hitsAt = [&](qsizetype block, unsigned& boundary) __attribute__((target("ssse3"))) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + block));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + block + 8));
        const __m128i bytes = _mm_packus_epi16(first, second);
        const __m128i lows = _mm_and_si128(bytes, halfMask);
        // The shift works on 16-bit lanes and pulls in bits of the neighbouring byte; the mask
        // removes them.
        const __m128i highBits = _mm_shuffle_epi8(highBitTable, _mm_and_si128(_mm_srli_epi16(bytes, 4), halfMask));
        boundary = InSet(boundaries, lows, highBits);
        // Moving the boundary bits up by one lines each up with the character after it: a boundary
        // at offset 4 allows a StopAfterBoundary hit at offset 5. The carry stands in for the
        // character before the block.
        unsigned hits =
            InSet(stops, lows, highBits) | (InSet(afterBoundary, lows, highBits) & ((boundary << 1 | carry) & 0xFFFFu));
        if (stopAtNonAscii) {
            // After the shift a unit is non-zero exactly from U+0080 on, and the saturating pack
            // keeps it non-zero.
            const __m128i above = _mm_packs_epi16(_mm_srli_epi16(first, 7), _mm_srli_epi16(second, 7));
            hits |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128()))) ^ 0xFFFFu;
        }
        return hits;
    };
    unsigned boundary = 0;
    for (; at + 16 <= size; at += 16) {
        if (const unsigned hits = hitsAt(at, boundary))
            return at + std::countr_zero(hits);
        // The sixteenth character's boundary bit becomes the carry for the next block's first
        // character.
        carry = boundary >> 15;
    }
    if (at == size)
        return size;
    // The rest in one last block that ends with the text, the characters before at left out; the one
    // before at lies in the block, so the carry into it does not count.
    const qsizetype block = size - 16;
    // With size 20 and at 16, the block starts at 4 and the mask keeps bits 12 to 15, which are
    // characters 16 to 19.
    const unsigned hits = hitsAt(block, boundary) & (0xFFFFu << (at - block));
    return hits ? block + std::countr_zero(hits) : size;
}
#else
// FVector stays false in this build, so Find does not come here; the definition gives the same
// answer through the plain scan.
qsizetype TAsciiRunStops::FindByVector(const char16_t* chars, qsizetype at, qsizetype size, bool stopAtNonAscii) const {
    return FindFrom(chars, at, size, at > 0 && IsBoundary(chars[at - 1]), stopAtNonAscii);
}
#endif

} // namespace Lumora
