#include "lumora/layout/display/display_list_dump.h"

#include "lumora/core/base/format.h"

#include <array>
#include <charconv>

namespace Lumora {

QString LayoutNumberText(float value) {
    if (value == 0)
        return QStringLiteral("0"); // -0 reads as 0 and would only make dumps differ
    // Fixed notation with the shortest digits that round-trip; a float needs at most 39 integer digits
    // plus 45 fraction digits.
    std::array<char, 128> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString LayoutPointText(const TLayoutPointF& point) {
    return FormatText(QStringLiteral("(%s,%s)"), {LayoutNumberText(point.X), LayoutNumberText(point.Y)});
}

QString LayoutRectText(const TLayoutRectF& rect) {
    return FormatText(QStringLiteral("(%s,%s,%s,%s)"), {LayoutNumberText(rect.Left), LayoutNumberText(rect.Top),
                                                        LayoutNumberText(rect.Right), LayoutNumberText(rect.Bottom)});
}

QString LayoutPointsText(const std::vector<TLayoutPointF>& points) {
    QString text = QStringLiteral("[");
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            text += u' ';
        text += LayoutPointText(points[i]);
    }
    return text + u']';
}

QString LayoutColorText(uint32_t color) {
    return FormatText(QStringLiteral("#%.8x"), {int64_t(color)});
}

QString LayoutQuotedText(const QString& text) {
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            quoted += QStringLiteral("\\\\");
            break;
        case u'"':
            quoted += QStringLiteral("\\\"");
            break;
        case u'\n':
            quoted += QStringLiteral("\\n");
            break;
        case u'\r':
            quoted += QStringLiteral("\\r");
            break;
        case u'\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

QString LayoutFontText(const TMarkdownFontStyle& font) {
    QString text = LayoutQuotedText(font.FamilyName) + u' ' + LayoutNumberText(font.Size);
    if (font.Bold)
        text += QStringLiteral(" bold");
    if (font.Italic)
        text += QStringLiteral(" italic");
    if (font.Underline)
        text += QStringLiteral(" underline");
    if (font.Strikeout)
        text += QStringLiteral(" strikeout");
    return text;
}

namespace {

template <size_t N, class E> QString EnumName(const std::array<const char*, N>& names, E value) {
    const auto index = static_cast<size_t>(value);
    if (index < N)
        return QString::fromLatin1(names[index]);
    return FormatText(QStringLiteral("(%d)"), {int64_t(index)});
}

QString BoolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ItemFields(const IDisplayItem& item) {
    const auto field = [](const char* name, const QString& value) {
        return u' ' + QString::fromLatin1(name) + u'=' + value;
    };
    QString text;
    if (const auto* run = dynamic_cast<const IDisplayTextRun*>(&item)) {
        text += field("text", LayoutQuotedText(run->GetText()));
        text += field("font", LayoutFontText(run->GetFont()));
        text += field("color", LayoutColorText(run->GetColor()));
        text += field("baseline", LayoutNumberText(run->GetBaseline()));
        text += field("offset", QString::number(run->GetStartOffset()));
        text += field("role", DisplayTextRunRoleName(run->GetRole()));
        text += field("join", DisplayTextJoinName(run->GetJoin()));
        text += field("indent", QString::number(run->GetIndentLevel()));
    } else if (const auto* rect = dynamic_cast<const IDisplayRectangle*>(&item)) {
        text += field("fill", LayoutColorText(rect->GetFillColor()));
        text += field("stroke", LayoutColorText(rect->GetStrokeColor()));
        text += field("strokeWidth", LayoutNumberText(rect->GetStrokeWidth()));
    } else if (const auto* line = dynamic_cast<const IDisplayLine*>(&item)) {
        text += field("from", LayoutPointText(line->GetStartPoint()));
        text += field("to", LayoutPointText(line->GetEndPoint()));
        text += field("color", LayoutColorText(line->GetColor()));
        text += field("strokeWidth", LayoutNumberText(line->GetStrokeWidth()));
    } else if (const auto* image = dynamic_cast<const IDisplayImage*>(&item)) {
        text += field("source", LayoutQuotedText(image->GetSource()));
        text += field("alt", LayoutQuotedText(image->GetAltText()));
    } else if (const auto* checkbox = dynamic_cast<const IDisplayCheckbox*>(&item)) {
        text += field("checked", BoolText(checkbox->GetChecked()));
    } else if (const auto* wedge = dynamic_cast<const IDisplayWedge*>(&item)) {
        text += field("center", LayoutPointText(wedge->GetCenter()));
        text += field("outer", LayoutNumberText(wedge->GetOuterRadius()));
        text += field("inner", LayoutNumberText(wedge->GetInnerRadius()));
        text += field("start", LayoutNumberText(wedge->GetStartAngle()));
        text += field("sweep", LayoutNumberText(wedge->GetSweepAngle()));
        text += field("fill", LayoutColorText(wedge->GetFillColor()));
        text += field("stroke", LayoutColorText(wedge->GetStrokeColor()));
        text += field("strokeWidth", LayoutNumberText(wedge->GetStrokeWidth()));
    } else if (const auto* polygon = dynamic_cast<const IDisplayPolygon*>(&item)) {
        std::vector<TLayoutPointF> points;
        for (int i = 0; i < polygon->GetPointCount(); ++i)
            points.push_back(polygon->GetPoint(i));
        text += field("points", LayoutPointsText(points));
        text += field("fill", LayoutColorText(polygon->GetFillColor()));
        text += field("stroke", LayoutColorText(polygon->GetStrokeColor()));
        text += field("strokeWidth", LayoutNumberText(polygon->GetStrokeWidth()));
    } else if (const auto* disclosure = dynamic_cast<const IDisplayDisclosure*>(&item)) {
        text += field("key", QString::number(disclosure->GetKey()));
        text += field("open", BoolText(disclosure->GetIsOpen()));
        text += field("marker", LayoutRectText(disclosure->GetMarker()));
        text += field("color", LayoutColorText(disclosure->GetColor()));
    }
    return text;
}

} // namespace

QString DisplayItemKindName(TDisplayItemKind kind) {
    static constexpr std::array<const char*, DisplayItemKindCount> names{
        "TextRun", "Rectangle", "Line", "Image", "Checkbox", "Wedge", "Polygon", "Disclosure"};
    return EnumName(names, kind);
}

QString DisplayTextRunRoleName(TDisplayTextRunRole role) {
    static constexpr std::array<const char*, DisplayTextRunRoleCount> names{"Text", "Drawing", "Source", "Marker"};
    return EnumName(names, role);
}

QString DisplayTextJoinName(TDisplayTextJoin join) {
    static constexpr std::array<const char*, DisplayTextJoinCount> names{"None",      "Adjacent",  "Space",    "Tab",
                                                                         "HardBreak", "LineBreak", "BlankLine"};
    return EnumName(names, join);
}

QString DumpDisplayList(const IMarkdownDisplayList& displayList) {
    QString text =
        FormatText(QStringLiteral("list width=%s content=%s height=%s blocks=%d items=%d\n"),
                   {LayoutNumberText(displayList.GetWidth()), LayoutNumberText(displayList.GetContentWidth()),
                    LayoutNumberText(displayList.GetHeight()), int64_t(displayList.GetBlockCount()),
                    int64_t(displayList.GetItemCount())});
    for (int i = 0; i < displayList.GetBlockCount(); ++i) {
        const auto block = displayList.GetBlock(i);
        text += FormatText(QStringLiteral("block %d top=%s height=%s first=%d count=%d\n"),
                           {int64_t(i), LayoutNumberText(block.Top), LayoutNumberText(block.Height),
                            int64_t(block.FirstItemIndex), int64_t(block.ItemCount)});
    }
    for (int i = 0; i < displayList.GetItemCount(); ++i) {
        const auto item = displayList.GetItem(i);
        if (!item) {
            text += FormatText(QStringLiteral("item %d null\n"), {int64_t(i)});
            continue;
        }
        const auto bounds = item->GetBounds();
        text += FormatText(QStringLiteral("item %d %s x=%s y=%s w=%s h=%s"),
                           {int64_t(i), DisplayItemKindName(item->GetKind()), LayoutNumberText(bounds.Left),
                            LayoutNumberText(bounds.Top), LayoutNumberText(bounds.Width()),
                            LayoutNumberText(bounds.Height())});
        text += ItemFields(*item) + u'\n';
    }
    return text;
}

} // namespace Lumora
