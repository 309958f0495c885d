/*
 * Checks two ways of getting text out of a Markdown document: giving a selected piece its heading
 * marker or code fence back, and flattening a whole document to plain text. The selection tests
 * locate the selection in the source with SegmentOf and hand that segment over together with the
 * selected Markdown and text. The plain text tests set up the application first, then compare the
 * output down to its tabs and line breaks.
 */
#include "app/common/export/document_text.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;

// Turns the zero-based index of the first occurrence into a one-based start, with the end one past
// the last character: "Intro" at index 0 gives 1 and 6. The part must occur in the text, since a
// miss yields index -1 and so a start of 0.
TMarkdownSegment SegmentOf(const QString& text, const QString& part) {
    const int start = static_cast<int>(text.indexOf(part)) + 1;
    return TMarkdownSegment::Create(start, start + static_cast<int>(part.size()));
}

TEST(SelectionContext, HeadingsGetTheirMarkerAndCodeBlocksAFence) {
    const QString markdown =
        QStringLiteral("Intro text\n\n## Title here\n\n```\nlet a = 1;\nlet s = \"```\";\n```\n\n- item\n");
    const struct {
        QString Part;
        QString SelectedMarkdown;
        QString SelectedText;
        QString Expected;
    } cases[] = {
        {QStringLiteral("Title"), QStringLiteral("Title"), QStringLiteral("Title"), QStringLiteral("## Title")},
        // Already marked, or more than one line: left alone.
        {QStringLiteral("## Title"), QStringLiteral("## Title"), QStringLiteral("Title"), QStringLiteral("## Title")},
        {QStringLiteral("Title"), QStringLiteral("Title\nx"), QStringLiteral("Title"), QStringLiteral("Title\nx")},
        // The text holds three backticks, so the fence gets four.
        {QStringLiteral("a = 1;\nlet s"), QStringLiteral("a = 1;\nlet s = \"```"),
         QStringLiteral("a = 1;\nlet s = \"```"), QStringLiteral("````\na = 1;\nlet s = \"```\n````")},
        {QStringLiteral("1;"), QStringLiteral("1;"), QStringLiteral("1;"), QStringLiteral("```\n1;\n```")},
        {QStringLiteral("Intro"), QStringLiteral("Intro"), QStringLiteral("Intro"), QStringLiteral("Intro")},
        {QStringLiteral("item"), QStringLiteral("item"), QStringLiteral("item"), QStringLiteral("item")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SelectionMarkdownWithContext(markdown, c.SelectedMarkdown, c.SelectedText, SegmentOf(markdown, c.Part)),
            c.Expected)
            << c.Part.toStdString();
}

// The quote marker stays out of the result: just the heading's own ### goes in front.
TEST(SelectionContext, InnermostHeadingInsideAQuoteCounts) {
    const QString markdown = QStringLiteral("> ### Deep\n> text\n");
    EXPECT_EQ(SelectionMarkdownWithContext(markdown, QStringLiteral("Deep"), QStringLiteral("Deep"),
                                           SegmentOf(markdown, QStringLiteral("Deep"))),
              QStringLiteral("### Deep"));
}

TEST(PlainText, WholeDocumentFromMarkdown) {
    EnsureApplication();
    const QString text = MarkdownPlainText(QStringLiteral("# Head\n\nFirst para\n\n| A | B |\n|---|---|\n| 1 | 2 |\n"),
                                           TMarkdownTheme());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Head\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("First para"))) << text.toStdString();
    // Matching at the end also pins that no line break follows the last table row.
    EXPECT_TRUE(text.endsWith(QStringLiteral("A\tB\n1\t2"))) << text.toStdString();
    EXPECT_EQ(MarkdownPlainText(QString(), TMarkdownTheme()), QString());
}

// Every row on its own line and a tab at every cell boundary, empty cells (first, middle, last) included.
TEST(PlainText, TablesKeepEmptyCells) {
    EnsureApplication();
    const QString text =
        MarkdownPlainText(QStringLiteral("A|B|C\n-|-|-\n1|2|3\n| |x| |\n4|  |6\n||y\n\nAfter.\n"), TMarkdownTheme());
    // The row ||y is a border pipe, an empty cell and y. Its missing third cell is filled up, so
    // it reads tab, y, tab.
    EXPECT_EQ(text, QStringLiteral("A\tB\tC\n1\t2\t3\n\tx\t\n4\t\t6\n\ty\t\n\nAfter.")) << text.toStdString();
}

} // namespace
