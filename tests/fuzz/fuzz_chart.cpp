// Chart descriptions through the parser and the layout of every chart kind, with the fixed-metric measurer.
// The first two bytes give the width, the third the theme and layout options; the rest is the text of a
// fenced code block. No drawn coordinate may be NaN or infinite.
// fuzz-links: lumora_graphics
// fuzz-max-len: 16384
#include "lumora/graphics/chart/chart_layout.h"
#include "lumora/graphics/chart/chart_parser.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"

#include <cmath>
#include <cstdint>

using namespace Lumora;

namespace {

void CheckFinite(float value) {
    if (!std::isfinite(value))
        __builtin_trap();
}

void CheckFinite(const TLayoutPointF& point) {
    CheckFinite(point.X);
    CheckFinite(point.Y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // 0 to 2047.75 px in quarters: zero, narrow and fractional widths all occur.
    const float width = static_cast<float>((data[0] | (data[1] << 8)) & 0x1FFF) / 4.0f;
    const uint8_t flags = data[2];
    const QString literal =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
    IChartModelPtr model;
    if (!TChartParser::TryBuildModel(literal, model))
        return 0;

    TMarkdownTheme theme = (flags & 1) ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight();
    if (flags & 2)
        theme.SetChartPalette({});
    TChartLayoutOptions options;
    if (flags & 4)
        options.AspectRatio = 0.25f + (flags >> 5);
    if (flags & 8)
        options.BarRowHeightFactor = 0.5f + (flags >> 5);
    if (flags & 16)
        options.BarFillFactor = (flags >> 5) * 0.2f;
    TFixedMetricsMeasurer measurer;
    const float height = (flags & 32) ? width / 3 : 100000;
    const std::vector<IDisplayItemPtr> items =
        TChartLayouter::BuildDisplayItems(*model, {0, 0, width, height}, theme, measurer, nullptr, options);
    for (const IDisplayItemPtr& item : items) {
        const TLayoutRectF bounds = item->Bounds();
        CheckFinite({bounds.Left, bounds.Top});
        CheckFinite({bounds.Right, bounds.Bottom});
        if (const auto line = std::dynamic_pointer_cast<IDisplayLine>(item)) {
            CheckFinite(line->StartPoint());
            CheckFinite(line->EndPoint());
        } else if (const auto polygon = std::dynamic_pointer_cast<IDisplayPolygon>(item)) {
            for (int i = 0; i < polygon->PointCount(); ++i)
                CheckFinite(polygon->Point(i));
        } else if (const auto wedge = std::dynamic_pointer_cast<IDisplayWedge>(item)) {
            CheckFinite(wedge->Center());
            CheckFinite(wedge->SweepAngle());
            CheckFinite(wedge->StartAngle());
        }
    }
    return 0;
}
