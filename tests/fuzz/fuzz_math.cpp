// Parse and layout of any formula text with the fixed-metric measurer, in both styles, drawn through an
// extension canvas; the chemistry translation of the same text too. The first byte picks the style and the
// font size; the rest is the formula.
// fuzz-links: lumora_layout
// fuzz-max-len: 4096
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/math/math_chemistry.h"
#include "lumora/layout/math/math_layout.h"
#include "lumora/layout/math/math_syntax.h"
#include "lumora/layout/overrides/extension_canvas.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QString formula =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    TMathChemistry::ToTeX(formula);
    const IMathNodePtr root = TMathParser::Parse(formula);
    TFixedMetricsMeasurer measurer;
    // 0 to 63.5 px in halves, so that a zero size and fractional sizes occur.
    const float fontSize = static_cast<float>(flags >> 1) / 2.0f;
    const TMathLayoutOptions options =
        TMathLayoutOptions::Create(TMarkdownFontStyle::Create(QStringLiteral("math"), fontSize, false, false),
                                   0xFF000000, 0xFFCF222E, (flags & 1) != 0);
    const IMathLayoutPtr layout = TMathLayouter::LayoutNode(root, options, measurer);
    if (!std::isfinite(layout->GetWidth()) || !std::isfinite(layout->GetAscent()) ||
        !std::isfinite(layout->GetDescent()))
        std::abort();
    std::vector<IDisplayItemPtr> items;
    TDisplayListExtensionCanvas canvas(measurer, items, nullptr, TDisplayTextRunRole::Drawing);
    layout->Draw(canvas, 10, 20);
    return 0;
}
