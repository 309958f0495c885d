// Source segments of inline nodes: every CommonMark example checked for text that maps back to itself and
// for segments nested inside their parents, and a few hand cases with exact offsets.
#include "lumora/core/facade/markdown.h"
#include "tests/support/commonmark_examples.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

using K = TMarkdownNodeKind;

bool IsInlineContainer(K kind) {
    return kind == K::Paragraph || kind == K::Heading;
}

QString Slice(const QString& source, const TMarkdownSegment& segment) {
    return source.mid(segment.StartOffset - 1, segment.Length());
}

QString Shown(QString text) {
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\r', QStringLiteral("\\r"));
    return text;
}

QString SegmentText(const TMarkdownSegment& segment) {
    return QStringLiteral("(%1, %2)").arg(segment.StartOffset).arg(segment.EndOffset);
}

struct TSegmentReport {
    int TextsCompared = 0;
    int InlinesChecked = 0;
    QStringList Problems;
};

// Walks the inline nodes of every paragraph and heading. A text whose source holds no backslash and no "&"
// (nothing that decodes to something shorter) must read the same in the source; every segment must lie
// inside the nearest enclosing segment (the paragraph's or heading's at the top) and after the segment of
// the sibling before it.
void CheckSegments(const IMarkdownNodePtr& root, const QString& source, TSegmentReport& report) {
    struct TFrame {
        IMarkdownNodePtr Node;
        TMarkdownSegment Enclosing; // nearest ancestor segment inside a paragraph or heading
        bool Inline;
    };
    std::vector<TFrame> stack{{root, {}, false}};
    while (!stack.empty()) {
        const TFrame frame = stack.back();
        stack.pop_back();
        const IMarkdownNodePtr& node = frame.Node;
        const TMarkdownSegment segment = node->GetSegment();
        const bool hasSegment = segment.StartOffset > 0;
        auto problem = [&](const QString& what) {
            report.Problems << QStringLiteral("kind %1 at %2: %3")
                                   .arg(static_cast<int>(node->GetKind()))
                                   .arg(SegmentText(segment), what);
        };
        if (frame.Inline && hasSegment) {
            ++report.InlinesChecked;
            if (segment.EndOffset < segment.StartOffset || segment.EndOffset > source.size() + 1)
                problem(QStringLiteral("not a range of the source"));
            else if (segment.StartOffset < frame.Enclosing.StartOffset || segment.EndOffset > frame.Enclosing.EndOffset)
                problem(QStringLiteral("outside its parent's %1").arg(SegmentText(frame.Enclosing)));
            if (node->GetKind() == K::Text) {
                const QString slice = Slice(source, segment);
                const QString literal = dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral();
                if (!slice.contains(u'\\') && !slice.contains(u'&')) {
                    ++report.TextsCompared;
                    if (slice != literal)
                        problem(QStringLiteral("text \"%1\" but the source reads \"%2\"")
                                    .arg(Shown(literal), Shown(slice)));
                }
            }
        }
        const bool childrenInline = frame.Inline || IsInlineContainer(node->GetKind());
        const TMarkdownSegment enclosing = childrenInline && hasSegment ? segment : frame.Enclosing;
        int previousEnd = 0;
        for (int i = 0; i < node->GetChildCount(); ++i) {
            const IMarkdownNodePtr child = node->GetChild(i);
            const TMarkdownSegment childSegment = child->GetSegment();
            if (childrenInline && childSegment.StartOffset > 0) {
                if (childSegment.StartOffset < previousEnd)
                    report.Problems << QStringLiteral("kind %1 at %2 overlaps the sibling before it")
                                           .arg(static_cast<int>(child->GetKind()))
                                           .arg(SegmentText(childSegment));
                previousEnd = childSegment.EndOffset;
            }
        }
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({node->GetChild(i), enclosing, childrenInline});
    }
}

