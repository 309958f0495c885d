#include "lumora/core/text/text_file_format.h"

#include "lumora/core/base/defines.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "tests/support/other_users.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace Lumora {

// Readable failures and test names for the types under test.
const char* EncodingName(TMarkdownTextEncoding e) {
    static const char* const names[] = {"Utf8", "Utf8Bom", "Utf16Le", "Utf16Be", "Ansi"};
    return names[int(e)];
}
const char* LineEndingName(TMarkdownLineEnding le) {
    static const char* const names[] = {"Lf", "CrLf", "Cr"};
    return names[int(le)];
}
void PrintTo(TMarkdownTextEncoding e, std::ostream* os) {
    *os << EncodingName(e);
}
void PrintTo(TMarkdownLineEnding le, std::ostream* os) {
    *os << LineEndingName(le);
}

} // namespace Lumora

namespace Lumora {
namespace {

using E = TMarkdownTextEncoding;
using L = TMarkdownLineEnding;

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}
// Not QString::fromUtf16, which would drop a leading U+FEFF.
QString Text(const char16_t* s) {
    return QString(reinterpret_cast<const QChar*>(s));
}

// ASCII that changes from position to position, controls and DEL included, so that a unit copied to the
// wrong place, dropped or doubled by the bulk paths for ASCII runs shows.
char AsciiFillerAt(int i) {
    return char((i * 37 + 11) % 128);
}

// ---- Detection and decoding ----

struct DecodeCase {
    const char* name;
    const char* bytes; // hex
    E encoding;
    const char16_t* text;
    bool lossy;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name << " [" << c.bytes << ']';
}

class TextFileDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextFileDecode, DetectsDecodesAndReportsLoss) {
    const DecodeCase& c = GetParam();
    E encoding = c.encoding == E::Ansi ? E::Utf8 : E::Ansi;
    bool lossy = !c.lossy; // must be overwritten either way
    const QString text = DecodeMarkdownText(Hex(c.bytes), encoding, &lossy);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(text, Text(c.text));
    EXPECT_EQ(lossy, c.lossy);
}

