#pragma once

#include "lumora/graphics/chart/chart_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Lumora {

// Blanks and control characters (everything up to U+0020) removed at both ends.
QStringView TrimmedText(QStringView text);
// A decimal number with "." as the separator whatever the locale: an optional sign, digits with an optional
// fraction (or a fraction alone), an optional exponent. False for anything else and for infinite values.
bool TryParseDecimal(QStringView text, double& value);

// Reads the JSON chart description of a fenced code block:
//   {"type": "chart", "data": {"type": KIND, "data": {"labels": [...], "datasets": [...]}, "options": {...}}}
// Nothing here raises for bad input: a text that is not such a description is no chart, and bad colours,
// labels and data entries degrade to empty, 0 or transparent.
class TChartParser {
public:
    TChartParser() = delete;

    // The whole description; model is cleared first and set only on success.
    static bool TryBuildModel(const QString& literal, IChartModelPtr& model);
    // "bar", "line", "pie", "doughnut", "radar" or "scatter", blanks around it and letter case ignored.
    static bool TryChartKind(const QString& value, TChartKind& kind);
    // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(r, g, b)" or "rgba(r, g, b, a)"; color is 0 on failure.
    static bool TryParseColor(const QString& value, uint32_t& color);
    // A colour string gives one colour (none when it does not parse); an array gives one colour per element,
    // 0 for an element that is not a colour string, so positions stay aligned with the data.
    static std::vector<uint32_t> ReadColors(const QJsonValue& value);
    // One number per element, 0 for an element that is no number.
    static std::vector<double> ReadValues(const QJsonArray& value);
    // Numbers become values, objects become points from their "x" and "y" (0 where missing or no number),
    // anything else the value 0.
    static void ReadData(const QJsonArray& value, std::vector<double>& values, std::vector<double>& pointsX,
                         std::vector<double>& pointsY);
    static IChartDatasetPtr ReadDataset(const QJsonObject& value);
    static void ReadOptions(const QJsonObject& options, TChartModel& model);
    static void BuildLabels(const QJsonObject& data, TChartModel& model);
    static void BuildDatasets(const QJsonArray& datasets, TChartModel& model);
};

} // namespace Lumora
