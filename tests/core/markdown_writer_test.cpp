#include "tests/support/commonmark_examples.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include "markdown_generator.h"
#include "roundtrip_check.h"

#include "lumora/core/ast/ast_builder.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/writer_emphasis.h"
#include "lumora/core/output/writer_emphasis_search.h"
#include "lumora/core/output/writer_markdown.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

using TBuild = std::function<void(IMarkdownDocumentBuilder&)>;

IMarkdownDocumentPtr Built(const TBuild& build) {
    const IMarkdownDocumentBuilderPtr builder = TMarkdownDocumentBuilder::Create();
    build(*builder);
    return builder->Build();
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

struct TWriteCase {
    const char* Name;
    TBuild Build;
    const char* Markdown;
};

TEST(MarkdownWriter, WritesBuiltTreesExactly) {
    using B = IMarkdownDocumentBuilder;
    const TWriteCase cases[] = {
        {"punctuation escaped", [](B& b) { b.Paragraph("a*b"); }, "a\\*b\n"},
        {"list marker in text", [](B& b) { b.Paragraph("1. x"); }, "1\\. x\n"},
        {"blank at line start", [](B& b) { b.Paragraph(" a"); }, "&#32;a\n"},
        {"control characters as references", [](B& b) { b.Paragraph("a\tb\nc"); }, "a&#9;b&#10;c\n"},
        {"two paragraphs", [](B& b) { b.Paragraph("a").Paragraph("b"); }, "a\n\nb\n"},
        {"tight list",
         [](B& b) {
             b.BeginBulletList(true)
                 .BeginListItem()
                 .Paragraph("a")
                 .EndListItem()
                 .BeginListItem()
                 .Paragraph("b")
                 .EndListItem()
                 .EndList();
         },
         "- a\n- b\n"},
        {"loose list",
         [](B& b) {
             b.BeginBulletList(false)
                 .BeginListItem()
                 .Paragraph("a")
                 .EndListItem()
                 .BeginListItem()
                 .Paragraph("b")
                 .EndListItem()
                 .EndList();
         },
         "- a\n\n- b\n"},
        {"ordered list from 3",
         [](B& b) {
             b.BeginOrderedList(3, true)
                 .BeginListItem()
                 .Paragraph("a")
                 .EndListItem()
                 .BeginListItem()
                 .Paragraph("b")
                 .EndListItem()
                 .EndList();
         },
         "3. a\n4. b\n"},
        {"adjacent lists alternate markers",
         [](B& b) {
             for (const char* item : {"a", "b", "c"})
                 b.BeginBulletList(true).BeginListItem().Paragraph(item).EndListItem().EndList();
         },
         "- a\n\n* b\n\n- c\n"},
        {"adjacent ordered lists alternate markers",
         [](B& b) {
             b.BeginOrderedList(1, true).BeginListItem().Paragraph("a").EndListItem().EndList();
             b.BeginOrderedList(1, true).BeginListItem().Paragraph("b").EndListItem().EndList();
         },
         "1. a\n\n1) b\n"},
        {"nested list in a tight item",
         [](B& b) {
             b.BeginBulletList(true).BeginListItem().Paragraph("a");
             b.BeginBulletList(true).BeginListItem().Paragraph("b").EndListItem().EndList();
             b.EndListItem().EndList();
         },
         "- a\n  - b\n"},
        {"block quote of two paragraphs",
         [](B& b) { b.BeginBlockQuote().Paragraph("a").Paragraph("b").EndBlockQuote(); }, "> a\n>\n> b\n"},
        {"empty block quote", [](B& b) { b.BeginBlockQuote().EndBlockQuote(); }, ">\n"},
        {"quote in a list item",
         [](B& b) {
             b.BeginBulletList(true)
                 .BeginListItem()
                 .BeginBlockQuote()
                 .Paragraph("a")
                 .Paragraph("b")
                 .EndBlockQuote()
                 .EndListItem()
                 .EndList();
         },
         "- > a\n  >\n  > b\n"},
        {"fence longer than a run inside", [](B& b) { b.CodeBlock("```\n", ""); }, "````\n```\n````\n"},
        {"tilde fence for a backtick info", [](B& b) { b.CodeBlock("x\n", "a`b"); }, "~~~a\\`b\nx\n~~~\n"},
        {"empty code block", [](B& b) { b.CodeBlock("", "c"); }, "```c\n```\n"},
        {"code span with a backtick", [](B& b) { b.BeginParagraph().Code("a`b").EndParagraph(); }, "``a`b``\n"},
        {"code span starting with a backtick", [](B& b) { b.BeginParagraph().Code("`x").EndParagraph(); },
         "`` `x ``\n"},
        {"empty code span", [](B& b) { b.BeginParagraph().Code("").EndParagraph(); }, "` `\n"},
        {"destination with a blank", [](B& b) { b.BeginParagraph().Link("t", "my file.txt", "").EndParagraph(); },
         "[t](<my file.txt>)\n"},
        {"destination with parentheses", [](B& b) { b.BeginParagraph().Link("t", "a(b)", "").EndParagraph(); },
         "[t](a\\(b\\))\n"},
        {"title with a quote", [](B& b) { b.BeginParagraph().Link("t", "u", "a\"b").EndParagraph(); },
         "[t](u \"a\\\"b\")\n"},
        {"emphasis in emphasis", [](B& b) { b.BeginParagraph().BeginItalic().Italic("a").EndItalic().EndParagraph(); },
         "*_a_*\n"},
        {"setext heading for a soft break",
         [](B& b) { b.BeginHeading(2).Text("a").SoftLineBreak().Text("b").EndHeading(); }, "a\nb\n---\n"},
        {"ATX heading keeps to one line",
         [](B& b) { b.BeginHeading(3).Text("a").SoftLineBreak().Text("b").HardLineBreak().Text("c").EndHeading(); },
         "### a b c\n"},
        {"table alignments",
         [](B& b) {
             b.BeginTable({TMarkdownTableColumnAlignment::Left, TMarkdownTableColumnAlignment::Right});
             b.BeginTableRow().Cell("a").Cell("b|c").EndTableRow().BeginTableRow().Cell("1").Cell("2").EndTableRow();
             b.EndTable();
         },
         "| a | b\\|c |\n| :--- | ---: |\n| 1 | 2 |\n"},
        {"math with a dollar", [](B& b) { b.BeginParagraph().Math("a$b", false).EndParagraph(); }, "$`a$b`$\n"},
        {"math with blanks at its ends", [](B& b) { b.BeginParagraph().Math(" x ", false).EndParagraph(); },
         "$` x `$\n"},
        {"plain math", [](B& b) { b.BeginParagraph().Math("x^2", false).EndParagraph(); }, "$x^2$\n"},
        {"math block", [](B& b) { b.MathBlock("a\nb"); }, "$$\na\nb\n$$\n"},
        {"task item",
         [](B& b) { b.BeginBulletList(true).BeginTaskListItem(true).Paragraph("done").EndListItem().EndList(); },
         "- [x] done\n"},
    };
    for (const TWriteCase& c : cases)
        EXPECT_EQ(TMarkdown::ToMarkdown(Built(c.Build)), QString::fromUtf8(c.Markdown)) << c.Name;
}

// A document that counts the children asked of it.
class TCountingDocument : public TMarkdownDocumentNode {
public:
    IMarkdownNodePtr GetChild(int index) const override {
        ++Asked;
        return TMarkdownDocumentNode::GetChild(index);
    }
    mutable int64_t Asked = 0;
};

// Each of many adjacent lists takes the other marker than the one before it, at a cost that does not grow with
// the lists before it.
TEST(MarkdownWriter, AdjacentListsAlternateTheirMarkersInLinearWork) {
    const auto write = [](int lists, bool mixed, QString* markdown) {
        auto document = MakeNode<TCountingDocument>();
        for (int i = 0; i < lists; ++i) {
            auto list = MakeNode<TMarkdownListNode>(mixed && i % 4 >= 2, 1, true);
            auto item = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::ListItem);
            auto paragraph = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph);
            paragraph->AddChild(MakeNode<TMarkdownTextNode>(TMarkdownNodeKind::Text, QStringLiteral("a")));
            item->AddChild(paragraph);
            list->AddChild(item);
            document->AddChild(list);
        }
        const QString written = TMarkdown::ToMarkdown(document);
        if (markdown)
            *markdown = written;
        return document->Asked;
    };
    QString markdown;
    write(6, true, &markdown);
    EXPECT_EQ(markdown, "- a\n\n* a\n\n1. a\n\n1) a\n\n- a\n\n* a\n");
    write(3, false, &markdown);
    EXPECT_EQ(markdown, "- a\n\n* a\n\n- a\n");
    const int64_t small = write(2000, false, nullptr);
    EXPECT_LE(write(4000, false, nullptr), small * 5 / 2);
}

