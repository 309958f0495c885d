/*
 * Turns each painter call into a line of text, so that a test can compare what was painted without
 * a device. The drawing methods format their arguments in parameter order and hand the line to
 * Record, which keeps it and then tells OnCall. Nothing is clipped or left out: a call outside the
 * clip or with a transparent colour is recorded like any other. Measuring is answered by the fixed
 * metrics, whether it is recorded or not.
 */
#include "lumora/layout/display/recording_painter.h"

#include "lumora/layout/display/display_list_dump.h"

namespace Lumora {

namespace {

// Puts one blank between the parts and does not escape blanks inside them, so a part that may hold
// some, such as a text or an image source, is quoted by the caller.
QString Join(std::initializer_list<QString> parts) {
    return QStringList(parts).join(u' ');
}

} // namespace

void TRecordingPainter::Record(const QString& call) {
    // Appended before the hook runs, so a call that OnCall makes fail is still the last line in
    // the list.
    FCalls.append(call);
    if (OnCall)
        OnCall(call);
}

TLayoutSizeF TRecordingPainter::MeasureText(const QString& text, const TMarkdownFontStyle& font) {
    if (FRecordMeasuring)
        Record(Join({QStringLiteral("MeasureText"), LayoutQuotedText(text), LayoutFontText(font)}));
    // Called in either case, so the counters of the base class also grow while measuring is not
    // recorded.
    return TFixedMetricsMeasurer::MeasureText(text, font);
}

float TRecordingPainter::LineHeight(const TMarkdownFontStyle& font) {
    if (FRecordMeasuring)
        Record(Join({QStringLiteral("LineHeight"), LayoutFontText(font)}));
    return TFixedMetricsMeasurer::LineHeight(font);
}

float TRecordingPainter::Baseline(const TMarkdownFontStyle& font) {
    if (FRecordMeasuring)
        Record(Join({QStringLiteral("Baseline"), LayoutFontText(font)}));
    return TFixedMetricsMeasurer::Baseline(font);
}

void TRecordingPainter::DrawTextRun(const TLayoutPointF& topLeft, const QString& text, const TMarkdownFontStyle& font,
                                    uint32_t color) {
    Record(Join({QStringLiteral("DrawTextRun"), LayoutPointText(topLeft), LayoutQuotedText(text), LayoutFontText(font),
                 LayoutColorText(color)}));
}

void TRecordingPainter::FillRect(const TLayoutRectF& bounds, uint32_t color) {
    Record(Join({QStringLiteral("FillRect"), LayoutRectText(bounds), LayoutColorText(color)}));
}

void TRecordingPainter::DrawRect(const TLayoutRectF& bounds, uint32_t color, float strokeWidth) {
    Record(Join(
        {QStringLiteral("DrawRect"), LayoutRectText(bounds), LayoutColorText(color), LayoutNumberText(strokeWidth)}));
}

void TRecordingPainter::DrawLine(const TLayoutPointF& startPoint, const TLayoutPointF& endPoint, uint32_t color,
                                 float strokeWidth) {
    Record(Join({QStringLiteral("DrawLine"), LayoutPointText(startPoint), LayoutPointText(endPoint),
                 LayoutColorText(color), LayoutNumberText(strokeWidth)}));
}

// The source rectangle is recorded as given, also when it has no positive size and so stands for
// the whole picture.
void TRecordingPainter::DrawImage(const TLayoutRectF& bounds, const QString& source, const TLayoutRectF& sourceRect) {
    Record(Join(
        {QStringLiteral("DrawImage"), LayoutRectText(bounds), LayoutQuotedText(source), LayoutRectText(sourceRect)}));
}

// The order is centre, outer radius, inner radius, start angle, sweep, colour: a quarter pie reads
// FillWedge (50,50) 40 0 0 90 #FF0000FF.
void TRecordingPainter::FillWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                                  float sweepAngle, uint32_t color) {
    Record(Join({QStringLiteral("FillWedge"), LayoutPointText(center), LayoutNumberText(outerRadius),
                 LayoutNumberText(innerRadius), LayoutNumberText(startAngle), LayoutNumberText(sweepAngle),
                 LayoutColorText(color)}));
}

void TRecordingPainter::DrawWedge(const TLayoutPointF& center, float outerRadius, float innerRadius, float startAngle,
                                  float sweepAngle, uint32_t color, float strokeWidth) {
    Record(Join({QStringLiteral("DrawWedge"), LayoutPointText(center), LayoutNumberText(outerRadius),
                 LayoutNumberText(innerRadius), LayoutNumberText(startAngle), LayoutNumberText(sweepAngle),
                 LayoutColorText(color), LayoutNumberText(strokeWidth)}));
}

void TRecordingPainter::FillPolygon(const std::vector<TLayoutPointF>& points, uint32_t color) {
    Record(Join({QStringLiteral("FillPolygon"), LayoutPointsText(points), LayoutColorText(color)}));
}

void TRecordingPainter::DrawPolygon(const std::vector<TLayoutPointF>& points, uint32_t color, float strokeWidth) {
    Record(Join({QStringLiteral("DrawPolygon"), LayoutPointsText(points), LayoutColorText(color),
                 LayoutNumberText(strokeWidth)}));
}

void TRecordingPainter::SaveState() {
    // Changed before recording, so the depth includes this call even when OnCall throws;
    // RestoreState does the same.
    ++FStateDepth;
    Record(QStringLiteral("SaveState"));
}

void TRecordingPainter::SetClip(const TLayoutRectF& bounds) {
    Record(Join({QStringLiteral("SetClip"), LayoutRectText(bounds)}));
}

// A call without a matching SaveState raises nothing here: the depth goes from 0 to -1, which a
// test can see in StateDepth.
void TRecordingPainter::RestoreState() {
    --FStateDepth;
    Record(QStringLiteral("RestoreState"));
}

} // namespace Lumora
