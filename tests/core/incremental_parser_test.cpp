#include "tests/support/commonmark_examples.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/core/incremental/parser_incremental.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <functional>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

std::shared_ptr<TStreamingIncrementalParser> NewParser(TMarkdownDialect dialect = TMarkdownDialect::Gfm) {
    return std::dynamic_pointer_cast<TStreamingIncrementalParser>(TMarkdown::CreateIncrementalParser(dialect));
}

// Pieces of a text: fixed-size chunks, or lines with each CR left at the end of its piece so that a CR LF
// pair is split across two appends.
using TSplit = std::function<QStringList(const QString&)>;

QStringList Chunks(const QString& text, int size) {
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += size)
        pieces << text.mid(at, size);
    return pieces;
}

QStringList LinesSplitAtCr(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == u'\r' || (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))) {
            pieces << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

const std::pair<const char*, TSplit> Splits[] = {
    {"chunks of 1", [](const QString& t) { return Chunks(t, 1); }},
    {"chunks of 7", [](const QString& t) { return Chunks(t, 7); }},
    {"chunks of 64", [](const QString& t) { return Chunks(t, 64); }},
    {"lines", LinesSplitAtCr},
};

// Streams the text and compares with the whole text's HTML after every append; false at the first
// difference, which is reported.
bool StreamsLikeWholeParse(const QString& text, TMarkdownDialect dialect, const char* split, const QString& name) {
    for (const auto& [splitName, splitter] : Splits) {
        if (split != nullptr && std::string(split) != splitName)
            continue;
        const auto parser = NewParser(dialect);
        QString soFar;
        for (const QString& piece : splitter(text)) {
            parser->Append(piece);
            soFar += piece;
            const QString expected = TMarkdown::ToHtml(soFar, dialect);
            const QString actual = parser->ToHtml();
            if (actual != expected) {
                ADD_FAILURE() << Utf8(name) << ", " << splitName << ", after " << soFar.size()
                              << " characters:\ntext: " << Utf8(soFar) << "\nexpected: " << Utf8(expected)
                              << "\nactual: " << Utf8(actual);
                return false;
            }
        }
    }
    return true;
}

TEST(IncrementalParser, StreamedExamplesMatchTheWholeTextAfterEveryAppend) {
    QString origin;
    const std::vector<TExample> examples = LoadExamples(origin);
    if (examples.empty())
        GTEST_SKIP() << "CommonMark examples not found";
    int failures = 0;
    for (const TExample& example : examples) {
        const QString name = QStringLiteral("example %1").arg(example.Number);
        for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
            failures += StreamsLikeWholeParse(example.Markdown, dialect, nullptr, name) ? 0 : 1;
            QString crlf = example.Markdown;
            crlf.replace(u'\n', QLatin1String("\r\n"));
            failures += StreamsLikeWholeParse(crlf, dialect, "lines", name + " with CR LF") ? 0 : 1;
            if (failures > 10)
                FAIL() << "stopped after 10 failing examples";
        }
    }
}

TEST(IncrementalParser, StreamedDocumentsMatchTheWholeText) {
    QStringList files{QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md")};
    const QDir regressions(QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/regressions"));
    for (const QString& name : regressions.entryList({QStringLiteral("*.md")}))
        files << regressions.filePath(name);
    const std::vector<TExample> extensions =
        ExamplesFromJson(ReadFile(QStringLiteral(LUMORA_ANCHORS_DIR "/gfm-extension-examples.json")));
    // Definitions after their uses, in a run of blocks longer than a segment, and a quote that an alert opens.
    QString references = QStringLiteral("> [!TIP]\n> first [a] and [b][]\n\n");
    for (int i = 0; i < 150; ++i)
        references += QStringLiteral("Paragraph %1 uses [a], [c] and [b].\n\n").arg(i);
    references += QStringLiteral("[a]: /first\n[b]: /b 'title'\n\n[a]: /second\n\n- list [c]\n\n[c]: <c>\n");
    const std::vector<std::pair<QString, QString>> documents = [&] {
        std::vector<std::pair<QString, QString>> out{{QStringLiteral("references"), references}};
        for (const QString& file : files) {
            QFile input(file);
            if (input.open(QIODevice::ReadOnly))
                out.emplace_back(file, QString::fromUtf8(input.readAll()));
        }
        for (const TExample& example : extensions)
            out.emplace_back(QStringLiteral("GFM extension example %1").arg(example.Number), example.Markdown);
        return out;
    }();
    for (const auto& [name, text] : documents)
        StreamsLikeWholeParse(text, TMarkdownDialect::Gfm, nullptr, name);
}

TEST(IncrementalParser, FreezesAllButTheLastBlockOfCompleteLines) {
    const auto parser = NewParser();
    for (const char* chunk : {"# A", "\n", "\n", "para"})
        parser->Append(QString::fromUtf8(chunk));
    EXPECT_EQ(parser->SegmentCount(), 0);
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml("# A\n\npara", TMarkdownDialect::Gfm));
    parser->Append("\n");
    ASSERT_EQ(parser->SegmentCount(), 1);
    EXPECT_EQ(parser->Segment(0).Source(), QStringLiteral("# A\n\n"));
    EXPECT_EQ(parser->Tail(), QStringLiteral("para\n"));
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml("# A\n\npara\n", TMarkdownDialect::Gfm));

    const auto single = NewParser();
    single->Append("par");
    single->Append("a\n");
    EXPECT_EQ(single->SegmentCount(), 0);
    // A CR at the end may be the first half of CR LF: that line is not complete yet.
    const auto cr = NewParser();
    cr->Append("a\r\rb\r");
    cr->Append("\nc\r");
    EXPECT_EQ(cr->ToHtml(), TMarkdown::ToHtml("a\r\rb\r\nc\r", TMarkdownDialect::Gfm));
}

