/*
 * Keeps measured text sizes in two hash tables, so that a text seen lately in the same font and
 * resolution need not be measured again. A request turns font and resolution into a small number,
 * hashes the text with that number as seed, then searches the young table and after it the old
 * one. New entries go through Store into the young table. Its callers search first, because
 * neither Store nor Insert looks for duplicates.
 */
#include "lumora/layout/display/measure_cache.h"

#include "lumora/core/base/defines.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace Lumora {

namespace {

// A power of two, and tables grow only by doubling, so size - 1 serves as a bit mask that wraps
// the probe index.
constexpr size_t MinTableSlots = 64;
// Marks a slot whose entry moved to the young generation.
constexpr uint32_t RemovedFontId = UINT32_MAX;

} // namespace

size_t TMarkdownMeasureCache::TFontKeyHash::operator()(const TFontKey& key) const {
    return qHash(key.Font, static_cast<size_t>(key.PixelsPerInch));
}

TMarkdownMeasureCache::TSlot* TMarkdownMeasureCache::TTable::Find(QStringView text, uint32_t hash, uint32_t fontId) {
    if (Slots.empty())
        return nullptr;
    const size_t mask = Slots.size() - 1;
    // Ends only at a match or a free slot. There is a free one, as at least a quarter of the slots
    // are never filled and a removed entry leaves a marker, which the probe passes.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        TSlot& slot = Slots[i];
        if (slot.FontId == 0)
            return nullptr;
        // The stored hash is compared first, so that the text is compared only for a likely match.
        if (slot.Hash == hash && slot.FontId == fontId && slot.Text == text)
            return &slot;
    }
}

void TMarkdownMeasureCache::TTable::Insert(QString text, uint32_t hash, uint32_t fontId, const TLayoutSizeF& size) {
    // Grown before three quarters of the slots are taken, so that probes stay short and always end.
    if ((static_cast<size_t>(Count) + 1) * 4 > Slots.size() * 3) {
        // With 64 slots the 48th entry still fits (48 * 4 = 64 * 3); the 49th doubles the table to
        // 128. A table without slots gets 64 at its first entry.
        const size_t grown = std::max(MinTableSlots, Slots.size() * 2);
        std::vector<TSlot> old = std::exchange(Slots, std::vector<TSlot>(grown));
        // The nested inserts below count the entries again. They reuse the stored hashes and
        // cannot grow the table a second time, as it now has room for all of them.
        Count = 0;
        for (TSlot& slot : old)
            if (slot.FontId != 0 && slot.FontId != RemovedFontId)
                Insert(std::move(slot.Text), slot.Hash, slot.FontId, slot.Size);
    }
    const size_t mask = Slots.size() - 1;
    size_t i = hash & mask;
    while (Slots[i].FontId != 0)
        i = (i + 1) & mask;
    Slots[i] = TSlot{std::move(text), size, hash, fontId};
    ++Count;
}

void TMarkdownMeasureCache::TTable::Clear() {
    // The slots stay allocated: a generation of the same document fills them again.
    for (TSlot& slot : Slots)
        slot = TSlot{};
    Count = 0;
}

// A capacity of 5 gives generations of 2, so at most 4 entries. A capacity of 1 cannot be halved:
// the young table holds the single entry and the old one stays empty.
TMarkdownMeasureCache::TMarkdownMeasureCache(int capacity)
    : FCapacity(capacity), FGenerationSize(capacity >= 2 ? capacity / 2 : capacity) {}

// Looks through the few recent fonts before hashing the whole key. Numbers are not reused or given
// up while the cache lives, so the entries in both tables stay valid when a font drops out of the
// recent list.
uint32_t TMarkdownMeasureCache::FontId(const TMarkdownFontStyle& font, int pixelsPerInch) {
    for (int i = 0; i < RecentFontCount; ++i) {
        const TRecentFont& recent = FRecentFonts[i];
        if (recent.Id == 0 || recent.Key.PixelsPerInch != pixelsPerInch || !recent.Key.Font.SameAs(font))
            continue;
        const uint32_t id = recent.Id;
        // Brings entry i to the front and keeps the order of the others: for i = 2, A B C D
        // becomes C A B D.
        if (i > 0)
            std::rotate(FRecentFonts, FRecentFonts + i, FRecentFonts + i + 1);
        return id;
    }
    TFontKey key{font, pixelsPerInch};
    const auto [it, added] = FFontIds.try_emplace(key, static_cast<uint32_t>(FFontIds.size() + 1));
    // The least recent entry comes to the front, where the next line overwrites it.
    std::rotate(FRecentFonts, FRecentFonts + RecentFontCount - 1, FRecentFonts + RecentFontCount);
    FRecentFonts[0] = TRecentFont{std::move(key), it->second};
    return it->second;
}

