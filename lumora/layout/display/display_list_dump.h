#pragma once

#include "lumora/layout/display/display_list.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

namespace Lumora {

// Text forms shared by the display-list dump and the recording painter, so that both read alike.

// The shortest decimal that reads back to the same float, without exponent ("8", "0.1", "-2.5").
QString LayoutNumberText(float value);
// "(x,y)"
QString LayoutPointText(const TLayoutPointF& point);
// "(left,top,right,bottom)"
QString LayoutRectText(const TLayoutRectF& rect);
// "[(x,y) (x,y) ...]"
QString LayoutPointsText(const std::vector<TLayoutPointF>& points);
// "#AARRGGBB"
QString LayoutColorText(uint32_t color);
// In double quotes; backslash, quote, line feed, carriage return and tab escaped with a backslash.
QString LayoutQuotedText(const QString& text);
// "\"Family\" 16" followed by " bold", " italic", " underline", " strikeout" as set.
QString LayoutFontText(const TMarkdownFontStyle& font);

// The same forms appended to out, for text built field by field without a string per field.
void AppendLayoutNumber(QString& out, float value);
void AppendLayoutPoint(QString& out, const TLayoutPointF& point);
void AppendLayoutRect(QString& out, const TLayoutRectF& rect);
void AppendLayoutColor(QString& out, uint32_t color);
void AppendLayoutQuoted(QString& out, QStringView text);
void AppendLayoutFont(QString& out, const TMarkdownFontStyle& font);

// Enumeration names; a value outside the enumeration gives its number in parentheses.
QString DisplayItemKindName(TDisplayItemKind kind);
QString DisplayTextRunRoleName(TDisplayTextRunRole role);
QString DisplayTextJoinName(TDisplayTextJoin join);

// One line per fact, each ending with a line feed:
//   list width=<w> content=<c> height=<h> blocks=<b> items=<n>
//   block <i> top=<t> height=<h> first=<f> count=<c>
//   item <i> <Kind> x=<x> y=<y> w=<w> h=<h> <fields of the kind>
QString DumpDisplayList(const IMarkdownDisplayList& displayList);

// Receives text piece by piece; each piece ends at the end of a line.
using TLayoutTextSink = std::function<void(QStringView text)>;
// The same dump handed to sink a few ten thousand characters at a time, so that a long list is never held
// as one string.
void DumpDisplayList(const IMarkdownDisplayList& displayList, const TLayoutTextSink& sink);

} // namespace Lumora