TEST(MarkdownWriter, WritesAlertsAndAutolinks) {
    const QString alert = TMarkdown::ToMarkdown(TMarkdown::Parse("> [!NOTE]\n> text\n", TMarkdownDialect::Gfm));
    EXPECT_EQ(alert, QStringLiteral("> [!NOTE]\n> text\n"));
    // A bare www link is written bare, and the text after it stays out of it.
    const QString www = TMarkdown::ToMarkdown(TMarkdown::Parse("see www.a.com. Or <b@c.de>", TMarkdownDialect::Gfm));
    EXPECT_EQ(www, QStringLiteral("see www.a.com. Or <b@c.de>\n"));
    // A bare link with a control character or an odd domain in it cannot go between angle brackets: it stays bare and
    // renders the same link again.
    const QString control = QStringLiteral("(https://a.or\x03- b\n");
    // So is the text after it when a delimiter run that paired with nothing stands between them.
    const QString struck = QStringLiteral("www.a.org~~, b\n");
    for (const QString& bare :
         {control, QStringLiteral("p@.pe\ne\n"), QStringLiteral("(https://a.org/x>.\n"), struck}) {
        const QString written = TMarkdown::ToMarkdown(TMarkdown::Parse(bare, TMarkdownDialect::Gfm));
        EXPECT_EQ(TMarkdown::ToHtml(written, TMarkdownDialect::Gfm), TMarkdown::ToHtml(bare, TMarkdownDialect::Gfm))
            << written.toStdString();
    }
    EXPECT_TRUE(
        TMarkdown::ToHtml(control, TMarkdownDialect::Gfm).contains(QStringLiteral("href=\"https://a.or%03-\"")));
}

