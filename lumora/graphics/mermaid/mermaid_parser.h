#pragma once

#include "lumora/graphics/mermaid/mermaid_model.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace Lumora {

// Reads the diagram subset: flowcharts ("flowchart", "graph"), sequence diagrams ("sequenceDiagram") and pies
// ("pie"). All or nothing: one line outside the subset and there is no model; nothing is reported.
class TMermaidParser {
public:
    TMermaidParser() = delete;

    // Model is cleared first and set only on success; never raises for any text.
    static bool TryBuild(const QString& literal, IMermaidModelPtr& model);

private:
    static bool BuildFlowchart(TMermaidModel& model, const QString& rest, const std::vector<QStringView>& body);
    static bool BuildSequence(TMermaidModel& model, const std::vector<QStringView>& body);
    static bool BuildPie(TMermaidModel& model, const QString& rest, const std::vector<QStringView>& body);
};

} // namespace Lumora
