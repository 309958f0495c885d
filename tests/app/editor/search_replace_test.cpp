/*
 * Runs SearchReplace on small in-memory texts and compares the count it returns, the text and the
 * selection it leaves. A table row goes through BufferOf into a buffer, its step bits through
 * OptionsOf into options, and NotationOf turns the result back into the notation of the table.
 * Separate tests cover what a row cannot show: undo, the number of SetSelText calls, and a pattern
 * that does not compile.
 */
#include "app/common/files/errors.h"
#include "app/editor/commands/search_replace.h"
#include "editor_test_support.h"

#include <gtest/gtest.h>

using namespace Vesk;
using namespace Vesk::Testing;

namespace {

// The literals hold umlauts and the marks of the notation, so they must be decoded as UTF-8.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Bits to be joined with |, so Regex | All is 33. The rows for Replace All set All without
// Replace, so ReplaceAll alone must be enough to replace.
enum TStep : unsigned { Plain = 0, Regex = 1, Case = 2, Back = 4, Entire = 8, Replace = 16, All = 32 };

TVeskSearchOptions OptionsOf(unsigned step) {
    TVeskSearchOptions options;
    options.Regex = step & Regex;
    options.MatchCase = step & Case;
    options.Backwards = step & Back;
    options.EntireScope = step & Entire;
    options.Replace = step & Replace;
    options.ReplaceAll = step & All;
    return options;
}

// One step on a text in the «selection» / ‸ caret notation: what it answers and what it leaves.
struct TSearchCase {
    const char* Name;
    const char* Before;
    const char* Search;
    const char* Replacement;
    unsigned Step;
    // The value SearchReplace returns: 1 for a match selected or replaced, 0 for none, and the
    // number of replacements for Replace All.
    int Count;
    const char* After;
};

// Without this, googletest would print the bytes of the struct in a failure.
void PrintTo(const TSearchCase& c, std::ostream* os) {
    *os << c.Name;
}

class SearchReplaceCases : public ::testing::TestWithParam<TSearchCase> {};

TEST_P(SearchReplaceCases, LeavesTheTextAndSelection) {
    const TSearchCase& c = GetParam();
    TMemoryEditBuffer buffer = BufferOf(U(c.Before));
    EXPECT_EQ(SearchReplace(buffer, U(c.Search), U(c.Replacement), OptionsOf(c.Step)), c.Count);
    EXPECT_EQ(NotationOf(buffer), U(c.After));
    // A search may leave no undo step and a replacement one. Four matches replaced in four steps
    // would fail here.
    EXPECT_LE(buffer.UndoCount(), 1);
}

// In ReplaceAllStepsPastNonEmpty, x* matches "xx", then nothing before "a", then nothing at the
// end: three replacements give "--a-", with the caret after the first. In ReplaceAllLineStarts,
// the empty line after the last line break is not counted, so the result is 2.
INSTANTIATE_TEST_SUITE_P(
    Steps, SearchReplaceCases,
    ::testing::Values(
        // Searching selects the next match after the selection, or the last one before it backwards.
        TSearchCase{"NextAfterCaret", "foo‸ foo", "foo", "", Plain, 1, "foo «foo»"},
        TSearchCase{"NextAfterSelectedMatch", "«foo» foo", "foo", "", Plain, 1, "foo «foo»"},
        TSearchCase{"NothingAfterLastMatch", "foo foo‸", "foo", "", Plain, 0, "foo foo‸"},
        TSearchCase{"EntireScopeFromTheStart", "foo foo‸", "foo", "", Entire, 1, "«foo» foo"},
        TSearchCase{"PreviousBeforeSelection", "foo «foo»", "foo", "", Back, 1, "«foo» foo"},
        TSearchCase{"PreviousWrapsToLast", "‸foo foo", "foo", "", Back | Entire, 1, "foo «foo»"},
        TSearchCase{"IgnoresCaseUnlessAsked", "‸Foo foo", "foo", "", Plain, 1, "«Foo» foo"},
        TSearchCase{"MatchCase", "‸Foo foo", "foo", "", Case, 1, "Foo «foo»"},
        TSearchCase{"UmlautsIgnoreCase", "‸ÄRGER", "ärger", "", Plain, 1, "«ÄRGER»"},
        TSearchCase{"PlainTextIsLiteral", "‸a.b a+b", "a+b", "", Plain, 1, "a.b «a+b»"},
        TSearchCase{"AcrossLines", "‸one\ntwo", "e\\nt", "", Regex, 1, "on«e\nt»wo"},
        TSearchCase{"EmptyMatchIsNotFoundAtTheCaret", "‸ab\ncd", "^", "", Regex, 1, "ab\n‸cd"},
        // Replace works inside a selection, on the first match there (Find, then Replace).
        TSearchCase{"ReplaceInsideSelection", "o «xo o» o", "o", "0", Replace, 1, "o x0‸ o o"},
        TSearchCase{"ReplaceNothingInSelection", "o «x» o", "o", "0", Replace, 0, "o «x» o"},
        TSearchCase{"ReplaceNextWithoutSelection", "o‸ x o", "o", "0", Replace, 1, "o x 0‸"},
        TSearchCase{"ReplaceGroups", "‸key=value", "(\\w+)=(\\w+)", "$2=${1}$$", Regex | Replace, 1, "value=key$‸"},
        // Replace All runs over the whole text, whatever is selected, and ends on empty matches.
        TSearchCase{"ReplaceAll", "foo «boo» zoo", "o+", "0", Regex | All, 3, "f0‸ b0 z0"},
        TSearchCase{"ReplaceAllLineStarts", "a\nb\n‸", "^", "> ", Regex | All, 2, "> ‸a\n> b\n"},
        TSearchCase{"ReplaceAllEmptyMatches", "‸abc", "x*", "-", Regex | All, 4, "-‸a-b-c-"},
        TSearchCase{"ReplaceAllStepsPastNonEmpty", "‸xxa", "x*", "-", Regex | All, 3, "-‸-a-"},
        TSearchCase{"ReplaceAllPlainDollar", "‸a a", "a", "$1", All, 2, "$1‸ $1"},
        TSearchCase{"ReplaceAllNoMatch", "‸abc", "z", "-", All, 0, "‸abc"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SearchReplace, ReplaceAllIsOneUndoStep) {
    TMemoryEditBuffer buffer(QStringLiteral("foo\nboo\nzoo"));
    EXPECT_EQ(SearchReplace(buffer, QStringLiteral("o+"), QStringLiteral("0"), OptionsOf(Regex | All)), 3);
    EXPECT_EQ(buffer.Text(), QStringLiteral("f0\nb0\nz0"));
    ASSERT_TRUE(buffer.Undo());
    EXPECT_EQ(buffer.Text(), QStringLiteral("foo\nboo\nzoo"));
    // No second step may be left behind.
    EXPECT_FALSE(buffer.Undo());
}

// A buffer that counts the characters handed to SetSelText.
class TCountingMemoryBuffer : public TMemoryEditBuffer {
public:
    using TMemoryEditBuffer::TMemoryEditBuffer;
    void SetSelText(const QString& text) override {
        // Adds one for each call, however long the text is, then lets the base class do the work.
        ++Calls;
        TMemoryEditBuffer::SetSelText(text);
    }
    int Calls = 0;
};

// Each replacement by itself moves the rest of the text (in the source control, every character after
// it): Replace All makes one, whatever the number of matches.
TEST(SearchReplace, ReplaceAllReplacesTheSpanOfTheMatchesInOneStep) {
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("Wort und Wort\n");
    // The first line has no match, so the replaced span starts inside the text.
    TCountingMemoryBuffer buffer(QStringLiteral("Anfang\n") + text);
    EXPECT_EQ(SearchReplace(buffer, QStringLiteral("Wort"), QStringLiteral("Satz\nTeil"), OptionsOf(All)), 2000);
    EXPECT_EQ(buffer.Calls, 1);
    QString expected = text;
    expected.replace(QStringLiteral("Wort"), QStringLiteral("Satz\nTeil"));
    EXPECT_EQ(buffer.Text(), QStringLiteral("Anfang\n") + expected);
    EXPECT_EQ(buffer.CaretXY(), (TBufferCoord{5, 3})) << "after the first replacement";
}

TEST(SearchReplace, AnInvalidPatternRaisesAndChangesNothing) {
    TMemoryEditBuffer buffer = BufferOf(U("a(b‸"));
    try {
        SearchReplace(buffer, QStringLiteral("a(b"), QStringLiteral("x"), OptionsOf(Regex | All));
        FAIL() << "no error";
    } catch (const EVeskError& error) {
        EXPECT_TRUE(error.Message().startsWith(U("Ungültiger regulärer Ausdruck: "))) << error.Message().toStdString();
        // The pattern has three characters and the missing bracket shows only at its end, hence
        // position 4.
        EXPECT_TRUE(error.Message().contains(QStringLiteral("(Position 4)"))) << error.Message().toStdString();
    }
    EXPECT_EQ(NotationOf(buffer), U("a(b‸"));
    EXPECT_EQ(buffer.UndoCount(), 0);
    // The same text as plain text is found.
    EXPECT_EQ(SearchReplace(buffer, QStringLiteral("a(b"), QString(), OptionsOf(Entire)), 1);
}

} // namespace
