#pragma once

#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/layout_geometry.h"
#include "lumora/layout/display/painter.h"

#include <QString>
#include <cstddef>
#include <unordered_map>

namespace Lumora {

// Bounded store of measured text sizes. When full it is emptied rather than trimmed: a document's texts
// repeat within one layout, so dropping everything now and then costs little and needs no bookkeeping.
class TMarkdownMeasureCache {
public:
    static constexpr int DefaultCapacity = 65536;

    struct TKey {
        QString Text;
        TMarkdownFontStyle Font;
        int PixelsPerInch = 0;

        bool operator==(const TKey& other) const {
            return Text == other.Text && Font.SameAs(other.Font) && PixelsPerInch == other.PixelsPerInch;
        }
    };

    struct TKeyHash {
        size_t operator()(const TKey& key) const;
    };

    // A capacity below 1 stores nothing.
    explicit TMarkdownMeasureCache(int capacity = DefaultCapacity);

    bool TryGetSize(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch, TLayoutSizeF& size) const;
    void Add(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch, const TLayoutSizeF& size);
    int Count() const { return static_cast<int>(FSizes.size()); }
    int Capacity() const { return FCapacity; }

    // The cached size, or measures with measurer and remembers the result.
    TLayoutSizeF Measure(ITextMeasurer& measurer, const QString& text, const TMarkdownFontStyle& font,
                         int pixelsPerInch);

private:
    int FCapacity;
    std::unordered_map<TKey, TLayoutSizeF, TKeyHash> FSizes;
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
