/*
 * Checks link syntax from the bottom up: the scanner that reads labels, destinations and titles,
 * the parser that reads whole definitions with it, and the map that stores them under normalised
 * labels. Positions count from 1, and a failed scan leaves the position where it started. Many
 * tests run a table of inputs and fill the output variables with stale values first, so a call
 * that forgets to write its result is noticed. One scanner may be reset again and again on the
 * same text, and its remembered results must match those of a new one. Maps can be chained, so
 * that a definition added to one reaches the next.
 */
#include "lumora/core/parser/link_syntax.h"
#include "lumora/core/parser/references.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

// Readable failure messages for QString comparisons.

namespace Lumora {
namespace {

// Reads up to the terminating zero, so the tables below cannot hold an input with U+0000 in it.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ---------------------------------------------------------------------------------------------------------
// Scanner

TEST(LinkSyntaxScanner, Labels) {
    struct Case {
        const char* Input;
        bool Ok;
        // The raw text between the brackets: escapes keep their backslash, and line breaks stay as
        // they are.
        const char* Content;
        // Counts both brackets, so "[foo]" gives 5; a failure gives 0.
        int Consumed;
    };
    const Case cases[] = {
        {"[foo]: x", true, "foo", 5},    {"[]", true, "", 2},
        {"[a\\]b]", true, "a\\]b", 6},   // an escaped bracket does not close
        {"[a\\\\]b]", true, "a\\\\", 5}, // an escaped backslash does not escape the bracket
        {"[a\nb]", true, "a\nb", 5},     {"[a[b]", false, "", 0},
        {"[[a]]", false, "", 0},         {"[a\\[b]", true, "a\\[b", 6},
        {"[abc", false, "", 0},          {"[a\\", false, "", 0},
        {"x[a]", false, "", 0},          {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TLinkSyntaxScanner scanner;
        scanner.Reset(U(c.Input), 1);
        // Must be overwritten even on failure, where the expected content is empty.
        QString content = QStringLiteral("stale");
        int consumed = -1;
        EXPECT_EQ(scanner.TryParseLabel(content, consumed), c.Ok);
        EXPECT_EQ(content, U(c.Content));
        EXPECT_EQ(consumed, c.Consumed);
        // Ties the two results together: the scanner moves by exactly what it reports as consumed,
        // and by nothing when it fails.
        EXPECT_EQ(scanner.Position(), 1 + c.Consumed);
    }
}

// The limit is 1000 units, where a backslash with the character it escapes is one unit. A thousand
// "\*" are 2000 characters and still pass, while one more letter is too many.
TEST(LinkSyntaxScanner, LabelLengthLimitCountsEscapesAsOneUnit) {
    const auto parse = [](const QString& body) {
        TLinkSyntaxScanner scanner;
        scanner.Reset(QStringLiteral("[") + body + QStringLiteral("]:"), 1);
        QString content;
        int consumed = 0;
        // True only if the label is the whole body, both brackets were consumed and the scanner
        // stands on the colon after them.
        return scanner.TryParseLabel(content, consumed) && content == body && consumed == body.size() + 2 &&
               scanner.PeekChar() == u':';
    };
    EXPECT_TRUE(parse(QString(1000, u'a')));
    EXPECT_FALSE(parse(QString(1001, u'a')));
    EXPECT_TRUE(parse(QStringLiteral("\\*").repeated(1000)));
    EXPECT_FALSE(parse(QStringLiteral("\\*").repeated(1000) + u'a'));
    // 999 letters and one escaped bracket make exactly 1000 units although the body has 1001
    // characters.
    EXPECT_TRUE(parse(QString(999, u'a') + QStringLiteral("\\]")));
}

TEST(LinkSyntaxScanner, Destinations) {
    struct Case {
        const char* Input;
        // Needed beside the position, because success may consume nothing: ")" gives an empty
        // destination at position 1, where a failure would leave the scanner too.
        bool Ok;
        const char* Destination;
        // The next unread character, so "a(b)c d" gives 6, the space. In "(a))" the last
        // parenthesis has no partner, so the scan ends before it, at 4.
        int PositionAfter;
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: "\x0B"
    // directly followed by "b" would be read as one longer escape.
    const Case cases[] = {
        // Angle form.
        {"<>", true, "", 3},
        {"<a b>c", true, "a b", 6},
        {"<a\\>b> x", true, "a\\>b", 7},
        {"<a\\<b>", true, "a\\<b", 7},
        {"<a<b>", false, "", 1},
        {"<a\nb>", false, "", 1},
        {"<a\\\nb>", false, "", 1}, // a backslash does not escape the line break
        {"<abc", false, "", 1},
        {"<a)b(", false, "", 1}, // no fallback to the raw form
        // Raw form.
        {"/url 'x'", true, "/url", 5},
        {"a(b)c d", true, "a(b)c", 6},
        {"((a)(b))", true, "((a)(b))", 9},
        {"(a))", true, "(a)", 4},
        {"a)b", true, "a", 2},
        {")", true, "", 1}, // empty, as in "[a]()"
        {"a(b", false, "", 1},
        {"(", false, "", 1},
        {"a\\(b", true, "a\\(b", 5},
        {"a\\)b)", true, "a\\)b", 5},
        {"a\\\\(b", false, "", 1}, // the escaped backslash leaves "(" open
        {"a\\b", true, "a\\b", 4},
        {"a\tb", true, "a", 2},
        {"a\x0B"
         "b",
         true, "a", 2},
        {"a\x01"
         "b",
         true,
         "a\x01"
         "b",
         4},
        {"", false, "", 1},
        {" a", false, "", 1},
        {"\na", false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TLinkSyntaxScanner scanner;
        scanner.Reset(U(c.Input), 1);
        QString destination = QStringLiteral("stale");
        EXPECT_EQ(scanner.TryParseDestination(destination), c.Ok);
        EXPECT_EQ(destination, U(c.Destination));
        EXPECT_EQ(scanner.Position(), c.PositionAfter);
    }
}

TEST(LinkSyntaxScanner, Titles) {
    struct Case {
        const char* Input;
        bool Ok;
        // Without the delimiters but with escapes untouched; the parser of definitions resolves
        // them later.
        const char* Title;
        int PositionAfter;
    };
    // The closing delimiter depends on the opening one, so the other quotes are plain text inside.
    // The form in parentheses does not nest: "(a(b))" fails at the inner "(", while "(a\(b\))" is
    // accepted.
    const Case cases[] = {
        {"\"a b\" x", true, "a b", 6},
        {"'a\"b'", true, "a\"b", 6},
        {"(a'b\")", true, "a'b\"", 7},
        {"\"a\\\"b\"", true, "a\\\"b", 7},
        {"'a\\\\'b'", true, "a\\\\", 6},
        {"(a\\(b\\))", true, "a\\(b\\)", 9},
        {"(a(b))", false, "", 1},
        {"\"line 1\nline 2\n\"", true, "line 1\nline 2\n", 17},
        {"\"\"", true, "", 3},
        {"\"abc", false, "", 1},
        {"'a\\'", false, "", 1},
        {"x", false, "", 1},
        {"", false, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TLinkSyntaxScanner scanner;
        scanner.Reset(U(c.Input), 1);
        QString title = QStringLiteral("stale");
        EXPECT_EQ(scanner.TryParseTitle(title), c.Ok);
        EXPECT_EQ(title, U(c.Title));
        EXPECT_EQ(scanner.Position(), c.PositionAfter);
    }
}

TEST(LinkSyntaxScanner, WhitespaceAndLineEnds) {
    struct Case {
        const char* Input;
        int AfterSkip; // SkipSpacesWithOneNewline from 1
        // The end of the content counts as a line end too, so " \t" and the empty text both
        // succeed.
        bool LineEnds; // ConsumeSpacesToLineEnd from 1
        // On success the line break has been consumed: "  \n\t x" gives 4. With other text on the
        // line the position returns to the start, as for " \t x".
        int AfterLineEnd;
    };
    const Case cases[] = {
        {" \t x", 4, false, 1}, {"  \n\t x", 6, true, 4}, {" \n\n x", 3, true, 3}, // one line break at most
        {"\n", 2, true, 2},     {" \t", 3, true, 3},      {"", 1, true, 1},
        {"x", 1, false, 1},     {" \r\n", 2, false, 1}, // CR is not a line end here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TLinkSyntaxScanner scanner;
        scanner.Reset(U(c.Input), 1);
        scanner.SkipSpacesWithOneNewline();
        EXPECT_EQ(scanner.Position(), c.AfterSkip);
        // The second call has to begin at the start again, because the skip before it has moved
        // the position.
        scanner.MoveTo(1);
        EXPECT_EQ(scanner.ConsumeSpacesToLineEnd(), c.LineEnds);
        EXPECT_EQ(scanner.Position(), c.AfterLineEnd);
    }
}

TEST(LinkSyntaxScanner, PositionsAreClampedToTheContent) {
    TLinkSyntaxScanner scanner;
    scanner.Reset(QStringLiteral("ab"), 0);
    EXPECT_EQ(scanner.Position(), 1);
    EXPECT_EQ(scanner.PeekChar(), u'a');
    // Two characters allow positions 1 to 3, the last being just past the end. Moving 5 further
    // stops at 3, where PeekChar gives U+0000 instead of reading outside the text.
    scanner.Advance(5);
    EXPECT_EQ(scanner.Position(), 3);
    EXPECT_EQ(scanner.PeekChar(), QChar(0));
    scanner.MoveTo(2);
    EXPECT_EQ(scanner.PeekChar(), u'b');
}

// A scanner that keeps its content answers every start as a fresh scanner does, in any order of starts,
// and after switching to other text.
TEST(LinkSyntaxScanner, RememberedScansAgreeWithFreshScans) {
    // Made up mostly of characters that mean something to the scanner, so that short random
    // strings often nest, escape or leave something open.
    const QString alphabet = QStringLiteral("()\\ \n<>\"'ab");
    // The fixed seed gives the same contents on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Lives through all the rounds, so results remembered for one content must not be used for the
    // next.
    TLinkSyntaxScanner shared;
    for (int round = 0; round < 3000; ++round) {
        QString content;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i)
            content += alphabet[static_cast<int>(random() % alphabet.size())];
        std::vector<int> starts;
        // Includes length + 1, the position just past the end, where both scans have to fail.
        for (int p = 1; p <= length + 1; ++p)
            starts.push_back(p);
        // Starts go upwards, downwards or shuffled in turn, because what has been remembered when
        // a start is asked for depends on the starts before it.
        if (round % 3 == 1)
            std::reverse(starts.begin(), starts.end());
        else if (round % 3 == 2)
            std::shuffle(starts.begin(), starts.end(), random);
        for (const int start : starts) {
            for (const bool title : {false, true}) {
                SCOPED_TRACE(content.toStdString() + " @" + std::to_string(start) + (title ? " title" : " dest"));
                TLinkSyntaxScanner fresh;
                fresh.Reset(content, start);
                // Resets to the same content at a new start, the case in which earlier scans may
                // be reused; the fresh scanner beside it has nothing to reuse.
                shared.Reset(content, start);
                QString expected;
                QString actual;
                const bool expectedOk = title ? fresh.TryParseTitle(expected) : fresh.TryParseDestination(expected);
                const bool actualOk = title ? shared.TryParseTitle(actual) : shared.TryParseDestination(actual);
                ASSERT_EQ(actualOk, expectedOk);
                ASSERT_EQ(actual, expected);
                ASSERT_EQ(shared.Position(), fresh.Position());
            }
        }
    }
}

// Each of these would rescan to the end of the text from every start if scans were not remembered.
TEST(LinkSyntaxScanner, RepeatedStartsInOneTextStayLinear) {
    // "[a](" repeated this often makes 400,000 characters. Scanning to the end from each of the
    // 100,000 starts would take about 20 thousand million steps.
    constexpr int Repeats = 100000;
    // Tries a title or destination at every occurrence of at, from offset characters after it.
    const auto countSuccesses = [](const QString& content, QChar at, int offset, bool title) {
        // Declared outside the loop on purpose: a scanner made anew for each start would have
        // nothing to remember.
        TLinkSyntaxScanner scanner;
        int successes = 0;
        for (int i = 0; i < content.size(); ++i) {
            if (content[i] != at)
                continue;
            // The index i counts from 0 and the scanner from 1, so i + 1 is the character found
            // itself and an offset of 1 starts behind it.
            scanner.Reset(content, i + 1 + offset);
            QString result;
            successes += title ? scanner.TryParseTitle(result) : scanner.TryParseDestination(result);
        }
        return successes;
    };
    // Inline links that never close: every destination leaves parentheses open.
    EXPECT_EQ(countSuccesses(QStringLiteral("[a](").repeated(Repeats), u'(', 1, false), 0);
    // One ")" at the end balances only the last two: "b)" and "b[a](b)".
    EXPECT_EQ(countSuccesses(QStringLiteral("[a](b").repeated(Repeats) + u')', u'(', 1, false), 2);
    // Each quote after the opening one has a backslash before it, so no title ever closes; the
    // next line does the same for angle brackets, where no ">" exists at all.
    EXPECT_EQ(countSuccesses(QStringLiteral("\\'").repeated(Repeats), u'\'', 0, true), 0);
    EXPECT_EQ(countSuccesses(QStringLiteral("\\<").repeated(Repeats), u'<', 0, false), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Definitions

struct TDefinitionCase {
    const char* Input;
    bool Ok;
    // Includes the line break that ends the definition: "[foo]: /url" is 11 characters, and 12 are
    // consumed when a line break follows. It is 0 on failure.
    int Consumed;
    const char* Label; // looked up after a success
    // The stored form, without angle brackets, with escapes resolved and then percent-encoded: "<a
    // b>" is stored as "a%20b".
    const char* Destination;
    const char* Title;
};

TEST(LinkReferenceParser, Definitions) {
    const TDefinitionCase cases[] = {
        {"[foo]: /url \"title\"\nrest", true, 20, "foo", "/url", "title"},
        {"[foo]: /url", true, 11, "foo", "/url", ""},
        {"[foo]:\n  /url\n  'the title'  \nrest", true, 30, "foo", "/url", "the title"},
        {"[foo]: /url '\ntitle\nline\n'\nrest", true, 27, "foo", "/url", "\ntitle\nline\n"},
        {"[foo]: <>\n", true, 10, "foo", "", ""},
        {"[foo]: <a b> (t)", true, 16, "foo", "a%20b", "t"},
        {"[foo\nbar]: /u", true, 13, "foo bar", "/u", ""},
        {"[foo]: /url \t \nrest", true, 15, "foo", "/url", ""},
        // The title's line has more text: the definition ends with the destination's line.
        {"[foo]: /url\n\"title\" ok\n", true, 12, "foo", "/url", ""},
        {"[foo]: /url\n'unclosed\n", true, 12, "foo", "/url", ""},
        // Text after the title on the destination's own line spoils the whole definition.
        {"[foo]: /url \"title\" ok", false, 0, "", "", ""},
        {"[foo]: /url ok", false, 0, "", "", ""},
        {"[foo]: <bar>(baz)", false, 0, "", "", ""},
        {"[foo]: /url\"title\"", true, 18, "foo", "/url%22title%22", ""},
        {"[foo]:\n\n/url", false, 0, "", "", ""},
        {"[foo]:", false, 0, "", "", ""},
        {"[foo] : /url", false, 0, "", "", ""},
        {"[foo]: <a\nb>", false, 0, "", "", ""},
        {"[foo]: a(b", false, 0, "", "", ""},
        {"[]: /url", false, 0, "", "", ""},
        {"[ \t\n ]: /url", false, 0, "", "", ""},
        {" [foo]: /url", false, 0, "", "", ""},
        // Escapes and entities are resolved before the destination is percent-encoded.
        {"[foo]: /f&ouml;o\\[x\\]?a=1&amp;b \"t\\\"&amp;&#42;\"", true, 47, "foo", "/f%C3%B6o%5Bx%5D?a=1&b", "t\"&*"},
        {"[foo]: <\\<&lt;\\x>", true, 17, "foo", "%3C%3C%5Cx", ""},
    };
    for (const TDefinitionCase& c : cases) {
        SCOPED_TRACE(c.Input);
        TLinkReferenceParser parser;
        TLinkReferenceMap map;
        int consumed = -1;
        EXPECT_EQ(parser.TryConsumeReference(U(c.Input), map, consumed), c.Ok);
        EXPECT_EQ(consumed, c.Consumed);
        // A rejected definition must leave the map empty even if its label and destination were
        // read before the error was found, as in "[foo]: /url ok".
        ASSERT_EQ(map.Count(), c.Ok ? 1 : 0);
        if (c.Ok) {
            TLinkReference reference;
            ASSERT_TRUE(map.TryGet(U(c.Label), reference));
            EXPECT_EQ(reference.Destination, U(c.Destination));
            EXPECT_EQ(reference.Title, U(c.Title));
        }
    }
}

// The label "[a]" occurs twice, so four definitions are consumed but three entries remain. "[c]"
// has its destination on the next line, so a definition may span lines within the run.
TEST(LinkReferenceParser, ReadsARunOfDefinitionsFromOneContent) {
    const QString content = QStringLiteral("[a]: /1\n[b]: /2 'B'\n[A]: /3\n[c]:\n/4\nText [a]\n");
    TLinkReferenceParser parser;
    TLinkReferenceMap map;
    int position = 1;
    int consumed = 0;
    int definitions = 0;
    while (parser.TryConsumeReference(content, position, map, consumed)) {
        // Without progress the loop would not end, so a success that consumes nothing stops the
        // test at once.
        ASSERT_GT(consumed, 0);
        position += consumed;
        ++definitions;
    }
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(definitions, 4);
    // The position counts from 1 and mid() from 0. The definitions take 8 + 12 + 8 + 8 = 36
    // characters, so the position is 37 and the rest starts at index 36.
    EXPECT_EQ(content.mid(position - 1), QStringLiteral("Text [a]\n"));
    // The later "[A]" was consumed as a definition but the first one wins.
    TLinkReference reference;
    ASSERT_TRUE(map.TryGet(QStringLiteral("a"), reference));
    EXPECT_EQ(reference, (TLinkReference{QStringLiteral("/1"), QString()}));
    ASSERT_TRUE(map.TryGet(QStringLiteral("b"), reference));
    EXPECT_EQ(reference, (TLinkReference{QStringLiteral("/2"), QStringLiteral("B")}));
    EXPECT_EQ(map.Count(), 3);

    // The same run read from the rest of the text each time.
    TLinkReferenceMap again;
    QString rest = content;
    // The overload without a position reads from the start of the text, so what was consumed is
    // cut off each time.
    while (parser.TryConsumeReference(rest, again, consumed))
        rest = rest.mid(consumed);
    EXPECT_EQ(rest, QStringLiteral("Text [a]\n"));
    // Containment both ways means equal entries: the two ways of reading the run must fill the
    // maps alike.
    EXPECT_TRUE(again.ContainsAllEntriesOf(map));
    EXPECT_TRUE(map.ContainsAllEntriesOf(again));
}

// A definition of a label the map already has is still consumed whole, and it still reaches a map down the
// capture chain that lacks the label.
TEST(LinkReferenceParser, RepeatedLabelsStillReachCaptureTargetsThatLackThem) {
    TLinkReferenceParser parser;
    TLinkReferenceMap document;
    TLinkReferenceMap outer;
    // Added before the capture target is set, so outer does not receive this entry and still lacks
    // the label when the text is parsed.
    document.AddIfAbsent(QStringLiteral("a"), {QStringLiteral("/first"), QString()});
    document.SetCaptureTarget(&outer);
    int consumed = 0;
    ASSERT_TRUE(parser.TryConsumeReference(QStringLiteral("[A]: /second 't'\nrest"), document, consumed));
    EXPECT_EQ(consumed, 17);
    TLinkReference reference;
    ASSERT_TRUE(document.TryGet(QStringLiteral("a"), reference));
    EXPECT_EQ(reference, (TLinkReference{QStringLiteral("/first"), QString()}));
    // The parser may not skip storing merely because the first map knows the label: outer lacks it
    // and has to receive the second definition, title included.
    ASSERT_TRUE(outer.TryGet(QStringLiteral("a"), reference));
    EXPECT_EQ(reference, (TLinkReference{QStringLiteral("/second"), QStringLiteral("t")}));

    // Where every map has it, the definition is consumed and changes nothing.
    ASSERT_TRUE(parser.TryConsumeReference(QStringLiteral("[a]: /third\n"), document, consumed));
    EXPECT_EQ(consumed, 12);
    ASSERT_TRUE(outer.TryGet(QStringLiteral("a"), reference));
    EXPECT_EQ(reference.Destination, QStringLiteral("/second"));
    EXPECT_EQ(outer.Count(), 1);
}

TEST(LinkReferenceParser, StartPositionOutsideTheContentFails) {
    TLinkReferenceParser parser;
    TLinkReferenceMap map;
    int consumed = -1;
    // Position 0 lies before the first character and 9 is two beyond the last, the seventh. Both
    // must fail with nothing consumed, which also replaces the -1 set above.
    EXPECT_FALSE(parser.TryConsumeReference(QStringLiteral("[a]: /b"), 0, map, consumed));
    EXPECT_EQ(consumed, 0);
    EXPECT_FALSE(parser.TryConsumeReference(QStringLiteral("[a]: /b"), 9, map, consumed));
    EXPECT_EQ(map.Count(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Map

TEST(LinkReferenceMap, NormalizeLabel) {
    struct Case {
        const char* Raw;
        const char* Normalized;
    };
    // Runs of space, tab, CR and LF shrink to one space and vanish at the ends, and letters go to
    // upper case, where one letter may become two, as with sharp s and "SS". A label of blanks
    // alone becomes empty.
    const Case cases[] = {
        {"Foo", "FOO"},
        {"  foo \t\r\n  BAR\n", "FOO BAR"},
        {"a\x0B"
         "b",
         "A\x0B"
         "B"}, // vertical tab is not collapsed
        {"Stra\xC3\x9F"
         "e",
         "STRASSE"},
        {"\xE1\xBA\x9E", "SS"}, // capital sharp s
        {"\xC3\x84rger", "\xC3\x84RGER"},
        {" \t\n\r ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Raw);
        EXPECT_EQ(TLinkReferenceMap::NormalizeLabel(U(c.Raw)), U(c.Normalized));
    }
}

TEST(LinkReferenceMap, LabelVariantsResolveToTheFirstDefinition) {
    TLinkReferenceMap map;
    map.AddIfAbsent(U("Stra\xC3\x9F"
                      "e  Eins"),
                    {QStringLiteral("/first"), QStringLiteral("t")});
    // Normalises to "STRASSE EINS" just as the entry above does, so it is ignored and the count
    // stays at 1.
    map.AddIfAbsent(QStringLiteral("STRASSE EINS"), {QStringLiteral("/second"), QString()});
    EXPECT_EQ(map.Count(), 1);
    for (const char* variant : {"strasse eins", "  STRASSE\n\teins ",
                                "Stra\xC3\x9F"
                                "e eins"}) {
        SCOPED_TRACE(variant);
        TLinkReference reference;
        ASSERT_TRUE(map.TryGet(U(variant), reference));
        EXPECT_EQ(reference.Destination, QStringLiteral("/first"));
    }
    EXPECT_TRUE(map.ContainsNormalizedLabel(QStringLiteral("STRASSE EINS")));
    // The label is compared as it stands here: a caller has to normalise it first, or an existing
    // entry is not found.
    EXPECT_FALSE(map.ContainsNormalizedLabel(QStringLiteral("strasse eins")));
    // The failed ContainsNormalizedLabel above leaves no trace; a failed TryGet is what records a
    // missed label.
    EXPECT_TRUE(map.MissedLabels().isEmpty());
}

TEST(LinkReferenceMap, MissedLabelsAndClear) {
    TLinkReferenceMap map;
    map.AddIfAbsent(QStringLiteral("known"), {QStringLiteral("/k"), QString()});
    TLinkReference reference{QStringLiteral("stale"), QStringLiteral("stale")};
    EXPECT_FALSE(map.TryGet(QStringLiteral("Some  Thing"), reference));
    // A failed lookup empties the result, so a caller that reuses one variable cannot take an
    // earlier entry for the new one.
    EXPECT_EQ(reference, TLinkReference{});
    EXPECT_FALSE(map.TryGet(QStringLiteral("other"), reference));
    EXPECT_FALSE(map.TryGet(QStringLiteral("some thing"), reference)); // same label, recorded once
    EXPECT_TRUE(map.TryGet(QStringLiteral("KNOWN"), reference));
    // Misses are kept in normalised form in the order they first occurred; "some thing" equals
    // "Some  Thing" after normalising and adds nothing.
    EXPECT_EQ(map.MissedLabels(), (QStringList{QStringLiteral("SOME THING"), QStringLiteral("OTHER")}));

    map.ClearMissedLabels();
    EXPECT_TRUE(map.MissedLabels().isEmpty());
    EXPECT_EQ(map.Count(), 1);

    // Puts a miss in place again, so that the check after Clear shows it removes misses as well as
    // entries.
    EXPECT_FALSE(map.TryGet(QStringLiteral("x"), reference));
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(map.MissedLabels().isEmpty());
    EXPECT_FALSE(map.TryGet(QStringLiteral("known"), reference));
}

TEST(LinkReferenceMap, CopyToAndContainsAllEntriesOf) {
    TLinkReferenceMap source;
    source.AddIfAbsent(QStringLiteral("a"), {QStringLiteral("/a"), QStringLiteral("A")});
    source.AddIfAbsent(QStringLiteral("b"), {QStringLiteral("/b"), QString()});
    TLinkReferenceMap target;
    target.AddIfAbsent(QStringLiteral("A"), {QStringLiteral("/mine"), QString()});
    target.AddIfAbsent(QStringLiteral("c"), {QStringLiteral("/c"), QString()});

    EXPECT_FALSE(target.ContainsAllEntriesOf(source));
    source.CopyTo(target);
    // "a" was there already, "b" is new and "c" was the target's own, which makes three.
    EXPECT_EQ(target.Count(), 3);
    TLinkReference reference;
    ASSERT_TRUE(target.TryGet(QStringLiteral("a"), reference));
    EXPECT_EQ(reference.Destination, QStringLiteral("/mine")); // the target's own entry stays
    ASSERT_TRUE(target.TryGet(QStringLiteral("b"), reference));
    EXPECT_EQ(reference.Destination, QStringLiteral("/b"));

    // "a" differs in destination and title.
    EXPECT_FALSE(target.ContainsAllEntriesOf(source));
    TLinkReferenceMap sameButTitle;
    // Same label and destination as in the target, so the title alone has to make the difference.
    sameButTitle.AddIfAbsent(QStringLiteral("b"), {QStringLiteral("/b"), QStringLiteral("other")});
    EXPECT_FALSE(target.ContainsAllEntriesOf(sameButTitle));
    TLinkReferenceMap subset;
    subset.AddIfAbsent(QStringLiteral("B"), {QStringLiteral("/b"), QString()});
    subset.AddIfAbsent(QStringLiteral("c"), {QStringLiteral("/c"), QString()});
    EXPECT_TRUE(target.ContainsAllEntriesOf(subset));
    EXPECT_TRUE(target.ContainsAllEntriesOf(TLinkReferenceMap()));
    // Containment has a direction: the map without entries is contained in the target, but
    // contains none of the subset itself.
    EXPECT_FALSE(TLinkReferenceMap().ContainsAllEntriesOf(subset));

    // Misses are not copied.
    EXPECT_FALSE(target.TryGet(QStringLiteral("nope"), reference));
    TLinkReferenceMap fresh;
    target.CopyTo(fresh);
    EXPECT_TRUE(fresh.MissedLabels().isEmpty());
    EXPECT_TRUE(fresh.ContainsAllEntriesOf(target));
}

TEST(LinkReferenceMap, CaptureTargetsReceiveEveryDefinition) {
    TLinkReferenceMap document;
    TLinkReferenceMap block;
    TLinkReferenceMap outer;
    document.SetCaptureTarget(&block);
    block.SetCaptureTarget(&outer);
    // Set before anything flows down the chain, so outer already has its own "x" when the
    // document's arrives.
    outer.AddIfAbsent(QStringLiteral("x"), {QStringLiteral("/outer"), QString()});

    // One call reaches all three maps: the document and block take "/doc", while outer keeps
    // "/outer". The document's own answer plays no part in what the maps after it do.
    document.AddIfAbsent(QStringLiteral("x"), {QStringLiteral("/doc"), QString()});
    document.AddIfAbsent(QStringLiteral("y"), {QStringLiteral("/y"), QString()});
    EXPECT_EQ(block.Count(), 2);
    EXPECT_EQ(outer.Count(), 2);
    TLinkReference reference;
    ASSERT_TRUE(outer.TryGet(QStringLiteral("x"), reference));
    EXPECT_EQ(reference.Destination, QStringLiteral("/outer")); // first wins in each map on its own
    ASSERT_TRUE(document.TryGet(QStringLiteral("x"), reference));
    EXPECT_EQ(reference.Destination, QStringLiteral("/doc"));

    // Capture flows down the chain only, and CopyTo does not pass entries on.
    block.AddIfAbsent(QStringLiteral("z"), {QStringLiteral("/z"), QString()});
    EXPECT_FALSE(document.ContainsNormalizedLabel(QStringLiteral("Z")));
    EXPECT_TRUE(outer.ContainsNormalizedLabel(QStringLiteral("Z")));
    TLinkReferenceMap other;
    other.AddIfAbsent(QStringLiteral("w"), {QStringLiteral("/w"), QString()});
    // Puts "w" into the document although the document has a capture target, and block still must
    // not see it: copying is no definition.
    other.CopyTo(document);
    EXPECT_FALSE(block.ContainsNormalizedLabel(QStringLiteral("W")));

    document.SetCaptureTarget(nullptr);
    document.AddIfAbsent(QStringLiteral("v"), {QStringLiteral("/v"), QString()});
    EXPECT_FALSE(block.ContainsNormalizedLabel(QStringLiteral("V")));

    // Clear keeps the capture target.
    block.Clear();
    document.SetCaptureTarget(&block);
    document.Clear();
    document.AddIfAbsent(QStringLiteral("u"), {QStringLiteral("/u"), QString()});
    // Block was emptied before it was attached again, so its one entry is "u". It can have arrived
    // only if the document's Clear left the target in place.
    EXPECT_EQ(block.Count(), 1);
}

TEST(LinkReferenceMap, CaptureCyclesEnd) {
    TLinkReferenceMap self;
    // The shortest cycle: adding an entry must neither run forever nor store it twice.
    self.SetCaptureTarget(&self);
    self.AddIfAbsent(QStringLiteral("a"), {QStringLiteral("/a"), QString()});
    EXPECT_EQ(self.Count(), 1);

    TLinkReferenceMap first;
    TLinkReferenceMap second;
    TLinkReferenceMap third;
    first.SetCaptureTarget(&second);
    second.SetCaptureTarget(&third);
    third.SetCaptureTarget(&second); // the loop does not include first
    // Passes through first, second and third and then meets second again. Stopping only on a
    // return to the starting map would never end here, as first is not part of the loop.
    first.AddIfAbsent(QStringLiteral("a"), {QStringLiteral("/a"), QString()});
    second.AddIfAbsent(QStringLiteral("b"), {QStringLiteral("/b"), QString()});
    // First has "a" alone, since "b" was added further down the chain; second and third hold both.
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(second.Count(), 2);
    EXPECT_EQ(third.Count(), 2);
}

} // namespace
} // namespace Lumora