// Built trees come back as the same tree: including the cases that a parsed tree never shows (math that
// holds a dollar, a line break inside a level-3 heading, adjacent emphasis).
TEST(MarkdownWriter, BuiltTreesParseBackToTheSameTree) {
    using B = IMarkdownDocumentBuilder;
    const TBuild builds[] = {
        [](B& b) {
            b.BeginParagraph().Math("a$b", false).Text(" and ").Math("`c`", false).Math(" d", false).EndParagraph();
        },
        [](B& b) { b.BeginHeading(1).Text("a").HardLineBreak().Text("b").EndHeading(); },
        [](B& b) { b.BeginParagraph().Italic("a").Italic("b").Bold("c").Bold("d").EndParagraph(); },
        [](B& b) {
            b.BeginParagraph()
                .BeginBold()
                .Text("x")
                .Bold("y")
                .EndBold()
                .BeginItalic()
                .Italic("z")
                .EndItalic()
                .EndParagraph();
        },
        [](B& b) { b.BeginParagraph().Text("foo").Italic("bar").Text("baz").EndParagraph(); },
        [](B& b) {
            b.Heading(2, "Title #1").Paragraph("1) not a list").ThematicBreak().CodeBlock("    x\n\n~~~\n", "sh");
            b.BeginBlockQuote()
                .BeginOrderedList(7, false)
                .BeginListItem()
                .Paragraph("a")
                .CodeBlock("b\n", "")
                .EndListItem();
            b.BeginListItem().Paragraph("c").EndListItem().EndList().EndBlockQuote();
            b.BeginParagraph().Link("[x]", "/a(b)%20c", "t\"\\").Text(" ").Image("alt *", "i.png", "").EndParagraph();
            b.BeginParagraph().Strikethrough("gone").Text(" ").Code("``").HardLineBreak().Text("next").EndParagraph();
        },
        [](B& b) {
            b.BeginTable({TMarkdownTableColumnAlignment::Center});
            b.BeginTableRow().BeginTableCell().Code("a|b").EndTableCell().EndTableRow();
            b.BeginTableRow().BeginTableCell().Math("x|y", false).EndTableCell().EndTableRow().EndTable();
        },
    };
    for (const TBuild& build : builds) {
        const IMarkdownDocumentPtr document = Built(build);
        const QString markdown = TMarkdown::ToMarkdown(document);
        const IMarkdownDocumentPtr reparsed = TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
        EXPECT_EQ(Utf8(TreeSignature(reparsed)), Utf8(TreeSignature(document))) << "markdown:\n" << Utf8(markdown);
        EXPECT_EQ(TMarkdown::ToMarkdown(reparsed), markdown);
    }
}

// An ATX heading is one line: its line breaks become blanks, so that it stays one heading.
TEST(MarkdownWriter, AtxHeadingWithALineBreakStaysOneHeading) {
    const IMarkdownDocumentPtr document = Built([](IMarkdownDocumentBuilder& b) {
        b.BeginHeading(4).Text("a").SoftLineBreak().Text("b").EndHeading().Paragraph("after");
    });
    const IMarkdownDocumentPtr reparsed = TMarkdown::Parse(TMarkdown::ToMarkdown(document), TMarkdownDialect::Gfm);
    EXPECT_EQ(Utf8(TreeSignature(reparsed)), " 0( 2 level=4( T:a b) 1( T:after))");
}

// Texts whose written form once changed on every further round trip.
TEST(MarkdownWriter, WritingAgainGivesTheSameText) {
    for (const char* input : {"- <script>\r\n[x]: <script/u\r\n\r\nuse [x]\r\n> q\r\n", "<div>\n\n\nx\n"}) {
        const QString once =
            TMarkdown::ToMarkdown(TMarkdown::Parse(QString::fromUtf8(input), TMarkdownDialect::CommonMark));
        EXPECT_EQ(TMarkdown::ToMarkdown(TMarkdown::Parse(once, TMarkdownDialect::CommonMark)), once) << input;
    }
}

