#include "lumora/core/facade/markdown.h"
#include "tests/support/document_trees.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using K = TMarkdownNodeKind;
using Lumora::Testing::FindFirst;

QString Html(const QString& source) {
    return TMarkdown::ToHtml(source, TMarkdownDialect::CommonMark);
}

// Only spaces written as such before a line ending make a hard break; a space from a character reference is
// text, and the break's segment holds only the literal spaces.
TEST(InlineParserTest, OnlyLiteralSpacesMakeAHardBreak) {
    const struct {
        const char* Markdown;
        const char* Html;
    } cases[] = {
        {"a&#32;&#32;\nb", "<p>a  \nb</p>\n"},   {"a&#32;\nb", "<p>a \nb</p>\n"},   {"a&#32; \nb", "<p>a \nb</p>\n"},
        {"a&#32;  \nb", "<p>a <br />\nb</p>\n"}, {"a  \nb", "<p>a<br />\nb</p>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Html(QString::fromUtf8(c.Markdown)), QString::fromUtf8(c.Html)) << c.Markdown;

    const QString source = QStringLiteral("a&#32;  \nb");
    const IMarkdownNodePtr hardBreak =
        FindFirst(TMarkdown::Parse(source, TMarkdownDialect::CommonMark), K::HardLineBreak);
    ASSERT_NE(hardBreak, nullptr);
    EXPECT_EQ(hardBreak->GetSegment(), TMarkdownSegment::Create(7, 10));
}

// A label may hold up to 1000 units, an escaped character counting as one, in every reference form alike.
TEST(InlineParserTest, ReferenceFormsAgreeOnTheLabelLength) {
    for (const auto& [label, resolves] :
         {std::pair{QStringLiteral("\\!").repeated(501), true}, std::pair{QStringLiteral("\\!").repeated(1000), true},
          std::pair{QStringLiteral("a") + QStringLiteral("\\!").repeated(999), true},
          std::pair{QStringLiteral("a") + QStringLiteral("\\!").repeated(1000), false},
          std::pair{QString(1001, u'a'), false}}) {
        const QString definition = u'[' + label + QStringLiteral("]: /u\n\n");
        for (const QString& use :
             {QStringLiteral("[x][") + label + u']', u'[' + label + u']', u'[' + label + QStringLiteral("][]")}) {
            const IMarkdownNodePtr link =
                FindFirst(TMarkdown::Parse(definition + use, TMarkdownDialect::CommonMark), K::Link);
            EXPECT_EQ(link != nullptr, resolves)
                << use.left(8).toStdString() << " with " << label.size() << " characters";
        }
    }
}

} // namespace
