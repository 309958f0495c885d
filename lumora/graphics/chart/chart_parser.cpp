/*
 * Turns the JSON text of a code block into a chart model, or reports that the text is no chart.
 * TryBuildModel checks the outer structure, sets defaults, then fills labels, datasets and options
 * in turn, and hands the model out only when it is complete. Beyond that structure the reading is
 * lenient: a member of the wrong type counts as absent, and an unusable array element becomes a
 * placeholder so that later elements keep their index. Colours and decimal numbers have strict
 * parsers of their own that work on trimmed text.
 */
#include "lumora/graphics/chart/chart_parser.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/hex_color.h"

#include <QJsonDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace Lumora {

namespace {

// Letter case of the ASCII letters only, so that no locale or special casing turns a word into another.
QString TrimmedAsciiLower(const QString& text) {
    return AsciiLowerCase(TrimmedText(text));
}

// The member when it is of T's JSON type; a member of another type counts as absent.
template <class T> bool ReadMember(const QJsonObject& object, const char* key, T& value) {
    // A missing key gives an undefined value, which fails every type test below. On false, value
    // keeps what it held, so callers store their default in it first and may ignore the result.
    const QJsonValue member = object.value(QLatin1String(key));
    if constexpr (std::is_same_v<T, QString>) {
        if (!member.isString())
            return false;
        value = member.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!member.isBool())
            return false;
        value = member.toBool();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!member.isDouble())
            return false;
        value = member.toDouble();
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (!member.isObject())
            return false;
        value = member.toObject();
    } else {
        // Any T outside the five handled types stops the build here instead of being read as an
        // array.
        static_assert(std::is_same_v<T, QJsonArray>);
        if (!member.isArray())
            return false;
        value = member.toArray();
    }
    return true;
}

// An optional sign and decimal digits; the value saturates at 0 and 255.
bool TryParseChannel(QStringView text, uint32_t& channel) {
    text = TrimmedText(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty part or a lone sign has no digits and fails, which is how "rgb(1,,3)" is rejected.
    if (i == text.size())
        return false;
    int value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        // The cap keeps value * 10 from overflowing however many digits follow, and lies above 255
        // so that long numbers still saturate: "99999" runs 9, 99, 999, 1000, 1000 and ends as
        // 255.
        value = std::min(value * 10 + (text[i].unicode() - u'0'), 1000);
    }
    channel = negative ? 0 : static_cast<uint32_t>(std::min(value, 255));
    return true;
}

// A decimal number clamped to 0..1 and scaled to 0..255, halves rounding to even.
bool TryParseAlpha(QStringView text, uint32_t& alpha) {
    double value = 0;
    if (!TryParseDecimal(TrimmedText(text), value))
        return false;
    // Clamping before the cast keeps the product within 0 to 255, so it always fits one channel.
    // An alpha of 0.5 gives 127.5, which rounds to the even 128.
    alpha = static_cast<uint32_t>(std::nearbyint(std::clamp(value, 0.0, 1.0) * 255.0));
    return true;
}

// Reads "rgb(...)" and "rgba(...)" alike: either name may carry three or four parts. The prefix
// must be in lower case, and color is written only once every part has parsed.
bool TryParseFunctionalColor(QStringView text, uint32_t& color) {
    if (!text.startsWith(u"rgb(") && !text.startsWith(u"rgba("))
        return false;
    const qsizetype open = text.indexOf(u'(');
    const qsizetype close = text.indexOf(u')', open);
    if (close < 0)
        return false;
    const QList<QStringView> parts = text.mid(open + 1, close - open - 1).split(u',');
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    // Order is red, green, blue, alpha; the preset 255 makes a colour with three parts opaque.
    uint32_t channels[4] = {0, 0, 0, 255};
    for (int i = 0; i < 3; ++i)
        if (!TryParseChannel(parts[i], channels[i]))
            return false;
    if (parts.size() == 4 && !TryParseAlpha(parts[3], channels[3]))
        return false;
    // Packs to ARGB. Each channel is at most 255, so the shifted bytes cannot overlap, and the
    // unsigned type keeps the shift by 24 well defined. "rgba(255, 0, 0, 0.5)" becomes 0x80FF0000.
    color = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
    return true;
}

// A label element that is not a string: numbers in their shortest exact form, anything else as the JSON
// text it was written as.
QString LabelText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // The variant shows whether Qt holds the number as a 64-bit integer. Such numbers are
        // printed from that integer, since a double would lose digits above 2^53, as in
        // 9007199254740993.
        const QVariant variant = value.toVariant();
        if (variant.metaType().id() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        return ChartNumberText(value.toDouble());
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

} // namespace

