/*
 * Builds the light and dark themes, gives checked access to the values kept per heading level,
 * alert kind and token kind, and converts a theme to and from JSON. Saving runs a theme through
 * TJsonWriter; loading parses the text, reads it entry by entry into a fresh theme and assigns
 * that to the target at the end. Writer and reader share the field tables, and scaling walks the
 * metrics table as well. The presets also serve loading, where they fill in entries that a file
 * may leave out. A faulty file or index ends in an EMarkdownError.
 */
#include "lumora/layout/theme/theme.h"

#include "lumora/core/base/color_luminance.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>
#include <charconv>
#include <cmath>
#include <limits>

namespace Lumora {

namespace {

const QString BaseFamily = QStringLiteral("Segoe UI");
const QString CodeFamily = QStringLiteral("Consolas");
// Math typesetting replaces this placeholder by the resolved math font.
const QString MathFamily = QStringLiteral("math");
constexpr float BaseSize = 16;
// Index 0 is level 1; the sizes fall to the base size of 16 at level 6.
constexpr float HeadingSizes[TMarkdownTheme::HeadingLevelCount] = {32, 28, 24, 20, 18, 16};

TMarkdownFontStyle RegularFont(const QString& family, float size) {
    return TMarkdownFontStyle::Create(family, size, false, false);
}

// Levels count from 1 but the arrays from 0, so this has to run before a caller indexes with level
// - 1. Level 0 throws "Heading level 0 is out of range 1..6".
void CheckHeadingLevel(int level) {
    if (level < 1 || level > TMarkdownTheme::HeadingLevelCount)
        throw EMarkdownError(FormatText(QStringLiteral("Heading level %d is out of range %d..%d"),
                                        {int64_t(level), int64_t(1), int64_t(TMarkdownTheme::HeadingLevelCount)}));
}

// Casting any byte to the enumeration compiles, so the arrays are guarded at run time.
int CheckedIndex(int index, int count, const char* what) {
    // The index is handed back unchanged, so the check can stand inside the subscript. With a
    // count of 5, index 4 passes, while 5 throws and the message gives the range 0..4.
    if (index < 0 || index >= count)
        throw EMarkdownError(FormatText(QStringLiteral("%s %d is out of range %d..%d"),
                                        {QString::fromLatin1(what), int64_t(index), int64_t(0), int64_t(count - 1)}));
    return index;
}

// The written form: no white space, integral numbers without a fraction, other numbers in the shortest
// text that reads back as the same float, and every non-ASCII or control character as a \u escape.
class TJsonWriter {
public:
    // A container is itself a value, so Separate comes first for the comma it may need. FFirst is
    // set again afterwards, so that the first entry inside gets none.
    void BeginObject() { Separate(), FText += QLatin1Char('{'), FFirst = true; }
    // Clearing FFirst gives the next sibling its comma, also after an empty object, where no entry
    // has cleared it.
    void EndObject() { FText += QLatin1Char('}'), FFirst = false; }
    void BeginArray() { Separate(), FText += QLatin1Char('['), FFirst = true; }
    void EndArray() { FText += QLatin1Char(']'), FFirst = false; }

    // One value has to follow each key. The writer does not check this; the calling code keeps the
    // order.
    void Key(const char* key) {
        Separate();
        WriteString(QString::fromLatin1(key));
        FText += QLatin1Char(':');
        FAfterKey = true;
    }
    void String(const QString& value) {
        Separate();
        WriteString(value);
    }
    void Bool(bool value) {
        Separate();
        FText += value ? QLatin1String("true") : QLatin1String("false");
    }
    // JSON has no hexadecimal numbers, so the colour is written as an unsigned decimal: opaque
    // white, 0xFFFFFFFF, becomes 4294967295.
    void Color(uint32_t value) {
        Separate();
        FText += QString::number(value);
    }
    void Number(float value) {
        Separate();
        // JSON has no form for infinities or NaN; these never come from a loaded theme.
        if (!std::isfinite(value)) {
            FText += QLatin1Char('0');
            return;
        }
        char buffer[32];
        // Gives the shortest text that identifies the float, 16 for 16.0f and 0.1 for 0.1f, with a
        // point as separator whatever the locale. That text fits well within 32 characters, so the
        // error code is not looked at. No terminator is written, hence the length taken from
        // result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        FText += QLatin1String(buffer, result.ptr - buffer);
    }