TEST(MarkdownWriter, RefusesNodesItCannotWrite) {
    auto document = MakeNode<TMarkdownDocumentNode>();
    document->AddChild(MakeNode<TMarkdownDocumentNode>());
    try {
        TMarkdown::ToMarkdown(document);
        FAIL() << "a nested document was written";
    } catch (const EMarkdownNotSupported& error) {
        EXPECT_STREQ(error.what(), "Unsupported node kind: 0");
    }
    EXPECT_EQ(TMarkdown::ToMarkdown(nullptr), QString());
}

// Where the plain spelling of a node would read back as something else: a task marker needs a blank after it
// on its line, which a line break right after it does not give; a formula holding "$$" would end a block
// between dollars early.
TEST(MarkdownWriter, ReadsBackWhereThePlainSpellingWouldNot) {
    for (const char* source : {"- [X] \nfoo\n", "- [x]  \nfoo\n", "- [ ] \\\nfoo\n", "```math\na $$ b\n```\n",
                               "> - ```math\n>   x\n>   $$\n>   ```\n"}) {
        const QString markdown = QString::fromUtf8(source);
        const QString written = TMarkdown::ToMarkdown(TMarkdown::Parse(markdown, TMarkdownDialect::Gfm));
        EXPECT_EQ(TMarkdown::ToHtml(written, TMarkdownDialect::Gfm), TMarkdown::ToHtml(markdown, TMarkdownDialect::Gfm))
            << source << " written as " << Utf8(written);
        EXPECT_EQ(TMarkdown::ToMarkdown(TMarkdown::Parse(written, TMarkdownDialect::Gfm)), written) << source;
    }
}

struct TEmphasisCase {
    const char* Name;
    QString Markdown;
    // What the writer makes of it, where that is pinned; null where only the round trip is.
    const char* Written = nullptr;
};

// Emphasis nested flush in emphasis, side by side, or next to a literal star or underscore: delimiters
// written next to each other merge into one run, which the parser pairs by its whole length. Each case reads
// back as the same HTML in both dialects and is written the same way again.
TEST(MarkdownWriter, NestedAndAdjacentEmphasisReadsBack) {
    const TEmphasisCase cases[] = {
        {"emphasis flush in emphasis after a literal star", QStringLiteral("***j*J*"), "\\*_*j*J_\n"},
        {"the same closing inside a word: the star stays in the run", QStringLiteral("***a*a*a"), "***a*a*a\n"},
        {"three levels after a literal star", QStringLiteral("**_*.*_*")},
        {"after literal stars, strong in emphasis", QStringLiteral("*****a**a*")},
        {"after a literal underscore", QStringLiteral("__*a*a_")},
        {"a literal star after strong in emphasis", QStringLiteral("***a**a**")},
        {"emphasis flush in emphasis around punctuation", QStringLiteral("*_._.*")},
        {"emphasis inside a word in emphasis", QStringLiteral("_a*b*c_")},
        {"emphasis between punctuation in emphasis", QStringLiteral("*._._.*")},
        {"two emphases flush in one", QStringLiteral("**a*_._*")},
        {"three levels opening flush and closing inside words", QStringLiteral("***a*a*a*")},
        {"emphasis flush in emphasis flush in strong", QStringLiteral("****a*a*a**")},
        {"strong closing flush with emphasis before a word", QStringLiteral("**.*a***a")},
        {"emphasis opening flush with strong after a word", QStringLiteral("a***a**.*")},
        {"strong then emphasis side by side", QStringLiteral("__a__*.*")},
        {"emphasis then strong side by side", QStringLiteral("_a_**.**")},
        {"strong then emphasis of a star", QStringLiteral("**a**_*_")},
        {"a literal star between emphases joins the run after it", QStringLiteral("_b_***x*a*b")},
        {"one of two literal underscores stays escaped", QStringLiteral("**b\\______[__[__**")},
        {"literal stars split over two texts", QStringLiteral("__\\*****_***~b_)_")},
        {"seven delimiters in one run", QStringLiteral("*b ************+*****.*****.***")},
        {"runs shared across a whole paragraph", QStringLiteral("**i **c* *b **d*** **d **1*[*b*f**i* f**r")},
        {"a character beyond the BMP beside the runs", QStringLiteral("**\U0001F600___[_*b**")},
        {"strong in emphasis shares its runs", QStringLiteral("***a***"), "***a***\n"},
        {"emphasis at the end of strong shares the closing run", QStringLiteral("**a *b***"), "**a *b***\n"},
        {"emphasis side by side with a blank between", QStringLiteral("*a* _b_"), "*a* *b*\n"},
        {"in link text", QStringLiteral("[***j*J*](u) and *[*a*](u)*")},
        {"in strikethrough", QStringLiteral("~~***a*a*a~~ *~~*a*~~*")},
        {"many in one paragraph", QStringLiteral("***a*a*a ").repeated(2000)},
        // Every emphasis above the one inside a word takes "_", or that one's opener would close it.
        {"deep nesting above emphasis inside a word",
         QStringLiteral("_a ").repeated(300) + QStringLiteral("x*y*z") + QStringLiteral(" c_").repeated(300)},
    };
    for (const TEmphasisCase& c : cases) {
        for (const TMarkdownDialect dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
            const QString written = TMarkdown::ToMarkdown(TMarkdown::Parse(c.Markdown, dialect));
            EXPECT_EQ(TMarkdown::ToHtml(written, dialect), TMarkdown::ToHtml(c.Markdown, dialect))
                << c.Name << "; written:\n"
                << Utf8(written.left(200));
            EXPECT_EQ(TMarkdown::ToMarkdown(TMarkdown::Parse(written, dialect)), written) << c.Name;
            if (c.Written) {
                EXPECT_EQ(written, QString::fromUtf8(c.Written)) << c.Name;
            }
        }
    }
}

