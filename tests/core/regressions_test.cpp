// Inputs that once crashed or misbehaved, kept in data/regressions with their causes in causes.txt there.
// Each goes through every stage the Markdown fuzz target runs; a file with a ".html" companion must also render
// to exactly that HTML (GFM). The incremental parser's tests stream each of them too.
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
#include <QMap>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;
using Lumora::Testing::ReadFile;
using Lumora::Testing::ScriptAddresses;
using Lumora::Testing::SegmentProblems;

const QString RegressionsDir = QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/regressions");
const QString CausesName = QStringLiteral("causes.txt");

// The lines "input: why it is kept" of causes.txt, by input; "#" starts a comment line, and a line that starts
// with a blank goes on with the cause above it.
QMap<QString, QString> KeptInputCauses() {
    QMap<QString, QString> causes;
    QString last;
    for (const QString& line : QString::fromUtf8(ReadFile(RegressionsDir + u'/' + CausesName)).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.front().isSpace() && !last.isEmpty()) {
            causes[last] += u' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        last = colon > 0 ? line.left(colon) : line;
        causes[last] = colon > 0 ? line.mid(colon + 2).trimmed() : QString();
    }
    return causes;
}

TEST(Regressions, EveryKeptInputSaysWhyItIsKept) {
    const QMap<QString, QString> causes = KeptInputCauses();
    const QDir folder(RegressionsDir);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        if (name == CausesName)
            continue;
        if (name.endsWith(QStringLiteral(".html")))
            EXPECT_TRUE(folder.exists(name.chopped(5) + QStringLiteral(".md")))
                << name.toStdString() << " is no input's HTML";
        else
            EXPECT_FALSE(causes.value(name).isEmpty()) << name.toStdString() << " has no cause in causes.txt";
    }
    for (auto cause = causes.cbegin(); cause != causes.cend(); ++cause)
        EXPECT_TRUE(folder.exists(cause.key()))
            << "causes.txt names " << cause.key().toStdString() << ", which is not kept";
}

TEST(Regressions, EveryKeptInputParsesRendersAndRoundTrips) {
    const QStringList names = QDir(RegressionsDir).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    const QMap<QString, QString> causes = KeptInputCauses();
    for (const QString& name : names) {
        SCOPED_TRACE((name + QStringLiteral(", kept because ") + causes.value(name)).toStdString());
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