    const QString& Text() const { return FText; }

private:
    // Runs before every key and value and decides on the comma. In a new object, Key("size"),
    // Number(16), Key("bold"), Bool(true) gives "size":16,"bold":true. The first key finds FFirst
    // set, both values find FAfterKey set, and only the second key finds neither and adds the
    // comma.
    void Separate() {
        if (FAfterKey)
            FAfterKey = false;
        else if (!FFirst)
            FText += QLatin1Char(',');
        FFirst = false;
    }
    void WriteString(QStringView value) {
        FText += QLatin1Char('"');
        for (QChar c : value) {
            const char16_t u = c.unicode();
            if (u == '"' || u == '\\') {
                FText += QLatin1Char('\\');
                FText += c;
            } else if (u < 0x20 || u > 0x7F) {
                FText += QLatin1String("\\u");
                FText += FormatText(QStringLiteral("%.4x"), {int64_t(u)});
            } else {
                FText += c;
            }
        }
        FText += QLatin1Char('"');
    }

    QString FText;
    // True at the start and right after an opening bracket, where no comma may stand.
    bool FFirst = true;
    bool FAfterKey = false;
};

QString KeyText(const char* key) {
    return QString::fromLatin1(key);
}

// Does not return, so the readers can go on after a failed check without an else branch. The
// format needs one %s, which receives the key.
[[noreturn]] void Fail(const char* format, const char* key) {
    throw EMarkdownError(FormatText(QString::fromLatin1(format), {KeyText(key)}));
}

// Readers of single JSON values; key names the entry in error messages.
double ReadNumber(const QJsonValue& value, const char* key) {
    if (!value.isDouble())
        Fail("Theme JSON value \"%s\" must be a number", key);
    return value.toDouble();
}

// Colours are taken as 64-bit integers and keep their low 32 bits.
uint32_t ReadColor(const QJsonValue& value, const char* key) {
    if (!value.isDouble())
        Fail("Theme JSON value \"%s\" must be a number", key);
    // Whole numbers arrive as 64-bit integers, and the cast keeps their low 32 bits: 4294967295
    // and -1 both give 0xFFFFFFFF, and 4294967296 gives 0.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return static_cast<uint32_t>(variant.toLongLong());
    // Numbers with a fraction or beyond the 64-bit range arrive as doubles. The fraction is cut
    // off, not rounded: 255.9 becomes 255.
    const double number = std::trunc(value.toDouble());
    constexpr double limit = 9.2233720368547758e18; // 2^63
    // Casting a double that int64_t cannot hold is undefined, so the value is clamped first. The
    // upper test includes the limit because 2^63 is one more than the largest int64_t. 1e30
    // becomes the maximum, whose low 32 bits are 0xFFFFFFFF; -1e30 becomes the minimum, whose low
    // 32 bits are 0.
    const int64_t whole = std::isnan(number) ? 0
                          : number >= limit  ? std::numeric_limits<int64_t>::max()
                          : number <= -limit ? std::numeric_limits<int64_t>::min()
                                             : static_cast<int64_t>(number);
    return static_cast<uint32_t>(whole);
}

// A length or size stored as a float. Any number is a value (a maximum of 0 or less means none); only one no
// float can hold fails, as it would turn into an infinity.
float ReadLength(const QJsonValue& value, const char* key) {
    // The largest float is about 3.4e38, so 1e39 is a valid double that is refused here.
    const float length = static_cast<float>(ReadNumber(value, key));
    if (!std::isfinite(length))
        Fail("Theme JSON value \"%s\" is out of range", key);
    return length;
}

bool ReadBool(const QJsonValue& value, const char* key) {
    if (!value.isBool())
        Fail("Theme JSON value \"%s\" must be a boolean", key);
    return value.toBool();
}

// A key that is present with a null value counts as found; the reader that receives the value then
// rejects its type.
QJsonValue Required(const QJsonObject& object, const char* key) {
    const auto it = object.constFind(QLatin1String(key));
    if (it == object.constEnd())
        Fail("Theme JSON is missing \"%s\"", key);
    return it.value();
}

QJsonArray ReadArray(const QJsonValue& value, const char* key) {
    if (!value.isArray())
        Fail("Theme JSON value \"%s\" must be an array", key);
    return value.toArray();
}

QJsonArray ReadArrayOfSize(const QJsonValue& value, const char* key, int count) {
    QJsonArray array = ReadArray(value, key);
    // The callers loop over the fixed count and not over the array's own size, so a shorter array
    // has to be refused here.
    if (array.size() != count)
        throw EMarkdownError(FormatText(QStringLiteral("Theme JSON array \"%s\" must contain %d entries"),
                                        {KeyText(key), int64_t(count)}));
    return array;
}

// key names the value when it is not an object: the font's own key, or the array's for a heading font.
TMarkdownFontStyle ReadFont(const QJsonValue& value, const char* key) {
    if (!value.isObject())
        Fail("Theme JSON value \"%s\" must be an object", key);
    const QJsonObject object = value.toObject();
    TMarkdownFontStyle font;
    // All six fields are required. Errors inside the font name only the field, so a bad "size"
    // reads the same for the base font and for a heading font.
    const QJsonValue family = Required(object, "familyName");
    if (!family.isString())
        Fail("Theme JSON value \"%s\" must be a string", "familyName");
    font.FamilyName = family.toString();
    font.Size = ReadLength(Required(object, "size"), "size");
    font.Bold = ReadBool(Required(object, "bold"), "bold");
    font.Italic = ReadBool(Required(object, "italic"), "italic");
    font.Underline = ReadBool(Required(object, "underline"), "underline");
    font.Strikeout = ReadBool(Required(object, "strikeout"), "strikeout");
    return font;
}

// Has to write every key that ReadFont requires. If one were missing, a saved theme could not be
// loaded again, and Scaled, which goes through the same text, would throw.
void WriteFont(TJsonWriter& writer, const TMarkdownFontStyle& font) {
    writer.BeginObject();
    writer.Key("familyName");
    writer.String(font.FamilyName);
    writer.Key("size");
    writer.Number(font.Size);
    writer.Key("bold");
    writer.Bool(font.Bold);
    writer.Key("italic");
    writer.Bool(font.Italic);
    writer.Key("underline");
    writer.Bool(font.Underline);
    writer.Key("strikeout");
    writer.Bool(font.Strikeout);
    writer.EndObject();
}

// Returns the top-level object or throws. The two messages tell valid JSON of another kind from
// text that is not JSON at all.
QJsonObject ParseObject(const QString& json) {
    const QByteArray bytes = json.toUtf8();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (!document.isObject())
            throw EMarkdownError(QStringLiteral("Theme JSON must contain a single object"));
        return document.object();
    }
    // The document reader only takes objects and arrays; a lone scalar is valid JSON, just not a theme.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + bytes + "]", &error);
    // In brackets, 5 becomes [5] with one element and gets the message about a single object. The
    // size test sorts out text that is valid only because of the brackets: empty text becomes []
    // and 1,2 becomes [1,2], and both are reported as not parsed.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        throw EMarkdownError(QStringLiteral("Theme JSON must contain a single object"));
    throw EMarkdownError(QStringLiteral("Theme JSON could not be parsed"));
}

} // namespace

