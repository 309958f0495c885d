#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

enum class TChartKind : uint8_t { Bar, Line, Pie, Doughnut, Radar, Scatter };
constexpr int ChartKindCount = 6;

enum class TChartLegendPosition : uint8_t { Top, Left, Bottom, Right };

// One series of a chart. The indexed getters raise EMarkdownError for an index outside 0..count - 1.
// Colours are ARGB; the point lists are always of one length.
class IChartDataset : public virtual IInterface {
public:
    virtual QString GetLabel() const = 0;
    virtual int GetValueCount() const = 0;
    virtual double GetValue(int index) const = 0;
    virtual int GetBackgroundColorCount() const = 0;
    virtual uint32_t GetBackgroundColor(int index) const = 0;
    virtual int GetBorderColorCount() const = 0;
    virtual uint32_t GetBorderColor(int index) const = 0;
    virtual bool GetFill() const = 0;
    virtual int GetPointCount() const = 0;
    virtual double GetPointX(int index) const = 0;
    virtual double GetPointY(int index) const = 0;
};

using IChartDatasetPtr = std::shared_ptr<IChartDataset>;

class TChartDataset final : public IChartDataset {
public:
    TChartDataset() = default;
    // The point lists are cut to the shorter of the two.
    TChartDataset(const QString& caption, std::vector<double> values, std::vector<uint32_t> backgroundColors,
                  std::vector<uint32_t> borderColors, bool fill, std::vector<double> pointsX,
                  std::vector<double> pointsY);

    QString GetLabel() const override { return FLabel; }
    int GetValueCount() const override { return static_cast<int>(FValues.size()); }
    double GetValue(int index) const override;
    int GetBackgroundColorCount() const override { return static_cast<int>(FBackgroundColors.size()); }
    uint32_t GetBackgroundColor(int index) const override;
    int GetBorderColorCount() const override { return static_cast<int>(FBorderColors.size()); }
    uint32_t GetBorderColor(int index) const override;
    bool GetFill() const override { return FFill; }
    int GetPointCount() const override { return static_cast<int>(FPointsX.size()); }
    double GetPointX(int index) const override;
    double GetPointY(int index) const override;

private:
    QString FLabel;
    std::vector<double> FValues;
    std::vector<uint32_t> FBackgroundColors;
    std::vector<uint32_t> FBorderColors;
    bool FFill = false;
    std::vector<double> FPointsX;
    std::vector<double> FPointsY;
};

// An immutable chart description. The indexed getters raise EMarkdownError for an index outside
// 0..count - 1.
class IChartModel : public virtual IInterface {
public:
    virtual TChartKind GetChartKind() const = 0;
    virtual QString GetTitle() const = 0;
    virtual bool GetTitleVisible() const = 0;
    virtual bool GetLegendVisible() const = 0;
    virtual TChartLegendPosition GetLegendPosition() const = 0;
    virtual bool GetStacked() const = 0;
    virtual bool GetHorizontal() const = 0;
    virtual bool GetHasScaleMin() const = 0;
    virtual double GetScaleMin() const = 0;
    virtual bool GetHasScaleMax() const = 0;
    virtual double GetScaleMax() const = 0;
    virtual int GetLabelCount() const = 0;
    virtual QString GetLabel(int index) const = 0;
    virtual int GetDatasetCount() const = 0;
    virtual IChartDatasetPtr GetDataset(int index) const = 0;
};

using IChartModelPtr = std::shared_ptr<IChartModel>;

// Filled only by TChartParser; a new model has every field zero, false or empty.
class TChartModel final : public IChartModel {
public:
    TChartKind GetChartKind() const override { return FChartKind; }
    QString GetTitle() const override { return FTitle; }
    bool GetTitleVisible() const override { return FTitleVisible; }
    bool GetLegendVisible() const override { return FLegendVisible; }
    TChartLegendPosition GetLegendPosition() const override { return FLegendPosition; }
    bool GetStacked() const override { return FStacked; }
    bool GetHorizontal() const override { return FHorizontal; }
    bool GetHasScaleMin() const override { return FHasScaleMin; }
    double GetScaleMin() const override { return FScaleMin; }
    bool GetHasScaleMax() const override { return FHasScaleMax; }
    double GetScaleMax() const override { return FScaleMax; }
    int GetLabelCount() const override { return static_cast<int>(FLabels.size()); }
    QString GetLabel(int index) const override;
    int GetDatasetCount() const override { return static_cast<int>(FDatasets.size()); }
    IChartDatasetPtr GetDataset(int index) const override;

private:
    friend class TChartParser;

    TChartKind FChartKind = TChartKind::Bar;
    QString FTitle;
    bool FTitleVisible = false;
    bool FLegendVisible = false;
    TChartLegendPosition FLegendPosition = TChartLegendPosition::Top;
    bool FStacked = false;
    bool FHorizontal = false;
    bool FHasScaleMin = false;
    double FScaleMin = 0;
    bool FHasScaleMax = false;
    double FScaleMax = 0;
    std::vector<QString> FLabels;
    std::vector<IChartDatasetPtr> FDatasets;
};

// The extension data key under which a fenced code block carries its IChartModel.
inline QString ChartModelDataKey() {
    return QStringLiteral("lumora.chart.model");
}

// The shortest text that reads back as the same number, "." as the decimal point whatever the locale
// ("2024", "0.1", "1e+21").
QString ChartNumberText(double value);

} // namespace Lumora
