/*
 * Checks what the editor offers while typing and the text helpers around it. A text with a caret
 * mark becomes a buffer, BuildCompletionList picks fence languages, heading anchors, paths or
 * formatting items from what stands before the caret, and MatchingProposals then narrows that list
 * by the typed input. Path proposals need the document's file name, since they are looked up
 * beside it. The other tests cover percent-encoding of link targets, table sizes, and the
 * conversion between UTF-8 byte and UTF-16 unit indexes.
 */
#include "app/editor/commands/completion.h"
#include "app/editor/commands/insertions.h"
#include "app/editor/commands/utf8_positions.h"
#include "editor_test_support.h"
#include "tests/support/test_files.h"

#include "app/common/files/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Vesk;
using namespace Vesk::Testing;

namespace {

// Keeps order and duplicates, so a comparison with a literal list also checks the sorting and the
// number of entries.
QStringList Displays(const TCompletionList& list) {
    QStringList displays;
    for (const TCompletionProposal& item : list.Items)
        displays << item.Display;
    return displays;
}

// Builds the unfiltered list at the caret mark. An empty file name stands for an untitled
// document, which has no folder to look for paths in.
TCompletionList At(const char* notation, const QString& documentFileName = QString()) {
    return BuildCompletionList(BufferOf(QString::fromUtf8(notation)), documentFileName);
}

TEST(CompletionTest, FenceLanguagesAfterAnOpeningBacktickFence) {
    const TCompletionList list = At("ä\n```‸");
    EXPECT_EQ(Displays(list), FenceLanguages());
    EXPECT_EQ(list.Items.size(), 12u);
    // Columns count from 1 within the caret's line: three backticks fill 1 to 3, so the language
    // starts at 4. In the next case three spaces and three backticks put it at 7.
    EXPECT_EQ(list.CompletionStart, 4);
    const TCompletionList typed = At("   ```js‸");
    EXPECT_EQ(typed.CurrentInput, QStringLiteral("js"));
    EXPECT_EQ(typed.CompletionStart, 7);
    // Tildes, four spaces or text after the fence: the formatting items.
    for (const char* notation : {"~~~‸", "    ```‸", "```js x‸"}) {
        const TCompletionList other = At(notation);
        ASSERT_EQ(other.Items.size(), 6u) << notation;
        EXPECT_EQ(other.Items[0], (TCompletionProposal{QStringLiteral("Fetter Text"), QStringLiteral("**Text**")}));
        EXPECT_EQ(other.Items[5], (TCompletionProposal{QStringLiteral("Aufgabe"), QStringLiteral("- [ ] ")}));
    }
}

// A formatting item replaces only the word being completed, so the text before it on the line stays.
TEST(CompletionTest, FormattingItemsCompleteOnlyTheWordBeforeTheCaret) {
    // Start is the column, from 1, of the first character to be replaced, and equals the caret's
    // column when Input is empty. Letters with umlauts, digits and the underscore belong to the
    // word; blanks and Markdown signs end it. In "(**Fe" the word therefore starts at column 4,
    // behind the bracket and both asterisks.
    const struct {
        const char* Notation;
        const char* Input;
        int Start;
    } cases[] = {
        {"Hello world, this is my sentence ‸", "", 34},
        {"‸", "", 1},
        {"ab Fett‸", "Fett", 4},
        {"Größe_2‸ danach", "Größe_2", 1},
        {"(**Fe‸", "Fe", 4},
        {"x	Kur‸", "Kur", 3},
    };
    for (const auto& c : cases) {
        const TCompletionList list = At(c.Notation);
        ASSERT_EQ(list.Items.size(), 6u) << c.Notation;
        EXPECT_EQ(list.CurrentInput, QString::fromUtf8(c.Input)) << c.Notation;
        EXPECT_EQ(list.CompletionStart, c.Start) << c.Notation;
    }
}

// The list keeps the entries that begin with the typed text, without regard to case and in their order, but
// for one that is the typed text itself, which comes first.
TEST(CompletionTest, TypedInputKeepsTheEntriesThatBeginWithIt) {
    QTemporaryDir folder;
    for (const char* name : {"big-full.orig", "gamma.md", "Gross.md", "ag.md"})
        ASSERT_TRUE(Lumora::Testing::WriteFile(folder.filePath(QString::fromLatin1(name)), ""));
    const QString document = folder.filePath(QStringLiteral("doc.md"));
    // Runs both stages as one: the full list for the position, then only the proposals that fit
    // the list's CurrentInput.
    const auto matching = [&](const char* notation) {
        TCompletionList list = At(notation, document);
        list.Items = MatchingProposals(list);
        return Displays(list);
    };
    EXPECT_EQ(matching("```j‸"), (QStringList{QStringLiteral("json"), QStringLiteral("javascript")}));
    // "javascript" drops out here because it goes on with "a" after the "j"; only the beginning
    // counts, not letters found further on.
    EXPECT_EQ(matching("```js‸"), QStringList{QStringLiteral("json")});
    EXPECT_EQ(matching("```PY‸"), QStringList{QStringLiteral("python")});
    EXPECT_EQ(matching("```‸"), FenceLanguages());
    EXPECT_TRUE(matching("```zz‸").isEmpty());
    // big-full.orig and ag.md contain a g but do not begin with one, so they stay out, while the
    // capital in Gross.md does not matter.
    EXPECT_EQ(matching("[Link](g‸"), (QStringList{QStringLiteral("gamma.md"), QStringLiteral("Gross.md")}));
    // The exact match moves to the front although its heading comes second in the document.
    EXPECT_EQ(matching("# Eins zwei\n# Eins\n[a](#eins‸"),
              (QStringList{QStringLiteral("#eins"), QStringLiteral("#eins-zwei")}));
    EXPECT_EQ(matching("Ku‸"), QStringList{QStringLiteral("Kursiver Text")});
}

// Anchors are the headings in lower case with blanks turned into hyphens, and umlauts stay: "Zwei
// Ä" gives "#zwei-ä". The "#" belongs to the input, so the replaced range starts on it, at column
// 12, and not behind it. A document without headings gives an empty list.
TEST(CompletionTest, HeadingAnchorsInDocumentOrder) {
    const TCompletionList list = At("# Eins\n## Zwei Ä\n### Drei\n# Vier\nSiehe ![b](#‸");
    EXPECT_EQ(Displays(list), (QStringList{QStringLiteral("#eins"), QStringLiteral("#zwei-ä"), QStringLiteral("#drei"),
                                           QStringLiteral("#vier")}));
    EXPECT_EQ(list.CurrentInput, QStringLiteral("#"));
    EXPECT_EQ(list.CompletionStart, 12);
    EXPECT_TRUE(At("kein Titel [a](#‸").Items.empty());
}

TEST(CompletionTest, PathsBesideTheDocument) {
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("doc.md"));
    QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("Mein Ordner/unten")));
    // Zero-padded to three digits, p000 to p249, so that sorting by name is also sorting by
    // number. With the two folders and two more files there are over 200 entries, enough to reach
    // the limit.
    for (int i = 0; i < 250; ++i)
        ASSERT_TRUE(
            Lumora::Testing::WriteFile(folder.filePath(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0'))), ""));
    ASSERT_TRUE(Lumora::Testing::WriteFile(folder.filePath(QStringLiteral("a+b.md")), ""));
    ASSERT_TRUE(Lumora::Testing::WriteFile(folder.filePath(QStringLiteral("B.md")), ""));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("a")));
    ASSERT_TRUE(Lumora::Testing::WriteFile(folder.filePath(QStringLiteral("Mein Ordner/ä x.md")), ""));

    const TCompletionList all = At("[a](‸", document);
    ASSERT_EQ(all.Items.size(), 200u);
    // Folders and files sorted together, without regard to case.
    EXPECT_EQ(Displays(all).mid(0, 4), (QStringList{QStringLiteral("a+b.md"), QStringLiteral("a/"),
                                                    QStringLiteral("B.md"), QStringLiteral("Mein Ordner/")}));
    // Display shows the plain name, Insert carries the percent-encoded form that goes into the
    // link.
    EXPECT_EQ(all.Items[0].Insert, QStringLiteral("a%2Bb.md"));
    EXPECT_EQ(all.Items[3].Insert, QStringLiteral("Mein%20Ordner/"));
    // Four other entries come first, so index 4 is p000 and index 199, the last one kept, is p195.
    EXPECT_EQ(all.Items[199].Display, QStringLiteral("p195.png"));

    const TCompletionList inner = At("![a](Mein%20Ordner/‸", document);
    // The typed target is decoded before it is compared with names on disk, so %20 arrives as a
    // blank. CompletionStart still refers to the text as typed: "![a](" fills columns 1 to 5.
    EXPECT_EQ(inner.CurrentInput, QStringLiteral("Mein Ordner/"));
    EXPECT_EQ(inner.CompletionStart, 6);
    EXPECT_EQ(Displays(inner),
              (QStringList{QStringLiteral("Mein Ordner/unten/"), QStringLiteral("Mein Ordner/ä x.md")}));
    EXPECT_EQ(inner.Items[1].Insert, QStringLiteral("Mein%20Ordner/%C3%A4%20x.md"));

    // Decoding leaves a plus sign alone; read as a blank, it would no longer match a+b.md.
    EXPECT_EQ(At("[a](a+b‸", document).CurrentInput, QStringLiteral("a+b"));
    EXPECT_TRUE(At("[a](fehlt/‸", document).Items.empty());
    EXPECT_TRUE(At("[a](https://‸", document).Items.empty());
    EXPECT_TRUE(At("[a](f0‸").Items.empty()); // untitled
}