void TMarkdownMeasureCache::Store(QString text, uint32_t hash, uint32_t fontId, const TLayoutSizeF& size) {
    // A slice of a larger buffer (a word of a paragraph) would keep all of it alive, and text without a
    // buffer of its own may not outlive the entry: both are copied.
    const QString::DataPointer& data = text.data_ptr();
    if (!data.d || data.freeSpaceAtBegin() != 0 || text.capacity() - text.size() > 16)
        text = QString(text.constData(), text.size());
    // The full young table becomes the old one, and the table of the former old entries is emptied
    // for reuse. At capacity 1 the only entry is simply dropped.
    if (FYoung.Count >= FGenerationSize) {
        if (FCapacity >= 2)
            std::swap(FYoung, FOld);
        FYoung.Clear();
    }
    FYoung.Insert(std::move(text), hash, fontId, size);
}

uint32_t TMarkdownMeasureCache::TextHash(QStringView text, uint32_t fontId) {
    return static_cast<uint32_t>(qHash(text, fontId));
}

bool TMarkdownMeasureCache::Lookup(const QString& text, uint32_t hash, uint32_t fontId, TLayoutSizeF& size) {
    if (const TSlot* slot = FYoung.Find(text, hash, fontId)) {
        size = slot->Size;
        return true;
    }
    TSlot* old = FOld.Find(text, hash, fontId);
    if (!old)
        return false;
    size = old->Size;
    // Taken out of the slot before Store, which may swap the tables and clear the one this slot is
    // in.
    QString kept = std::move(old->Text);
    old->Text = QString();
    old->FontId = RemovedFontId;
    --FOld.Count;
    Store(std::move(kept), hash, fontId, size);
    return true;
}

bool TMarkdownMeasureCache::TryGetSize(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch,
                                       TLayoutSizeF& size) {
    if (FCapacity < 1)
        return false;
    const uint32_t fontId = FontId(font, pixelsPerInch);
    return Lookup(text, TextHash(text, fontId), fontId, size);
}

void TMarkdownMeasureCache::Add(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch,
                                const TLayoutSizeF& size) {
    if (FCapacity < 1)
        return;
    const uint32_t fontId = FontId(font, pixelsPerInch);
    const uint32_t hash = TextHash(text, fontId);
    if (TSlot* slot = FYoung.Find(text, hash, fontId)) {
        slot->Size = size;
        return;
    }
    // Removed here, or the text would be in both generations and Count() would count it twice.
    if (TSlot* old = FOld.Find(text, hash, fontId)) {
        old->Text = QString();
        old->FontId = RemovedFontId;
        --FOld.Count;
    }
    Store(text, hash, fontId, size);
}

TLayoutSizeF TMarkdownMeasureCache::Measure(ITextMeasurer& measurer, const QString& text,
                                            const TMarkdownFontStyle& font, int pixelsPerInch) {
    return Measure(text, font, pixelsPerInch, [&] { return measurer.MeasureText(text, font); });
}

TCachedTextMeasurer::TCachedTextMeasurer(ITextMeasurerPtr inner, int pixelsPerInch, int capacity)
    : FInner(std::move(inner)), FPixelsPerInch(pixelsPerInch), FCache(capacity) {
    // Tests the member, because the parameter has been moved from by now.
    if (!FInner)
        throw EMarkdownError(QStringLiteral("No text measurer to cache"));
}

TLayoutSizeF TCachedTextMeasurer::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    return FCache.Measure(*FInner, text, font, FPixelsPerInch);
}

float TCachedTextMeasurer::LineHeight(const TMarkdownFontStyle& font) {
    return FInner->LineHeight(font);
}

float TCachedTextMeasurer::Baseline(const TMarkdownFontStyle& font) {
    return FInner->Baseline(font);
}

} // namespace Lumora
