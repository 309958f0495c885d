/*
 * Writes a display list as plain text: a line for the list, then the blocks, then the items, each
 * line with its fields in a fixed order. The text is built by functions that append to a caller's
 * QString, and most functions that return a QString wrap these. WriteDisplayList produces the text
 * for both DumpDisplayList overloads, which differ only in whether the buffer is emptied into a
 * sink along the way. Item fields pass through AppendField, where the C++ type of the value
 * selects its text form.
 */
#include "lumora/layout/display/display_list_dump.h"

#include <array>
#include <charconv>

namespace Lumora {

namespace {

// Takes the length explicitly, so text needs no terminating null. Bytes are read as Latin-1, one
// UTF-16 unit each, so UTF-8 sequences must not be passed here.
void AppendAscii(QString& out, const char* text, size_t length) {
    out.append(QLatin1String(text, qsizetype(length)));
}

void AppendAscii(QString& out, const char* text) {
    out.append(QLatin1String(text));
}

// The longest 64-bit values take 20 characters including a minus sign, so 24 always suffice and
// the error code of to_chars need not be read.
template <class Integer> void AppendInteger(QString& out, Integer value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    AppendAscii(out, buffer.data(), size_t(result.ptr - buffer.data()));
}

// The numeric value of the enumerator is the index into names. With the four role names, 3 gives
// "Marker" and 7 gives "(7)", so an unexpected value still shows up in the dump instead of reading
// past the array.
template <size_t N, class E> void AppendEnumName(QString& out, const std::array<const char*, N>& names, E value) {
    const auto index = static_cast<size_t>(value);
    if (index < N) {
        AppendAscii(out, names[index]);
        return;
    }
    out += u'(';
    AppendInteger(out, index);
    out += u')';
}

// Runs an appending function on a fresh string, so that the returning and the appending form of a
// value share one implementation and cannot drift apart.
template <class Append> QString TextOf(Append append) {
    QString text;
    append(text);
    return text;
}

// The order here has to follow the numeric order of the enumerators. A count raised without adding
// a name still compiles and leaves a null pointer in the last slot, so extend the table together
// with the enumeration.
constexpr std::array<const char*, DisplayItemKindCount> ItemKindNames{"TextRun",  "Rectangle", "Line",    "Image",
                                                                      "Checkbox", "Wedge",     "Polygon", "Disclosure"};
constexpr std::array<const char*, DisplayTextRunRoleCount> RoleNames{"Text", "Drawing", "Source", "Marker"};
constexpr std::array<const char*, DisplayTextJoinCount> JoinNames{"None",      "Adjacent",  "Space",    "Tab",
                                                                  "HardBreak", "LineBreak", "BlankLine"};

} // namespace

void AppendLayoutNumber(QString& out, float value) {
    // -0 compares equal to 0, so this one test catches both signs.
    if (value == 0) {
        out += u'0'; // -0 reads as 0 and would only make dumps differ
        return;
    }
    // Fixed notation with the shortest digits that round-trip; a float needs at most 39 integer digits
    // plus 45 fraction digits.
    std::array<char, 128> buffer{};
    // The float overload matters: 0.1f comes out as "0.1", whereas the same value widened to
    // double would give "0.10000000149011612".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    AppendAscii(out, buffer.data(), size_t(result.ptr - buffer.data()));
}

namespace {

// "(a,b,...)"
void AppendNumberTuple(QString& out, std::initializer_list<float> values) {
    out += u'(';
    for (const float& value : values) {
        // Finds the first element by its address, which works only because the loop variable is a
        // reference; a copy would have an address of its own and put a comma in front.
        if (&value != values.begin())
            out += u',';
        AppendLayoutNumber(out, value);
    }
    out += u')';
}

} // namespace

void AppendLayoutPoint(QString& out, const TLayoutPointF& point) {
    AppendNumberTuple(out, {point.X, point.Y});
}

// Writes the four edges, not a size: Left 10, Top 20, Right 40, Bottom 25 give "(10,20,40,25)".
// The bounds on an item line are written as x, y, w, h instead.
void AppendLayoutRect(QString& out, const TLayoutRectF& rect) {
    AppendNumberTuple(out, {rect.Left, rect.Top, rect.Right, rect.Bottom});
}

void AppendLayoutColor(QString& out, uint32_t color) {
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[9] = {'#'};
    // Fills the digits from the right: i = 0 puts the lowest four bits in text[8], i = 7 the
    // highest in text[1], and text[0] keeps the '#'. All eight digits are written, so leading
    // zeros stay: 0x00FF0000 gives "#00FF0000".
    for (int i = 0; i < 8; ++i)
        text[8 - i] = digits[(color >> (4 * i)) & 0xF];
    // The nine characters fill the array and leave no terminator, so the length has to be passed.
    AppendAscii(out, text, sizeof(text));
}

// Copies unescaped stretches in one go; start is the first character not yet copied. For a"b the
// quote at i = 1 flushes a, appends the escape and sets start to 2, and the tail b follows after
// the loop. Escaping line feeds also keeps an item with multi-line text on one line of the dump.
void AppendLayoutQuoted(QString& out, QStringView text) {
    out += u'"';
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'\\':
            escape = "\\\\";
            break;
        case u'"':
            escape = "\\\"";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            // Continues the for loop, not the switch, so the code below runs only with escape set.
            continue;
        }
        out += text.mid(start, i - start);
        AppendAscii(out, escape, 2);
        start = i + 1;
    }
    // Without any escape this is the whole text; for empty text it adds nothing and the result is
    // a pair of quotes.
    out += text.mid(start);
    out += u'"';
}