// Field tables shared by the writer and the reader, in the order of the file.
struct TMarkdownThemeJson {
    // Pairs a JSON key with a pointer to a theme member, so that one loop can handle all fields of
    // a type.
    template <typename T> struct TField {
        const char* Key;
        T TMarkdownTheme::*Member;
    };

    // The first eleven are required; the rest default to the preset's.
    static constexpr TField<uint32_t> Colors[] = {
        {"textColor", &TMarkdownTheme::FTextColor},
        {"backgroundColor", &TMarkdownTheme::FBackgroundColor},
        {"linkColor", &TMarkdownTheme::FLinkColor},
        {"codeTextColor", &TMarkdownTheme::FCodeTextColor},
        {"codeBackgroundColor", &TMarkdownTheme::FCodeBackgroundColor},
        {"codeSpanBackground", &TMarkdownTheme::FCodeSpanBackgroundColor},
        {"blockQuoteBarColor", &TMarkdownTheme::FBlockQuoteBarColor},
        {"blockQuoteTextColor", &TMarkdownTheme::FBlockQuoteTextColor},
        {"tableHeaderBackgroundColor", &TMarkdownTheme::FTableHeaderBackgroundColor},
        {"tableBorderColor", &TMarkdownTheme::FTableBorderColor},
        {"thematicBreakColor", &TMarkdownTheme::FThematicBreakColor},
        {"mathErrorColor", &TMarkdownTheme::FMathErrorColor},
        {"diffInsertedBackgroundColor", &TMarkdownTheme::FDiffInsertedBackgroundColor},
        {"diffDeletedBackgroundColor", &TMarkdownTheme::FDiffDeletedBackgroundColor},
        {"markBackgroundColor", &TMarkdownTheme::FMarkBackgroundColor},
    };
    // Both constants are positions in Colors: 0 to 10 are required and 11 is mathErrorColor. A row
    // inserted before them would shift which keys a file must have. A new colour belongs at the
    // end, where files without it still load.
    static constexpr int RequiredColorCount = 11;
    static constexpr int MathErrorColorIndex = 11;