// Accepts an object of the form {"type": "chart", "data": {"type": "bar", "data": {"datasets":
// [...]}}} with at least one dataset. On false, model is null, whatever it held before.
bool TChartParser::TryBuildModel(const QString& literal, IChartModelPtr& model) {
    model.reset();
    // Only an object can be a chart; other code blocks are not worth handing to the JSON reader, which runs
    // again on every layout.
    const QStringView text = TrimmedText(literal);
    // The emptiness test has to come first, because front() needs at least one character.
    if (text.isEmpty() || text.front() != u'{')
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(literal.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    QString rootType;
    QJsonObject configuration;
    QString kindName;
    TChartKind kind;
    QJsonObject data;
    QJsonArray datasets;
    // The order matters: each read fills the object that the next one looks into, and the first
    // failure ends the chain. kind has no value until TryChartKind succeeds, so it must not be
    // used before this test has passed.
    if (!ReadMember(root, "type", rootType) || rootType != QLatin1String("chart") ||
        !ReadMember(root, "data", configuration) || !ReadMember(configuration, "type", kindName) ||
        !TryChartKind(kindName, kind) || !ReadMember(configuration, "data", data) ||
        !ReadMember(data, "datasets", datasets) || datasets.isEmpty())
        return false;

    auto chart = std::make_shared<TChartModel>();
    chart->FChartKind = kind;
    // A new model has its legend hidden, so the default of a visible legend is set here. This must
    // stay ahead of ReadOptions, which overwrites only what the JSON states.
    chart->FLegendVisible = true;
    chart->FLegendPosition = TChartLegendPosition::Top;
    BuildLabels(data, *chart);
    BuildDatasets(datasets, *chart);
    QJsonObject options;
    if (ReadMember(configuration, "options", options))
        ReadOptions(options, *chart);
    model = std::move(chart);
    return true;
}

bool TChartParser::TryChartKind(const QString& value, TChartKind& kind) {
    // The position of a name is cast to TChartKind, so this list must keep the order of the enum:
    // "doughnut" at index 3 is TChartKind::Doughnut. A new kind needs its name here and a higher
    // ChartKindCount.
    static const char* const names[ChartKindCount] = {"bar", "line", "pie", "doughnut", "radar", "scatter"};
    const QString name = TrimmedAsciiLower(value);
    for (int i = 0; i < ChartKindCount; ++i) {
        if (name == QLatin1String(names[i])) {
            kind = static_cast<TChartKind>(i);
            return true;
        }
    }
    return false;
}

bool TChartParser::TryParseColor(const QString& value, uint32_t& color) {
    // On failure color is 0, not the caller's old value; the result is parsed into a separate
    // variable and copied only on success.
    color = 0;
    const QStringView text = TrimmedText(value);
    if (text.isEmpty())
        return false;
    uint32_t parsed = 0;
    const bool ok =
        text.front() == u'#' ? TryParseHexColor(text.mid(1), true, parsed) : TryParseFunctionalColor(text, parsed);
    if (ok)
        color = parsed;
    return ok;
}

// A single string gives one colour, or an empty list when it cannot be parsed. An array gives
// exactly one entry per element.
std::vector<uint32_t> TChartParser::ReadColors(const QJsonValue& value) {
    std::vector<uint32_t> colors;
    uint32_t color = 0;
    if (value.isString()) {
        if (TryParseColor(value.toString(), color))
            colors.push_back(color);
    } else if (value.isArray()) {
        const QJsonArray elements = value.toArray();
        colors.reserve(static_cast<size_t>(elements.size()));
        // An unusable element is stored as 0, fully transparent in ARGB, rather than dropped.
        // Dropping it would shift the later colours onto the wrong categories.
        for (const QJsonValue& element : elements)
            colors.push_back(element.isString() && TryParseColor(element.toString(), color) ? color : 0);
    }
    return colors;
}

std::vector<double> TChartParser::ReadValues(const QJsonArray& value) {
    std::vector<double> values;
    values.reserve(static_cast<size_t>(value.size()));
    for (const QJsonValue& element : value)
        values.push_back(element.isDouble() ? element.toDouble() : 0.0);
    return values;
}

// Splits one data array by element type: objects become points, everything else becomes values.
// Each list counts its own entries, so [1, {"x": 2, "y": 3}, 4] gives the values 1 and 4 and the
// single point (2, 3).
void TChartParser::ReadData(const QJsonArray& value, std::vector<double>& values, std::vector<double>& pointsX,
                            std::vector<double>& pointsY) {
    values.clear();
    pointsX.clear();
    pointsY.clear();
    for (const QJsonValue& element : value) {
        if (element.isObject()) {
            const QJsonObject point = element.toObject();
            // Reset for every point, so a missing or non-numeric coordinate reads as 0 and not as
            // that of the previous point. Both lists grow together and stay equally long.
            double x = 0;
            double y = 0;
            ReadMember(point, "x", x);
            ReadMember(point, "y", y);
            pointsX.push_back(x);
            pointsY.push_back(y);
        } else {
            values.push_back(element.isDouble() ? element.toDouble() : 0.0);
        }
    }
}

// Every member is optional. A dataset without usable members still comes back as an object, with
// an empty label, empty lists and no fill, never as a null pointer.
IChartDatasetPtr TChartParser::ReadDataset(const QJsonObject& value) {
    QString label;
    ReadMember(value, "label", label);
    std::vector<double> values;
    std::vector<double> pointsX;
    std::vector<double> pointsY;
    QJsonArray data;
    if (ReadMember(value, "data", data))
        ReadData(data, values, pointsX, pointsY);
    std::vector<uint32_t> backgroundColors;
    if (value.contains(QLatin1String("backgroundColor")))
        backgroundColors = ReadColors(value.value(QLatin1String("backgroundColor")));
    std::vector<uint32_t> borderColors;
    if (value.contains(QLatin1String("borderColor")))
        borderColors = ReadColors(value.value(QLatin1String("borderColor")));
    bool fill = false;
    ReadMember(value, "fill", fill);
    return std::make_shared<TChartDataset>(label, std::move(values), std::move(backgroundColors),
                                           std::move(borderColors), fill, std::move(pointsX), std::move(pointsY));
}

// Reads straight into the model's fields, so whatever the JSON leaves out keeps the value
// TryBuildModel gave it. An unknown legend position likewise leaves the position unchanged.
void TChartParser::ReadOptions(const QJsonObject& options, TChartModel& model) {
    QJsonObject plugins;
    if (ReadMember(options, "plugins", plugins)) {
        QJsonObject title;
        if (ReadMember(plugins, "title", title)) {
            ReadMember(title, "display", model.FTitleVisible);
            ReadMember(title, "text", model.FTitle);
        }
        QJsonObject legend;
        if (ReadMember(plugins, "legend", legend)) {
            ReadMember(legend, "display", model.FLegendVisible);
            QString position;
            if (ReadMember(legend, "position", position)) {
                position = TrimmedAsciiLower(position);
                if (position == QLatin1String("left"))
                    model.FLegendPosition = TChartLegendPosition::Left;
                else if (position == QLatin1String("right"))
                    model.FLegendPosition = TChartLegendPosition::Right;
                else if (position == QLatin1String("bottom"))
                    model.FLegendPosition = TChartLegendPosition::Bottom;
                else if (position == QLatin1String("top"))
                    model.FLegendPosition = TChartLegendPosition::Top;
            }
        }
    }
    QString indexAxis;
    if (ReadMember(options, "indexAxis", indexAxis) && TrimmedAsciiLower(indexAxis) == QLatin1String("y"))
        model.FHorizontal = true;
    QJsonObject scales;
    if (!ReadMember(options, "scales", scales))
        return;
    // "stacked": false on one axis never clears what the other set.
    bool stacked = false;
    QJsonObject y;
    if (ReadMember(scales, "y", y)) {
        // The flag separates a stated limit of 0 from no limit at all, as the field is 0 in both
        // cases.
        model.FHasScaleMin = ReadMember(y, "min", model.FScaleMin);
        model.FHasScaleMax = ReadMember(y, "max", model.FScaleMax);
        if (ReadMember(y, "stacked", stacked) && stacked)
            model.FStacked = true;
    }
    QJsonObject x;
    if (ReadMember(scales, "x", x) && ReadMember(x, "stacked", stacked) && stacked)
        model.FStacked = true;
}

void TChartParser::BuildLabels(const QJsonObject& data, TChartModel& model) {
    model.FLabels.clear();
    QJsonArray labels;
    if (!ReadMember(data, "labels", labels))
        return;
    model.FLabels.reserve(static_cast<size_t>(labels.size()));
    // Elements of every type get a text, null included, so label i stays with value i of the
    // datasets.
    for (const QJsonValue& label : labels)
        model.FLabels.push_back(LabelText(label));
}

void TChartParser::BuildDatasets(const QJsonArray& datasets, TChartModel& model) {
    model.FDatasets.clear();
    model.FDatasets.reserve(static_cast<size_t>(datasets.size()));
    // An element that is not an object becomes an empty dataset, which keeps the indices of the
    // others and spares readers a null check.
    for (const QJsonValue& dataset : datasets)
        model.FDatasets.push_back(dataset.isObject() ? ReadDataset(dataset.toObject())
                                                     : std::make_shared<TChartDataset>());
}

// The result is a view into the caller's characters, so the text passed in must outlive it.
QStringView TrimmedText(QStringView text) {
    return TrimmedViewBy(text, IsBlankOrControl);
}

// Checks the whole text against a plain decimal grammar before converting it. ".5", "5." and "1e3"
// pass; ".", "1e", "nan" and text with inner blanks do not. value changes only on success.
bool TryParseDecimal(QStringView text, double& value) {
    qsizetype i = 0;
    // Moves i past a run of digits and returns its length, so the digits on both sides of the
    // point can be added up: "12.50" counts 2 + 2.
    const auto digits = [&]() {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    if (i != text.size())
        return false;
    bool ok = false;
    const double read = text.toDouble(&ok); // QString's conversion is locale-independent
    // The grammar admits numbers too large for a double, such as "1e999"; they are refused here,
    // so no infinity reaches a caller.
    if (!ok || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

} // namespace Lumora