INSTANTIATE_TEST_SUITE_P(
    Detection, TextFileDecode,
    ::testing::Values(DecodeCase{"Empty", "", E::Utf8, u"", false},
                      DecodeCase{"Utf8BomAlone", "EFBBBF", E::Utf8Bom, u"", false},
                      DecodeCase{"Utf16LeBomAlone", "FFFE", E::Utf16Le, u"", false},
                      DecodeCase{"Utf16BeBomAlone", "FEFF", E::Utf16Be, u"", false},
                      DecodeCase{"TwoByteUtf8", "C3A9", E::Utf8, u"\u00E9", false},
                      DecodeCase{"FourByteUtf8", "F09F9880", E::Utf8, u"\U0001F600", false},
                      DecodeCase{"LoneHighByteIsAnsi", "E9", E::Ansi, u"\u00E9", false},
                      DecodeCase{"C0IsNotALead", "C080", E::Ansi, u"\u00C0\u20AC", false},
                      DecodeCase{"PartialBomIsAnsi", "EFBB", E::Ansi, u"\u00EF\u00BB", false},
                      DecodeCase{"Utf8AfterBom", "EFBBBF61C3A9", E::Utf8Bom, u"a\u00E9", false},
                      DecodeCase{"SecondBomIsText", "EFBBBFEFBBBF", E::Utf8Bom, u"\uFEFF", false},
                      DecodeCase{"Utf16LePair", "FFFE61003DD800DE", E::Utf16Le, u"a\U0001F600", false},
                      DecodeCase{"Utf16BePair", "FEFF0061D83DDE00", E::Utf16Be, u"a\U0001F600", false},
                      // ASCII is read eight bytes at a time: sequences just inside and just past such words.
                      DecodeCase{"AsciiWordsAroundSequences", "6162636465666768C3A96162636465666768696A6BE282AC6C",
                                 E::Utf8, u"abcdefgh\u00E9abcdefghijk\u20ACl", false},
                      DecodeCase{"HighByteInsideAWordIsAnsi", "61626364656667E9686970", E::Ansi, u"abcdefg\u00E9hip",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Structurally valid UTF-8 is detected as UTF-8, but the forms the strict decoder rejects are replaced
// (one U+FFFD per maximal ill-formed subpart) and reported as lossy; so is anything broken behind a mark.
INSTANTIATE_TEST_SUITE_P(
    Replacement, TextFileDecode,
    ::testing::Values(DecodeCase{"OverlongThreeByte", "E08080", E::Utf8, u"\uFFFD\uFFFD\uFFFD", true},
                      DecodeCase{"OverlongFourByte", "F0808080", E::Utf8, u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
                      DecodeCase{"EncodedSurrogate", "61EDA080", E::Utf8, u"a\uFFFD\uFFFD\uFFFD", true},
                      DecodeCase{"AboveMaxCodePoint", "F4908080", E::Utf8, u"\uFFFD\uFFFD\uFFFD\uFFFD", true},
                      DecodeCase{"HighestCodePoint", "F48FBFBF", E::Utf8, u"\U0010FFFF", false},
                      DecodeCase{"InvalidByteAfterBom", "EFBBBF61FF62", E::Utf8Bom, u"a\uFFFDb", true},
                      DecodeCase{"TruncatedAtEndAfterBom", "EFBBBF61E282", E::Utf8Bom, u"a\uFFFD", true},
                      // The byte that breaks a sequence starts the next one and is not swallowed.
                      DecodeCase{"BrokenSequenceAfterBom", "EFBBBFE28241", E::Utf8Bom, u"\uFFFDA", true},
                      DecodeCase{"StrayTrailAfterBom", "EFBBBF80C3A9", E::Utf8Bom, u"\uFFFD\u00E9", true},
                      DecodeCase{"Utf16LeOddByte", "FFFE610062", E::Utf16Le, u"a\uFFFD", true},
                      DecodeCase{"Utf16BeOddByte", "FEFF006100", E::Utf16Be, u"a\uFFFD", true},
                      DecodeCase{"Utf16BeLoneHigh", "FEFFD83D0061", E::Utf16Be, u"\uFFFDa", true},
                      DecodeCase{"Utf16LeLoneLow", "FFFE00DE6100", E::Utf16Le, u"\uFFFDa", true},
                      DecodeCase{"Utf16LeHighAtEnd", "FFFE61003DD8", E::Utf16Le, u"a\uFFFD", true},
                      DecodeCase{"Utf16LeReversedPair", "FFFE00DE3DD8", E::Utf16Le, u"\uFFFD\uFFFD", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One sequence at every position of ASCII text of every length up to 40: the ASCII around it is taken in
// blocks of 8 and 16 bytes, so the sequence meets each block boundary. Behind a mark the strict decoder
// reads it; without a mark the same text is UTF-8, or ANSI when the sequence is structurally broken.
TEST(TextFileDecoding, ASequenceAnywhereInAsciiDecodesAsOnItsOwn) {
    const struct {
        const char* Name;
        const char* Bytes; // hex
        const char16_t* Strict;
        bool Lossy;
        const char16_t* Ansi; // null: structurally valid
    } cases[] = {
        {"Ascii", "41", u"A", false, nullptr},
        {"TwoByte", "C3A9", u"\u00E9", false, nullptr},
        {"ThreeByte", "E282AC", u"\u20AC", false, nullptr},
        {"FourByte", "F09F9880", u"\U0001F600", false, nullptr},
        {"Overlong", "E08080", u"\uFFFD\uFFFD\uFFFD", true, nullptr},
        {"EncodedSurrogate", "EDA080", u"\uFFFD\uFFFD\uFFFD", true, nullptr},
        {"AboveMaxCodePoint", "F4908080", u"\uFFFD\uFFFD\uFFFD\uFFFD", true, nullptr},
        {"InvalidByte", "FF", u"\uFFFD", true, u"\u00FF"},
        {"StrayTrail", "80", u"\uFFFD", true, u"\u20AC"},
        {"NotALead", "C0AF", u"\uFFFD\uFFFD", true, u"\u00C0\u00AF"},
        {"CutShort", "E282", u"\uFFFD", true, u"\u00E2\u201A"},
        {"CutFourByte", "F09F98", u"\uFFFD", true, u"\u00F0\u0178\u02DC"},
    };
    for (const auto& c : cases) {
        const QByteArray sequence = Hex(c.Bytes);
        for (int length = int(sequence.size()); length <= 40; ++length) {
            for (int at = 0; at + sequence.size() <= length; ++at) {
                QString before, after;
                for (int i = 0; i < at; ++i)
                    before += QChar(AsciiFillerAt(i));
                for (int i = at + int(sequence.size()); i < length; ++i)
                    after += QChar(AsciiFillerAt(i));
                const QByteArray bytes = before.toLatin1() + sequence + after.toLatin1();
                const std::string where =
                    std::string(c.Name) + " at " + std::to_string(at) + " of " + std::to_string(length);
                E encoding;
                bool lossy = !c.Lossy;
                ASSERT_EQ(DecodeMarkdownText(Hex("EFBBBF") + bytes, encoding, &lossy), before + Text(c.Strict) + after)
                    << where;
                EXPECT_EQ(lossy, c.Lossy) << where;
                const QString bare = DecodeMarkdownText(bytes, encoding, &lossy);
                ASSERT_EQ(bare, before + Text(c.Ansi ? c.Ansi : c.Strict) + after) << where;
                EXPECT_EQ(encoding, c.Ansi ? E::Ansi : E::Utf8) << where;
                EXPECT_EQ(lossy, c.Ansi ? false : c.Lossy) << where;
            }
        }
    }
}

TEST(TextFileDecoding, LossyMayBeOmitted) {
    E encoding;
    EXPECT_EQ(DecodeMarkdownText(Hex("EFBBBFFF"), encoding), Text(u"\uFFFD"));
    EXPECT_EQ(encoding, E::Utf8Bom);
}

TEST(TextFileUtf8Check, TrailByteCountAtRangeBoundaries) {
    const std::pair<uint8_t, int> cases[] = {{0x00, 0},  {0x7F, 0}, {0x80, -1}, {0xBF, -1}, {0xC0, -1},
                                             {0xC1, -1}, {0xC2, 1}, {0xDF, 1},  {0xE0, 2},  {0xEF, 2},
                                             {0xF0, 3},  {0xF4, 3}, {0xF5, -1}, {0xFF, -1}};
    for (const auto& [lead, count] : cases)
        EXPECT_EQ(Utf8TrailByteCount(lead), count) << "lead " << std::hex << int(lead);
}

TEST(TextFileUtf8Check, ValidatesStructureOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"41C3A942", true},
        {"E08080", true},
        {"EDA080", true},
        {"F4BFBFBF", true},
        {"C3", false},
        {"E282", false},
        {"F09F98", false},
        {"C341", false},
        {"C3C3A9", false},
        {"80", false},
        {"41BF", false},
        {"F5808080", false},
        {"C180", false},
        {"E2C282AC", false},
        {"F09F988041", true},
        {"F09F9880C3", false},
        // Past the first eight ASCII bytes.
        {"6162636465666768C3A9", true},
        {"616263646566676869C3", false},
        {"616263646566676869BF", false},
        {"6162636465666768696A6B6C6D6E6F70", true},
    };
    for (const auto& [hex, valid] : cases)
        EXPECT_EQ(IsValidUtf8(Hex(hex)), valid) << hex;
}

// ---- Line endings ----

TEST(TextFileLineEnding, FormatDefaultAndNewLine) {
    EXPECT_EQ(TMarkdownTextFormat::Default(), TMarkdownTextFormat::Create(E::Utf8, L::CrLf));
    EXPECT_FALSE(TMarkdownTextFormat::Default() == TMarkdownTextFormat::Create(E::Utf8, L::Lf));
    EXPECT_EQ(sizeof(TMarkdownTextFormat), 2u);
    EXPECT_EQ(TMarkdownTextFormat::Create(E::Ansi, L::CrLf).NewLine(), QStringLiteral("\r\n"));
    EXPECT_EQ(TMarkdownTextFormat::Create(E::Ansi, L::Cr).NewLine(), QStringLiteral("\r"));
    EXPECT_EQ(TMarkdownTextFormat::Create(E::Ansi, L::Lf).NewLine(), QStringLiteral("\n"));
}

TEST(TextFileLineEnding, FirstBreakDecides) {
    const std::pair<const char*, L> cases[] = {
        {"", L::CrLf},  {"abc", L::CrLf},   {"a\nb\r\n", L::Lf}, {"a\r\nb\n", L::CrLf}, {"a\rb", L::Cr},
        {"a\r", L::Cr}, {"a\r\r\n", L::Cr}, {"\n", L::Lf},       {"\r\n", L::CrLf},     {"a\n\r", L::Lf},
    };
    for (const auto& [text, ending] : cases)
        EXPECT_EQ(DetectLineEnding(QString::fromLatin1(text)), ending) << QByteArray(text).toHex(' ').constData();
}

TEST(TextFileLineEnding, NormalizeLeavesOnlyLf) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},         {"a\r\nb\rc\nd", "a\nb\nc\nd"}, {"\r\r\n", "\n\n"},
        {"\n\r", "\n\n"}, {"\r\n\r\n", "\n\n"},           {"end\r", "end\n"},
        {"\r", "\n"},     {"a\r\r\r\nb", "a\n\n\nb"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(NormalizeLineEndings(QString::fromLatin1(in)), QString::fromLatin1(out))
            << QByteArray(in).toHex(' ').constData();
        // The same text arriving in two runs, cut at every place, and in runs of one unit: a CR that ends a
        // run, or an empty run after it, still takes the LF that starts the next.
        const QString text = QString::fromLatin1(in);
        const auto inRuns = [&text](const std::vector<qsizetype>& cuts) {
            QString units = text;
            char16_t* data = reinterpret_cast<char16_t*>(units.data());
            bool afterCr = false;
            qsizetype kept = 0;
            qsizetype from = 0;
            for (const qsizetype cut : cuts) {
                const qsizetype end = NormalizeLineEndingsInPlace(data, from, cut, afterCr);
                std::copy(data + from, data + end, data + kept);
                kept += end - from;
                from = cut;
            }
            return units.left(kept);
        };
        for (qsizetype cut = 0; cut <= text.size(); ++cut)
            EXPECT_EQ(inRuns({cut, cut, text.size()}), QString::fromLatin1(out)) << in << " cut at " << cut;
        std::vector<qsizetype> units;
        for (qsizetype end = 1; end <= text.size(); ++end)
            units.push_back(end);
        EXPECT_EQ(inRuns(units), QString::fromLatin1(out)) << in;
    }
}

TEST(TextFileLineEnding, ApplyReplacesEveryLf) {
    const QString text = QStringLiteral("\na\n\nb\n");
    EXPECT_EQ(ApplyLineEnding(text, L::CrLf), QStringLiteral("\r\na\r\n\r\nb\r\n"));
    EXPECT_EQ(ApplyLineEnding(text, L::Cr), QStringLiteral("\ra\r\rb\r"));
    EXPECT_EQ(ApplyLineEnding(text, L::Lf), text);
    // Lf hands the text back untouched, stray CRs included.
    EXPECT_EQ(ApplyLineEnding(QStringLiteral("a\rb\n"), L::Lf), QStringLiteral("a\rb\n"));
}

// ---- Encoding ----

TEST(TextFileEncode, WritesMarkAndUnits) {
    const std::tuple<QString, E, const char*> cases[] = {
        {Text(u"a\u20AC"), E::Utf8, "61E282AC"},
        {Text(u"a\u00E9"), E::Utf8Bom, "EFBBBF61C3A9"},
        {Text(u""), E::Utf8Bom, "EFBBBF"},
        {Text(u"a\U0001F600"), E::Utf8, "61F09F9880"},
        {Text(u"a\U0001F600"), E::Utf16Le, "FFFE61003DD800DE"},
        {Text(u"a\U0001F600"), E::Utf16Be, "FEFF0061D83DDE00"},
        {Text(u""), E::Utf16Be, "FEFF"},
        // U+0080 is not in the code page (0x80 is the euro sign); a pair is one character, one '?'.
        {Text(u"\u00E9\u20AC\u0080\u0100\U0001F600!"), E::Ansi, "E9803F3F3F21"},
        // An unpaired surrogate cannot be written as UTF-8.
        {QString(QChar(0xD800)) + u'a', E::Utf8, "EFBFBD61"},
        {QString(QChar(0xDC00)), E::Utf8Bom, "EFBBBFEFBFBD"},
    };
    for (const auto& [text, encoding, hex] : cases)
        EXPECT_EQ(EncodeMarkdownText(text, encoding), Hex(hex)) << hex;
}

TEST(TextFileEncode, AppendUtf8AddsToWhatIsThere) {
    const std::tuple<QString, const char*> cases[] = {
        {Text(u"a\u00E9\u20AC\U0001F600\uFFFF"), "61C3A9E282ACF09F9880EFBFBF"},
        {Text(u""), ""},
        // Unpaired either way round; a low surrogate before its high one is two characters.
        {QString(QChar(0xDC00)) + QChar(0xD800), "EFBFBDEFBFBD"},
        {QString(QChar(0xD83D)), "EFBFBD"},
    };
    for (const auto& [text, hex] : cases) {
        QByteArray out("x");
        AppendUtf8(out, text);
        EXPECT_EQ(out, "x" + Hex(hex)) << hex;
    }
    // The bound of three bytes a unit holds for text made only of three-byte characters.
    const QString wide(5000, QChar(0x20AC));
    QByteArray out;
    AppendUtf8(out, wide);
    EXPECT_EQ(out, wide.toUtf8());
}

// One unit or pair that is not plain ASCII at every position of ASCII text of every length up to 40: the
// ASCII around it is packed in blocks of 16 units, so it meets each block boundary, and a pair straddles
// each. A high surrogate in the last place is a pair cut by the end of the input.
TEST(TextFileEncode, AppendUtf8EncodesAUnitAnywhereInAsciiAsOnItsOwn) {
    const struct {
        const char* Name;
        std::u16string_view Units;
        const char* Utf8; // hex
    } cases[] = {
        {"AsciiOnly", u"", ""},
        {"LastAscii", u"\x7F", "7F"},
        {"FirstTwoByte", u"\x80", "C280"},
        // Their low bytes are ASCII letters: a test of the low byte alone passes them as ASCII.
        {"TwoByteWithAsciiLowByte", u"\u0141", "C581"},
        {"ThreeByteWithAsciiLowByte", u"\uFF41", "EFBD81"},
        {"ThreeByte", u"\u20AC", "E282AC"},
        {"HighestBmp", u"\uFFFF", "EFBFBF"},
        {"Pair", u"\U0001F600", "F09F9880"},
        {"LoneHigh", u"\xD83D", "EFBFBD"},
        {"LoneLow", u"\xDE00", "EFBFBD"},
        {"ReversedPair", u"\xDE00\xD83D", "EFBFBDEFBFBD"},
        {"TwoHighs", u"\xD83D\xD83D", "EFBFBDEFBFBD"},
    };
    for (const auto& c : cases) {
        const int units = int(c.Units.size());
        for (int length = units; length <= 40; ++length) {
            for (int at = 0; at + units <= length; ++at) {
                QString text;
                QByteArray expected("x");
                for (int i = 0; i < at; ++i)
                    expected += AsciiFillerAt(i);
                expected += Hex(c.Utf8);
                for (int i = at + units; i < length; ++i)
                    expected += AsciiFillerAt(i);
                for (int i = 0; i < length; ++i)
                    text += i < at || i >= at + units ? QChar(AsciiFillerAt(i)) : QChar(c.Units[size_t(i - at)]);
                QByteArray out("x");
                AppendUtf8(out, text);
                ASSERT_EQ(out, expected) << c.Name << " at " << at << " of " << length;
            }
        }
    }
}

TEST(TextFileEncode, CanEncodeAnsiLosslessly) {
    const std::pair<QString, bool> cases[] = {
        {Text(u""), true},
        {Text(u"plain \u00E9\u00FF\u00A0"), true},
        {Text(u"\u20AC\u0178\u2122"), true},
        {Text(u"\u0081\u008D\u008F\u0090\u009D"), true},
        {Text(u"\u0080"), false},
        {Text(u"\u009F"), false},
        {Text(u"a\u0100"), false},
        {Text(u"\U0001F600"), false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(CanEncodeAnsiLosslessly(text), ok) << text.toUtf8().toHex(' ').constData();
}

TEST(TextFileAnsi, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    E encoding;
    bool lossy = true;
    const QString text = DecodeMarkdownText(all, encoding, &lossy);
    ASSERT_EQ(encoding, E::Ansi);
    EXPECT_FALSE(lossy);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x8A], QChar(0x0160));
    EXPECT_EQ(text[0x9F], QChar(0x0178));
    EXPECT_EQ(text[0x81], QChar(0x0081));
    EXPECT_EQ(text[0x9D], QChar(0x009D));
    EXPECT_EQ(text[0xA0], QChar(0x00A0));
    EXPECT_EQ(text[0xFF], QChar(0x00FF));
    EXPECT_TRUE(CanEncodeAnsiLosslessly(text));
    EXPECT_EQ(EncodeMarkdownText(text, E::Ansi), all);
}

// ---- Load and save round trip ----

// A file as another program would write it, built without the module's own encoder.
QByteArray SampleFile(E encoding, L ending) {
    const QString newLine = TMarkdownTextFormat::Create(encoding, ending).NewLine();
    if (encoding == E::Ansi) {
        QByteArray bytes("# Caf\xE9 \x80\n\nLine \x8A two\nend\n");
        bytes.replace("\n", newLine.toLatin1());
        return bytes;
    }
    QString text = Text(u"# Caf\u00E9 \u20AC\n\nLine \u0160 two \U0001F600\nend\n");
    text.replace(u'\n', newLine);
    switch (encoding) {
    case E::Utf8Bom:
        return Hex("EFBBBF") + text.toUtf8();
    case E::Utf16Le:
        return Hex("FFFE") + QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(text));
    case E::Utf16Be:
        return Hex("FEFF") + QByteArray(QStringEncoder(QStringEncoder::Utf16BE)(text));
    default:
        return text.toUtf8();
    }
}

class TextFileRoundTrip : public ::testing::TestWithParam<std::tuple<E, L>> {};

TEST_P(TextFileRoundTrip, LoadThenSaveReproducesBytes) {
    const auto [encoding, ending] = GetParam();
    const QByteArray file = SampleFile(encoding, ending);

    E detected;
    bool lossy = true;
    const QString decoded = DecodeMarkdownText(file, detected, &lossy);
    const TMarkdownTextFormat format = TMarkdownTextFormat::Create(detected, DetectLineEnding(decoded));
    const QString text = NormalizeLineEndings(decoded);

    EXPECT_EQ(format, TMarkdownTextFormat::Create(encoding, ending));
    EXPECT_FALSE(lossy);
    EXPECT_FALSE(text.contains(u'\r'));
    EXPECT_TRUE(text.startsWith(Text(u"# Caf\u00E9 \u20AC\n\nLine \u0160 two")));
    EXPECT_EQ(EncodeMarkdownText(ApplyLineEnding(text, format.LineEnding), format.Encoding), file);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, TextFileRoundTrip,
                         ::testing::Combine(::testing::Values(E::Utf8, E::Utf8Bom, E::Utf16Le, E::Utf16Be, E::Ansi),
                                            ::testing::Values(L::Lf, L::CrLf, L::Cr)),
                         [](const auto& info) {
                             return std::string(EncodingName(std::get<0>(info.param))) +
                                    LineEndingName(std::get<1>(info.param));
                         });

// ---- Loading files ----

class TextFileLoad : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(TextFileLoad, DecodesDetectsAndNormalizes) {
    const QString path = Write(QStringLiteral("doc.md"), Hex("FEFF0061000D000A0062000D00E9"));
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool lossy = true;
    EXPECT_EQ(LoadTextFile(path, format, &lossy), Text(u"a\nb\n\u00E9"));
    EXPECT_EQ(format, TMarkdownTextFormat::Create(E::Utf16Be, L::CrLf));
    EXPECT_FALSE(lossy);
}

TEST_F(TextFileLoad, ReportsLossFromTheFile) {
    const QString path = Write(QStringLiteral("bad.md"), Hex("EFBBBF610D62FF"));
    TMarkdownTextFormat format;
    bool lossy = false;
    EXPECT_EQ(LoadTextFile(path, format, &lossy), Text(u"a\nb\uFFFD"));
    EXPECT_EQ(format, TMarkdownTextFormat::Create(E::Utf8Bom, L::Cr));
    EXPECT_TRUE(lossy);
}

// Large files are read a piece at a time: a unit of 17 bytes, repeated past several pieces, puts every
// kind of sequence across piece boundaries at every offset. Whatever the pieces, the file loads as its
// bytes decode whole.
TEST_F(TextFileLoad, LargeFilesLoadAsTheirBytesDecode) {
    const QByteArray unit = Hex("61626364656667E282ACF09F9880C3A90A"); // abcdefg, euro, emoji, e-acute, LF
    const QByteArray many = unit.repeated(60000);
    const struct {
        const char* Name;
        QByteArray Bytes;
        E Encoding;
        bool Lossy;
    } cases[] = {
        {"Utf8", many, E::Utf8, false},
        {"Utf8CrLf", QByteArray(many).replace("\n", "\r\n"), E::Utf8, false},
        // Breaks are normalised only when some piece holds a CR: one in the first piece, one in the last.
        {"OneCrAtTheStart", "\r" + many, E::Utf8, false},
        {"OneCrAtTheEnd", many + "a\r", E::Utf8, false},
        {"OverlongFormsAreLossyUtf8", many + Hex("E08080") + many, E::Utf8, true},
        {"ByteThatIsNoUtf8LateInTheFile", many + Hex("FF") + unit, E::Ansi, false},
        {"SequenceCutByTheEnd", many + Hex("E282"), E::Ansi, false},
        {"Utf8AfterAMark", Hex("EFBBBF") + many, E::Utf8Bom, false},
        // The parse trusts the loader on U+0000: one in the last piece, and one in text read whole.
        {"NulInTheLastPiece", many + QByteArray("a\0b", 3), E::Utf8, false},
        {"NulInTextReadWhole", Hex("EFBBBF") + QByteArray("a\0b", 3) + many, E::Utf8Bom, false},
    };
    for (const auto& c : cases) {
        const QString path = Write(QStringLiteral("large.md"), c.Bytes);
        E expectedEncoding;
        bool expectedLossy = false;
        const QString expected = NormalizeLineEndings(DecodeMarkdownText(c.Bytes, expectedEncoding, &expectedLossy));
        TMarkdownTextFormat format;
        bool lossy = !c.Lossy;
        const bool expectedNul = expected.contains(QChar(0));
        bool holdsNul = !expectedNul;
        EXPECT_TRUE(LoadTextFile(path, format, &lossy, &holdsNul) == expected) << c.Name;
        EXPECT_EQ(format.Encoding, c.Encoding) << c.Name;
        EXPECT_EQ(expectedEncoding, c.Encoding) << c.Name;
        EXPECT_EQ(lossy, c.Lossy) << c.Name;
        EXPECT_EQ(holdsNul, expectedNul) << c.Name;
    }
}

TEST_F(TextFileLoad, EmptyFileGivesDefaultFormat) {
    const QString path = Write(QStringLiteral("empty.md"), QByteArray());
    TMarkdownTextFormat format = TMarkdownTextFormat::Create(E::Ansi, L::Lf);
    EXPECT_EQ(LoadTextFile(path, format), QString());
    EXPECT_EQ(format, TMarkdownTextFormat::Default());
}

TEST_F(TextFileLoad, UnreadablePathsThrowWithTheName) {
    const QString paths[] = {FDir.filePath(QStringLiteral("missing.md")), FDir.path()};
    for (const QString& path : paths) {
        TMarkdownTextFormat format;
        try {
            LoadTextFile(path, format);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const EMarkdownError& e) {
            const QString prefix = QStringLiteral("Cannot read the file \"") + path + QStringLiteral("\": ");
            EXPECT_TRUE(e.Message().startsWith(prefix)) << e.Message().toStdString();
            EXPECT_GT(e.Message().size(), prefix.size()) << "no reason given";
        }
    }
}

// A file past the bound, a FIFO and a device are refused before a byte is read: reading would take the
// machine's memory, wait for a writer or never end. Loaded in a child with capped memory, which neither a
// hang nor a runaway read can take the test down with.
TEST_F(TextFileLoad, FilesPastTheBoundAndNoRegularFilesAreRefusedUnread) {
    const QString large = Write(QStringLiteral("large.md"), "# Large\n");
    ASSERT_TRUE(QFile::resize(large, MaxDocumentBytes + 1)); // sparse: takes no room on the disk
    const QString fifo = FDir.filePath(QStringLiteral("fifo.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = FDir.filePath(QStringLiteral("zero.md"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const std::pair<QString, QString> cases[] = {
        {large, QStringLiteral("268435457 bytes, more than the 268435456 bytes a document may have")},
        {fifo, QStringLiteral("not a regular file")},
        {zero, QStringLiteral("not a regular file")},
    };
    for (const auto& [file, reason] : cases) {
        // A structured binding is not captured by every compiler the tests build with.
        const QString path = file;
        const Testing::TChildRun run = Testing::RunInChild(
            [&](QString& message) {
                TMarkdownTextFormat format;
                try {
                    LoadTextFile(path, format);
                } catch (const EMarkdownError& e) {
                    message = e.Message();
                    return 0;
                }
                return 1;
            },
            20, 1024 * 1024 * 1024);
        EXPECT_EQ(run.ExitCode, 0) << path.toStdString() << ": " << run.Message.toStdString();
        EXPECT_EQ(run.Message, QStringLiteral("Cannot read the file \"") + path + QStringLiteral("\": ") + reason);
    }
}

} // namespace
} // namespace Lumora
