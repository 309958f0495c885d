/*
 * Checks the Pascal, SQL, JSON, XML and diff highlighters against tables of single lines. Each
 * test hands its rows to ExpectTable, which tokenizes a row's line from the row's start state,
 * works out token positions from the expected texts and compares the two results. What one line
 * passes on to the next is a single integer, so a construct that spans lines is tested as separate
 * rows: one that returns a state and others that start from it. The Pascal and SQL tests run under
 * a Turkish locale, which is process-wide and therefore has to be reset after each test.
 */
#include "lumora/layout/highlight/highlighter_diff.h"
#include "lumora/layout/highlight/highlighter_json.h"
#include "lumora/layout/highlight/highlighter_pascal.h"
#include "lumora/layout/highlight/highlighter_sql.h"
#include "lumora/layout/highlight/highlighter_xml.h"

#include "highlighter_test_support.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <vector>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

using K = TSyntaxTokenKind;

// Carries no position: ExpectTable derives it from the lengths of the tokens before it, so a gap
// or an overlap cannot be written down in a table.
struct TExpectedToken {
    K Kind;
    // Must end with a null character, as the u"" literals do, because its length is found by
    // searching for it.
    const char16_t* Text;
};

// One line scanned from a state: the tokens as kinds and texts, which must tile the line, and the next state.
struct TLineCase {
    const char16_t* Line;
    // The meaning belongs to the highlighter under test: 2 is an open "(*" comment for Pascal but
    // an open CDATA section for XML. Rows that start outside any construct use 0.
    int32_t State;
    // Neighbouring plain stretches form one token, so "; " after a string is a single PlainText
    // entry. An empty line has no tokens at all.
    std::vector<TExpectedToken> Tokens;
    // Written out for each row and not taken from the row below, since rows do not feed each
    // other.
    int32_t NextState;
};

// Runs the rows independently of each other: a row's start state comes from the table, never from
// the result of the row before, so rows can be added or moved freely. The language name labels
// failures and is passed to TokenFault.
void ExpectTable(const IMarkdownSyntaxHighlighter& highlighter, const char* language,
                 const std::vector<TLineCase>& cases) {
    for (const TLineCase& c : cases) {
        const QString line = QString::fromUtf16(c.Line);
        const TSyntaxLine actual = highlighter.TokenizeLine(line, c.State);
        TSyntaxLine expected;
        expected.NextState = c.NextState;
        // Token positions count from 1, not 0. For "a {open" the loop gives PlainText start 1,
        // length 2, then Comment start 3, length 5.
        int32_t start = 1;
        for (const TExpectedToken& token : c.Tokens) {
            // Counts UTF-16 code units, the same unit QString uses, so the dotless "ı" in the
            // Pascal table counts as one.
            const int32_t length = static_cast<int32_t>(QStringView(token.Text).size());
            expected.Tokens.push_back(TSyntaxToken::Create(token.Kind, start, length));
            start += length;
        }
        // The described form comes first because it makes a mismatch readable. EXPECT rather than
        // ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(DescribeTokens(line, actual), DescribeTokens(line, expected))
            << language << " line \"" << line.toStdString() << "\" from state " << c.State;
        // Compares kind, start and length directly, so the check does not depend on how
        // DescribeTokens words them.
        EXPECT_EQ(actual.Tokens, expected.Tokens) << line.toStdString();
        // An empty string means that no fault was found. This looks at the actual tokens alone,
        // without the expected ones, so it also holds the table's own rows to the general rules
        // for tokens.
        EXPECT_EQ(TokenFault(QString::fromLatin1(language), line, c.State, actual), QString()) << line.toStdString();
    }
}

// Keywords are lower-cased by ASCII rules, whatever the user's locale would do with "I".
class TurkishLocale : public ::testing::Test {
protected:
    // Under Turkish rules "I" becomes the dotless "ı" in lower case. A highlighter that followed
    // the locale would turn "IF" into "ıf" and miss the keyword, which the rows with IF, IN and
    // WHERE would show.
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Where the system lacks this locale, setlocale returns null and changes nothing; the test
        // then still runs, with only Qt's default locale switched.
        FHadCLocale = std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
    }
    // Both settings are global to the process and would leak into tests that run later. They are
    // set to the C locale, not to whatever SetUp found. GoogleTest also calls this after a failed
    // expectation.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    bool FHadCLocale = false;
};