// Long runs of one delimiter character between single characters nest emphasis deeply. A source spells such runs
// in one character each, with the delimiter characters left over beside them; the writer finds that spelling in
// work that grows with the runs, not with the ways to spell them (it ran out of steps on these before).
TEST(MarkdownWriter, DeepEmphasisIsSpelledInLinearWork) {
    // The shape fuzzing found, each run longer by three characters a step, which keeps how the runs pair.
    const auto document = [](QChar outer, QChar runs, int longer) {
        const QChar mark(u'\uFFFD');
        const auto run = [&](int length) { return QString(length + 3 * longer, runs); };
        return QString(outer) + mark + outer + run(11) + QChar(u'\x04') + mark + run(10) + mark + runs + mark + run(4) +
               QChar(u'>') + run(9) + mark + run(5);
    };
    for (const auto& [outerChar, runsChar] : {std::pair{u'*', u'_'}, std::pair{u'_', u'*'}}) {
        // Copied: clang 14 cannot capture a structured binding in a lambda.
        const char16_t outer = outerChar;
        const char16_t runs = runsChar;
        const auto steps = [&](int longer) {
            const QString source = document(QChar(outer), QChar(runs), longer);
            const IMarkdownDocumentPtr tree = TMarkdown::Parse(source, TMarkdownDialect::CommonMark);
            const int64_t before = EmphasisSearchSteps();
            const QString fault = RoundTripFault(tree, TMarkdownDialect::CommonMark);
            EXPECT_TRUE(fault.isEmpty()) << Utf8(source) << ": " << Utf8(fault);
            return EmphasisSearchSteps() - before;
        };
        const int64_t small = steps(8);
        EXPECT_LE(steps(16), small * 5 / 2) << Utf8(QString(outer));
        EXPECT_LE(steps(32), small * 5) << Utf8(QString(outer));
    }
}

TEST(EmphasisDelimiterChooser, UnderscoreOnlyWhereItCanOpenAndClose) {
    using C = TEmphasisDelimiterChooser;
    // Inside a word an underscore neither opens nor closes; next to punctuation it does.
    EXPECT_FALSE(C::CanOpenUnderscore(u'a', u'b'));
    EXPECT_TRUE(C::CanOpenUnderscore(u' ', u'b'));
    EXPECT_TRUE(C::CanOpenUnderscore(u'*', u'b'));
    EXPECT_TRUE(C::CanCloseUnderscore(u'b', u'*'));
    EXPECT_FALSE(C::CanCloseUnderscore(u'b', u'c'));
}

void CheckRoundTrips(const std::vector<TExample>& examples, TMarkdownDialect dialect, const QString& name) {
    int listed = 0;
    for (const TExample& example : examples) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(example.Markdown, dialect);
        const QString fault = RoundTripFault(document, dialect);
        if (fault.isEmpty())
            continue;
        if (ListedException(document))
            ++listed;
        else
            ADD_FAILURE() << Utf8(name) << ' ' << example.Number << ": " << Utf8(fault) << "input:\n"
                          << Utf8(example.Markdown);
    }
    std::cout << Utf8(name) << ": " << examples.size() << " examples, " << listed << " listed exceptions\n";
}

TEST(MarkdownRoundTrip, CommonMarkExamples) {
    QString origin;
    const std::vector<TExample> examples = LoadExamples(origin);
    if (examples.empty())
        GTEST_SKIP() << "CommonMark examples not found";
    CheckRoundTrips(examples, TMarkdownDialect::CommonMark, QStringLiteral("commonmark"));
}

