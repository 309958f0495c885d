// lumora-tool's commands over the Markdown core against the library they drive.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/ast_dump.h"

#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace Lumora;

struct TToolRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TToolRun RunTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(LUMORA_TOOL_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    TToolRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// CR LF breaks, characters of two, three and four bytes, raw HTML and an unsafe link, long enough that the
// HTML is written in many pieces.
QString Source() {
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("# T\u00EBst \u20AC \U0001F600\r\n\r\n- a <b>x</b>\r\n  - [l](javascript:y)\r\n\r\n");
    return text;
}

QString Normalized(const QString& text) {
    QString out = text;
    return out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST(ToolCoreCommandsTest, HtmlWritesTheLibrarysHtmlAsUtf8FromAFileOrStandardInput) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("in.md"));
    ASSERT_TRUE(Testing::WriteFile(file, Source().toUtf8()));
    const QString source = Normalized(Source());
    const QByteArray safe = TMarkdown::ToHtml(source, TMarkdownDialect::Gfm).toUtf8();
    const QByteArray unsafe = TMarkdown::ToUnsafeHtml(source, TMarkdownDialect::Gfm).toUtf8();
    const QByteArray commonMark = TMarkdown::ToHtml(source, TMarkdownDialect::CommonMark).toUtf8();
    const std::tuple<QStringList, QByteArray, QByteArray> cases[] = {
        {{QStringLiteral("html"), file}, {}, safe},
        {{QStringLiteral("html"), QStringLiteral("--unsafe"), file}, {}, unsafe},
        {{QStringLiteral("html"), QStringLiteral("--commonmark"), file}, {}, commonMark},
        {{QStringLiteral("html")}, Source().toUtf8(), safe},
        {{QStringLiteral("html"), QStringLiteral("-")}, Source().toUtf8(), safe},
    };
    for (const auto& [arguments, input, expected] : cases) {
        const TToolRun run = RunTool(arguments, input);
        EXPECT_EQ(run.ExitCode, 0) << arguments.join(u' ').toStdString();
        EXPECT_EQ(run.Out, expected) << arguments.join(u' ').toStdString();
    }
}

TEST(ToolCoreCommandsTest, TreeAndMarkdownCommandsPrintTheLibrarysText) {
    const QString source = Normalized(Source());
    const IMarkdownDocumentPtr document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
    const std::pair<const char*, QString> cases[] = {
        {"ast", DumpMarkdownAst(document)},
        {"markdown", TMarkdown::ToMarkdown(document)},
    };
    for (const auto& [command, expected] : cases) {
        const TToolRun run = RunTool({QString::fromLatin1(command)}, Source().toUtf8());
        EXPECT_EQ(run.ExitCode, 0) << command;
        EXPECT_EQ(run.Out, expected.toUtf8()) << command;
    }
}

TEST(ToolCoreCommandsTest, BadArgumentsAndMissingFilesFail) {
    const TToolRun usage = RunTool({QStringLiteral("html"), QStringLiteral("--nonsense")});
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_TRUE(usage.Out.isEmpty());
    EXPECT_TRUE(usage.Err.startsWith("usage: lumora-tool <command>")) << usage.Err.constData();
    const TToolRun missing = RunTool({QStringLiteral("html"), QStringLiteral("/nonexistent/x.md")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Out.isEmpty());
    EXPECT_TRUE(missing.Err.startsWith("lumora-tool: Cannot read the file")) << missing.Err.constData();
}

} // namespace