using PascalHighlighter = TurkishLocale;
// State 1 is an open "{" comment and state 2 an open "(*" comment. They are kept apart because
// each ends only at its own closer: from state 2, "a } *) b" runs past the brace and closes at
// "*)". Strings have no state, so an unclosed one ends with its line and returns 0.
TEST_F(PascalHighlighter, Tokens) {
    // The star in "(*)" belongs to the opener and cannot also start the closer, so the comment
    // stays open with state 2. A "$" starts a number only before a hexadecimal digit: "$1F" is
    // one, "$G" is text. A dot joins a number only when a digit follows, which leaves "1." as "1"
    // and a plain dot.
    ExpectTable(TPascalSyntaxHighlighter(), "pascal",
                {
                    {u"x := 'it''s'; // note",
                     0,
                     {{K::PlainText, u"x := "},
                      {K::StringLiteral, u"'it''s'"},
                      {K::PlainText, u"; "},
                      {K::Comment, u"// note"}},
                     0},
                    {u"{$IFDEF DEBUG}", 0, {{K::Directive, u"{$IFDEF DEBUG}"}}, 0},
                    {u"a {open", 0, {{K::PlainText, u"a "}, {K::Comment, u"{open"}}, 1},
                    {u"still} Begin", 1, {{K::Comment, u"still}"}, {K::PlainText, u" "}, {K::Keyword, u"Begin"}}, 0},
                    {u"no end here", 1, {{K::Comment, u"no end here"}}, 1},
                    {u"", 1, {}, 1},
                    // A directive carried to the next line continues as a comment.
                    {u"{$R *.res", 0, {{K::Directive, u"{$R *.res"}}, 1},
                    {u"x} y", 1, {{K::Comment, u"x}"}, {K::PlainText, u" y"}}, 0},
                    {u"(* c *) y", 0, {{K::Comment, u"(* c *)"}, {K::PlainText, u" y"}}, 0},
                    {u"(*)", 0, {{K::Comment, u"(*)"}}, 2},
                    {u"a } *) b", 2, {{K::Comment, u"a } *)"}, {K::PlainText, u" b"}}, 0},
                    {u"(* { *) }", 0, {{K::Comment, u"(* { *)"}, {K::PlainText, u" }"}}, 0},
                    {u"$1F $G $", 0, {{K::NumberLiteral, u"$1F"}, {K::PlainText, u" $G $"}}, 0},
                    {u"1.5 1. 2.x",
                     0,
                     {{K::NumberLiteral, u"1.5"},
                      {K::PlainText, u" "},
                      {K::NumberLiteral, u"1"},
                      {K::PlainText, u". "},
                      {K::NumberLiteral, u"2"},
                      {K::PlainText, u".x"}},
                     0},
                    {u"#13'a'", 0, {{K::PlainText, u"#"}, {K::NumberLiteral, u"13"}, {K::StringLiteral, u"'a'"}}, 0},
                    {u"s := 'open", 0, {{K::PlainText, u"s := "}, {K::StringLiteral, u"'open"}}, 0},
                    {u"IF x IN s THEN",
                     0,
                     {{K::Keyword, u"IF"},
                      {K::PlainText, u" x "},
                      {K::Keyword, u"IN"},
                      {K::PlainText, u" s "},
                      {K::Keyword, u"THEN"}},
                     0},
                    // Whole words only; letters beyond ASCII are no part of a word.
                    {u"beginning _end end. ıf",
                     0,
                     {{K::PlainText, u"beginning _end "}, {K::Keyword, u"end"}, {K::PlainText, u". ıf"}},
                     0},
                    {u"resourcestring", 0, {{K::Keyword, u"resourcestring"}}, 0},
                    {u"a / b // c", 0, {{K::PlainText, u"a / b "}, {K::Comment, u"// c"}}, 0},
                });
}

