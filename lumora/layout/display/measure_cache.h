#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Lumora {

// Bounded store of measured text sizes, in two generations: entries are added to the young one and found in
// either; one found in the old generation moves back to the young. When the young generation is full it
// becomes the old one and the entries of the old one go. So what a layout used lately stays, and a full
// cache drops only what was not asked for during a whole generation.
class TMarkdownMeasureCache {
public:
    static constexpr int DefaultCapacity = 131072;

    // A capacity below 1 stores nothing.
    explicit TMarkdownMeasureCache(int capacity = DefaultCapacity);

    bool TryGetSize(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch, TLayoutSizeF& size);
    void Add(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch, const TLayoutSizeF& size);
    int Count() const { return FYoung.Count + FOld.Count; }
    int Capacity() const { return FCapacity; }

    // The cached size, or measures with measurer and remembers the result.
    TLayoutSizeF Measure(ITextMeasurer& measurer, const QString& text, const TMarkdownFontStyle& font,
                         int pixelsPerInch);
    // The same with the measuring done by measure(), for a measurer that caches its own results.
    template <typename TMeasure>
    TLayoutSizeF Measure(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch, TMeasure&& measure) {
        if (FCapacity < 1)
            return measure();
        const uint32_t fontId = FontId(font, pixelsPerInch);
        const uint32_t hash = TextHash(text, fontId);
        TLayoutSizeF size;
        if (!Lookup(text, hash, fontId, size)) {
            size = measure();
            Store(text, hash, fontId, size);
        }
        return size;
    }

private:
    // A font and resolution, numbered from 1 in the order first seen; 0 marks a free slot.
    struct TFontKey {
        TMarkdownFontStyle Font;
        int PixelsPerInch = 0;
        bool operator==(const TFontKey&) const = default;
    };
    struct TFontKeyHash {
        size_t operator()(const TFontKey& key) const;
    };
    struct TSlot {
        QString Text;
        TLayoutSizeF Size;
        uint32_t Hash = 0;
        uint32_t FontId = 0;
    };
    // Open addressing with linear probing; at most three quarters of the slots are used.
    struct TTable {
        std::vector<TSlot> Slots;
        int Count = 0;
        // Removed entries keep their slot as a marker, so that probing goes on past them.
        int Removed = 0;

        TSlot* Find(QStringView text, uint32_t hash, uint32_t fontId);
        void Insert(QString text, uint32_t hash, uint32_t fontId, const TLayoutSizeF& size);
        void Clear();
    };

    uint32_t FontId(const TMarkdownFontStyle& font, int pixelsPerInch);
    static uint32_t TextHash(QStringView text, uint32_t fontId);
    // Finds the entry and moves it to the young generation.
    bool Lookup(const QString& text, uint32_t hash, uint32_t fontId, TLayoutSizeF& size);
    void Store(QString text, uint32_t hash, uint32_t fontId, const TLayoutSizeF& size);

    int FCapacity;
    // Entries per generation.
    int FGenerationSize;
    TTable FYoung;
    TTable FOld;
    std::unordered_map<TFontKey, uint32_t, TFontKeyHash> FFontIds;
    // The fonts asked for last, most recent first: runs of one font come in long stretches, and a paragraph
    // switches between a few (text, code spans, bold).
    struct TRecentFont {
        TFontKey Key;
        uint32_t Id = 0;
    };
    static constexpr int RecentFontCount = 4;
    TRecentFont FRecentFonts[RecentFontCount];
};

// Puts a measure cache in front of another measurer whose results depend only on text, font and the given
// resolution. Line metrics are passed through: they are cheap and keyed by font alone.
class TCachedTextMeasurer : public virtual ITextMeasurer {
public:
    TCachedTextMeasurer(ITextMeasurerPtr inner, int pixelsPerInch,
                        int capacity = TMarkdownMeasureCache::DefaultCapacity);

    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    float LineHeight(const TMarkdownFontStyle& font) override;
    float Baseline(const TMarkdownFontStyle& font) override;

    const TMarkdownMeasureCache& Cache() const { return FCache; }

private:
    ITextMeasurerPtr FInner;
    int FPixelsPerInch;
    TMarkdownMeasureCache FCache;
};

} // namespace Lumora
