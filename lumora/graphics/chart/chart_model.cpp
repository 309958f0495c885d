/*
 * Holds the out-of-line parts of the chart model: the normalising constructor of a dataset and the
 * getters that take an index. Every indexed getter goes through one shared check, so a bad index
 * raises EMarkdownError instead of reading past a vector. Number formatting sits here too, because
 * labels built from JSON numbers use it.
 */
#include "lumora/graphics/chart/chart_model.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <QLocale>
#include <algorithm>

namespace Lumora {

namespace {

// Checks a 0-based index against a count; what names the entries in the message ("value", "label").
template <class T> const T& Checked(const std::vector<T>& entries, int index, const char* what) {
    // An empty list rejects every index. The reference returned below points into the vector, but
    // the getters hand out copies, so no caller keeps it.
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        throw EMarkdownError(
            FormatText("Chart %s index %d is out of range for %d entries",
                       {QString::fromLatin1(what), static_cast<int64_t>(index), static_cast<int64_t>(entries.size())}));
    return entries[static_cast<size_t>(index)];
}

} // namespace

TChartDataset::TChartDataset(const QString& caption, std::vector<double> values, std::vector<uint32_t> backgroundColors,
                             std::vector<uint32_t> borderColors, bool fill, std::vector<double> pointsX,
                             std::vector<double> pointsY)
    : FLabel(caption), FValues(std::move(values)), FBackgroundColors(std::move(backgroundColors)),
      FBorderColors(std::move(borderColors)), FFill(fill), FPointsX(std::move(pointsX)), FPointsY(std::move(pointsY)) {
    // Measures the members, as the parameters have been moved from. Three x and two y values leave
    // two points, which lets GetPointCount look at FPointsX alone and still bound GetPointY.
    const size_t points = std::min(FPointsX.size(), FPointsY.size());
    FPointsX.resize(points);
    FPointsY.resize(points);
}

double TChartDataset::GetValue(int index) const {
    return Checked(FValues, index, "value");
}

uint32_t TChartDataset::GetBackgroundColor(int index) const {
    return Checked(FBackgroundColors, index, "background colour");
}

uint32_t TChartDataset::GetBorderColor(int index) const {
    return Checked(FBorderColors, index, "border colour");
}

double TChartDataset::GetPointX(int index) const {
    return Checked(FPointsX, index, "point");
}

double TChartDataset::GetPointY(int index) const {
    return Checked(FPointsY, index, "point");
}

QString TChartModel::GetLabel(int index) const {
    return Checked(FLabels, index, "label");
}

IChartDatasetPtr TChartModel::GetDataset(int index) const {
    return Checked(FDatasets, index, "dataset");
}

QString ChartNumberText(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace Lumora