    // Load requires every row and Scale multiplies every row. A new row therefore has to be a
    // length, and files saved without its key no longer load.
    static constexpr TField<float> Metrics[] = {
        {"blockSpacing", &TMarkdownTheme::FBlockSpacing},
        {"listIndent", &TMarkdownTheme::FListIndent},
        {"listMarkerWidth", &TMarkdownTheme::FListMarkerWidth},
        {"blockQuoteBarWidth", &TMarkdownTheme::FBlockQuoteBarWidth},
        {"blockQuoteInset", &TMarkdownTheme::FBlockQuoteInset},
        {"codePadding", &TMarkdownTheme::FCodePadding},
        {"tableCellPadding", &TMarkdownTheme::FTableCellPadding},
        {"tableMinColumnWidth", &TMarkdownTheme::FTableMinColumnWidth},
        {"tableMaxColumnWidth", &TMarkdownTheme::FTableMaxColumnWidth},
        {"imagePlaceholderWidth", &TMarkdownTheme::FImagePlaceholderWidth},
        {"imagePlaceholderHeight", &TMarkdownTheme::FImagePlaceholderHeight},
        {"checkboxSize", &TMarkdownTheme::FCheckboxSize},
        {"thematicBreakThickness", &TMarkdownTheme::FThematicBreakThickness},
        {"thematicBreakSpacing", &TMarkdownTheme::FThematicBreakSpacing},
        {"contentPadding", &TMarkdownTheme::FContentPadding},
    };

    // Required like the first colours, but in a table of their own because the file has them after
    // the alert colours and metrics.
    static constexpr TField<uint32_t> ChartColors[] = {
        {"chartBackgroundColor", &TMarkdownTheme::FChartBackgroundColor},
        {"chartGridLineColor", &TMarkdownTheme::FChartGridLineColor},
        {"chartTextColor", &TMarkdownTheme::FChartTextColor},
    };

    static constexpr int EarlierTokenColorCount = 13; // files from before Inserted and Deleted

    static QString Save(const TMarkdownTheme& theme);
    static TMarkdownTheme Load(const QString& json);
    static void Scale(TMarkdownTheme& theme, float factor);
};

