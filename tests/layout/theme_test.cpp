/*
 * Checks how a theme is written to JSON, read back, scaled and accessed by index. Many tests save
 * a preset, change the parsed object, turn it back into text and load that into a theme whose
 * values differ from the expected ones, so that leftovers from the target show up. Loading follows
 * three rules: required entries must be present, missing optional ones are filled in, and a failed
 * load leaves the theme as it was. The saved text serves as the measure of equality for whole
 * themes, while single getters confirm that entries reach the right property.
 */
#include "lumora/layout/theme/theme.h"

#include "lumora/core/base/defines.h"
#include "tests/support/error_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace Lumora {
namespace {

using Testing::ErrorMessageOf;

// Gives the tests a complete, valid theme that they can damage one entry at a time. QJsonObject
// keeps its keys sorted, so the written order is lost here; a test of that order has to look at
// the saved text itself.
QJsonObject ObjectOf(const TMarkdownTheme& theme) {
    return QJsonDocument::fromJson(theme.SaveToJson().toUtf8()).object();
}

// The text has its keys in sorted order, not in the order SaveToJson writes, so loading it also
// shows that the reader finds entries by name.
QString TextOf(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Equal entries are enough here, because the callers test the length of an array or whether its
// values arrive at all.
QJsonArray Numbers(int count, double value) {
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(value);
    return array;
}

TEST(ThemeJsonTest, WritesTheFixedForm) {
    // The fragments include the comma after a number, so that 0 cannot match the beginning of a
    // longer number such as 0.5. Colours are unsigned decimals with alpha in the top byte:
    // 4294967295 is 0xFFFFFFFF, and the closing 4286711582 is 0xFF82071E, the light colour for
    // deleted code, which ends the last array.
    const QString json = TMarkdownTheme().SaveToJson();
    EXPECT_TRUE(json.startsWith(QStringLiteral(R"({"baseFont":{"familyName":"Segoe UI","size":16,"bold":false,)")))
        << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral(R"("codeSpanBackground":4294375674,)")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("backgroundColor":4294967295,)")));
    EXPECT_TRUE(json.contains(QStringLiteral(
        R"("headingFonts":[{"familyName":"Segoe UI","size":32,"bold":true,"italic":false,"underline":false,"strikeout":false},)")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("headingSpacingsAbove":[24,24,24,24,24,24],)")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("tableMaxColumnWidth":0,)")));
    EXPECT_TRUE(json.endsWith(QStringLiteral(R"(,4286711582]})")));

    // Key order of the whole file.
    const QStringList expectedOrder = {"baseFont",
                                       "codeFont",
                                       "mathFont",
                                       "headingFonts",
                                       "headingSpacingsAbove",
                                       "headingSpacingsBelow",
                                       "textColor",
                                       "backgroundColor",
                                       "linkColor",
                                       "codeTextColor",
                                       "codeBackgroundColor",
                                       "codeSpanBackground",
                                       "blockQuoteBarColor",
                                       "blockQuoteTextColor",
                                       "tableHeaderBackgroundColor",
                                       "tableBorderColor",
                                       "thematicBreakColor",
                                       "mathErrorColor",
                                       "diffInsertedBackgroundColor",
                                       "diffDeletedBackgroundColor",
                                       "markBackgroundColor",
                                       "alertColors",
                                       "blockSpacing",
                                       "listIndent",
                                       "listMarkerWidth",
                                       "blockQuoteBarWidth",
                                       "blockQuoteInset",
                                       "codePadding",
                                       "tableCellPadding",
                                       "tableMinColumnWidth",
                                       "tableMaxColumnWidth",
                                       "imagePlaceholderWidth",
                                       "imagePlaceholderHeight",
                                       "checkboxSize",
                                       "thematicBreakThickness",
                                       "thematicBreakSpacing",
                                       "contentPadding",
                                       "chartBackgroundColor",
                                       "chartGridLineColor",
                                       "chartTextColor",
                                       "chartPalette",
                                       "codeTokenColors"};
    // The search for a key starts where the previous key was found. A key that is missing or
    // written too early gives -1, which is never greater than position - 1, so the assertion stops
    // at the first key out of order.
    qsizetype position = 0;
    for (const QString& key : expectedOrder) {
        const qsizetype found = json.indexOf(QLatin1Char('"') + key + QStringLiteral("\":"), position);
        ASSERT_GT(found, position - 1) << key.toStdString();
        position = found;
    }
}

TEST(ThemeJsonTest, WritesNumbersShortestAndEscapesStrings) {
    TMarkdownTheme theme;
    theme.SetBaseFont(TMarkdownFontStyle::Create(QStringLiteral("A\"\\\u00E9\n\U0001F600\u007F"), 17.6f, false, true));
    theme.SetBlockSpacing(0.1f);
    theme.SetListIndent(1e-7f);
    const QString json = theme.SaveToJson();
    EXPECT_TRUE(json.startsWith(QStringLiteral(R"({"baseFont":{"familyName":"A\"\\\u00E9\u000A\uD83D\uDE00)"
                                               "\x7F"
                                               R"(","size":17.6,"bold":false,"italic":true,)")))
        << json.toStdString();
    // 0.1f is written as 0.1, the shortest text that reads back as the same float, and not with
    // the digits that a conversion to double would show.
    EXPECT_TRUE(json.contains(QStringLiteral(R"("blockSpacing":0.1,)")));

    TMarkdownTheme loaded = TMarkdownTheme::CreateDark();
    loaded.LoadFromJson(json);
    EXPECT_EQ(loaded.BaseFont(), theme.BaseFont());
    // Exact comparison is intended: the short decimal form must restore the very same float, also
    // for a tiny value such as 1e-7f.
    EXPECT_EQ(loaded.BlockSpacing(), 0.1f);
    EXPECT_EQ(loaded.ListIndent(), 1e-7f);
    // Saving the loaded theme must give the same text again, so repeated loading and saving cannot
    // drift.
    EXPECT_EQ(loaded.SaveToJson(), json);
}

TEST(ThemeJsonTest, RoundTripsBothPresets) {
    for (const TMarkdownThemePreset preset : {TMarkdownThemePreset::Light, TMarkdownThemePreset::Dark}) {
        const TMarkdownTheme source = TMarkdownTheme::CreatePreset(preset);
        // Load into the other preset so that nothing can survive from the target.
        TMarkdownTheme target = TMarkdownTheme::CreatePreset(
            preset == TMarkdownThemePreset::Dark ? TMarkdownThemePreset::Light : TMarkdownThemePreset::Dark);
        target.LoadFromJson(source.SaveToJson());
        // Equal text covers whatever is written to the file; the getters below check in addition
        // that the values are found under the right property and kind.
        EXPECT_EQ(target.SaveToJson(), source.SaveToJson());
        EXPECT_EQ(target.BackgroundColor(), source.BackgroundColor());
        EXPECT_EQ(target.MarkBackgroundColor(), source.MarkBackgroundColor());
        EXPECT_EQ(target.GetTokenColor(TSyntaxTokenKind::Deleted), source.GetTokenColor(TSyntaxTokenKind::Deleted));
        EXPECT_EQ(target.GetAlertColor(TMarkdownAlertKind::Caution), source.GetAlertColor(TMarkdownAlertKind::Caution));
        EXPECT_EQ(target.ChartPalette(), source.ChartPalette());
    }
    // If the presets wrote the same text, the loop above would pass even when loading did nothing.
    EXPECT_NE(TMarkdownTheme::CreateDark().SaveToJson(), TMarkdownTheme::CreateLight().SaveToJson());
}

TEST(ThemePresetTest, DarkDiffersInColoursOnly) {
    const TMarkdownTheme light = TMarkdownTheme::CreateLight();
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    EXPECT_EQ(dark.BaseFont(), light.BaseFont());
    // The fonts and sizes are spelled out as numbers as well, so a change made to both presets at
    // once is noticed too.
    EXPECT_EQ(dark.GetHeadingFont(1), TMarkdownFontStyle::Create(QStringLiteral("Segoe UI"), 32, true, false));
    EXPECT_EQ(dark.GetHeadingFont(6).Size, 16);
    EXPECT_EQ(dark.MathFont().FamilyName, QStringLiteral("math"));
    EXPECT_EQ(dark.ContentPadding(), light.ContentPadding());
    EXPECT_EQ(dark.TextColor(), 0xFFE6EDF3u);
    EXPECT_EQ(dark.BackgroundColor(), 0xFF0D1117u);
    // Colours are ARGB; the alpha of 0x26 makes this background translucent, and that must be kept
    // like the other three bytes.
    EXPECT_EQ(dark.DiffInsertedBackgroundColor(), 0x262EA043u);
    EXPECT_EQ(dark.GetAlertColor(TMarkdownAlertKind::Note), 0xFF4493F8u);
    EXPECT_EQ(dark.GetTokenColor(TSyntaxTokenKind::PlainText), 0xFFE6EDF3u);
    EXPECT_EQ(light.GetTokenColor(TSyntaxTokenKind::Deleted), 0xFF82071Eu);
    EXPECT_EQ(dark.ChartPalette().front(), 0xFF6FA8DCu);
    EXPECT_EQ(TMarkdownTheme::CreatePreset(TMarkdownThemePreset::Dark).SaveToJson(), dark.SaveToJson());
    // A default-constructed theme is the light preset. Other tests rely on this when they start
    // from TMarkdownTheme().
    EXPECT_EQ(TMarkdownTheme::CreatePreset(TMarkdownThemePreset::Light).SaveToJson(), TMarkdownTheme().SaveToJson());
}

// Files from earlier versions lack the later colours; they follow the preset the background belongs to.
TEST(ThemeJsonTest, MissingOptionalColoursFollowTheBackground) {
    // The cases below hold references to these two themes, so both must stay alive until the loop
    // ends.
    const TMarkdownTheme light = TMarkdownTheme::CreateLight();
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    struct TCase {
        uint32_t Background;
        const TMarkdownTheme& Preset;
    };
    // 0xFF808080 weighs 128: not dark. 0xFF7F7F7F weighs 127: dark.
    const TCase cases[] = {{0xFF0D1117, dark}, {0xFFFFFFFF, light}, {0xFF808080, light}, {0xFF7F7F7F, dark}};
    for (const TCase& c : cases) {
        // The object always starts as the light theme, even for a dark background. That separates
        // the two sources: required entries must keep their light values while the removed ones
        // follow the background.
        QJsonObject object = ObjectOf(light);
        for (const char* key : {"mathErrorColor", "diffInsertedBackgroundColor", "diffDeletedBackgroundColor",
                                "markBackgroundColor", "alertColors"})
            object.remove(QLatin1String(key));
        // As a 32-bit int this colour would be negative; qint64 keeps 0xFF0D1117 as the positive
        // number 4279046423.
        object["backgroundColor"] = qint64(c.Background);
        // The value 1 is easy to tell from a preset colour, so the checks below can see which
        // tokens came from the file.
        object["codeTokenColors"] = Numbers(13, 1);
        // White starts from the dark theme and the two dark backgrounds start from the light one,
        // so in these cases a colour that merely stayed in the target would not match the expected
        // preset.
        TMarkdownTheme theme = c.Background == 0xFFFFFFFF ? dark : light;
        theme.LoadFromJson(TextOf(object));
        SCOPED_TRACE(c.Background);
        EXPECT_EQ(theme.BackgroundColor(), c.Background);
        EXPECT_EQ(theme.TextColor(), light.TextColor()); // required entries come from the file
        EXPECT_EQ(theme.MathErrorColor(), c.Preset.MathErrorColor());
        EXPECT_EQ(theme.DiffInsertedBackgroundColor(), c.Preset.DiffInsertedBackgroundColor());
        EXPECT_EQ(theme.DiffDeletedBackgroundColor(), c.Preset.DiffDeletedBackgroundColor());
        EXPECT_EQ(theme.MarkBackgroundColor(), c.Preset.MarkBackgroundColor());
        EXPECT_EQ(theme.GetAlertColor(TMarkdownAlertKind::Warning),
                  c.Preset.GetAlertColor(TMarkdownAlertKind::Warning));
        // A 13-entry token array is the earlier layout: the preset supplies Inserted and Deleted.
        EXPECT_EQ(theme.GetTokenColor(TSyntaxTokenKind::CDataSection), 1u);
        EXPECT_EQ(theme.GetTokenColor(TSyntaxTokenKind::Inserted), c.Preset.GetTokenColor(TSyntaxTokenKind::Inserted));
        EXPECT_EQ(theme.GetTokenColor(TSyntaxTokenKind::Deleted), c.Preset.GetTokenColor(TSyntaxTokenKind::Deleted));
    }
}

TEST(ThemeJsonTest, ReadsOptionalEntriesAndColourNumbers) {
    QJsonObject object = ObjectOf(TMarkdownTheme::CreateLight());
    // A missing math font is reset to the default "math" at 16. The target gets a different font
    // below, to show that its own is not kept.
    object.remove("mathFont");
    object["mathErrorColor"] = 5;
    object["alertColors"] = Numbers(5, 7);
    // The number needs 33 bits: the leading 1 is dropped and 0xFF1F2328 remains. This is why
    // colours, unlike lengths, do not fail for being too large.
    object["textColor"] = qint64(0x1FF1F2328); // the low 32 bits are kept
    object["linkColor"] = -1;                  // two's complement: white
    object["chartPalette"] = Numbers(3, 9);    // any length replaces the palette
    object["extra"] = QStringLiteral("ignored");
    TMarkdownTheme theme;
    theme.SetMathFont(TMarkdownFontStyle::Create(QStringLiteral("X"), 40, true, true));
    theme.LoadFromJson(TextOf(object));
    EXPECT_EQ(theme.MathFont(), TMarkdownFontStyle::Create(QStringLiteral("math"), 16, false, false));
    EXPECT_EQ(theme.MathErrorColor(), 5u);
    EXPECT_EQ(theme.GetAlertColor(TMarkdownAlertKind::Caution), 7u);
    EXPECT_EQ(theme.TextColor(), 0xFF1F2328u);
    EXPECT_EQ(theme.LinkColor(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.ChartPalette(), std::vector<uint32_t>(3, 9));

    // An empty palette would leave charts without colours: the preset's stays.
    object["chartPalette"] = QJsonArray();
    // The theme still holds the three nines and the file was made from the light theme. With a
    // dark background the dark palette can only come from the choice by background.
    object["backgroundColor"] = qint64(0xFF0D1117);
    theme.LoadFromJson(TextOf(object));
    EXPECT_EQ(theme.ChartPalette(), TMarkdownTheme::CreateDark().ChartPalette());
}

// One way to spoil a valid file. Edit changes a fresh copy of the light theme's object, and
// Message is the complete text the load must fail with, including the name of the entry.
struct TLoadErrorCase {
    const char* Name;
    std::function<void(QJsonObject&)> Edit;
    const char* Message;
};

// An edit that sets one entry of a font object.
std::function<void(QJsonObject&)> setFontEntry(const char* font, const char* key, QJsonValue value) {
    // The returned function outlives this call, so everything is captured by value. For font and
    // key only the pointers are copied, so callers must pass strings that live long enough, such
    // as literals.
    return [=](QJsonObject& o) {
        // toObject returns a copy. The changed font has to be stored back under its key, or the
        // edit would have no effect.
        QJsonObject f = o[font].toObject();
        f[key] = value;
        o[font] = f;
    };
}

TEST(ThemeJsonTest, BadFilesFailAndLeaveTheThemeUnchanged) {
    // The messages name the innermost key for a font entry, such as "bold", but for a bad array
    // element they name the array without an index. The limit for lengths and sizes is that of a
    // float, about 3.4e38, so both 1e300 and -1e39 are out of range.
    const TLoadErrorCase cases[] = {
        {"missing", [](QJsonObject& o) { o.remove("codeFont"); }, R"(Theme JSON is missing "codeFont")"},
        {"missing metric", [](QJsonObject& o) { o.remove("contentPadding"); },
         R"(Theme JSON is missing "contentPadding")"},
        {"missing palette", [](QJsonObject& o) { o.remove("chartPalette"); },
         R"(Theme JSON is missing "chartPalette")"},
        {"missing tokens", [](QJsonObject& o) { o.remove("codeTokenColors"); },
         R"(Theme JSON is missing "codeTokenColors")"},
        {"missing font entry",
         [](QJsonObject& o) {
             QJsonObject f = o["baseFont"].toObject();
             f.remove("strikeout");
             o["baseFont"] = f;
         },
         R"(Theme JSON is missing "strikeout")"},
        {"five headings", [](QJsonObject& o) { o["headingFonts"] = QJsonArray(); },
         R"(Theme JSON array "headingFonts" must contain 6 entries)"},
        {"heading not object",
         [](QJsonObject& o) {
             QJsonArray a = o["headingFonts"].toArray();
             // The array still has six entries, so the length check passes and the type of the
             // third entry is what fails.
             a[2] = 1;
             o["headingFonts"] = a;
         },
         R"(Theme JSON value "headingFonts" must be an object)"},
        {"font not object", [](QJsonObject& o) { o["mathFont"] = QJsonArray(); },
         R"(Theme JSON value "mathFont" must be an object)"},
        {"bold as number", setFontEntry("baseFont", "bold", 1), R"(Theme JSON value "bold" must be a boolean)"},
        {"family as number", setFontEntry("codeFont", "familyName", 1),
         R"(Theme JSON value "familyName" must be a string)"},
        {"size as string", setFontEntry("baseFont", "size", "16"), R"(Theme JSON value "size" must be a number)"},
        {"colour as string", [](QJsonObject& o) { o["tableBorderColor"] = "red"; },
         R"(Theme JSON value "tableBorderColor" must be a number)"},
        {"optional colour mistyped", [](QJsonObject& o) { o["markBackgroundColor"] = true; },
         R"(Theme JSON value "markBackgroundColor" must be a number)"},
        {"palette entry",
         [](QJsonObject& o) {
             // The first entry is valid, which shows that the entries after it are checked too.
             o["chartPalette"] = QJsonArray{1, "x"};
         },
         R"(Theme JSON value "chartPalette" must be a number)"},
        {"palette not array", [](QJsonObject& o) { o["chartPalette"] = 1; },
         R"(Theme JSON value "chartPalette" must be an array)"},
        {"fourteen tokens", [](QJsonObject& o) { o["codeTokenColors"] = Numbers(14, 1); },
         R"(Theme JSON array "codeTokenColors" must contain 15 entries, or 13 from an earlier version)"},
        {"four alerts", [](QJsonObject& o) { o["alertColors"] = Numbers(4, 1); },
         R"(Theme JSON array "alertColors" must contain 5 entries)"},
        {"spacings", [](QJsonObject& o) { o["headingSpacingsBelow"] = Numbers(7, 1); },
         R"(Theme JSON array "headingSpacingsBelow" must contain 6 entries)"},
        // A number no single-precision length can hold.
        {"metric beyond float", [](QJsonObject& o) { o["listIndent"] = 1e300; },
         R"(Theme JSON value "listIndent" is out of range)"},
        {"size beyond float", setFontEntry("baseFont", "size", -1e39), R"(Theme JSON value "size" is out of range)"},
        // Required entries are read before the optional ones.
        {"order",
         [](QJsonObject& o) {
             // Two faults at once: alertColors has the wrong type and chartTextColor is missing.
             // In the written order alertColors comes first, so a reader that simply followed that
             // order would report it instead.
             o["alertColors"] = 1;
             o.remove("chartTextColor");
         },
         R"(Theme JSON is missing "chartTextColor")"},
    };
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    for (const TLoadErrorCase& c : cases) {
        QJsonObject object = ObjectOf(TMarkdownTheme::CreateLight());
        c.Edit(object);
        // The target is dark and the file light, so if any differing colour were stored before the
        // error, the saved text would change. Each case gets a new copy, so one cannot affect the
        // next.
        TMarkdownTheme theme = dark;
        EXPECT_EQ(ErrorMessageOf([&] { theme.LoadFromJson(TextOf(object)); }), QString::fromUtf8(c.Message)) << c.Name;
        EXPECT_EQ(theme.SaveToJson(), dark.SaveToJson()) << c.Name;
    }
}

// Every number is a value: "0 or less" means no maximum column width, and no other length or size has a range
// of its own to fail on.
TEST(ThemeJsonTest, AcceptsEveryNumberAFloatHolds) {
    QJsonObject object = ObjectOf(TMarkdownTheme::CreateLight());
    object["tableMaxColumnWidth"] = -1;
    object["codePadding"] = -0.5;
    object["headingSpacingsAbove"] = Numbers(6, -1);
    // setFontEntry returns an edit, which is applied to the object straight away.
    setFontEntry("baseFont", "size", 0)(object);
    setFontEntry("codeFont", "size", 1000.5)(object);
    TMarkdownTheme theme;
    ASSERT_NO_THROW(theme.LoadFromJson(TextOf(object)));
    EXPECT_EQ(theme.TableMaxColumnWidth(), -1);
    // -0.5, like 1000.5 below, has an exact binary form, so reading it as a double and storing it
    // as a float loses nothing.
    EXPECT_EQ(theme.CodePadding(), -0.5f);
    EXPECT_EQ(theme.GetHeadingSpacingAbove(3), -1);
    EXPECT_EQ(theme.BaseFont().Size, 0);
    EXPECT_EQ(theme.CodeFont().Size, 1000.5f);
    // The negative padding doubles to -1. Scaling would fail here if the reader refused negative
    // lengths.
    EXPECT_EQ(theme.Scaled(2).CodePadding(), -1) << "a scaled copy goes through the same reader";
}

TEST(ThemeJsonTest, RejectsTextThatIsNotAThemeObject) {
    // The list includes two complete values in a row, "1 2" and "{} {}": text after the first
    // value makes the whole input unparsable instead of being ignored.
    const char* const unparsable[] = {"", "{", "{\"a\":}", "1 2", "nonsense", "{} {}"};
    // These are valid JSON with something other than an object at the top, which has a message of
    // its own. An array around an object is not unwrapped.
    const char* const notObject[] = {"[]", "[{}]", "42", "\"text\"", "null", "true"};
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    for (const char* text : unparsable) {
        TMarkdownTheme theme = dark;
        EXPECT_EQ(ErrorMessageOf([&] { theme.LoadFromJson(QString::fromUtf8(text)); }),
                  QStringLiteral("Theme JSON could not be parsed"))
            << text;
        EXPECT_EQ(theme.SaveToJson(), dark.SaveToJson());
    }
    for (const char* text : notObject)
        EXPECT_EQ(ErrorMessageOf([&] { TMarkdownTheme().LoadFromJson(QString::fromUtf8(text)); }),
                  QStringLiteral("Theme JSON must contain a single object"))
            << text;
    // An empty object passes both earlier checks and then fails at the first required entry,
    // baseFont.
    EXPECT_EQ(ErrorMessageOf([] { TMarkdownTheme().LoadFromJson(QStringLiteral("{}")); }),
              QStringLiteral(R"(Theme JSON is missing "baseFont")"));
}

TEST(ThemeScaleTest, MultipliesLengthsOnly) {
    const TMarkdownTheme dark = TMarkdownTheme::CreateDark();
    const TMarkdownTheme scaled = dark.Scaled(1.5f);
    // The factor 1.5 turns the base size 16 into 24 and the level 1 heading size 32 into 48. It
    // gives whole numbers for the lengths checked here, so they can be compared exactly.
    EXPECT_EQ(scaled.BaseFont().Size, 24);
    EXPECT_EQ(scaled.CodeFont().Size, 24);
    EXPECT_EQ(scaled.MathFont().Size, 24);
    EXPECT_EQ(scaled.GetHeadingFont(1).Size, 48);
    EXPECT_EQ(scaled.GetHeadingFont(6).Size, 24);
    EXPECT_EQ(scaled.GetHeadingSpacingAbove(3), 36);
    EXPECT_EQ(scaled.GetHeadingSpacingBelow(6), 24);
    EXPECT_EQ(scaled.BlockSpacing(), 24);
    EXPECT_EQ(scaled.ContentPadding(), 24);
    EXPECT_EQ(scaled.ImagePlaceholderHeight(), 135);
    // Zero means no maximum width and stays zero when multiplied, so scaling does not introduce a
    // limit.
    EXPECT_EQ(scaled.TableMaxColumnWidth(), 0);
    EXPECT_TRUE(scaled.GetHeadingFont(1).Bold);
    EXPECT_EQ(scaled.BaseFont().FamilyName, dark.BaseFont().FamilyName);
    // Everything but the lengths is as in the source.
    EXPECT_EQ(scaled.Scaled(1 / 1.5f).SaveToJson(), dark.SaveToJson());
    EXPECT_EQ(scaled.ChartPalette(), dark.ChartPalette());
    EXPECT_EQ(scaled.GetTokenColor(TSyntaxTokenKind::Inserted), dark.GetTokenColor(TSyntaxTokenKind::Inserted));
    EXPECT_EQ(scaled.BackgroundColor(), dark.BackgroundColor());

    // Products stay exact in single precision, not rounded to whole pixels.
    const TMarkdownTheme fine = TMarkdownTheme().Scaled(1.1f);
    // Multiplying by 16 or 2 changes only the exponent of a float, so 16 * 1.1f is exactly 17.6f.
    // Rounding to whole pixels would give 18 here and 2 for the thickness below.
    EXPECT_EQ(fine.BaseFont().Size, 16.0f * 1.1f);
    EXPECT_EQ(fine.BaseFont().Size, 17.6f);
    EXPECT_EQ(fine.ThematicBreakThickness(), 2.0f * 1.1f);
}

TEST(ThemeAccessorTest, IndexedPropertiesCheckTheirIndex) {
    TMarkdownTheme theme;
    // Heading levels count from 1, so both 0 and 7 lie just outside. Setters check the level as
    // getters do, and the message repeats the value that was passed.
    EXPECT_EQ(ErrorMessageOf([&] { theme.GetHeadingFont(0); }), QStringLiteral("Heading level 0 is out of range 1..6"));
    EXPECT_EQ(ErrorMessageOf([&] { theme.GetHeadingFont(7); }), QStringLiteral("Heading level 7 is out of range 1..6"));
    EXPECT_EQ(ErrorMessageOf([&] { theme.SetHeadingSpacingAbove(-1, 1); }),
              QStringLiteral("Heading level -1 is out of range 1..6"));
    EXPECT_EQ(ErrorMessageOf([&] { theme.GetHeadingSpacingBelow(7); }),
              QStringLiteral("Heading level 7 is out of range 1..6"));
    // Token kinds run from 0 to 14 and alert kinds from 0 to 4, so 15 and 5 are the first values
    // past the end. Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(ErrorMessageOf([&] { theme.GetTokenColor(static_cast<TSyntaxTokenKind>(15)); }).isEmpty());
    EXPECT_FALSE(ErrorMessageOf([&] { theme.SetAlertColor(static_cast<TMarkdownAlertKind>(5), 0); }).isEmpty());

    // Level n is the n-th entry, for reading and for writing.
    theme.SetHeadingFont(6, TMarkdownFontStyle::Create(QStringLiteral("H6"), 11, false, true));
    theme.SetHeadingSpacingAbove(1, 3);
    theme.SetHeadingSpacingBelow(6, 5);
    theme.SetTokenColor(TSyntaxTokenKind::Deleted, 9);
    theme.SetAlertColor(TMarkdownAlertKind::Note, 8);
    const QJsonObject object = ObjectOf(theme);
    // Level 6 is array index 5. Its neighbour at index 4 must still have the default size 18,
    // which shows that the setter wrote one entry only.
    EXPECT_EQ(object["headingFonts"].toArray()[5].toObject()["familyName"].toString(), QStringLiteral("H6"));
    EXPECT_EQ(object["headingFonts"].toArray()[4].toObject()["size"].toDouble(), 18);
    EXPECT_EQ(object["headingSpacingsAbove"].toArray()[0].toDouble(), 3);
    EXPECT_EQ(object["headingSpacingsBelow"].toArray()[5].toDouble(), 5);
    // Kinds are used as indexes without a shift: Deleted is the last of the 15 token entries and
    // Note the first alert entry. Changing the order of either enum would therefore change what
    // saved files mean.
    EXPECT_EQ(object["codeTokenColors"].toArray()[14].toInteger(), 9);
    EXPECT_EQ(object["alertColors"].toArray()[0].toInteger(), 8);
    EXPECT_EQ(theme.GetHeadingFont(6).FamilyName, QStringLiteral("H6"));
}

} // namespace
} // namespace Lumora
