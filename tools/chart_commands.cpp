// Commands over the chart extension: chart.
#include "tools/core/tool_support.h"

#include "lumora/core/base/format.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "lumora/layout/display/display_list_dump.h"

#include <vector>

using namespace Lumora;
using namespace LumoraTool;

namespace {

// The names are picked by ordinal, so their order must follow the TChartKind enumerators. The
// array is sized by ChartKindCount: a surplus name does not compile, while a missing one would
// leave a null entry inside the range that is accepted. A value outside the range prints as its
// number, so -1 gives "(-1)".
QString ChartKindName(TChartKind kind) {
    static const char* const names[ChartKindCount] = {"Bar", "Line", "Pie", "Doughnut", "Radar", "Scatter"};
    const int ordinal = static_cast<int>(kind);
    return ordinal >= 0 && ordinal < ChartKindCount ? QString::fromLatin1(names[ordinal])
                                                    : FormatText(QStringLiteral("(%d)"), {int64_t(ordinal)});
}

// The switch has no default, so a compiler that checks enumerations can point out an unhandled
// position; at run time such a value falls through to its number in parentheses.
QString LegendPositionName(TChartLegendPosition position) {
    switch (position) {
    case TChartLegendPosition::Top:
        return QStringLiteral("Top");
    case TChartLegendPosition::Left:
        return QStringLiteral("Left");
    case TChartLegendPosition::Bottom:
        return QStringLiteral("Bottom");
    case TChartLegendPosition::Right:
        return QStringLiteral("Right");
    }
    return FormatText(QStringLiteral("(%d)"), {int64_t(position)});
}

QString BoolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent bound prints as "none", which keeps it apart from a bound that is set to 0.
QString ScaleEnd(bool present, double value) {
    return present ? ChartNumberText(value) : QStringLiteral("none");
}

void PrintModel(const IChartModel& model) {
    Out() << "  kind " << ChartKindName(model.GetChartKind()) << '\n';
    Out() << "  title " << LayoutQuotedText(model.GetTitle()) << " visible=" << BoolText(model.GetTitleVisible())
          << '\n';
    Out() << "  legend visible=" << BoolText(model.GetLegendVisible())
          << " position=" << LegendPositionName(model.GetLegendPosition()) << '\n';
    Out() << "  stacked=" << BoolText(model.GetStacked()) << " horizontal=" << BoolText(model.GetHorizontal())
          << " min=" << ScaleEnd(model.GetHasScaleMin(), model.GetScaleMin())
          << " max=" << ScaleEnd(model.GetHasScaleMax(), model.GetScaleMax()) << '\n';
    Out() << "  labels";
    for (int i = 0; i < model.GetLabelCount(); ++i)
        Out() << ' ' << LayoutQuotedText(model.GetLabel(i));
    Out() << '\n';
    // Datasets are numbered from 0 here, unlike the charts, which Chart numbers from 1.
    for (int d = 0; d < model.GetDatasetCount(); ++d) {
        const IChartDatasetPtr dataset = model.GetDataset(d);
        Out() << "  dataset " << d << ' ' << LayoutQuotedText(dataset->GetLabel())
              << " fill=" << BoolText(dataset->GetFill()) << '\n';
        Out() << "    values";
        for (int i = 0; i < dataset->GetValueCount(); ++i)
            Out() << ' ' << ChartNumberText(dataset->GetValue(i));
        // Values and points are both listed whatever the chart kind; a list without entries leaves
        // just its heading word, so each dataset takes the same number of lines.
        Out() << "\n    points";
        for (int i = 0; i < dataset->GetPointCount(); ++i)
            Out() << " (" << ChartNumberText(dataset->GetPointX(i)) << ',' << ChartNumberText(dataset->GetPointY(i))
                  << ')';
        Out() << "\n    background";
        for (int i = 0; i < dataset->GetBackgroundColorCount(); ++i)
            Out() << ' ' << LayoutColorText(dataset->GetBackgroundColor(i));
        Out() << "\n    border";
        for (int i = 0; i < dataset->GetBorderColorCount(); ++i)
            Out() << ' ' << LayoutColorText(dataset->GetBorderColor(i));
        Out() << '\n';
    }
}

// ParseSourceOptions accepts --commonmark, so the dialect is checked as well to turn that option
// into a usage error.
int Chart(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options) || options.Dialect != TMarkdownDialect::Gfm)
        return Usage();
    const QString source = ReadSource(options);
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    // This has to come before the walk, which asks TryGetModel about the nodes of the processed
    // tree.
    TChartExtension::Process(document);
    // Document order, with an explicit stack like every walk of the tree.
    std::vector<IMarkdownNodePtr> stack{document};
    int count = 0;
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        IChartModelPtr model;
        if (TChartExtension::TryGetModel(node, model)) {
            // The pre-increment numbers the charts from 1 in document order, counting only nodes
            // that have a model.
            Out() << "chart " << ++count << " line " << SourceLineOf(source, node->GetSegment().StartOffset) << '\n';
            PrintModel(*model);
        }
        // Pushing from last to first makes the first child come off next: children A, B, C go on
        // as C, B, A, and A's whole subtree is visited before B. Null children are left out
        // because each popped node is dereferenced.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            if (IMarkdownNodePtr child = node->GetChild(i))
                stack.push_back(std::move(child));
    }
    return 0;
}

// Constructing this object adds the command to the table; nothing else in the file calls Chart.
const TToolCommandRegistration ChartCommand{
    {"chart",
     "  chart [FILE|-]   print the chart models of a Markdown file (GFM): kind, title, legend, flags,\n"
     "                   labels and each dataset's values, points and colours (#AARRGGBB)\n",
     nullptr, Chart}};

} // namespace