// Writes all keys, including those that Load treats as optional. The order of the calls is the
// order in the file; Load looks keys up by name and does not depend on it.
QString TMarkdownThemeJson::Save(const TMarkdownTheme& theme) {
    TJsonWriter writer;
    writer.BeginObject();
    writer.Key("baseFont");
    WriteFont(writer, theme.FBaseFont);
    writer.Key("codeFont");
    WriteFont(writer, theme.FCodeFont);
    writer.Key("mathFont");
    WriteFont(writer, theme.FMathFont);
    writer.Key("headingFonts");
    writer.BeginArray();
    for (const TMarkdownFontStyle& font : theme.FHeadingFonts)
        WriteFont(writer, font);
    writer.EndArray();
    const auto writeNumbers = [&writer](const char* key, const auto& values) {
        writer.Key(key);
        writer.BeginArray();
        for (float value : values)
            writer.Number(value);
        writer.EndArray();
    };
    // The generic parameter takes the fixed arrays of alert and token colours as well as the
    // palette vector.
    const auto writeColors = [&writer](const char* key, const auto& values) {
        writer.Key(key);
        writer.BeginArray();
        for (uint32_t value : values)
            writer.Color(value);
        writer.EndArray();
    };
    writeNumbers("headingSpacingsAbove", theme.FHeadingSpacingsAbove);
    writeNumbers("headingSpacingsBelow", theme.FHeadingSpacingsBelow);
    for (const auto& field : Colors) {
        writer.Key(field.Key);
        // Member access binds tighter than .*, so this reads theme.*(field.Member), the theme
        // member that the row points to.
        writer.Color(theme.*field.Member);
    }
    writeColors("alertColors", theme.FAlertColors);
    for (const auto& field : Metrics) {
        writer.Key(field.Key);
        writer.Number(theme.*field.Member);
    }
    for (const auto& field : ChartColors) {
        writer.Key(field.Key);
        writer.Color(theme.*field.Member);
    }
    writeColors("chartPalette", theme.FChartPalette);
    writeColors("codeTokenColors", theme.FTokenColors);
    writer.EndObject();
    // Text returns a reference into the local writer; the return by value copies the string before
    // the writer is destroyed.
    return writer.Text();
}

// Fills a local theme, so an exception at any point drops it and leaves the caller's theme alone.
// Keys that are not looked up here are ignored. The order of the reads decides which error a file
// with several faults reports, and the background colour has to be read before the preset is
// chosen.
TMarkdownTheme TMarkdownThemeJson::Load(const QString& json) {
    const QJsonObject object = ParseObject(json);
    // A missing key gives an undefined value, which is not the same as a JSON null: null goes on
    // to the reader and is rejected there.
    const auto optional = [&object](const char* key) { return object.value(QLatin1String(key)); };

    TMarkdownTheme read;
    read.FBaseFont = ReadFont(Required(object, "baseFont"), "baseFont");
    read.FCodeFont = ReadFont(Required(object, "codeFont"), "codeFont");
    const QJsonValue mathFont = optional("mathFont");
    // A file without this key gets the same math font as a newly constructed theme; no preset is
    // needed, as both have the same fonts.
    read.FMathFont = mathFont.isUndefined() ? RegularFont(MathFamily, BaseSize) : ReadFont(mathFont, "mathFont");

    const QJsonArray headingFonts =
        ReadArrayOfSize(Required(object, "headingFonts"), "headingFonts", TMarkdownTheme::HeadingLevelCount);
    for (int i = 0; i < TMarkdownTheme::HeadingLevelCount; ++i)
        read.FHeadingFonts[i] = ReadFont(headingFonts[i], "headingFonts");
    const auto readSpacings = [&object](const char* key, auto& target) {
        const QJsonArray array = ReadArrayOfSize(Required(object, key), key, TMarkdownTheme::HeadingLevelCount);
        for (int i = 0; i < TMarkdownTheme::HeadingLevelCount; ++i)
            target[i] = ReadLength(array[i], key);
    };
    readSpacings("headingSpacingsAbove", read.FHeadingSpacingsAbove);
    readSpacings("headingSpacingsBelow", read.FHeadingSpacingsBelow);

    for (int i = 0; i < RequiredColorCount; ++i)
        read.*Colors[i].Member = ReadColor(Required(object, Colors[i].Key), Colors[i].Key);
    for (const auto& field : Metrics)
        read.*field.Member = ReadLength(Required(object, field.Key), field.Key);
    for (const auto& field : ChartColors)
        read.*field.Member = ReadColor(Required(object, field.Key), field.Key);
    // Collected in a local first, because the replacement for an empty array comes from the
    // preset, which is chosen only afterwards.
    std::vector<uint32_t> palette;
    for (const QJsonValue& entry : ReadArray(Required(object, "chartPalette"), "chartPalette"))
        palette.push_back(ReadColor(entry, "chartPalette"));

    // Entries added in later versions default to the preset the file's background belongs to.
    const TMarkdownTheme preset = TMarkdownTheme::CreatePreset(
        IsDarkByPerceivedBrightness(read.FBackgroundColor) ? TMarkdownThemePreset::Dark : TMarkdownThemePreset::Light);
    // An empty palette would leave charts without colours.
    read.FChartPalette = palette.empty() ? preset.FChartPalette : std::move(palette);

    // In a file whose background counts as dark, a missing markBackgroundColor becomes 0x26BB8009;
    // otherwise it becomes 0xFFFFF8C5.
    const auto readOptionalColor = [&](const TField<uint32_t>& field) {
        const QJsonValue value = optional(field.Key);
        read.*field.Member = value.isUndefined() ? preset.*field.Member : ReadColor(value, field.Key);
    };
    readOptionalColor(Colors[MathErrorColorIndex]);

    const QJsonArray tokens = ReadArray(Required(object, "codeTokenColors"), "codeTokenColors");
    // Only the two known lengths pass, so an array cut short elsewhere is an error and is not
    // quietly filled up from the preset.
    if (tokens.size() != SyntaxTokenKindCount && tokens.size() != EarlierTokenColorCount)
        throw EMarkdownError(FormatText(
            QStringLiteral("Theme JSON array \"%s\" must contain %d entries, or %d from an earlier version"),
            {QStringLiteral("codeTokenColors"), int64_t(SyntaxTokenKindCount), int64_t(EarlierTokenColorCount)}));
    // The preset goes in first and the file's entries overwrite it. With 13 entries, indexes 0 to
    // 12 come from the file and the later kinds keep the preset's colours. This works only while
    // new token kinds are added at the end of the enumeration.
    read.FTokenColors = preset.FTokenColors;
    for (int i = 0; i < tokens.size(); ++i)
        read.FTokenColors[i] = ReadColor(tokens[i], "codeTokenColors");

    // Covers the rows after mathErrorColor up to the end of the table, so an appended colour is
    // read without a change here.
    for (int i = MathErrorColorIndex + 1; i < static_cast<int>(std::size(Colors)); ++i)
        readOptionalColor(Colors[i]);
    // Optional as a whole only: once the array is there, it must have an entry for every alert
    // kind.
    const QJsonValue alerts = optional("alertColors");
    read.FAlertColors = preset.FAlertColors;
    if (!alerts.isUndefined()) {
        const QJsonArray array = ReadArrayOfSize(alerts, "alertColors", TMarkdownTheme::AlertKindCount);
        for (int i = 0; i < TMarkdownTheme::AlertKindCount; ++i)
            read.FAlertColors[i] = ReadColor(array[i], "alertColors");
    }
    return read;
}

