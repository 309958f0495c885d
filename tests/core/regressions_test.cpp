// Inputs that once crashed or misbehaved, kept in data/regressions. Each goes through every stage the
// Markdown fuzz target runs; a file with a ".html" companion must also render to exactly that HTML (GFM).
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "tests/support/document_invariants.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;
using Lumora::Testing::ReadFile;
using Lumora::Testing::ScriptAddresses;
using Lumora::Testing::SegmentProblems;

const QString RegressionsDir = QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/regressions");

TEST(Regressions, EveryKeptInputParsesRendersAndRoundTrips) {
    const QStringList names = QDir(RegressionsDir).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = RegressionsDir + u'/' + name;
        TMarkdownTextFormat format;
        // As the programs load the file, and as the fuzz target reads the bytes that were found.
        const QString loaded = LoadTextFile(path, format);
        const QString decoded = QString::fromUtf8(ReadFile(path));
        QStringList problems;
        OnSmallStack([&] {
            for (const QString& source : {loaded, decoded}) {
                for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
                    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
                    problems << SegmentProblems(document, source);
                    problems << ScriptAddresses(TMarkdown::ToHtml(source, dialect));
                    TMarkdown::ToUnsafeHtml(source, dialect);
                    TMarkdownToc::FromDocument(document);
                    TMarkdown::ToMarkdown(document);
                }
            }
        });
        EXPECT_EQ(problems, QStringList());
        const QString expectedPath = path.chopped(3) + QStringLiteral(".html");
        if (QFile::exists(expectedPath)) {
            EXPECT_EQ(TMarkdown::ToHtml(loaded, TMarkdownDialect::Gfm), QString::fromUtf8(ReadFile(expectedPath)));
        }
    }
}

// The fuzz target's invariants must see what they guard, or the fuzzer would report nothing.
TEST(Regressions, TheInvariantsSeeBrokenSegmentsAndScriptAddresses) {
    const QString source = QStringLiteral("abc\n");
    EXPECT_EQ(SegmentProblems(TMarkdown::Parse(source, TMarkdownDialect::Gfm), source), QStringList());

    auto document = MakeNode<TMarkdownDocumentNode>();
    document->SetSegment(TMarkdownSegment::Create(1, 5));
    auto paragraph = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph);
    paragraph->SetSegment(TMarkdownSegment::Create(1, 3));
    auto text = MakeNode<TMarkdownTextNode>(TMarkdownNodeKind::Text, QStringLiteral("abc"));
    text->SetSegment(TMarkdownSegment::Create(2, 4)); // past the paragraph's end
    paragraph->AddChild(text);
    document->AddChild(paragraph);
    auto table = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Table);
    auto row = MakeNode<TMarkdownTableRowNode>(true);
    row->SetSegment(TMarkdownSegment::Create(1, 2)); // rows have none
    table->AddChild(row);
    document->AddChild(table);
    EXPECT_EQ(SegmentProblems(document, source),
              (QStringList{"Text has the segment [2,4) outside the enclosing [1,3)",
                           "TableRow has the segment [1,2), but table rows and what they hold have none"}));
    document->SetSegment(TMarkdownSegment::Create(1, 9));
    EXPECT_EQ(SegmentProblems(document, source).first(), "the document's segment [1,9) is not [1,5)");

    EXPECT_EQ(ScriptAddresses("<p><a href=\"/javascript:x\">javascript:x</a> <img src=\"x.png\" alt=\"\" /></p>"),
              QStringList());
    EXPECT_EQ(ScriptAddresses("<a href=\" Java\tScript:x\">a</a><img src=\"&#106;avascript&#x3A;y\" />"),
              (QStringList{" Java\tScript:x", "&#106;avascript&#x3A;y"}));
}

} // namespace