void AppendLayoutFont(QString& out, const TMarkdownFontStyle& font) {
    AppendLayoutQuoted(out, font.FamilyName);
    out += u' ';
    AppendLayoutNumber(out, font.Size);
    if (font.Bold)
        AppendAscii(out, " bold");
    if (font.Italic)
        AppendAscii(out, " italic");
    if (font.Underline)
        AppendAscii(out, " underline");
    if (font.Strikeout)
        AppendAscii(out, " strikeout");
}

QString LayoutNumberText(float value) {
    return TextOf([&](QString& out) { AppendLayoutNumber(out, value); });
}

QString LayoutPointText(const TLayoutPointF& point) {
    return TextOf([&](QString& out) { AppendLayoutPoint(out, point); });
}

QString LayoutRectText(const TLayoutRectF& rect) {
    return TextOf([&](QString& out) { AppendLayoutRect(out, rect); });
}

// An empty vector gives "[]". The polygon branch of AppendItemFields writes the same form, so
// change both together.
QString LayoutPointsText(const std::vector<TLayoutPointF>& points) {
    QString text = QStringLiteral("[");
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            text += u' ';
        AppendLayoutPoint(text, points[i]);
    }
    return text + u']';
}

QString LayoutColorText(uint32_t color) {
    return TextOf([&](QString& out) { AppendLayoutColor(out, color); });
}

QString LayoutQuotedText(const QString& text) {
    QString quoted;
    // Room for the two quotes; each escape adds one more character and may make the string grow.
    quoted.reserve(text.size() + 2);
    AppendLayoutQuoted(quoted, text);
    return quoted;
}

QString LayoutFontText(const TMarkdownFontStyle& font) {
    return TextOf([&](QString& out) { AppendLayoutFont(out, font); });
}

QString DisplayItemKindName(TDisplayItemKind kind) {
    return TextOf([&](QString& out) { AppendEnumName(out, ItemKindNames, kind); });
}

QString DisplayTextRunRoleName(TDisplayTextRunRole role) {
    return TextOf([&](QString& out) { AppendEnumName(out, RoleNames, role); });
}

QString DisplayTextJoinName(TDisplayTextJoin join) {
    return TextOf([&](QString& out) { AppendEnumName(out, JoinNames, join); });
}

