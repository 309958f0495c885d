// lumora-tool's commands over the Markdown core against the library they drive.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/ast_dump.h"
#include "lumora/core/text/text_file_format.h"

#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace Lumora;

struct TToolRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// With a memory cap the tool may map no more than that (not under AddressSanitizer, which maps its shadow
// memory as it goes), so that a read without end fails instead of taking the machine's memory.
TToolRun RunTool(const QStringList& arguments, const QByteArray& input = {},
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                 int timeoutMilliseconds = 60000, rlim_t memoryCapBytes = 0) {
    QProcess process;
    process.setProcessEnvironment(environment);
#if !defined(__SANITIZE_ADDRESS__)
    if (memoryCapBytes > 0)
        process.setChildProcessModifier([memoryCapBytes] {
            const rlimit limit{memoryCapBytes, memoryCapBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#else
    static_cast<void>(memoryCapBytes);
#endif
    process.start(QStringLiteral(LUMORA_TOOL_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    TToolRun run;
    if (!process.waitForFinished(timeoutMilliseconds) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// CR LF breaks, characters of two, three and four bytes, raw HTML, an unsafe link and a U+0000 at the end,
// long enough that the HTML is written in many pieces.
QString Source() {
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("# T\u00EBst \u20AC \U0001F600\r\n\r\n- a <b>x</b>\r\n  - [l](javascript:y)\r\n\r\n");
    return text + QStringLiteral("a") + QChar(0) + QStringLiteral("b\r\n");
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

// A theme file or a document that is no regular file, or one far past its bound, is refused unread: a FIFO
// would keep the tool waiting for a writer, /dev/zero would be read until the memory runs out.
TEST(ToolCoreCommandsTest, FilesThatAreNoFilesOrPastTheirBoundAreRefusedUnread) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString theme = dir.filePath(QStringLiteral("Theme.json"));
    ASSERT_TRUE(Testing::WriteFile(theme, "{}" + QByteArray(1024 * 1024, ' ')));
    const QString document = dir.filePath(QStringLiteral("large.md"));
    ASSERT_TRUE(Testing::WriteFile(document, "# Large\n"));
    ASSERT_TRUE(QFile::resize(document, MaxDocumentBytes + 1)); // sparse: takes no room on the disk
    const QString noFile = QStringLiteral("not a regular file");
    const std::tuple<const char*, QString, QString> cases[] = {
        {"theme", fifo, noFile},
        {"theme", zero, noFile},
        {"theme", theme, QStringLiteral("larger than 1048576 bytes")},
        {"html", fifo, noFile},
        {"html", zero, noFile},
        {"html", document, QStringLiteral("268435457 bytes, more than the 268435456 bytes a document may have")},
    };
    for (const auto& [command, path, reason] : cases) {
        const QStringList arguments = QLatin1String(command) == QLatin1String("theme")
                                          ? QStringList{QStringLiteral("theme"), QStringLiteral("--check"), path}
                                          : QStringList{QStringLiteral("html"), path};
        const TToolRun run = RunTool(arguments, {}, QProcessEnvironment::systemEnvironment(), 20000, 2048ull << 20);
        EXPECT_EQ(run.ExitCode, 1) << command << ' ' << path.toStdString();
        EXPECT_TRUE(run.Err.startsWith("lumora-tool: ")) << run.Err.constData();
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(path)) << run.Err.constData();
        EXPECT_TRUE(QString::fromUtf8(run.Err).contains(reason)) << run.Err.constData();
    }
}

// The core commands run in lumora-tool itself, which loads no GUI library; every other command is handed on
// with its arguments, standard streams and exit code, and so is the usage text, which lists them all.
TEST(ToolCoreCommandsTest, OnlyTheCoreIsLoadedAndOtherCommandsAreHandedOn) {
    QProcessEnvironment trace = QProcessEnvironment::systemEnvironment();
    trace.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    const TToolRun libraries = RunTool({QStringLiteral("html")}, {}, trace);
    EXPECT_TRUE(libraries.Out.contains("libQt6Core")) << libraries.Out.constData();
    EXPECT_FALSE(libraries.Out.contains("libQt6Gui")) << libraries.Out.constData();

    const TToolRun math = RunTool({QStringLiteral("math"), QStringLiteral("-")}, "\\frac{a}{b}\n");
    EXPECT_EQ(math.ExitCode, 0);
    EXPECT_TRUE(math.Out.startsWith("Row\n  Fraction\n")) << math.Out.constData();
    const TToolRun badMath = RunTool({QStringLiteral("math"), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(badMath.ExitCode, 2);
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("nonsense")},
                                         QStringList{QStringLiteral("toc"), QStringLiteral("--commonmark")}}) {
        const TToolRun usage = RunTool(arguments);
        EXPECT_EQ(usage.ExitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(usage.Err.contains("\n  render [--width W]")) << usage.Err.constData();
        EXPECT_TRUE(usage.Err.contains("\n  html [--commonmark]")) << usage.Err.constData();
    }
}

} // namespace