using SqlHighlighter = TurkishLocale;
TEST_F(SqlHighlighter, Tokens) {
    // Exponents are not part of a number: "1.25e3" gives the number "1.25" and plain "e3". A
    // double-quoted name stays plain text, and a single "-" does not start a comment.
    ExpectTable(
        TSqlSyntaxHighlighter(), "sql",
        {
            {u"SELECT name FROM users WHERE id = 1;",
             0,
             {{K::Keyword, u"SELECT"},
              {K::PlainText, u" name "},
              {K::Keyword, u"FROM"},
              {K::PlainText, u" users "},
              {K::Keyword, u"WHERE"},
              {K::PlainText, u" id = "},
              {K::NumberLiteral, u"1"},
              {K::PlainText, u";"}},
             0},
            {u"select 'it''s' -- note",
             0,
             {{K::Keyword, u"select"},
              {K::PlainText, u" "},
              {K::StringLiteral, u"'it''s'"},
              {K::PlainText, u" "},
              {K::Comment, u"-- note"}},
             0},
            {u"x /* open", 0, {{K::PlainText, u"x "}, {K::Comment, u"/* open"}}, 1},
            {u"still */ Select", 1, {{K::Comment, u"still */"}, {K::PlainText, u" "}, {K::Keyword, u"Select"}}, 0},
            {u"more", 1, {{K::Comment, u"more"}}, 1},
            {u"/*/", 0, {{K::Comment, u"/*/"}}, 1},
            {u"/* a */ b /* c */", 0, {{K::Comment, u"/* a */"}, {K::PlainText, u" b "}, {K::Comment, u"/* c */"}}, 0},
            {u"\"name\" #tmp - 2", 0, {{K::PlainText, u"\"name\" #tmp - "}, {K::NumberLiteral, u"2"}}, 0},
            {u"1.25e3 0.5", 0, {{K::NumberLiteral, u"1.25"}, {K::PlainText, u"e3 "}, {K::NumberLiteral, u"0.5"}}, 0},
            {u"WHERE a IN (1)",
             0,
             {{K::Keyword, u"WHERE"},
              {K::PlainText, u" a "},
              {K::Keyword, u"IN"},
              {K::PlainText, u" ("},
              {K::NumberLiteral, u"1"},
              {K::PlainText, u")"}},
             0},
            {u"'open", 0, {{K::StringLiteral, u"'open"}}, 0},
        });
}

