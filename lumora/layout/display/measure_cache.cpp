#include "lumora/layout/display/measure_cache.h"

#include "lumora/core/base/defines.h"

#include <QHash>
#include <utility>

namespace Lumora {

size_t TMarkdownMeasureCache::TKeyHash::operator()(const TKey& key) const {
    // Equal sizes must hash alike, and 0.0 == -0.0 although their bits differ.
    const float size = key.Font.Size == 0 ? 0.0f : key.Font.Size;
    return qHashMulti(0, key.Text, key.Font.FamilyName, size, key.Font.Bold, key.Font.Italic, key.Font.Underline,
                      key.Font.Strikeout, key.PixelsPerInch);
}

TMarkdownMeasureCache::TMarkdownMeasureCache(int capacity) : FCapacity(capacity) {}

bool TMarkdownMeasureCache::TryGetSize(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch,
                                       TLayoutSizeF& size) const {
    const auto it = FSizes.find(TKey{text, font, pixelsPerInch});
    if (it == FSizes.end())
        return false;
    size = it->second;
    return true;
}

void TMarkdownMeasureCache::Add(const QString& text, const TMarkdownFontStyle& font, int pixelsPerInch,
                                const TLayoutSizeF& size) {
    if (FCapacity < 1)
        return;
    if (Count() >= FCapacity)
        FSizes.clear();
    FSizes.insert_or_assign(TKey{text, font, pixelsPerInch}, size);
}

TLayoutSizeF TMarkdownMeasureCache::Measure(ITextMeasurer& measurer, const QString& text,
                                            const TMarkdownFontStyle& font, int pixelsPerInch) {
    TLayoutSizeF size;
    if (!TryGetSize(text, font, pixelsPerInch, size)) {
        size = measurer.MeasureText(text, font);
        Add(text, font, pixelsPerInch, size);
    }
    return size;
}

TCachedTextMeasurer::TCachedTextMeasurer(ITextMeasurerPtr inner, int pixelsPerInch, int capacity)
    : FInner(std::move(inner)), FPixelsPerInch(pixelsPerInch), FCache(capacity) {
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