TEST(UrlEncodePathTest, EncodesWhatALinkTargetCannotHold) {
    // A colon in the first segment of a relative path is encoded, because a link would otherwise
    // read what precedes it as a URL scheme: "a:b.png" gives "a%3Ab.png", while in "c:d/e:f" only
    // the first colon changes. Absolute paths become file URLs, where the scheme is already given
    // and the colon can stay.
    const struct {
        const char* Path;
        const char* Encoded;
    } cases[] = {
        {"a b+c.png", "a%20b%2Bc.png"}, {"ä/ö.png", "%C3%A4/%C3%B6.png"},
        {"!$'()*-.@_", "!$'()*-.@_"},   {"#?&=%,", "%23%3F%26%3D%25%2C"},
        {"dir/x:y.png", "dir/x:y.png"}, {"a:b.png", "a%3Ab.png"},
        {"c:d/e:f", "c%3Ad/e:f"},       {"/home/u/Mein Bild.png", "file:///home/u/Mein%20Bild.png"},
        {"/a:b", "file:///a:b"},        {"😀", "%F0%9F%98%80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncodePath(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Encoded)) << c.Path;
}

TEST(InsertionsTest, ImageTargetsAreRelativeToTheDocument) {
    EXPECT_EQ(ImageLinkTarget(QStringLiteral("/home/u/docs/bild.png"), QStringLiteral("/home/u/docs/a.md")),
              QStringLiteral("bild.png"));
    EXPECT_EQ(ImageLinkTarget(QStringLiteral("/home/u/Bilder/mein bild.png"), QStringLiteral("/home/u/docs/a.md")),
              QStringLiteral("../Bilder/mein%20bild.png"));
    EXPECT_EQ(ImageLinkTarget(QStringLiteral("/home/u/docs/a:b.png"), QStringLiteral("/home/u/docs/a.md")),
              QStringLiteral("a%3Ab.png"));
    // Without a document there is no folder to be relative to, so the target is an absolute file
    // URL.
    EXPECT_EQ(ImageLinkTarget(QStringLiteral("/media/usb/Foto 1.jpg"), QString()),
              QStringLiteral("file:///media/usb/Foto%201.jpg"));
    TMemoryEditBuffer buffer = BufferOf(QStringLiteral("ä ‸"));
    InsertImageFile(buffer, QStringLiteral("/d/x y.png"), QStringLiteral("/d/doc.md"));
    EXPECT_EQ(NotationOf(buffer), QStringLiteral("ä ![](x%20y.png)‸"));
}

TEST(InsertionsTest, TableSizesAreClampedAndBadAnswersRaise) {
    // 25 columns are cut to 20 and 0 rows raised to 1. Heading, delimiter and one row are three
    // lines joined by two breaks, with none after the last line; 500 rows are likewise cut to 100,
    // giving 102 lines and 101 breaks.
    const QString wide = TableMarkdown(QStringLiteral(" 25 x 0 "));
    EXPECT_EQ(wide.count(QLatin1String("Spalte")), 20);
    EXPECT_TRUE(wide.contains(QLatin1String("| Spalte 20 |\r\n")));
    EXPECT_EQ(wide.count(QLatin1String("\r\n")), 2);
    EXPECT_EQ(TableMarkdown(QStringLiteral("1x500")).count(QLatin1String("\r\n")), 101);
    const struct {
        const char* Answer;
        const char* Message;
    } bad[] = {
        {"3", "Bitte Spalten x Zeilen angeben."},  {"1x2x3", "Bitte Spalten x Zeilen angeben."},
        {"", "Bitte Spalten x Zeilen angeben."},   {"ax2", "„a“ ist keine ganze Zahl."},
        {"2x 1.5", "„1.5“ ist keine ganze Zahl."},
    };
    for (const auto& c : bad) {
        // Reaching ADD_FAILURE means nothing was thrown. It records the failure and lets the loop
        // go on to the next answer.
        try {
            TableMarkdown(QString::fromLatin1(c.Answer));
            ADD_FAILURE() << c.Answer;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Message)) << c.Answer;
        }
    }
}

