/*
 * Exercises the measure cache both directly, through Add, TryGetSize and Count, and through the
 * measurer that puts it in front of another one. In the second case the inner measurer counts its
 * calls, so a repeated text that reaches it again shows up as an extra call. The tests cover which
 * fields make up a key, when two keys count as equal, and which entries leave once the capacity is
 * reached. Lookups are part of the scenario there, because asking for an entry also keeps it
 * longer.
 */
#include "lumora/layout/display/measure_cache.h"

#include "lumora/core/base/defines.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Lumora;

namespace {

// Every measurement gets a fresh width, so a size served from the wrong entry shows.
class TCountingMeasurer : public virtual ITextMeasurer {
public:
    int Calls = 0;

    // The width is the running call number and the height is the font size: the first call for a
    // 12 point font returns (1, 12), the second (2, 12), whatever the text.
    TLayoutSizeF MeasureText(const QString&, const TMarkdownFontStyle& font) override {
        return TLayoutSizeF::Create(static_cast<float>(++Calls), font.Size);
    }
    float LineHeight(const TMarkdownFontStyle& font) override { return font.Size * 2; }
    float Baseline(const TMarkdownFontStyle& font) override { return font.Size * 3; }
};

TMarkdownFontStyle BaseFont() {
    return TMarkdownFontStyle::Create(QStringLiteral("Serif"), 12, false, false);
}

TEST(MeasureCacheTest, RepeatedTextIsMeasuredOnce) {
    auto inner = std::make_shared<TCountingMeasurer>();
    // The measurer shares ownership of the inner one, so the test can still read Calls through its
    // own pointer.
    TCachedTextMeasurer measurer(inner, 96);

    const TLayoutSizeF first = measurer.MeasureText(QStringLiteral("word"), BaseFont());
    EXPECT_EQ(measurer.MeasureText(QStringLiteral("word"), BaseFont()), first);
    EXPECT_EQ(inner->Calls, 1);
    // A different text has to reach the inner measurer, which answers with width 2 and so cannot
    // equal the first size.
    EXPECT_NE(measurer.MeasureText(QStringLiteral("other"), BaseFont()), first);
    EXPECT_EQ(inner->Calls, 2);
    EXPECT_EQ(measurer.Cache().Count(), 2);

    // The inner measurer's factors come through unchanged: 12 * 2 and 12 * 3.
    EXPECT_FLOAT_EQ(measurer.LineHeight(BaseFont()), 24);
    EXPECT_FLOAT_EQ(measurer.Baseline(BaseFont()), 36);
    EXPECT_THROW(TCachedTextMeasurer(nullptr, 96), EMarkdownError);
}

TEST(MeasureCacheTest, EveryKeyFieldSeparatesEntries) {
    struct Case {
        const char* Name;
        QString Text;
        TMarkdownFontStyle Font;
        int PixelsPerInch;
    };
    // Each case changes one field of a fresh BaseFont(), so a failure points at that field alone.
    auto font = [](auto change) {
        TMarkdownFontStyle f = BaseFont();
        change(f);
        return f;
    };
    const QString text = QStringLiteral("Abc");
    const Case cases[] = {
        {"text case", QStringLiteral("abc"), BaseFont(), 96},
        {"family case", text, font([](auto& f) { f.FamilyName = QStringLiteral("serif"); }), 96},
        {"size", text, font([](auto& f) { f.Size = 12.5f; }), 96},
        {"bold", text, font([](auto& f) { f.Bold = true; }), 96},
        {"italic", text, font([](auto& f) { f.Italic = true; }), 96},
        {"underline", text, font([](auto& f) { f.Underline = true; }), 96},
        {"strikeout", text, font([](auto& f) { f.Strikeout = true; }), 96},
        {"resolution", text, BaseFont(), 144},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new cache for each case keeps entries of earlier cases from satisfying or crowding out
        // this one.
        TMarkdownMeasureCache cache(16);
        cache.Add(text, BaseFont(), 96, TLayoutSizeF::Create(1, 1));
        TLayoutSizeF size;
        EXPECT_FALSE(cache.TryGetSize(c.Text, c.Font, c.PixelsPerInch, size));

        cache.Add(c.Text, c.Font, c.PixelsPerInch, TLayoutSizeF::Create(2, 2));
        EXPECT_EQ(cache.Count(), 2);
        // The older entry is read back first: had the second Add landed on the same key, this
        // would return (2, 2) instead of (1, 1).
        ASSERT_TRUE(cache.TryGetSize(text, BaseFont(), 96, size));
        EXPECT_EQ(size, TLayoutSizeF::Create(1, 1));
        ASSERT_TRUE(cache.TryGetSize(c.Text, c.Font, c.PixelsPerInch, size));
        EXPECT_EQ(size, TLayoutSizeF::Create(2, 2));
    }
}

// More fonts than the cache keeps at hand, asked for in turn and out of turn: each still finds its own entry.
TEST(MeasureCacheTest, SwitchingBetweenManyFontsKeepsTheirEntriesApart) {
    auto inner = std::make_shared<TCountingMeasurer>();
    TCachedTextMeasurer measurer(inner, 96);
    std::vector<TMarkdownFontStyle> fonts;
    for (int i = 0; i < 6; ++i) {
        TMarkdownFontStyle font = BaseFont();
        // The sizes run from 10 to 15, so the six recorded results are (1, 10) to (6, 15) and no
        // two are alike.
        font.Size = static_cast<float>(10 + i);
        fonts.push_back(font);
    }
    std::vector<TLayoutSizeF> sizes;
    for (const TMarkdownFontStyle& font : fonts)
        sizes.push_back(measurer.MeasureText(QStringLiteral("word"), font));
    // The order mixes long jumps, an immediate repeat (1, 1) and returns to fonts used much
    // earlier. Every answer must match the first pass without raising Calls above 6.
    for (const size_t i : {0u, 5u, 1u, 1u, 4u, 2u, 3u, 0u, 5u, 2u})
        EXPECT_EQ(measurer.MeasureText(QStringLiteral("word"), fonts[i]), sizes[i]) << i;
    EXPECT_EQ(inner->Calls, 6);
}

TEST(MeasureCacheTest, EqualKeysShareOneEntry) {
    TMarkdownMeasureCache cache(16);
    auto zero = BaseFont();
    // 0.0f and -0.0f are equal under == but differ in the sign bit, so a hash taken from the raw
    // bits would split this key in two.
    zero.Size = 0.0f;
    cache.Add(QStringLiteral("x"), zero, 96, TLayoutSizeF::Create(1, 1));

    // Separately built but equal strings, and a size that compares equal with different bits.
    auto negativeZero =
        TMarkdownFontStyle::Create(QString::fromUtf8("Ser") + QStringLiteral("if"), -0.0f, false, false);
    TLayoutSizeF size;
    ASSERT_TRUE(cache.TryGetSize(QString(QLatin1Char('x')), negativeZero, 96, size));
    EXPECT_EQ(size, TLayoutSizeF::Create(1, 1));

    // Adding under the equal key overwrites the size in place, and the lookup through the other
    // zero must see the new value.
    cache.Add(QStringLiteral("x"), negativeZero, 96, TLayoutSizeF::Create(5, 5));
    EXPECT_EQ(cache.Count(), 1);
    ASSERT_TRUE(cache.TryGetSize(QStringLiteral("x"), zero, 96, size));
    EXPECT_EQ(size, TLayoutSizeF::Create(5, 5));
}

// Capacity 4: generations of two. An entry asked for during a generation outlives the next change of
// generation; one left alone goes with it.
TEST(MeasureCacheTest, AFullGenerationDropsOnlyWhatWasNotUsedSince) {
    TMarkdownMeasureCache cache(4);
    TLayoutSizeF size;
    // Every call writes the found size into the shared variable, so a check of size belongs right
    // after it. The call also counts as a use and can move the entry to the current generation.
    const auto has = [&](int key) { return cache.TryGetSize(QString::number(key), BaseFont(), 96, size); };
    cache.Add(QStringLiteral("0"), BaseFont(), 96, TLayoutSizeF::Create(0, 0));
    cache.Add(QStringLiteral("1"), BaseFont(), 96, TLayoutSizeF::Create(1, 0));
    cache.Add(QStringLiteral("2"), BaseFont(), 96, TLayoutSizeF::Create(2, 0));
    EXPECT_EQ(cache.Count(), 3);
    // At this point 0 and 1 are in the old generation and 2 in the current one. The lookup moves 0
    // over, giving {1} and {2, 0}.
    ASSERT_TRUE(has(0));
    EXPECT_EQ(size, TLayoutSizeF::Create(0, 0));
    EXPECT_EQ(cache.Count(), 3) << "an entry moved between generations is counted once";

    // The current generation {2, 0} is full, so 3 starts a new one and 1, not used since, is
    // dropped.
    cache.Add(QStringLiteral("3"), BaseFont(), 96, TLayoutSizeF::Create(3, 0));
    EXPECT_FALSE(has(1));
    // The order matters: these lookups end with 2 and 3 as the latest used, so adding 4 below
    // leaves them in the old generation.
    for (int key : {0, 2, 3}) {
        ASSERT_TRUE(has(key)) << key;
        EXPECT_EQ(size, TLayoutSizeF::Create(static_cast<float>(key), 0)) << key;
    }

    // Adding again what the old generation holds replaces it there: still one entry.
    cache.Add(QStringLiteral("4"), BaseFont(), 96, TLayoutSizeF::Create(4, 0));
    cache.Add(QStringLiteral("2"), BaseFont(), 96, TLayoutSizeF::Create(20, 0));
    ASSERT_TRUE(has(2));
    EXPECT_EQ(size, TLayoutSizeF::Create(20, 0));

    // Many keys, each used once: never more than the capacity, and the newest always there.
    for (int i = 5; i < 2000; ++i) {
        cache.Add(QString::number(i), BaseFont(), 96, TLayoutSizeF::Create(static_cast<float>(i), 0));
        EXPECT_LE(cache.Count(), 4);
        ASSERT_TRUE(has(i)) << i;
        EXPECT_EQ(size, TLayoutSizeF::Create(static_cast<float>(i), 0));
    }
    // Key 5 was added and looked up once, both early on, and has long since been pushed out.
    EXPECT_FALSE(has(5));
}

// A document whose texts fit the cache is measured once, however often it is laid out again.
TEST(MeasureCacheTest, TextsThatFitAreNeverMeasuredAgain) {
    auto inner = std::make_shared<TCountingMeasurer>();
    // 500 texts fill exactly one generation of a capacity of 1000, so 2500 requests lead to 500
    // measurements.
    TCachedTextMeasurer measurer(inner, 96, 1000);
    for (int pass = 0; pass < 5; ++pass)
        for (int i = 0; i < 500; ++i)
            measurer.MeasureText(QString::number(i), BaseFont());
    EXPECT_EQ(inner->Calls, 500);
}

TEST(MeasureCacheTest, CacheMeasuresAgainAfterEmptyingAndStoresNothingWithoutCapacity) {
    auto inner = std::make_shared<TCountingMeasurer>();
    // Capacity 2 means generations of one: "b" pushes "a" into the old generation, "c" pushes it
    // out, and the last "a" is measured as call 4.
    TCachedTextMeasurer measurer(inner, 96, 2);
    for (const char* word : {"a", "b", "c", "a"})
        measurer.MeasureText(QString::fromLatin1(word), BaseFont());
    EXPECT_EQ(inner->Calls, 4) << "\"a\" went with its generation on \"c\"";

    // With capacity 0, Add must leave the cache empty rather than keep even the newest entry.
    TMarkdownMeasureCache none(0);
    none.Add(QStringLiteral("a"), BaseFont(), 96, TLayoutSizeF::Create(1, 1));
    EXPECT_EQ(none.Count(), 0);
}

} // namespace
