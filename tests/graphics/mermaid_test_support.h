#pragma once

#include "chart_test_support.h"

#include "lumora/graphics/mermaid/mermaid_layout.h"
#include "lumora/graphics/mermaid/mermaid_parser.h"

#include <QString>
#include <gtest/gtest.h>

namespace Lumora::Testing {

// The model of a diagram text, or null when it is none.
inline IMermaidModelPtr MermaidOf(const QString& text) {
    IMermaidModelPtr model;
    TMermaidParser::TryBuild(text, model);
    return model;
}

// The drawing of a diagram with the fixed-metric measurer and the light theme (diagram font 13: 6.5 per
// character, line 16.25).
inline TChartDrawing DrawMermaid(const QString& text, const TLayoutRectF& bounds = {0, 0, 400, 400}) {
    const IMermaidModelPtr model = MermaidOf(text);
    EXPECT_TRUE(model) << text.toStdString();
    TFixedMetricsMeasurer measurer;
    return model ? TChartDrawing{TMermaidLayouter::BuildDisplayItems(*model, bounds, TMarkdownTheme::CreateLight(),
                                                                     measurer, nullptr)}
                 : TChartDrawing{};
}

inline float MermaidHeight(const QString& text, float width = 400) {
    const IMermaidModelPtr model = MermaidOf(text);
    EXPECT_TRUE(model) << text.toStdString();
    TFixedMetricsMeasurer measurer;
    return model ? TMermaidLayouter::PreferredHeight(*model, width, TMarkdownTheme::CreateLight(), measurer) : -1;
}

constexpr float DiagramLine = 16.25f;
constexpr uint32_t NodeFill = 0xFFF6F8FA;   // the light theme's code background
constexpr uint32_t InkColor = 0xFF374151;   // its chart text colour
constexpr uint32_t PaperColor = 0xFFFFFFFF; // its background

} // namespace Lumora::Testing
