// Chart descriptions through the parser and the layout of every chart kind, with the fixed-metric measurer.
// The first two bytes give the width, the third the theme and layout options; the rest is the text of a
// fenced code block. No drawn coordinate may be NaN or infinite.
// fuzz-links: lumora_graphics
// fuzz-max-len: 16384
#include "lumora/graphics/chart/chart_layout.h"
#include "lumora/graphics/chart/chart_parser.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/theme/theme.h"

#include "fuzz_drawing.h"

#include <cstdint>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LumoraFuzz::TDrawnInput input;
    if (!LumoraFuzz::ReadDrawnInput(data, size, input))
        return 0;
    IChartModelPtr model;
    if (!TChartParser::TryBuildModel(input.Literal, model))
        return 0;

    TMarkdownTheme theme = (input.Flags & 1) ? TMarkdownTheme::CreateDark() : TMarkdownTheme::CreateLight();
    if (input.Flags & 2)
        theme.SetChartPalette({});
    TChartLayoutOptions options;
    if (input.Flags & 4)
        options.AspectRatio = 0.25f + (input.Flags >> 5);
    if (input.Flags & 8)
        options.BarRowHeightFactor = 0.5f + (input.Flags >> 5);
    if (input.Flags & 16)
        options.BarFillFactor = (input.Flags >> 5) * 0.2f;
    TFixedMetricsMeasurer measurer;
    const float height = (input.Flags & 32) ? input.Width / 3 : 100000;
    const std::vector<IDisplayItemPtr> items =
        TChartLayouter::BuildDisplayItems(*model, {0, 0, input.Width, height}, theme, measurer, nullptr, options);
    LumoraFuzz::CheckFiniteItems(items);
    return 0;
}
