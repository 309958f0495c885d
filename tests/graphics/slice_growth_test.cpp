/*
 * Hands two callbacks to the slice-growth check, each taking a Markdown source string. The first
 * parses the source and offers each code block's literal to the chart and Mermaid parsers, and the
 * second lays out the source and dumps its display list. The block overrides belong to
 * TMarkdownLayoutEngine itself, not to an instance, so they must be registered before the check
 * runs and cleared afterwards, or they would reach later tests.
 */
#include "chart_test_support.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/graphics/chart/chart_parser.h"
#include "lumora/graphics/mermaid/mermaid_block_override.h"
#include "lumora/graphics/mermaid/mermaid_layout.h"
#include "lumora/graphics/mermaid/mermaid_parser.h"
#include "lumora/layout/display/display_list_dump.h"
#include "lumora/layout/engine/layout_engine.h"
#include "tests/support/slice_growth.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::ExpectStagesAllocateOnlyForTheirText;
using Lumora::Testing::LayoutAsShown;

// Charts and diagrams read their code blocks' literals: parsed to models on their own, and laid out and
// drawn as the editor and the viewer show them.
TEST(SliceGrowth, ChartsAndDiagramsOfADocumentDeepInALargeSourceAllocateOnlyForTheirText) {
    TMarkdownLayoutEngine::ClearBlockOverrides();
    RegisterChartAndDiagramOverrides();
    ExpectStagesAllocateOnlyForTheirText({
        {"models",
         [](const QString& s) {
             const IMarkdownDocumentPtr document = TMarkdown::Parse(s, TMarkdownDialect::Gfm);
             std::vector<IMarkdownNodePtr> stack{document};
             while (!stack.empty()) {
                 // Copies the pointer, because pop_back destroys the stack's own element while the
                 // node is still needed below.
                 const IMarkdownNodePtr node = stack.back();
                 stack.pop_back();
                 if (const auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node)) {
                     IChartModelPtr chart;
                     // Both parsers see each literal whatever its language tag; their results are
                     // ignored because only the work matters here.
                     TChartParser::TryBuildModel(code->GetLiteral(), chart);
                     IMermaidModelPtr diagram;
                     TMermaidParser::TryBuild(code->GetLiteral(), diagram);
                 }
                 for (int i = 0; i < node->GetChildCount(); ++i)
                     stack.push_back(node->GetChild(i));
             }
         }},
        {"layout and dump",
         [](const QString& s) {
             for (const float width : {672.0f, 120.0f})
                 DumpDisplayList(*LayoutAsShown(s, width));
         }},
    });
    TMarkdownLayoutEngine::ClearBlockOverrides();
}

} // namespace
