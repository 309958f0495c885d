#include "app/common/document_text.h"
#include "common_test_support.h"
#include "lumora/core/ast/ast.h"

#include <gtest/gtest.h>

using namespace Lumora;
using namespace Vesk;
using namespace Vesk::Testing;

namespace {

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
         QStringLiteral("a = 1;\nlet s = \"```"), QStringLiteral("````\r\na = 1;\nlet s = \"```\r\n````")},
        {QStringLiteral("1;"), QStringLiteral("1;"), QStringLiteral("1;"), QStringLiteral("```\r\n1;\r\n```")},
        {QStringLiteral("Intro"), QStringLiteral("Intro"), QStringLiteral("Intro"), QStringLiteral("Intro")},
        {QStringLiteral("item"), QStringLiteral("item"), QStringLiteral("item"), QStringLiteral("item")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SelectionMarkdownWithContext(markdown, c.SelectedMarkdown, c.SelectedText, SegmentOf(markdown, c.Part)),
            c.Expected)
            << c.Part.toStdString();
}

TEST(SelectionContext, InnermostHeadingInsideAQuoteCounts) {
    const QString markdown = QStringLiteral("> ### Deep\n> text\n");
    EXPECT_EQ(SelectionMarkdownWithContext(markdown, QStringLiteral("Deep"), QStringLiteral("Deep"),
                                           SegmentOf(markdown, QStringLiteral("Deep"))),
              QStringLiteral("### Deep"));
}

IDisplayItemPtr TextRun(const QString& text, float top, TDisplayTextJoin join, int indent = 0,
                        TDisplayTextRunRole role = TDisplayTextRunRole::Text) {
    auto node = std::make_shared<TMarkdownAstNode>(TMarkdownNodeKind::Text);
    const TDisplayTextRun run(TLayoutRectF::Create(0, top, 50, top + 20), node, text,
                              TMarkdownFontStyle::Create(QStringLiteral("Sans"), 16, false, false), 0xFF000000, 16, 0,
                              role);
    return run.Joined(join, indent);
}

TEST(PlainText, RunsAreJoinedAsACopyOfEverythingJoinsThem) {
    using J = TDisplayTextJoin;
    std::vector<IDisplayItemPtr> items{
        TextRun(QStringLiteral("A"), 0, J::None),
        TextRun(QStringLiteral("b"), 0, J::None),  // same line: nothing between
        TextRun(QStringLiteral("c"), 20, J::None), // next line of the block: a space
        TextRun(QStringLiteral("d"), 20, J::Adjacent),
        TextRun(QStringLiteral("e"), 20, J::Space),
        TextRun(QStringLiteral("f"), 20, J::Tab),
        TextRun(QStringLiteral("g"), 40, J::LineBreak, 1),
        TextRun(QStringLiteral("h"), 60, J::HardBreak),
        TextRun(QStringLiteral("i"), 80, J::BlankLine, 2),
        TextRun(QStringLiteral("drawn"), 80, J::Space, 0, TDisplayTextRunRole::Drawing), // never copied
        TextRun(QString(), 80, J::Space),                                                // empty: no separator
        TextRun(QStringLiteral("J"), 100, J::None),                                      // another block: a line break
    };
    const TMarkdownDisplayList list(
        items, {TLayoutBlockInfo::Create(0, 11, 0, 100, 0, 0), TLayoutBlockInfo::Create(11, 1, 100, 20, 0, 0)}, 600, 50,
        120, {});
    EXPECT_EQ(DisplayListPlainText(list), QStringLiteral("Ab cd e\tf\r\n  g\r\nh\r\n\r\n    i\r\nJ"));
}

TEST(PlainText, WholeDocumentFromMarkdown) {
    EnsureApplication();
    const QString text = MarkdownPlainText(QStringLiteral("# Head\n\nFirst para\n\n| A | B |\n|---|---|\n| 1 | 2 |\n"),
                                           TMarkdownTheme());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Head\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("First para"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("A\tB\r\n1\t2"))) << text.toStdString();
    EXPECT_EQ(MarkdownPlainText(QString(), TMarkdownTheme()), QString());
}

} // namespace