// The source control counts UTF-8 bytes, the edit buffer UTF-16 units.
TEST(Utf8PositionsTest, ConvertsAcrossUmlautsAndCharactersOutsideTheBasicPlane) {
    const QByteArray line = QStringLiteral("aä😀b").toUtf8(); // bytes 1, 2, 4, 1; units 1, 1, 2, 1
    const int bytes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // A byte index inside a character gives that character's start: bytes 3 to 6 are the emoji and
    // all give unit 2. The line has 8 bytes and 5 units; index 9 lies past its end and goes on
    // counting by one, to 6.
    const int expectedUnits[] = {0, 1, 1, 2, 2, 2, 2, 4, 5, 6};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Utf16IndexOfUtf8Index(line, bytes[i]), expectedUnits[i]) << bytes[i];
    // Unit 3 is the second half of the surrogate pair and gives byte 3, where the emoji starts.
    // Unit 6, one past the end, gives 9.
    const int expectedBytes[] = {0, 1, 3, 3, 7, 8, 9};
    TUtf8IndexWalker walker(line);
    for (int unit = 0; unit < 7; ++unit) {
        EXPECT_EQ(Utf8IndexOfUtf16Index(line, unit), expectedBytes[unit]) << unit;
        EXPECT_EQ(walker.Utf8IndexOf(unit), expectedBytes[unit]) << unit;
    }
    // The walker has just answered for unit 6; going back must give the same result as a fresh
    // lookup.
    EXPECT_EQ(walker.Utf8IndexOf(2), 3) << "an index below the last one";
    EXPECT_EQ(BufferCoordOfControlPosition(4, 7, line), (TBufferCoord{5, 5}));
    EXPECT_EQ(ControlIndexOfBufferCoord({5, 5}, line), 7);
    // A byte that starts no valid sequence counts as one character.
    EXPECT_EQ(Utf16IndexOfUtf8Index(QByteArray("\xC3x\xF0\x9F", 4), 4), 4);
    // The lone C3 and the cut sequence F0 9F count byte by byte, so both kinds of index agree over
    // these four bytes.
    EXPECT_EQ(Utf8IndexOfUtf16Index(QByteArray("\xC3x\xF0\x9F", 4), 3), 3);
}

} // namespace
