/*
 * Tests syntax highlighting from three sides: the registry that maps language names to
 * highlighters, the builder that gathers tokens into a line, and the scanner base class that walks
 * a line character by character. Small stub highlighters and scanners stand in where a test needs
 * a known token, an exception or a lack of progress. Tokens carry a kind, a start counted from 1
 * and a length, and a state number goes in with each line and comes out for the next. The registry
 * is shared by the whole process, so each registry test opens a scope object before touching it.
 */
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/layout/highlight/highlighter_json.h"
#include "lumora/layout/highlight/highlighter_line_scanner.h"
#include "lumora/layout/highlight/highlighter_token_builder.h"

#include "highlighter_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

using K = TSyntaxTokenKind;

// Answers one token of its kind over every line; tells its instances apart by that kind.
class TWholeLineHighlighter : public IMarkdownSyntaxHighlighter {
public:
    explicit TWholeLineHighlighter(K kind) : FKind(kind) {}
    int32_t InitialState() const override { return 0; }
    TSyntaxLine TokenizeLine(QStringView line, int32_t state) const override {
        // The token starts at 1, the first column, and its length is the full line; the state is
        // handed on unchanged.
        return TSyntaxLine::Create({TSyntaxToken::Create(FKind, 1, int32_t(line.size()))}, state);
    }

private:
    K FKind;
};

// Fails on any line, to show what the registry does when a highlighter throws in the middle of a
// call.
class TThrowingHighlighter : public IMarkdownSyntaxHighlighter {
public:
    int32_t InitialState() const override { return 0; }
    TSyntaxLine TokenizeLine(QStringView, int32_t) const override { throw std::runtime_error("highlighter broke"); }
};

TEST(HighlighterRegistry, LaterRegistrationReplacesAndKeepsTheFirstSpellingAndPlace) {
    THighlighterRegistryScope scope;
    THighlighterRegistry::Register(QStringLiteral("json"), std::make_shared<TWholeLineHighlighter>(K::Keyword));
    THighlighterRegistry::Register(QStringLiteral("xml"), std::make_shared<TWholeLineHighlighter>(K::TagName));
    const auto second = std::make_shared<TWholeLineHighlighter>(K::JsonKey);
    // Differs from the first name only in ASCII case, so it takes over entry 0 instead of adding a
    // third. The entry keeps the spelling "json" and its place before "xml", but now holds the
    // second highlighter.
    THighlighterRegistry::Register(QStringLiteral("JSON"), second);

    const std::vector<TRegisteredHighlighter> entries = THighlighterRegistry::Entries();
    // The count of 2 relies on the registry being empty once the scope exists.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Language, "json");
    EXPECT_EQ(entries[0].Highlighter, second);
    EXPECT_EQ(entries[1].Language, "xml");
    for (const char16_t* spelling : {u"json", u"JSON", u"Json", u"jSoN"}) {
        IMarkdownSyntaxHighlighterPtr found;
        EXPECT_TRUE(THighlighterRegistry::TryGet(QStringView(spelling), found))
            << QString::fromUtf16(spelling).toStdString();
        EXPECT_EQ(found, second);
    }
}

