// Large files: doubling a document must double the work of layout and the size of every result, and the
// shapes that tempt a line breaker into re-measuring what it already measured must stay linear too.
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Lumora;

namespace {

QString Sample() {
    QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

struct TScaleShape {
    const char* Name;
    std::function<QString(int n)> Make;
    int N;
    // The layout stops repeating what the shape repeats, so its items do not double.
    bool Capped = false;
};

void PrintTo(const TScaleShape& shape, std::ostream* out) {
    *out << shape.Name;
}

struct TRun {
    int64_t Measures = 0;
    int Items = 0;
    int Blocks = 0;
    qsizetype HtmlLength = 0;
    int TocEntries = 0;
};

TRun OpenAndLayOut(const QString& source, float width) {
    TRun run;
    // Through the file decoder as a loaded file would go, CR LF breaks and all.
    TMarkdownTextEncoding encoding;
    const QString text = NormalizeLineEndings(DecodeMarkdownText(
        EncodeMarkdownText(ApplyLineEnding(source, TMarkdownLineEnding::CrLf), TMarkdownTextEncoding::Utf8Bom),
        encoding));
    EXPECT_EQ(text, source);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
    run.HtmlLength = TMarkdown::ToHtml(text, TMarkdownDialect::Gfm).size();
    run.TocEntries = TMarkdownToc::FromDocument(document)->GetEntryCount();
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const auto list = TMarkdownLayoutEngine::LayoutDocument(document, width, TMarkdownTheme(), measurer);
    run.Measures = measurer->MeasureTextCount();
    run.Items = list->ItemCount();
    run.Blocks = list->BlockCount();
    return run;
}

class ScaleBoundsTest : public testing::TestWithParam<TScaleShape> {};

TEST_P(ScaleBoundsTest, DoublingTheInputDoublesTheWork) {
    const TScaleShape& shape = GetParam();
    for (const float width : {800.0f, 40.0f}) {
        const TRun small = OpenAndLayOut(shape.Make(shape.N), width);
        const TRun large = OpenAndLayOut(shape.Make(2 * shape.N), width);
        EXPECT_LE(large.Measures, 2 * small.Measures + small.Measures / 20 + 16)
            << "measures " << small.Measures << " then " << large.Measures << " at width " << width;
        EXPECT_LE(large.Items, 2 * small.Items + small.Items / 20 + 16) << "at width " << width;
        if (!shape.Capped) {
            EXPECT_GE(large.Items, 2 * small.Items - small.Items / 20 - 16) << "at width " << width;
        }
        EXPECT_LE(large.HtmlLength, 2 * small.HtmlLength + 64);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScaleBoundsTest,
    testing::Values(TScaleShape{"SampleDocuments",
                                // Without its table of contents, which the next shape bounds.
                                [](int n) { return Sample().remove(QStringLiteral("[TOC]\n")).repeated(n); }, 40},
                    // Each marker lists every heading: without a bound that is quadratic.
                    TScaleShape{"ManyTocMarkers", [](int n) { return QStringLiteral("[TOC]\n\n# h\n\n").repeated(n); },
                                3000, true},
                    // One paragraph of many words: each line must be measured once, not re-measured from its start.
                    TScaleShape{"OneLongParagraph", [](int n) { return QStringLiteral("word ").repeated(n); }, 20000},
                    // One word far wider than the page, broken between characters.
                    TScaleShape{"OneLongWord", [](int n) { return QString(n, u'x'); }, 20000},
                    TScaleShape{"LongCodeLine", [](int n) { return "```\n" + QString(n, u'y') + "\n```\n"; }, 20000},
                    TScaleShape{"WideTable",
                                [](int n) {
                                    return QStringLiteral("| a ").repeated(n) + "|\n" +
                                           QStringLiteral("|---").repeated(n) + "|\n" +
                                           QStringLiteral("| b ").repeated(n) + "|\n";
                                },
                                2000},
                    TScaleShape{"ManyHeadings", [](int n) { return QStringLiteral("# Same\n\n").repeated(n); }, 5000}),
    [](const testing::TestParamInfo<TScaleShape>& info) { return info.param.Name; });

TEST(ScaleBounds, TheSampleRepeatedKeepsEveryHeading) {
    const TRun once = OpenAndLayOut(Sample(), 800);
    const TRun many = OpenAndLayOut(Sample().repeated(30), 800);
    EXPECT_EQ(many.TocEntries, 30 * once.TocEntries);
    EXPECT_EQ(many.Blocks, 30 * once.Blocks);
}

} // namespace