TEST(MarkdownRoundTrip, GfmExamples) {
    QString origin;
    std::vector<TExample> examples = LoadExamples(origin);
    const std::vector<TExample> extensions =
        ExamplesFromJson(ReadFile(QStringLiteral(LUMORA_ANCHORS_DIR "/gfm-extension-examples.json")));
    if (examples.empty() && extensions.empty())
        GTEST_SKIP() << "no examples found";
    CheckRoundTrips(examples, TMarkdownDialect::Gfm, QStringLiteral("gfm"));
    CheckRoundTrips(extensions, TMarkdownDialect::Gfm, QStringLiteral("gfm-extension"));
}

// The list's format, on an entry of the kind it holds: a pattern that matches the example's tree, a reason over
// two lines, an example with a line break.
TEST(MarkdownRoundTrip, ExceptionListFormat) {
    const std::vector<TRoundTripException> exceptions =
        ReadRoundTripExceptions(QStringLiteral("# comment\n"
                                               "\n"
                                               "tree (?: 1| 2 level=\\d)\\( 19 name=del\\( 19 name=del\\(\n"
                                               "reason strikethrough inside\n"
                                               "reason strikethrough\n"
                                               "example gfm [a]: /u\\n    ~~~~b~~c~~\n"
                                               "example commonmark a\\\\b\n"));
    ASSERT_EQ(exceptions.size(), 1u);
    const TRoundTripException& exception = exceptions.front();
    EXPECT_EQ(exception.Reason, QStringLiteral("strikethrough inside strikethrough"));
    ASSERT_EQ(exception.Examples.size(), 2u);
    EXPECT_EQ(exception.Examples[0].first, TMarkdownDialect::Gfm);
    EXPECT_EQ(exception.Examples[0].second, QStringLiteral("[a]: /u\n    ~~~~b~~c~~"));
    EXPECT_EQ(exception.Examples[1].second, QStringLiteral("a\\b"));
    EXPECT_TRUE(
        exception.Tree.match(TreeSignature(TMarkdown::Parse(exception.Examples[0].second, exception.Examples[0].first)))
            .hasMatch());
}

// Each listed exception still holds: its examples give trees that it matches and that fail the round trip.
TEST(MarkdownRoundTrip, ListedExceptionsStillFail) {
    for (const TRoundTripException& exception : RoundTripExceptions()) {
        EXPECT_FALSE(exception.Examples.empty()) << Utf8(exception.Tree.pattern());
        for (const auto& [dialect, input] : exception.Examples) {
            const IMarkdownDocumentPtr document = TMarkdown::Parse(input, dialect);
            EXPECT_EQ(ListedException(document), &exception) << Utf8(input);
            EXPECT_FALSE(RoundTripFault(document, dialect).isEmpty())
                << Utf8(input) << " passes now: take " << Utf8(exception.Tree.pattern()) << " off the list";
        }
    }
}