TEST(HighlighterRegistry, NamesDifferingBeyondAsciiCaseAreDifferentLanguages) {
    THighlighterRegistryScope scope;
    THighlighterRegistry::Register(QStringLiteral("k"), std::make_shared<TWholeLineHighlighter>(K::Keyword));
    THighlighterRegistry::Register(QStringLiteral("ä"), std::make_shared<TWholeLineHighlighter>(K::Keyword));
    // Starts out non-null so that the check after the failed lookup proves that TryGet clears its
    // output, rather than leaving an old value in place.
    IMarkdownSyntaxHighlighterPtr found = std::make_shared<TWholeLineHighlighter>(K::Comment);
    // The Kelvin sign lower-cases to "k" in Unicode, and "Ä" to "ä"; neither is an ASCII case pair.
    EXPECT_FALSE(THighlighterRegistry::TryGet(u"\u212A", found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(THighlighterRegistry::TryGet(u"Ä", found));
    // Names are taken as given, blanks included.
    EXPECT_FALSE(THighlighterRegistry::TryGet(u" k", found));
    EXPECT_TRUE(THighlighterRegistry::TryGet(u"K", found));
    THighlighterRegistry::Clear();
    EXPECT_FALSE(THighlighterRegistry::TryGet(u"k", found));
    EXPECT_TRUE(THighlighterRegistry::Entries().empty());
}

TEST(HighlighterRegistry, RegisterIfAbsentKeepsAnEarlierHighlighter) {
    THighlighterRegistryScope scope;
    const auto own = std::make_shared<TWholeLineHighlighter>(K::Keyword);
    EXPECT_TRUE(THighlighterRegistry::RegisterIfAbsent(QStringLiteral("sql"), own));
    // "SQL" counts as the same language as "sql", so the call returns false and the new
    // highlighter is not stored.
    EXPECT_FALSE(THighlighterRegistry::RegisterIfAbsent(QStringLiteral("SQL"),
                                                        std::make_shared<TWholeLineHighlighter>(K::Comment)));
    IMarkdownSyntaxHighlighterPtr found;
    ASSERT_TRUE(THighlighterRegistry::TryGet(u"sql", found));
    EXPECT_EQ(found, own);
}

TEST(HighlighterRegistry, UnknownLanguagesAreOnePlainToken) {
    THighlighterRegistryScope scope;
    // With no highlighter for the name, the text comes back as one plain token of length 3 and the
    // state of 7 passes through. An empty line gives no token at all, rather than one of length
    // zero.
    const TSyntaxLine line = THighlighterRegistry::TokenizeLine(u"cobol", u"abc", 7);
    EXPECT_EQ(line.Tokens, (std::vector<TSyntaxToken>{TSyntaxToken::Create(K::PlainText, 1, 3)}));
    EXPECT_EQ(line.NextState, 7);
    const TSyntaxLine empty = THighlighterRegistry::TokenizeLine(u"cobol", u"", 3);
    EXPECT_TRUE(empty.Tokens.empty());
    EXPECT_EQ(empty.NextState, 3);
}

TEST(HighlighterRegistry, AThrowingHighlighterLeavesTheRegistryUnlocked) {
    THighlighterRegistryScope scope;
    THighlighterRegistry::Register(QStringLiteral("broken"), std::make_shared<TThrowingHighlighter>());
    // The exception reaches the caller as it was thrown; the registry does not turn it into plain
    // text.
    EXPECT_THROW(THighlighterRegistry::TokenizeLine(u"broken", u"x", 0), std::runtime_error);
    // From another thread, so that a lock still held shows as a failure rather than a hang of this one.
    auto other = std::async(std::launch::async, [] {
        THighlighterRegistry::Register(QStringLiteral("json"), std::make_shared<TJsonSyntaxHighlighter>());
        IMarkdownSyntaxHighlighterPtr found;
        return THighlighterRegistry::TryGet(u"json", found);
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(HighlighterRegistry, HighlightersInUseSurviveBeingReplacedOrCleared) {
    THighlighterRegistryScope scope;
    THighlighterRegistry::Register(QStringLiteral("json"), std::make_shared<TJsonSyntaxHighlighter>());
    const QString line = QStringLiteral("{\"key\": [1, true, \"v\\n\"]}");
    // These are the two allowed outcomes, worked out before any thread starts: the JSON tokens
    // from a highlighter outside the registry, and the plain token for an unregistered name.
    const TSyntaxLine expected = TJsonSyntaxHighlighter().TokenizeLine(line, 0);
    const TSyntaxLine plain = THighlighterRegistry::TokenizeLine(u"none", line, 0);
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const TSyntaxLine result = THighlighterRegistry::TokenizeLine(u"JSON", line, 0);
                // Whether a call finds the highlighter depends on where the writer is between
                // Register and Clear, so both outcomes are right. A mixed or partial result is
                // counted as wrong.
                if (result.Tokens != expected.Tokens && result.Tokens != plain.Tokens)
                    ++wrong;
            }
        });
    }
    std::thread writer([&] {
        while (!stop) {
            // Each round swaps in a new highlighter and then drops it from the registry, possibly
            // while a reader is still tokenizing with it. That reader must be able to finish its
            // line.
            THighlighterRegistry::Register(QStringLiteral("json"), std::make_shared<TJsonSyntaxHighlighter>());
            THighlighterRegistry::Clear();
        }
    });
    for (std::thread& reader : readers)
        reader.join();
    // Set only after the readers have joined, so the registry keeps changing during all 8000 of
    // their calls. The writer loops until it sees this flag, so joining it first would hang.
    stop = true;
    writer.join();
    EXPECT_EQ(wrong, 0);
}

TEST(SyntaxTokenBuilder, OnlyTouchingPlainTextMerges) {
    struct TAdd {
        K Kind;
        int32_t Start;
        int32_t Length;
    };
    struct TCase {
        const char* Name;
        std::vector<TAdd> Adds;
        std::vector<TSyntaxToken> Tokens;
    };
    // Two pieces touch when start plus length equals the next start. The keywords touch at 1 + 2 =
    // 3 yet stay apart, since only plain text merges. The empty comment is dropped, so the plain
    // pieces around it join into length 4. In the gap case 1 + 1 = 2 is short of 3, so both
    // remain.
    const TCase cases[] = {
        {"three plain characters",
         {{K::PlainText, 1, 1}, {K::PlainText, 2, 1}, {K::PlainText, 3, 1}},
         {TSyntaxToken::Create(K::PlainText, 1, 3)}},
        {"two keywords",
         {{K::Keyword, 1, 2}, {K::Keyword, 3, 2}},
         {TSyntaxToken::Create(K::Keyword, 1, 2), TSyntaxToken::Create(K::Keyword, 3, 2)}},
        {"an empty piece between plain text",
         {{K::PlainText, 1, 2}, {K::Comment, 3, 0}, {K::PlainText, 3, 2}},
         {TSyntaxToken::Create(K::PlainText, 1, 4)}},
        {"plain text with a gap",
         {{K::PlainText, 1, 1}, {K::PlainText, 3, 1}},
         {TSyntaxToken::Create(K::PlainText, 1, 1), TSyntaxToken::Create(K::PlainText, 3, 1)}},
        {"plain text after a string",
         {{K::StringLiteral, 1, 2}, {K::PlainText, 3, 1}, {K::PlainText, 4, 1}},
         {TSyntaxToken::Create(K::StringLiteral, 1, 2), TSyntaxToken::Create(K::PlainText, 3, 2)}},
        {"negative length", {{K::PlainText, 1, -1}}, {}},
    };
    for (const TCase& c : cases) {
        TSyntaxTokenBuilder builder;
        for (const TAdd& add : c.Adds)
            builder.Add(add.Kind, add.Start, add.Length);
        const TSyntaxLine line = builder.ToLine(4);
        EXPECT_EQ(line.Tokens, c.Tokens) << c.Name;
        EXPECT_EQ(line.NextState, 4);
    }
}

// Scanners made to show what the base class does.
class TProbeScanner : public TSyntaxLineScanner {
public:
    using TSyntaxLineScanner::CharAt;
    using TSyntaxLineScanner::TSyntaxLineScanner;
    // Counts destructor runs over all instances in the process, so a test must set it to zero
    // before relying on it.
    static inline int Destroyed = 0;
    ~TProbeScanner() override { ++Destroyed; }

protected:
    // Adds a visible amount to the incoming state, which lets a test see that this hook ran even
    // when there is nothing to scan.
    void ResumeState() override { FState += 10; }
    void ScanToken() override {
        if (CharAt(FPosition) == u'!')
            throw std::runtime_error("scanner broke");
        AddPlainChar();
    }
};

// Recognises nothing on "x": adds a keyword there and stays put, then does nothing at all on "y".
class TStuckScanner : public TSyntaxLineScanner {
public:
    using TSyntaxLineScanner::TSyntaxLineScanner;

protected:
    // On "x" a token is added but FPosition stays the same; on "y" neither happens. Other
    // characters become one-character strings through AddTokenTo, which also moves the position
    // on.
    void ScanToken() override {
        const char16_t c = CharAt(FPosition);
        if (c == u'x')
            FBuilder.Add(K::Keyword, FPosition, 3);
        else if (c != u'y')
            AddTokenTo(K::StringLiteral, FPosition + 1);
    }
};

class TStuckHighlighter : public TScannerHighlighter<TStuckScanner> {};
class TProbeHighlighter : public TScannerHighlighter<TProbeScanner> {};

TEST(SyntaxLineScanner, AScannerThatDoesNotMoveOnCostsOnePlainCharacter) {
    // Traced: "a" is a string at 1. At "x" the base class discards the keyword and takes one plain
    // character instead, and it does the same for each "y". Those three plain characters merge
    // into one token at 2 with length 3, and "b" is a string at 5.
    const QString line = QStringLiteral("axyyb");
    const TSyntaxLine tokens = TStuckHighlighter().TokenizeLine(line, 0);
    EXPECT_EQ(tokens.Tokens, (std::vector<TSyntaxToken>{TSyntaxToken::Create(K::StringLiteral, 1, 1),
                                                        TSyntaxToken::Create(K::PlainText, 2, 3),
                                                        TSyntaxToken::Create(K::StringLiteral, 5, 1)}))
        << DescribeTokens(line, tokens).toStdString();
}

TEST(SyntaxLineScanner, EmptyLinesKeepTheResumedStateAndIndexesOutsideTheLineAreZero) {
    const TSyntaxLine empty = TProbeHighlighter().TokenizeLine(u"", 2);
    EXPECT_TRUE(empty.Tokens.empty());
    // The incoming 2 becomes 12 in ResumeState, so that hook runs even for a line without
    // characters.
    EXPECT_EQ(empty.NextState, 12);
    const TProbeScanner scanner(u"ab", 0);
    // Positions count from 1, so 0 is already outside, as are 3 and -5 for this two-character
    // line. A zero instead of an error lets a scanner look past either end without checking the
    // length.
    EXPECT_EQ(scanner.CharAt(0), 0);
    EXPECT_EQ(scanner.CharAt(1), u'a');
    EXPECT_EQ(scanner.CharAt(2), u'b');
    EXPECT_EQ(scanner.CharAt(3), 0);
    EXPECT_EQ(scanner.CharAt(-5), 0);
}

TEST(SyntaxLineScanner, AFailingScanIsPassedOnAndItsScannerFreed) {
    // Scanners from other tests also raise this counter, so it is reset here.
    TProbeScanner::Destroyed = 0;
    // The first two characters scan normally and "!" throws, so the failure comes with tokens
    // already gathered. Exactly one destruction means that the call made a single scanner and
    // released it while the exception passed through.
    EXPECT_THROW(TProbeHighlighter().TokenizeLine(u"ab!", 0), std::runtime_error);
    EXPECT_EQ(TProbeScanner::Destroyed, 1);
}

} // namespace