// A string's kind depends on what follows it: it is a JsonKey if it is closed and a colon comes
// next on the same line, with blanks or tabs allowed between. The decision covers the whole
// string, so in "x\"y" followed by a colon the pieces on both sides of the escape are keys.
// Keywords match with their case, so "True" is text, and no Turkish locale is needed here.
TEST(JsonHighlighter, Tokens) {
    ExpectTable(
        TJsonSyntaxHighlighter(), "json",
        {
            {u"\"key\" : \"value\",",
             0,
             {{K::JsonKey, u"\"key\""}, {K::PlainText, u" : "}, {K::StringLiteral, u"\"value\""}, {K::PlainText, u","}},
             0},
            {u"{\"a\":1}",
             0,
             {{K::PlainText, u"{"},
              {K::JsonKey, u"\"a\""},
              {K::PlainText, u":"},
              {K::NumberLiteral, u"1"},
              {K::PlainText, u"}"}},
             0},
            {u"\"k\"\t: 2", 0, {{K::JsonKey, u"\"k\""}, {K::PlainText, u"\t: "}, {K::NumberLiteral, u"2"}}, 0},
            {u"\"a\\u00e9b\"",
             0,
             {{K::StringLiteral, u"\"a"}, {K::EscapeSequence, u"\\u00e9"}, {K::StringLiteral, u"b\""}},
             0},
            // An escaped quote neither ends the string nor hides the colon after it.
            {u"\"x\\\"y\": null",
             0,
             {{K::JsonKey, u"\"x"},
              {K::EscapeSequence, u"\\\""},
              {K::JsonKey, u"y\""},
              {K::PlainText, u": "},
              {K::Keyword, u"null"}},
             0},
            {u"\"\\n\"", 0, {{K::StringLiteral, u"\""}, {K::EscapeSequence, u"\\n"}, {K::StringLiteral, u"\""}}, 0},
            {u"-12.5e+3, 0.5E-2, 7e, 1e5, -x",
             0,
             {{K::NumberLiteral, u"-12.5e+3"},
              {K::PlainText, u", "},
              {K::NumberLiteral, u"0.5E-2"},
              {K::PlainText, u", "},
              {K::NumberLiteral, u"7"},
              {K::PlainText, u"e, "},
              {K::NumberLiteral, u"1e5"},
              {K::PlainText, u", -x"}},
             0},
            {u"1.x 2.",
             0,
             {{K::NumberLiteral, u"1"}, {K::PlainText, u".x "}, {K::NumberLiteral, u"2"}, {K::PlainText, u"."}},
             0},
            {u"true, True, false, nullx, null",
             0,
             {{K::Keyword, u"true"},
              {K::PlainText, u", True, "},
              {K::Keyword, u"false"},
              {K::PlainText, u", nullx, "},
              {K::Keyword, u"null"}},
             0},
            // The colon on the next line does not make a key.
            {u"\"key\"", 0, {{K::StringLiteral, u"\"key\""}}, 0},
            {u"\"open to the end", 0, {{K::StringLiteral, u"\"open to the end"}}, 0},
            {u"\"cut \\", 0, {{K::StringLiteral, u"\"cut "}, {K::EscapeSequence, u"\\"}}, 0},
            {u"\"\\u12", 0, {{K::StringLiteral, u"\""}, {K::EscapeSequence, u"\\u12"}}, 0},
            // An unclosed string is no key, even with a colon inside it.
            {u"\"a: b", 0, {{K::StringLiteral, u"\"a: b"}}, 0},
            // The state only passes through.
            {u"[1]", 5, {{K::PlainText, u"["}, {K::NumberLiteral, u"1"}, {K::PlainText, u"]"}}, 5},
            {u"", 3, {}, 3},
        });
}

// State 1 is an open comment and state 2 an open CDATA section. In "<!-->" the dashes of the
// opener do not count towards "-->", so the comment remains open. Markup inside either construct
// is not looked at: "<b>" from state 1 is all comment.
TEST(XmlHighlighter, Tokens) {
    // Declarations and processing instructions are scanned like tags: the first name after "<!" or
    // "<?" is the TagName and later names are attributes. A value ends only at the quote character
    // that opened it, so '"' in single quotes is complete. An entity needs both a name and a
    // semicolon; "&name more" and "&;" stay text.
    ExpectTable(TXmlSyntaxHighlighter(), "xml",
                {
                    {u"<item id=\"a1\">&amp; text</item>",
                     0,
                     {{K::PlainText, u"<"},
                      {K::TagName, u"item"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"id"},
                      {K::PlainText, u"="},
                      {K::AttributeValue, u"\"a1\""},
                      {K::PlainText, u">"},
                      {K::Entity, u"&amp;"},
                      {K::PlainText, u" text</"},
                      {K::TagName, u"item"},
                      {K::PlainText, u">"}},
                     0},
                    {u"a <!-- open", 0, {{K::PlainText, u"a "}, {K::Comment, u"<!-- open"}}, 1},
                    {u"still --> <b>",
                     1,
                     {{K::Comment, u"still -->"}, {K::PlainText, u" <"}, {K::TagName, u"b"}, {K::PlainText, u">"}},
                     0},
                    {u"<b>", 1, {{K::Comment, u"<b>"}}, 1},
                    {u"<!-->", 0, {{K::Comment, u"<!-->"}}, 1},
                    {u"<![CDATA[x < y]]>z", 0, {{K::CDataSection, u"<![CDATA[x < y]]>"}, {K::PlainText, u"z"}}, 0},
                    {u"<![CDATA[open", 0, {{K::CDataSection, u"<![CDATA[open"}}, 2},
                    {u"a]]><c/>",
                     2,
                     {{K::CDataSection, u"a]]>"}, {K::PlainText, u"<"}, {K::TagName, u"c"}, {K::PlainText, u"/>"}},
                     0},
                    // The prefixes are compared with their case.
                    {u"<![cdata[x]]>",
                     0,
                     {{K::PlainText, u"<!["},
                      {K::TagName, u"cdata"},
                      {K::PlainText, u"["},
                      {K::AttributeName, u"x"},
                      {K::PlainText, u"]]>"}},
                     0},
                    {u"&name more &; &#x41;", 0, {{K::PlainText, u"&name more &; "}, {K::Entity, u"&#x41;"}}, 0},
                    {u"<?xml version='1.0'?>",
                     0,
                     {{K::PlainText, u"<?"},
                      {K::TagName, u"xml"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"version"},
                      {K::PlainText, u"="},
                      {K::AttributeValue, u"'1.0'"},
                      {K::PlainText, u"?>"}},
                     0},
                    {u"<!DOCTYPE html>",
                     0,
                     {{K::PlainText, u"<!"},
                      {K::TagName, u"DOCTYPE"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"html"},
                      {K::PlainText, u">"}},
                     0},
                    {u"<ns:tag x-y.z=\"1\"/>",
                     0,
                     {{K::PlainText, u"<"},
                      {K::TagName, u"ns:tag"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"x-y.z"},
                      {K::PlainText, u"="},
                      {K::AttributeValue, u"\"1\""},
                      {K::PlainText, u"/>"}},
                     0},
                    // A tag does not carry over: its rest on the next line is text.
                    {u"<a href=\"open",
                     0,
                     {{K::PlainText, u"<"},
                      {K::TagName, u"a"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"href"},
                      {K::PlainText, u"="},
                      {K::AttributeValue, u"\"open"}},
                     0},
                    {u"x=\"1\">", 0, {{K::PlainText, u"x=\"1\">"}}, 0},
                    {u"<a t='\"'>",
                     0,
                     {{K::PlainText, u"<"},
                      {K::TagName, u"a"},
                      {K::PlainText, u" "},
                      {K::AttributeName, u"t"},
                      {K::PlainText, u"="},
                      {K::AttributeValue, u"'\"'"},
                      {K::PlainText, u">"}},
                     0},
                });
}

