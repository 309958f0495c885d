#pragma once

#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/display/painter.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Lumora {

// A painter for tests: measures with the fixed metrics and records each drawing and state call as one line,
// the operation's name followed by its arguments in the text forms of the display-list dump, for example
//   FillRect (0,0,100,50) #FFFFFFFF
//   DrawTextRun (10,20) "Hi" "Sans" 16 bold #FF000000
//   DrawPolygon [(0,0) (4,0) (2,3)] #FF000000 1
// Measuring calls are recorded only when asked for (SetRecordMeasuring), as they paint nothing.
class TRecordingPainter : public TFixedMetricsMeasurer, public virtual IPainter {
public:
    TLayoutSizeF MeasureText(const QString& text, const TMarkdownFontStyle& font) override;
    float LineHeight(const TMarkdownFontStyle& font) override;
    float Baseline(const TMarkdownFontStyle& font) override;

    void DrawTextRun(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                     uint32_t color) override;
    void FillRect(const TLayoutRectF& bounds, uint32_t color) override;
    void DrawRect(const TLayoutRectF& bounds, uint32_t color, float strokeWidth) override;
    void DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                  float strokeWidth) override;
    void DrawImage(const TLayoutRectF& bounds, const QString& source, const TLayoutRectF& sourceRect) override;
    void FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t color) override;
    void DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                   float sweepAngle, uint32_t color, float strokeWidth) override;
    void FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) override;
    void DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float strokeWidth) override;
    void SaveState() override;
    void SetClip(const TLayoutRectF& bounds) override;
    void RestoreState() override;

    const QStringList& Calls() const { return FCalls; }
    void ClearCalls() { FCalls.clear(); }
    // SaveState calls not yet matched by RestoreState.
    int StateDepth() const { return FStateDepth; }
    void SetRecordMeasuring(bool value) { FRecordMeasuring = value; }
    // Called with each recorded line after it was recorded; a test may throw from it to make the painter fail.
    std::function<void(const QString& call)> OnCall;

private:
    void Record(const QString& call);

    QStringList FCalls;
    int FStateDepth = 0;
    bool FRecordMeasuring = false;
};

} // namespace Lumora