TEST(IncrementalParser, LaterDefinitionsReachFrozenSegmentsAndArePromotedOnce) {
    const auto parser = NewParser();
    parser->Append("use [x]\n\nmore\n\n");
    ASSERT_EQ(parser->SegmentCount(), 1);
    parser->Append("[x]: /target");
    // Defined only by the tail: the frozen paragraph is rendered afresh.
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml("use [x]\n\nmore\n\n[x]: /target", TMarkdownDialect::Gfm));
    EXPECT_TRUE(parser->ToHtml().contains(QLatin1String("<a href=\"/target\">x</a>")));
    // Frozen now: the paragraph is promoted once, and then served from its promotion.
    parser->Append("\n\nend\n\nnext\n");
    const QString whole = parser->Text();
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(whole, TMarkdownDialect::Gfm));
    parser->Append("x");
    const int64_t before = parser->ParsedCharacterCount();
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(whole + "x", TMarkdownDialect::Gfm));
    EXPECT_EQ(parser->ParsedCharacterCount() - before, parser->Tail().size()) << "only the tail is parsed";
    // Blocks frozen onto the promoted segment join its promotion, which is not made again.
    parser->Append("\n\nmore [x]\n\nlast\n");
    ASSERT_EQ(parser->SegmentCount(), 1);
    const int64_t extended = parser->ParsedCharacterCount();
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(whole + "x\n\nmore [x]\n\nlast\n", TMarkdownDialect::Gfm));
    EXPECT_EQ(parser->ParsedCharacterCount() - extended, parser->Tail().size()) << "only the tail is parsed";
}

TEST(IncrementalParser, ToHtmlWithoutAChangeParsesNothing) {
    const auto parser = NewParser();
    parser->Append("a\n\nb\n\nc");
    const QString html = parser->ToHtml();
    const int64_t parsed = parser->ParsedCharacterCount();
    EXPECT_EQ(parser->ToHtml(), html);
    parser->Append("");
    parser->ReplaceRange(2, 0, "");
    EXPECT_EQ(parser->ToHtml(), html);
    EXPECT_EQ(parser->ParsedCharacterCount(), parsed);
}

TEST(IncrementalParser, OutOfRangeEditsFailAndChangeNothing) {
    const auto parser = NewParser();
    parser->Append("a\n\nb\n\nc\n");
    const QString html = parser->ToHtml();
    const int64_t parsed = parser->ParsedCharacterCount();
    const struct {
        int Start;
        int Count;
        const char* Message;
    } cases[] = {
        {0, 0, "ReplaceRange with start index 0 and count 0 is out of bounds for a source of length 8"},
        {1, -1, "ReplaceRange with start index 1 and count -1 is out of bounds for a source of length 8"},
        {8, 2, "ReplaceRange with start index 8 and count 2 is out of bounds for a source of length 8"},
        {10, 0, "ReplaceRange with start index 10 and count 0 is out of bounds for a source of length 8"},
        {2, 2147483647,
         "ReplaceRange with start index 2 and count 2147483647 is out of bounds for a source of "
         "length 8"},
    };
    for (const auto& c : cases) {
        try {
            parser->ReplaceRange(c.Start, c.Count, "x");
            ADD_FAILURE() << "no error for " << c.Start << ", " << c.Count;
        } catch (const EMarkdownError& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
    }
    EXPECT_EQ(parser->Text(), QStringLiteral("a\n\nb\n\nc\n"));
    EXPECT_EQ(parser->ToHtml(), html);
    EXPECT_EQ(parser->ParsedCharacterCount(), parsed);
    // One past the end appends.
    parser->ReplaceRange(9, 0, "d\n");
    EXPECT_EQ(parser->Text(), QStringLiteral("a\n\nb\n\nc\nd\n"));
}

TEST(IncrementalParser, RemovedDefinitionUnfreezesEverything) {
    const auto parser = NewParser();
    const QString text = QStringLiteral("[d]: /u\n\nsee [d]\n\nlast\n\n");
    parser->Append(text);
    ASSERT_GT(parser->SegmentCount(), 0);
    parser->ReplaceRange(1, 8, "");
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(text.mid(8), TMarkdownDialect::Gfm));
    EXPECT_TRUE(parser->ToHtml().contains(QLatin1String("<p>see [d]</p>")));
}

