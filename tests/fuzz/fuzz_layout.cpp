// Layout of any parsed document with the fixed-metric measurer. The first two bytes give the width and the
// third the dialect and theme; the rest is the Markdown.
// fuzz-links: lumora_layout
// fuzz-max-len: 65536
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include <cstdint>
#include <memory>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // 0 to 2047.875 px in eighths, so that zero, fractional and very narrow widths all occur.
    const float width = static_cast<float>((data[0] | (data[1] << 8)) & 0x3FFF) / 8.0f;
    const uint8_t flags = data[2];
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    const TMarkdownDialect dialect = (flags & 1) ? TMarkdownDialect::CommonMark : TMarkdownDialect::Gfm;
    const TMarkdownTheme theme = (flags & 2) ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
        document, (flags & 4) ? width * 8.0f : width, (flags & 8) ? theme.Scaled(0.25f + (flags >> 4) * 0.5f) : theme,
        measurer);
    for (int i = 0; i < list->ItemCount(); ++i)
        list->Item(i);
    return 0;
}