// Colours stay as they are. With a factor of 1.5 a font size of 16 becomes 24 and a list indent of
// 24 becomes 36. A maximum column width of 0 stays 0 and so still means no limit.
void TMarkdownThemeJson::Scale(TMarkdownTheme& theme, float factor) {
    theme.FBaseFont.Size *= factor;
    theme.FCodeFont.Size *= factor;
    theme.FMathFont.Size *= factor;
    for (TMarkdownFontStyle& font : theme.FHeadingFonts)
        font.Size *= factor;
    for (float& spacing : theme.FHeadingSpacingsAbove)
        spacing *= factor;
    for (float& spacing : theme.FHeadingSpacingsBelow)
        spacing *= factor;
    for (const auto& field : Metrics)
        theme.*field.Member *= factor;
}

// The starting point of every theme: CreateDark, Load and Scaled each construct one and then
// change it. A new member needs its light value here.
TMarkdownTheme::TMarkdownTheme()
    : FBaseFont(RegularFont(BaseFamily, BaseSize)), FCodeFont(RegularFont(CodeFamily, BaseSize)),
      FMathFont(RegularFont(MathFamily, BaseSize)) {
    for (int i = 0; i < HeadingLevelCount; ++i) {
        // Each heading has its own family name, so a later SetBaseFont does not change the
        // headings.
        FHeadingFonts[i] = TMarkdownFontStyle::Create(BaseFamily, HeadingSizes[i], true, false);
        FHeadingSpacingsAbove[i] = 24;
        FHeadingSpacingsBelow[i] = 16;
    }
    FTextColor = 0xFF1F2328;
    FBackgroundColor = 0xFFFFFFFF;
    FLinkColor = 0xFF0969DA;
    FCodeTextColor = 0xFF1F2328;
    FCodeBackgroundColor = 0xFFF6F8FA;
    FCodeSpanBackgroundColor = 0xFFF6F8FA;
    FBlockQuoteBarColor = 0xFFD0D7DE;
    FBlockQuoteTextColor = 0xFF59636E;
    FTableHeaderBackgroundColor = 0xFFF6F8FA;
    FTableBorderColor = 0xFFD0D7DE;
    FThematicBreakColor = 0xFFD0D7DE;
    FMathErrorColor = 0xFFCF222E;
    FDiffInsertedBackgroundColor = 0xFFDAFBE1;
    FDiffDeletedBackgroundColor = 0xFFFFEBE9;
    FMarkBackgroundColor = 0xFFFFF8C5;
    // Indexed by the numeric value of the alert kind, so the order must follow the enumeration. An
    // entry left out would be filled with 0, which is fully transparent.
    FAlertColors = {0xFF0969DA, 0xFF1A7F37, 0xFF8250DF, 0xFF9A6700, 0xFFCF222E};
    FBlockSpacing = 16;
    FListIndent = 24;
    FListMarkerWidth = 24;
    FBlockQuoteBarWidth = 4;
    FBlockQuoteInset = 16;
    FCodePadding = 8;
    FTableCellPadding = 6;
    FTableMinColumnWidth = 40;
    FTableMaxColumnWidth = 0;
    FImagePlaceholderWidth = 120;
    FImagePlaceholderHeight = 90;
    FCheckboxSize = 16;
    FThematicBreakThickness = 2;
    FThematicBreakSpacing = 24;
    FContentPadding = 16;
    FChartBackgroundColor = 0xFFFFFFFF;
    FChartGridLineColor = 0xFFE5E7EB;
    FChartTextColor = 0xFF374151;
    FChartPalette = {0xFF4E79A7, 0xFFF28E2B, 0xFFE15759, 0xFF76B7B2, 0xFF59A14F, 0xFFEDC948, 0xFFB07AA1, 0xFFFF9DA7};
    // Indexed by the numeric value of TSyntaxTokenKind, in the same way as the alert colours.
    FTokenColors = {0xFF1F2328, 0xFFCF222E, 0xFF0A3069, 0xFF0550AE, 0xFF59636E, 0xFF8250DF, 0xFF953800, 0xFF0550AE,
                    0xFF116329, 0xFF0550AE, 0xFF0A3069, 0xFF6639BA, 0xFF57606A, 0xFF116329, 0xFF82071E};
}