TEST(IncrementalParser, JoiningFrozenBlocksReparsesOnlyNearby) {
    const auto parser = NewParser();
    QString text;
    // Blocks long enough that each one becomes a segment of its own.
    for (int i = 0; i < 8; ++i)
        text += QString(4200, QChar(u'a' + i)) + QStringLiteral("\n\n");
    text += QStringLiteral("tail");
    parser->Append(text);
    ASSERT_GE(parser->SegmentCount(), 7);
    const int64_t before = parser->ParsedCharacterCount();
    // Remove the blank line between the third and fourth paragraphs.
    const int at = 3 * 4202;
    parser->ReplaceRange(at, 1, "");
    text.remove(at - 1, 1);
    EXPECT_EQ(parser->Text(), text);
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(text, TMarkdownDialect::Gfm));
    EXPECT_LT(parser->ParsedCharacterCount() - before, 6 * 4202 * 2) << "the edit parsed far more than its blocks";
}

// A seeded series of edits, each compared with a whole parse of the edited text.
TEST(IncrementalParser, SeededEditsMatchTheWholeText) {
    const QStringList snippets{QStringLiteral("\n\n"),           QStringLiteral("\n"),
                               QStringLiteral("[r]: /def\n"),    QStringLiteral("\n[s]: /s \"t\"\n\n"),
                               QStringLiteral("use [r] [s]"),    QStringLiteral("- item\n"),
                               QStringLiteral("```\n"),          QStringLiteral("> quote\n"),
                               QStringLiteral("# head\n"),       QStringLiteral("text "),
                               QStringLiteral("| a |\n| - |\n"), QStringLiteral("    code\n")};
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        QString text;
        for (int i = 0; i < 40; ++i)
            text += snippets.at(random.bounded(snippets.size()));
        const auto parser = NewParser();
        parser->Append(text);
        for (int step = 0; step < 60; ++step) {
            const int total = static_cast<int>(text.size());
            const int start = 1 + random.bounded(total + 1);
            const int count = random.bounded(std::min(12, total + 1 - start) + 1);
            const QString replacement =
                random.bounded(3) == 0 ? QString() : snippets.at(random.bounded(snippets.size()));
            parser->ReplaceRange(start, count, replacement);
            text.replace(start - 1, count, replacement);
            ASSERT_EQ(parser->Text(), text) << "seed " << seed << " step " << step;
            ASSERT_EQ(Utf8(parser->ToHtml()), Utf8(TMarkdown::ToHtml(text, TMarkdownDialect::Gfm)))
                << "seed " << seed << " step " << step << " text:\n"
                << Utf8(text);
        }
    }
}

// Line by line, the work stays a small multiple of the text.
TEST(IncrementalParser, StreamingWorkGrowsLinearly) {
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Line %1 of a paragraph\n%2").arg(i).arg(i % 3 == 2 ? "\n" : "");
    const auto parser = NewParser();
    for (const QString& line : LinesSplitAtCr(text)) {
        parser->Append(line);
        parser->ToHtml();
    }
    EXPECT_LT(parser->ParsedCharacterCount(), 12 * text.size());
}

