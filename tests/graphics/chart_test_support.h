#pragma once

#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/chart/chart_layout.h"
#include "lumora/graphics/chart/chart_parser.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/overrides/layout_document_processors.h"
#include "lumora/layout/theme/theme.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace Lumora::Testing {

// The model of a chart description, or null when it is none.
inline IChartModelPtr ChartOf(const QString& json) {
    IChartModelPtr model;
    TChartParser::TryBuildModel(json, model);
    return model;
}

// {"type":"chart","data":{"type":KIND,"data":DATA,"options":OPTIONS}} with DATA and OPTIONS as JSON text.
inline QString ChartJson(const QString& kind, const QString& data, const QString& options = QString()) {
    QString json = QStringLiteral("{\"type\":\"chart\",\"data\":{\"type\":\"%1\",\"data\":%2").arg(kind, data);
    if (!options.isEmpty())
        json += QStringLiteral(",\"options\":") + options;
    return json + QStringLiteral("}}");
}

// The drawing of a chart with the fixed-metric measurer and the light theme (text font 11: 5.5 per
// character, line 13.75).
struct TChartDrawing {
    std::vector<IDisplayItemPtr> Items;

    template <class T> std::vector<std::shared_ptr<T>> All() const {
        std::vector<std::shared_ptr<T>> found;
        for (const IDisplayItemPtr& item : Items)
            if (auto typed = std::dynamic_pointer_cast<T>(item))
                found.push_back(typed);
        return found;
    }
    // Filled rectangles of that colour, in drawing order.
    std::vector<TLayoutRectF> Boxes(uint32_t color) const {
        std::vector<TLayoutRectF> boxes;
        for (const auto& box : All<IDisplayRectangle>())
            if (box->FillColor() == color)
                boxes.push_back(box->Bounds());
        return boxes;
    }
    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const auto& run : All<IDisplayTextRun>())
            texts.push_back(run->Text());
        return texts;
    }
};

inline TChartDrawing DrawChart(const IChartModel& model, const TLayoutRectF& bounds,
                               const TMarkdownTheme& theme = TMarkdownTheme::CreateLight(),
                               const TChartLayoutOptions& options = {}) {
    TFixedMetricsMeasurer measurer;
    return {TChartLayouter::BuildDisplayItems(model, bounds, theme, measurer, nullptr, options)};
}

inline TChartDrawing DrawChart(const QString& json, float width = 640, float height = 1000) {
    const IChartModelPtr model = ChartOf(json);
    EXPECT_TRUE(model) << json.toStdString();
    return model ? DrawChart(*model, {0, 0, width, height}) : TChartDrawing{};
}

// The models that a Markdown text's blocks carry once process ran over it, in document order.
template <class TModelPtr, class TProcess, class TTryGet>
std::vector<TModelPtr> ModelsIn(const QString& markdown, TProcess process, TTryGet tryGetModel) {
    const IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    process(document);
    std::vector<TModelPtr> models;
    std::vector<IMarkdownNodePtr> stack{document};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        TModelPtr model;
        if (tryGetModel(node, model))
            models.push_back(model);
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return models;
}

// Parsed and laid out as the viewer model does it (the registered layout document processors first), with
// the light theme and by default the fixed-metric measurer.
inline IMarkdownDisplayListPtr
LayoutAsShown(const QString& markdown, float width,
              const ITextMeasurerPtr& measurer = std::make_shared<TFixedMetricsMeasurer>()) {
    const IMarkdownDocumentPtr document = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    return TMarkdownLayoutEngine::LayoutDocument(document, width, TMarkdownTheme::CreateLight(), measurer);
}

constexpr uint32_t FirstPaletteColor = 0xFF4E79A7;
constexpr uint32_t SecondPaletteColor = 0xFFF28E2B;

} // namespace Lumora::Testing