TMarkdownTheme TMarkdownTheme::CreateLight() {
    return TMarkdownTheme();
}

// Replaces every colour of the light theme. A colour added to the class but not set here would
// show its light value in the dark theme.
TMarkdownTheme TMarkdownTheme::CreateDark() {
    TMarkdownTheme theme;
    theme.FTextColor = 0xFFE6EDF3;
    theme.FBackgroundColor = 0xFF0D1117;
    theme.FLinkColor = 0xFF4493F8;
    theme.FCodeTextColor = 0xFFE6EDF3;
    theme.FCodeBackgroundColor = 0xFF161B22;
    theme.FCodeSpanBackgroundColor = 0xFF161B22;
    theme.FBlockQuoteBarColor = 0xFF3D444D;
    theme.FBlockQuoteTextColor = 0xFF9198A1;
    theme.FTableHeaderBackgroundColor = 0xFF161B22;
    theme.FTableBorderColor = 0xFF3D444D;
    theme.FThematicBreakColor = 0xFF3D444D;
    theme.FMathErrorColor = 0xFFFF7B72;
    // The alpha byte 0x26 is 38 of 255, about 15 percent, so this and the next two colours are
    // translucent tints, while their light counterparts are opaque.
    theme.FDiffInsertedBackgroundColor = 0x262EA043;
    theme.FDiffDeletedBackgroundColor = 0x26F85149;
    theme.FMarkBackgroundColor = 0x26BB8009;
    theme.FAlertColors = {0xFF4493F8, 0xFF3FB950, 0xFFAB7DF8, 0xFFD29922, 0xFFF85149};
    theme.FChartBackgroundColor = 0xFF0D1117;
    theme.FChartGridLineColor = 0xFF30363D;
    theme.FChartTextColor = 0xFFC9D1D9;
    theme.FChartPalette = {0xFF6FA8DC, 0xFFF6B26B, 0xFFE06666, 0xFF76D7C4,
                           0xFF93C47D, 0xFFFFD966, 0xFFC27BA0, 0xFFF4A7B9};
    theme.FTokenColors = {0xFFE6EDF3, 0xFFFF7B72, 0xFFA5D6FF, 0xFF79C0FF, 0xFF8B949E,
                          0xFFD2A8FF, 0xFFFFA657, 0xFF79C0FF, 0xFF7EE787, 0xFF79C0FF,
                          0xFFA5D6FF, 0xFFD2A8FF, 0xFF8B949E, 0xFFAFF5B4, 0xFFFFDCD7};
    return theme;
}