// A last block that keeps growing (a long list) is not parsed again from its start at every line, and the
// frozen definitions are not copied for every line either.
TEST(IncrementalParser, AGrowingLastBlockCostsWorkLinearInTheText) {
    const auto stream = [](int items, int64_t& parsed, int64_t& copied) {
        QString text;
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("[d%1]: /u%1\n").arg(i);
        text += QStringLiteral("\nSee [d1].\n\n");
        for (int i = 0; i < items; ++i)
            text += QStringLiteral("- item %1 [d%2]\n").arg(i).arg(i % 300);
        const auto parser = NewParser();
        for (const QString& chunk : Chunks(text, 64))
            parser->Append(chunk);
        EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(text, TMarkdownDialect::Gfm)) << items << " items";
        parsed = parser->ParsedCharacterCount();
        copied = parser->CopiedDefinitionCount();
        return text.size();
    };
    int64_t parsed = 0;
    int64_t copied = 0;
    const qsizetype smallText = stream(1000, parsed, copied);
    EXPECT_LT(parsed, 4 * smallText);
    EXPECT_LT(copied, 3 * 300);
    const int64_t smallParsed = parsed;
    stream(2000, parsed, copied);
    EXPECT_LE(parsed, smallParsed * 5 / 2);
    EXPECT_LT(copied, 3 * 300);
}

// Streamed a character at a time, as the stream tool does, references used early and defined at the end
// neither leave a segment per paragraph nor copy the definitions once for each segment at the end.
TEST(IncrementalParser, LateDefinitionsStreamedByCharacterCostWorkLinearInTheText) {
    struct TWork {
        int64_t Parsed = 0;
        int64_t Copied = 0;
    };
    const auto stream = [](int paragraphs, const char* after) {
        QString text;
        for (int i = 0; i < paragraphs; ++i)
            text += QStringLiteral("Paragraph %1 uses [ref%1].\n\n").arg(i);
        for (int i = 0; i < paragraphs; ++i)
            text += QStringLiteral("[ref%1]: /u%1\n").arg(i);
        text += QString::fromUtf8(after);
        const auto parser = NewParser();
        for (const QString& chunk : Chunks(text, 1))
            parser->Append(chunk);
        EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(text, TMarkdownDialect::Gfm)) << paragraphs << after;
        // Each segment but the last is cut at the first block start 4096 characters on: it reaches that
        // length with its last block.
        for (int i = 0; i + 1 < parser->SegmentCount(); ++i) {
            const QString& source = parser->Segment(i).Source();
            const qsizetype length = source.size();
            if (length < 4096 || source.lastIndexOf(QLatin1String("\n\n"), -3) + 2 >= 4096) {
                ADD_FAILURE() << "segment " << i << " of " << parser->SegmentCount() << " holds " << length
                              << " characters, " << paragraphs << " paragraphs";
                break;
            }
        }
        return TWork{parser->ParsedCharacterCount(), parser->CopiedDefinitionCount()};
    };
    // The definitions still in the tail, and frozen by a paragraph after them.
    for (const char* after : {"", "\nend\n\nlast\n"}) {
        const TWork small = stream(400, after);
        const TWork large = stream(800, after);
        EXPECT_LE(large.Parsed, small.Parsed * 22 / 10) << after;
        EXPECT_LE(large.Copied, 2 * 800) << after;
    }
}

// A line without a line end fed in small chunks is searched for a line end once, not at every append; a CR
// at the end of a chunk still pairs with an LF that starts the next.
TEST(IncrementalParser, ALongIncompleteLineIsSearchedOnce) {
    const QString line = QStringLiteral("word ").repeated(2000);
    const QString text = line + QStringLiteral("\r\nsecond\rthird ") + line;
    const auto parser = NewParser();
    QString soFar;
    for (const QString& chunk : Chunks(text, 1)) {
        parser->Append(chunk);
        soFar += chunk;
        // Around each line end.
        if (soFar.right(2).contains(u'\r') || soFar.right(2).contains(u'\n')) {
            ASSERT_EQ(parser->ToHtml(), TMarkdown::ToHtml(soFar, TMarkdownDialect::Gfm)) << soFar.size();
        }
    }
    EXPECT_EQ(parser->ToHtml(), TMarkdown::ToHtml(text, TMarkdownDialect::Gfm));
    EXPECT_LE(parser->SearchedCharacterCount(), 2 * text.size());
}

class TNoConfigurationPipeline : public IMarkdownPipeline {
public:
    QString ToHtml(const QString&) override { return {}; }
    IMarkdownDocumentPtr Parse(const QString&) override { return {}; }
};

TEST(IncrementalParser, NeedsAPipelineThatProvidesItsConfiguration) {
    try {
        TMarkdownIncrementalParser::CreateParser(std::make_shared<TNoConfigurationPipeline>());
        FAIL() << "created";
    } catch (const EMarkdownError& error) {
        EXPECT_STREQ(error.what(), "Incremental parsing requires a pipeline that provides its configuration");
    }
}

} // namespace