// State 0 is outside a hunk and state 1 inside one. The difference matters for lines that look
// like file headers: "--- a/x" is a Comment in state 0, but in state 1 the same prefix is a
// removed line that itself began with "--". A line starting with "@@" switches to 1, and "diff
// --git" switches back to 0.
TEST(DiffHighlighter, Tokens) {
    // Each non-empty line gives exactly one token over its full length. "-old" and "+new" are
    // coloured even in state 0, so a fragment without a hunk header still shows its changes. An
    // empty line inside a hunk keeps state 1.
    ExpectTable(TDiffSyntaxHighlighter(), "diff",
                {
                    {u"diff --git a/x b/x", 0, {{K::Comment, u"diff --git a/x b/x"}}, 0},
                    {u"index 1234567..89abcde 100644", 0, {{K::Comment, u"index 1234567..89abcde 100644"}}, 0},
                    {u"--- a/x", 0, {{K::Comment, u"--- a/x"}}, 0},
                    {u"+++ b/x", 0, {{K::Comment, u"+++ b/x"}}, 0},
                    {u"@@ -1,3 +1,4 @@ int main()", 0, {{K::Directive, u"@@ -1,3 +1,4 @@ int main()"}}, 1},
                    {u" context", 1, {{K::PlainText, u" context"}}, 1},
                    {u"--- removed line", 1, {{K::Deleted, u"--- removed line"}}, 1},
                    {u"+++ added line", 1, {{K::Inserted, u"+++ added line"}}, 1},
                    {u"index 2", 1, {{K::PlainText, u"index 2"}}, 1},
                    {u"", 1, {}, 1},
                    {u"diff --git a/y b/y", 1, {{K::Comment, u"diff --git a/y b/y"}}, 0},
                    {u"-old", 0, {{K::Deleted, u"-old"}}, 0},
                    {u"+new", 0, {{K::Inserted, u"+new"}}, 0},
                    {u"Diff x", 0, {{K::PlainText, u"Diff x"}}, 0},
                    {u"@@", 0, {{K::Directive, u"@@"}}, 1},
                    {u"@ x", 1, {{K::PlainText, u"@ x"}}, 1},
                });
}

} // namespace