// Any value other than Dark gives the light theme, also one outside the enumeration.
TMarkdownTheme TMarkdownTheme::CreatePreset(TMarkdownThemePreset preset) {
    return preset == TMarkdownThemePreset::Dark ? CreateDark() : CreateLight();
}

TMarkdownTheme TMarkdownTheme::Scaled(float factor) const {
    // Going through the file form keeps the copy and the settings file in step.
    TMarkdownTheme copy;
    copy.LoadFromJson(SaveToJson());
    // Only the copy is scaled. Calling Scaled again on the same source does not add up, whereas
    // scaling an already scaled theme does.
    TMarkdownThemeJson::Scale(copy, factor);
    return copy;
}

QString TMarkdownTheme::SaveToJson() const {
    return TMarkdownThemeJson::Save(*this);
}

// The assignment happens only after Load has returned a complete theme, which is what keeps this
// one unchanged on an error.
void TMarkdownTheme::LoadFromJson(const QString& json) {
    *this = TMarkdownThemeJson::Load(json);
}

TMarkdownFontStyle TMarkdownTheme::GetHeadingFont(int level) const {
    CheckHeadingLevel(level);
    return FHeadingFonts[level - 1];
}

void TMarkdownTheme::SetHeadingFont(int level, const TMarkdownFontStyle& value) {
    CheckHeadingLevel(level);
    FHeadingFonts[level - 1] = value;
}

float TMarkdownTheme::GetHeadingSpacingAbove(int level) const {
    CheckHeadingLevel(level);
    return FHeadingSpacingsAbove[level - 1];
}

void TMarkdownTheme::SetHeadingSpacingAbove(int level, float value) {
    CheckHeadingLevel(level);
    FHeadingSpacingsAbove[level - 1] = value;
}

float TMarkdownTheme::GetHeadingSpacingBelow(int level) const {
    CheckHeadingLevel(level);
    return FHeadingSpacingsBelow[level - 1];
}

void TMarkdownTheme::SetHeadingSpacingBelow(int level, float value) {
    CheckHeadingLevel(level);
    FHeadingSpacingsBelow[level - 1] = value;
}

// The kind is checked as a plain int before the array is touched, so a number cast to the
// enumeration throws and does not read past the end.
uint32_t TMarkdownTheme::GetAlertColor(TMarkdownAlertKind kind) const {
    return FAlertColors[CheckedIndex(static_cast<int>(kind), AlertKindCount, "Alert kind")];
}

void TMarkdownTheme::SetAlertColor(TMarkdownAlertKind kind, uint32_t value) {
    FAlertColors[CheckedIndex(static_cast<int>(kind), AlertKindCount, "Alert kind")] = value;
}

uint32_t TMarkdownTheme::GetTokenColor(TSyntaxTokenKind kind) const {
    return FTokenColors[CheckedIndex(static_cast<int>(kind), SyntaxTokenKindCount, "Token kind")];
}

void TMarkdownTheme::SetTokenColor(TSyntaxTokenKind kind, uint32_t value) {
    FTokenColors[CheckedIndex(static_cast<int>(kind), SyntaxTokenKindCount, "Token kind")] = value;
}

} // namespace Lumora
