// Inputs that once crashed or misbehaved, kept in data/regressions. Each goes through every stage the
// Markdown fuzz target runs; a file with a ".html" companion must also render to exactly that HTML (GFM).
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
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

const QString RegressionsDir = QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/regressions");

TEST(Regressions, EveryKeptInputParsesRendersAndRoundTrips) {
    const QStringList names = QDir(RegressionsDir).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = RegressionsDir + u'/' + name;
        TMarkdownTextFormat format;
        const QString source = LoadTextFile(path, format);
        OnSmallStack([&] {
            for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
                const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
                TMarkdown::ToUnsafeHtml(source, dialect);
                TMarkdownToc::FromDocument(document);
                TMarkdown::ToMarkdown(document);
            }
        });
        const QString expectedPath = path.chopped(3) + QStringLiteral(".html");
        if (QFile::exists(expectedPath)) {
            EXPECT_EQ(TMarkdown::ToHtml(source, TMarkdownDialect::Gfm), QString::fromUtf8(ReadFile(expectedPath)));
        }
    }
}

} // namespace