TEST(InlineSegmentTest, CommonMarkExamplesMapBackToTheirSource) {
    QString origin;
    const std::vector<TExample> examples = LoadExamples(origin);
    if (examples.empty())
        GTEST_SKIP() << "CommonMark " << CommonMarkVersion << " examples not found: neither "
                     << SpecTextPath.toStdString() << " nor " << JsonCopyPath.toStdString();

    int texts = 0;
    int inlines = 0;
    QStringList offending;
    QString details;
    for (const TExample& example : examples) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(example.Markdown, TMarkdownDialect::CommonMark);
        // The facade replaces U+0000 before parsing, one character for one.
        QString source = example.Markdown;
        source.replace(QChar(0), QChar(0xFFFD));
        TSegmentReport report;
        CheckSegments(document, source, report);
        texts += report.TextsCompared;
        inlines += report.InlinesChecked;
        if (report.Problems.isEmpty())
            continue;
        offending << QString::number(example.Number);
        if (offending.size() <= 10)
            details += QStringLiteral("example %1: %2\n  markdown: %3\n")
                           .arg(example.Number)
                           .arg(report.Problems.join(QStringLiteral("; ")), Shown(example.Markdown));
    }
    std::cout << "checked " << inlines << " inline segments and " << texts << " texts in " << examples.size()
              << " examples\n";
    EXPECT_GT(texts, 1000);
    EXPECT_TRUE(offending.isEmpty()) << offending.size()
                                     << " examples with bad segments: " << offending.join(u' ').toStdString() << '\n'
                                     << details.toStdString();
}

TEST(InlineSegmentTest, ConstructsCoverTheirWholeSyntax) {
    struct TCase {
        const char* Markdown;
        K Kind;
        int Start;
        const char* Slice; // nullptr: only the start is checked
    };
    const TCase cases[] = {
        // a hard line break starts at the first of the trailing spaces
        {"foo  \nbar\n", K::HardLineBreak, 4, "  \n"},
        {"> foo   \n> bar\n", K::HardLineBreak, 6, nullptr}, // where it ends in a container is not settled
        {"foo\\\nbar\n", K::HardLineBreak, 4, "\\\n"},
        {"foo \nbar\n", K::SoftLineBreak, 5, "\n"},
        // links and images run from the opening bracket through the closing parenthesis or label
        {"x [a](b) y\n", K::Link, 3, "[a](b)"},
        {"x [a *b*](<c d> \"t\") y\n", K::Link, 3, "[a *b*](<c d> \"t\")"},
        {"x [a](\n b\n) y\n", K::Link, 3, "[a](\n b\n)"},
        {"x [a] y\n\n[a]: /u\n", K::Link, 3, "[a]"},
        {"x [a][] y\n\n[a]: /u\n", K::Link, 3, "[a][]"},
        {"![a][r]\n\n[r]: /u\n", K::Image, 1, "![a][r]"},
        {"x <http://a> y\n", K::Autolink, 3, "<http://a>"},
        // emphasis covers the delimiters it used, and only those
        {"x *a* y\n", K::Emphasis, 3, "*a*"},
        {"***a***\n", K::Emphasis, 1, "***a***"},
        {"***a***\n", K::Strong, 2, "**a**"},
        {"**a*\n", K::Emphasis, 2, "*a*"},
        {"*a **b** c*\n", K::Strong, 4, "**b**"},
        {"__a__ b\n", K::Strong, 1, "__a__"},
        {"# x *b*\n", K::Emphasis, 5, "*b*"},
        {"Foo\n  *baz*\n===\n", K::Emphasis, 7, "*baz*"},
        {"a\r\nc *d*\r\n", K::Emphasis, 6, "*d*"},
        {"foo  \r\nbar\r\n", K::HardLineBreak, 4, "  \r\n"},
        // after link reference definitions are stripped from the front of a paragraph
        {"[r]: /u\n*a* [r]\n", K::Emphasis, 9, "*a*"},
        {"[r]: /u\n*a* [r]\n", K::Link, 13, "[r]"},
        {"[r]: /u\n[s]: /v\n   x *a*\n", K::Emphasis, 22, "*a*"},
        {"[r]:\n  /u\n  'title'\nx *a*\n", K::Emphasis, 23, "*a*"},
        {"> [r]: /u\n> x *a*\n", K::Emphasis, 15, "*a*"},
        {"- [r]: /u\n  `c` [r]\n", K::CodeSpan, 13, "`c`"},
        {"- [r]: /u\n  `c` [r]\n", K::Link, 17, "[r]"},
    };
    for (const TCase& c : cases) {
        const QString source = QString::fromUtf8(c.Markdown);
        const IMarkdownNodePtr node = FindFirst(TMarkdown::Parse(source, TMarkdownDialect::CommonMark), c.Kind);
        ASSERT_NE(node, nullptr) << "no node of kind " << static_cast<int>(c.Kind) << " in " << c.Markdown;
        const TMarkdownSegment segment = node->GetSegment();
        EXPECT_EQ(segment.StartOffset, c.Start) << c.Markdown;
        if (c.Slice) {
            EXPECT_EQ(Shown(Slice(source, segment)).toStdString(), Shown(QString::fromUtf8(c.Slice)).toStdString())
                << c.Markdown;
        }
    }
}

} // namespace