// What the generated documents and the round-trip fuzz target found, each cut down to a few characters: the
// writer wrote them so that they read back otherwise.
TEST(MarkdownRoundTrip, WhatGeneratedDocumentsAndFuzzingFound) {
    constexpr auto CommonMark = TMarkdownDialect::CommonMark;
    constexpr auto Gfm = TMarkdownDialect::Gfm;
    const std::pair<TMarkdownDialect, const char*> cases[] = {
        // Raw HTML or a literal's later line at the start of a line: a block starts there.
        {CommonMark, "a\n    <div>\nb"},
        {CommonMark, "x <a\n    >"},
        {CommonMark, "<a\nb>\n==="},
        {CommonMark, "[a]: /u\n<n>"},
        {CommonMark, "[a]: /u\n<n>\v"}, // fuzzing: a vertical tab after the tag is a blank there
        {CommonMark, "[a]: /u\n    <div>"},
        {Gfm, ">[!NOTE]\n\t<div>"},
        {Gfm, ">[!NOTE]\n>\n>0."}, // an empty item does not interrupt the marker's line
        // Blanks from references where blanks are stripped: a line's end, a block's, a cell's.
        {CommonMark, "a&#32;\nb"},
        {CommonMark, "a&#32;"},
        {CommonMark, "~~~&#32;\n~~~"},
        {Gfm, "|&#32;a&#32;|\n|-|"},
        // Dollars of math beside a letter or more dollars.
        {Gfm, "&#x41;$x$"},
        {Gfm, "$x$&#x41;"},
        {Gfm, "$`a`$b"},
        {Gfm, "$`a`$$`b`$"},
        {Gfm, "$`;\n;`$"}, // fuzzing: the "$" form holds no line break
        {Gfm, "$`a\\`$"},  // fuzzing: nor a backslash at its end
        // Delimiter runs that flank only with a reference beside them.
        {CommonMark, "*&nbsp;*"},
        {CommonMark, "*|*&#97;"},
        {Gfm, "~~a@b.o~~1"},
        {Gfm, "**a@b.o**www.|"},
        {CommonMark, "&eacute;*&ouml;_a_*"},                  // a reference on both sides of one run
        {CommonMark, "**|*#9*v*&#7;"},                        // and one beside a run that a literal star joins
        {CommonMark, "***>**************b****<b*****b*!*!*"}, // fuzzing: literal stars that join two runs
        {CommonMark, "****p********b*****\uFFFD\x08\n*******/b****n\uFFFD*\uFFFD**<*\uFFFD*"}, // fuzzing: more of them
        {CommonMark, "________~~__________\x7f_\uFFFD_______$__________\\______________\uFFFD__\\___"},
        {CommonMark, "_\t_\uFFFD__\uFFFD_\x01__\uFFFD__"}, // fuzzing: a tab as it is, not as a reference
        {CommonMark, "____!__\t_!_!_!_"},                  // fuzzing: and a tab between two runs
        {CommonMark, "!_!_\x04_____\t____._#_#___"},       // fuzzing: or after literal underscores
        // Deep emphasis from long runs between single characters: the search ran out of steps before it found the
        // source's spelling (one character a run, the delimiter characters beside a run in it, tabs as they are).
        {CommonMark, "*\uFFFD*___________\x04\uFFFD__________\uFFFD_\uFFFD____>_________\uFFFD_____"}, // fuzzing
        {CommonMark, "*\uFFFD*__________________________\x04\uFFFD_________________________\uFFFD_\uFFFD____________"
                     "_______>________________________\uFFFD_____"}, // the same, longer
        {CommonMark, "_\uFFFD_***********\x04\uFFFD**********\uFFFD*\uFFFD****>*********\uFFFD*****"}, // and in "*"
        {CommonMark, "**************\x04*******_\t***********$********#/______#______**********\t>"},
        {CommonMark, "**__b__&;***********x*******___!_*#******_**"},
        {CommonMark, "*****/\t*********$*******#>___\uFFFD_________\uFFFD_____********"},
        {CommonMark, "__________*___________\uFFFD__**#**_________!x_____<______"},
        {CommonMark, "*% *************\uFFFD****** *************;*****|***+*******+***********************************!"
                     "*********************+****************"}, // fuzzing: long runs of stars between single characters
        // List and quote structure: bullets that make a break, looseness from a definition, a block that a
        // blank line or an indent would join to the item before.
        {CommonMark, "* - +"},
        {CommonMark, "0. - * -"},
        {CommonMark, "0.\n   ->\n   1. [t]:\""},
        {CommonMark, "- [a]: /u\n\n  b"},
        {CommonMark, "- [a]: /u\n\n  [b]: /v"},
        {CommonMark, "*\n  1. 0.\n        <!--\n\n     [A]:v\n*"}, // the blank line an HTML block took in shows it
        {CommonMark, "- <pre\n>"},
        {CommonMark, "<!--\n\n"},
        {CommonMark, "*\n\t<!--"},
        {CommonMark, "+\tx\n  <p"},
        {CommonMark, "* >(\n  >\n  $"},
        {CommonMark, "- > a\n  >\n  [x]:/\n  > b"}, // two quotes that a definition kept apart
        // An HTML block whose blanks hold a tab: after the prefix as written the tab reaches another tab stop.
        {CommonMark, ">> \t</span>"},
        {CommonMark, "1.  > \t <p"},
        {CommonMark, "10.\n1. $\n   \t<div"},
        {CommonMark, "*\n\t*\n\t<!--"},    // fuzzing
        {CommonMark, "*\n   1.\n     <p"}, // and one with blanks only after an empty item
        {CommonMark, "*\n   *\n  \t<div"}, // and one with a tab
        // The end of a bare link: what follows it, and what stands before it.
        {Gfm, "www.g  \nc"},
        {Gfm, "*www.g*  \n)"},
        {Gfm, "www.g&nbsp;"},
        {Gfm, "www.g\t+"},
        {Gfm, "p\twww.x"},
        {Gfm, "[ www.a]i"},
        {Gfm, "[[ www.j] www.a]"},        // fuzzing
        {Gfm, "[[ www.j] www.a[ www.j]"}, // fuzzing: "[" in a link opens nothing
        {Gfm, "~~x*~~a@b.o~~~"},          // fuzzing: "*~~<" would close too
        {Gfm, "~~x*~~a@b.o~~ y~~"},
        {Gfm, "~~%~a@b.o~~~1a@b.o~~1"},     // fuzzing: adjacent strikethrough delimiters are one run
        {Gfm, "~~&#4;~~\x01~~~"},           // fuzzing: an opening run inside strikethrough would close it
        {Gfm, "~~\uFFFD\t~~!~~~"},          // fuzzing: and would after a tab as a reference
        {Gfm, "&~~~\uFFFD~~\t~~\uFFFD~~~"}, // fuzzing: or a tab alone after the run before it
        {Gfm, "~~o~~~0@b.o~~"},             // fuzzing: a run after a letter opens only before the bare address
        {Gfm, "~~a@b.o~~~0~~"},             // fuzzing: and one before a letter closes only after it
        {Gfm, "~~&#1;~~~;~~"},              // fuzzing: a run that closes and opens flanks both ways
        {Gfm, "**&#x41;a@b.o**www.|"},      // fuzzing: "A" would join the address
        {Gfm, "***w7*www.g*"},              // fuzzing: "_" would join the link
        {Gfm, "*x a@b.o*"},
        {Gfm, "*\uFFFD**a@b.o*$**"}, // fuzzing: only the bare address lets the runs pair
        {Gfm, "www.g&nbsp;&snbp;"},  // fuzzing: "&" of no reference stays as it is
        {Gfm, "www.g&amp;&b;"},      // fuzzing: but only where the link's end takes it for a reference
        {Gfm, "[*www.g*]x"},         // fuzzing: the "]" past a closing delimiter
        {Gfm, "[ www.g.*~~]x~~*"},   // fuzzing: and past opening ones
        {Gfm, "![[ www.j]o]()"},     // fuzzing: and in an image's text
        {Gfm, "www.|*<*"},           // fuzzing: the text past an opening one
        {Gfm, ";\n\t~~~p~~p~~"},     // fuzzing: "~~~~" would open a fence
        {Gfm, "ent\n[[web pages](https://example.\x07[foo]: /d<d"}, // fuzzing
        {Gfm, "*&#32;www.@.c"}, // an address that starts with "www." after a blank is a web link
        {Gfm, "&#x41;a@.b"},
        {Gfm, "a@.b&#x41;"},
        {Gfm, "|www.\\||\n|-|"},
        {Gfm, "[a]: /u \"\n\"\n[a]|b\n-|-"}, // fuzzing: a title's line break in a table row
        {Gfm, "* [ ]\t="},
        {Gfm, "[a]: /u\n    ~~~~b~~c~~"},      // "~~~~" of strikethrough in strikethrough would open a fence
        {Gfm, "www.a.b&lowbar;"},              // "_" would join the domain
        {Gfm, "a@b.o**www.|* b**"},            // the "*" the link's end dropped is no delimiter
        {Gfm, "www.\uFFFD**<**A*>*\uFFFD***"}, // fuzzing: unless the run after it needs its length
        // An address link that starts with "www.": bare, it reads as a web link or as no link (fuzzing).
        {CommonMark, "<www.a@b.co>"},
        {Gfm, "x <www.b*a@b.co>"},
        // A text that starts the document with U+FEFF, as after a file's byte order mark a second one: read back
        // from a file, it is taken for the mark.
        {CommonMark, "\uFEFFa"},
    };
    for (const auto& [dialect, input] : cases) {
        const QString fault = RoundTripFault(QString::fromUtf8(input), dialect);
        EXPECT_TRUE(fault.isEmpty()) << input << ": " << Utf8(fault);
    }
}

int FromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Generated documents on a fixed seed, in both dialects: what the writer writes reads back as the tree it
// was written from, renders the same HTML and is written the same way again. LUMORA_ROUNDTRIP_DOCUMENTS
// and LUMORA_ROUNDTRIP_SEED search further by hand.
TEST(MarkdownRoundTrip, GeneratedDocuments) {
    const int count = FromEnvironment("LUMORA_ROUNDTRIP_DOCUMENTS", 20000);
    const int seed = FromEnvironment("LUMORA_ROUNDTRIP_SEED", 44);
    TMarkdownGenerator generator(static_cast<uint64_t>(seed));
    int failing = 0;
    for (int i = 0; i < count; ++i) {
        const QString document = generator.Document();
        for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
            const IMarkdownDocumentPtr tree = TMarkdown::Parse(document, dialect);
            const QString fault = RoundTripFault(tree, dialect);
            if (fault.isEmpty() || ListedException(tree))
                continue;
            if (++failing <= 10)
                ADD_FAILURE() << "document " << i << ", dialect " << static_cast<int>(dialect) << ": " << Utf8(fault)
                              << "input:\n"
                              << Utf8(document);
            break;
        }
    }
    std::cout << count << " generated documents (seed " << seed << "), " << failing << " failing\n";
    EXPECT_EQ(failing, 0);
}

} // namespace