namespace {

// A colour among the field values, which are told apart by type.
struct TColorValue {
    // A bare uint32_t would convert equally well to float, int and bool, making the AppendValue
    // call ambiguous; the wrapper selects the colour form.
    uint32_t Color;
};

void AppendValue(QString& out, float value) {
    AppendLayoutNumber(out, value);
}
void AppendValue(QString& out, int value) {
    AppendInteger(out, value);
}
// A string literal passed to AppendValue would land here and print "true", because pointer to bool
// is a standard conversion and beats the one to QString. Text values must therefore arrive as
// QString.
void AppendValue(QString& out, bool value) {
    AppendAscii(out, value ? "true" : "false");
}
void AppendValue(QString& out, TColorValue value) {
    AppendLayoutColor(out, value.Color);
}
void AppendValue(QString& out, const TLayoutPointF& value) {
    AppendLayoutPoint(out, value);
}
void AppendValue(QString& out, const TLayoutRectF& value) {
    AppendLayoutRect(out, value);
}
void AppendValue(QString& out, const QString& value) {
    AppendLayoutQuoted(out, value);
}
void AppendValue(QString& out, const TMarkdownFontStyle& value) {
    AppendLayoutFont(out, value);
}
void AppendValue(QString& out, TDisplayTextRunRole value) {
    AppendEnumName(out, RoleNames, value);
}
void AppendValue(QString& out, TDisplayTextJoin value) {
    AppendEnumName(out, JoinNames, value);
}

// " name=value"
template <class T> void AppendField(QString& out, const char* name, const T& value) {
    // Every field brings its own leading space, so fields can be chained or left out without stray
    // separators.
    out += u' ';
    AppendAscii(out, name);
    out += u'=';
    AppendValue(out, value);
}

// Written even when nothing would be painted, such as a zero stroke width, so the dump shows the
// stored values and not the visible result.
void AppendPaintFields(QString& out, uint32_t fill, uint32_t stroke, float strokeWidth) {
    AppendField(out, "fill", TColorValue{fill});
    AppendField(out, "stroke", TColorValue{stroke});
    AppendField(out, "strokeWidth", strokeWidth);
}

// Chooses by the interface the item implements, not by GetKind, so a mismatch between the two
// shows as a kind name followed by another kind's fields. The first matching cast wins, and an
// item matching none adds no fields.
void AppendItemFields(QString& out, const IDisplayItem& item) {
    if (const auto* run = dynamic_cast<const IDisplayTextRun*>(&item)) {
        AppendField(out, "text", run->GetText());
        AppendField(out, "font", run->GetFont());
        AppendField(out, "color", TColorValue{run->GetColor()});
        AppendField(out, "baseline", run->GetBaseline());
        AppendField(out, "offset", run->GetStartOffset());
        AppendField(out, "role", run->GetRole());
        AppendField(out, "join", run->GetJoin());
        AppendField(out, "indent", run->GetIndentLevel());
    } else if (const auto* rect = dynamic_cast<const IDisplayRectangle*>(&item)) {
        AppendPaintFields(out, rect->GetFillColor(), rect->GetStrokeColor(), rect->GetStrokeWidth());
    } else if (const auto* line = dynamic_cast<const IDisplayLine*>(&item)) {
        AppendField(out, "from", line->GetStartPoint());
        AppendField(out, "to", line->GetEndPoint());
        AppendField(out, "color", TColorValue{line->GetColor()});
        AppendField(out, "strokeWidth", line->GetStrokeWidth());
    } else if (const auto* image = dynamic_cast<const IDisplayImage*>(&item)) {
        AppendField(out, "source", image->GetSource());
        AppendField(out, "alt", image->GetAltText());
    } else if (const auto* checkbox = dynamic_cast<const IDisplayCheckbox*>(&item)) {
        AppendField(out, "checked", checkbox->GetChecked());
    } else if (const auto* wedge = dynamic_cast<const IDisplayWedge*>(&item)) {
        AppendField(out, "center", wedge->GetCenter());
        AppendField(out, "outer", wedge->GetOuterRadius());
        AppendField(out, "inner", wedge->GetInnerRadius());
        AppendField(out, "start", wedge->GetStartAngle());
        AppendField(out, "sweep", wedge->GetSweepAngle());
        AppendPaintFields(out, wedge->GetFillColor(), wedge->GetStrokeColor(), wedge->GetStrokeWidth());
    } else if (const auto* polygon = dynamic_cast<const IDisplayPolygon*>(&item)) {
        // Written by hand because the points come one at a time by index and AppendValue has no
        // overload for a list.
        out += QLatin1String(" points=[");
        for (int i = 0; i < polygon->GetPointCount(); ++i) {
            if (i > 0)
                out += u' ';
            AppendLayoutPoint(out, polygon->GetPoint(i));
        }
        out += u']';
        AppendPaintFields(out, polygon->GetFillColor(), polygon->GetStrokeColor(), polygon->GetStrokeWidth());
    } else if (const auto* disclosure = dynamic_cast<const IDisplayDisclosure*>(&item)) {
        AppendField(out, "key", disclosure->GetKey());
        AppendField(out, "open", disclosure->GetIsOpen());
        AppendField(out, "marker", disclosure->GetMarker());
        AppendField(out, "color", TColorValue{disclosure->GetColor()});
    }
}

// Writes the dump into out; with a sink, hands out on whenever a line leaves it longer than a piece.
void WriteDisplayList(const IMarkdownDisplayList& displayList, QString& out, const TLayoutTextSink* sink) {
    constexpr qsizetype PieceUnits = 32 * 1024;
    // Every line must end through this lambda: it is the only place that hands text on inside the
    // walk, which is why pieces break only between lines.
    const auto endLine = [&] {
        out += u'\n';
        if (sink && out.size() >= PieceUnits) {
            (*sink)(out);
            // The view given to the sink points into this buffer, which is overwritten from here
            // on, so a sink has to copy what it wants to keep. Resizing to zero keeps the
            // allocation for the next piece.
            out.resize(0);
        }
    };
    AppendAscii(out, "list width=");
    AppendLayoutNumber(out, displayList.GetWidth());
    AppendAscii(out, " content=");
    AppendLayoutNumber(out, displayList.GetContentWidth());
    AppendAscii(out, " height=");
    AppendLayoutNumber(out, displayList.GetHeight());
    AppendAscii(out, " blocks=");
    AppendInteger(out, displayList.GetBlockCount());
    AppendAscii(out, " items=");
    AppendInteger(out, displayList.GetItemCount());
    endLine();
    for (int i = 0; i < displayList.GetBlockCount(); ++i) {
        const auto block = displayList.GetBlock(i);
        AppendAscii(out, "block ");
        AppendInteger(out, i);
        AppendAscii(out, " top=");
        AppendLayoutNumber(out, block.Top);
        AppendAscii(out, " height=");
        AppendLayoutNumber(out, block.Height);
        AppendAscii(out, " first=");
        AppendInteger(out, block.FirstItemIndex);
        AppendAscii(out, " count=");
        AppendInteger(out, block.ItemCount);
        endLine();
    }
    for (int i = 0; i < displayList.GetItemCount(); ++i) {
        const auto item = displayList.GetItem(i);
        AppendAscii(out, "item ");
        AppendInteger(out, i);
        // A null entry still gets its line, so the item numbers stay unbroken and agree with the
        // count in the first line and the ranges of the blocks.
        if (!item) {
            AppendAscii(out, " null");
            endLine();
            continue;
        }
        const auto bounds = item->GetBounds();
        out += u' ';
        AppendEnumName(out, ItemKindNames, item->GetKind());
        AppendAscii(out, " x=");
        AppendLayoutNumber(out, bounds.Left);
        AppendAscii(out, " y=");
        AppendLayoutNumber(out, bounds.Top);
        AppendAscii(out, " w=");
        AppendLayoutNumber(out, bounds.Width());
        AppendAscii(out, " h=");
        AppendLayoutNumber(out, bounds.Height());
        AppendItemFields(out, *item);
        endLine();
    }
}

} // namespace

QString DumpDisplayList(const IMarkdownDisplayList& displayList) {
    QString text;
    WriteDisplayList(displayList, text, nullptr);
    return text;
}

// The sink must hold a target; an empty std::function throws std::bad_function_call when the first
// piece is handed over.
void DumpDisplayList(const IMarkdownDisplayList& displayList, const TLayoutTextSink& sink) {
    QString piece;
    // Leaves 8 * 1024 units above the piece limit, so a line that crosses the limit usually fits
    // without a reallocation.
    piece.reserve(40 * 1024);
    WriteDisplayList(displayList, piece, &sink);
    // Hands over what remained below the limit after the last line. If that line had just
    // triggered a hand-over, the piece is empty and the sink is not called again.
    if (!piece.isEmpty())
        sink(piece);
}

} // namespace Lumora
