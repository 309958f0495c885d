// lumora-tool svg against files, against an independent renderer, SVG pictures in PDF export, pictures that
// cannot be shown in render, and the commands that write a picture or PDF refusing to write over their source.
#include "tests/support/external_tools.h"
#include "tests/support/qt_printers.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Lumora::Testing::HasTool;

// The tool's own lines of standard error, without what Qt says about the environment.
QString ToolLines(const QString& err) {
    QString lines;
    for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("lumora-tool")))
            lines += line + QLatin1Char('\n');
    return lines;
}

struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

TRun RunProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TRun Tool(const QStringList& arguments) {
    return RunProgram(QStringLiteral(LUMORA_TOOL_PATH), arguments);
}

QString Fixture(const QString& name) {
    return QStringLiteral(LUMORA_SOURCE_DIR "/tests/tools/svg/") + name;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class SvgCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Folder.isValid()); }
    QString Path(const QString& name) const { return Folder.filePath(name); }
    QTemporaryDir Folder;
};

TEST_F(SvgCommandTest, DrawsAFileAndPrintsItsSize) {
    ASSERT_TRUE(Write(Path("icon.svg"), "<svg width=\"40\" height=\"20\"><rect width=\"40\" height=\"20\" "
                                        "fill=\"#00ff00\"/></svg>"));
    TRun run = Tool({"svg", Path("icon.svg"), Path("icon.png")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "40 x 20\n");
    const QImage image(Path("icon.png"));
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.pixelColor(20, 10), QColor(0, 255, 0));

    run = Tool({"svg", "--max", "10", "10", Path("icon.svg"), Path("small.png")});
    EXPECT_EQ(run.Out, "10 x 5\n");
    EXPECT_EQ(QImage(Path("small.png")).size(), QSize(10, 5));
    EXPECT_EQ(Tool({"svg", "--max", "10", Path("icon.svg"), Path("x.png")}).ExitCode, 2);
}

TEST_F(SvgCommandTest, PicturesItCannotDrawFailWithTheReason) {
    QByteArray fanOut = "<svg width=\"2\" height=\"2\"><defs>";
    for (int level = 1; level <= 7; ++level) {
        fanOut += "<g id=\"l" + QByteArray::number(level) + "\">";
        for (int i = 0; i < 10; ++i)
            fanOut += level < 7 ? "<use href=\"#l" + QByteArray::number(level + 1) + "\"/>"
                                : QByteArray("<rect width=\"1\" height=\"1\"/>");
        fanOut += "</g>";
    }
    fanOut += "</defs>" + QByteArray("<use href=\"#l1\"/>").repeated(10) + "</svg>";
    const struct {
        const char* Name;
        QByteArray Svg;
        const char* Message;
    } cases[] = {
        {"huge.svg", "<svg width=\"100000\" height=\"100000\"><rect width=\"100000\" height=\"100000\"/></svg>",
         "lumora-tool: picture of 100000 x 100000 pixels is too large\n"},
        {"fan.svg", fanOut, "lumora-tool: too many elements\n"},
        {"colour.svg", "<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\" fill=\"hsl(0,0%,0%)\"/></svg>",
         "lumora-tool: fill \"hsl(0,0%,0%)\"\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(Path(c.Name), c.Svg));
        const TRun run = Tool({"svg", Path(c.Name), Path("out.png")});
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_EQ(ToolLines(run.Err), QString::fromUtf8(c.Message)) << c.Name;
        EXPECT_FALSE(QFileInfo::exists(Path("out.png"))) << c.Name;
    }
    const TRun missing = Tool({"svg", Path("missing.svg"), Path("out.png")});
    EXPECT_EQ(missing.ExitCode, 1);
}

// Fixtures inside the supported subset (pixel units, matching aspect, explicit fills, no style sheets) drawn
// by us and by an independent renderer: edges are anti-aliased a little differently and blurs are
// approximated differently, so a few pixels may differ by more than 10 %, no more.
TEST_F(SvgCommandTest, AgreesWithAnIndependentRenderer) {
    if (!HasTool(QStringLiteral("rsvg-convert")) || !HasTool(QStringLiteral("compare")))
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) or compare (imagemagick) is not installed";
    constexpr double MaxDifferentPixels = 25; // of 96 x 96 = 9216
    const char* const fixtures[] = {"shapes.svg",    "paths.svg",   "transforms.svg", "strokes.svg",
                                    "gradients.svg", "pattern.svg", "clip_mask.svg",  "filters.svg"};
    for (const char* fixture : fixtures) {
        const QString name = QString::fromLatin1(fixture);
        const QString ours = Path(name + ".ours.png"), theirs = Path(name + ".rsvg.png");
        const TRun drawn = Tool({"svg", Fixture(name), ours});
        ASSERT_EQ(drawn.ExitCode, 0) << fixture << ": " << drawn.Err.toStdString();
        const TRun reference = RunProgram("rsvg-convert", {"-o", theirs, Fixture(name)});
        ASSERT_EQ(reference.ExitCode, 0) << fixture << ": " << reference.Err.toStdString();
        // compare writes the count to standard error and exits 1 when the pictures differ at all.
        const TRun compared = RunProgram("compare", {"-metric", "AE", "-fuzz", "10%", ours, theirs, "null:"});
        ASSERT_TRUE(compared.ExitCode == 0 || compared.ExitCode == 1) << fixture << ": " << compared.Err.toStdString();
        bool ok = false;
        const double different = compared.Err.trimmed().section(QLatin1Char(' '), 0, 0).toDouble(&ok);
        ASSERT_TRUE(ok) << fixture << ": " << compared.Err.toStdString();
        EXPECT_LE(different, MaxDifferentPixels) << fixture;
    }
}

TEST_F(SvgCommandTest, PdfExportDrawsSvgPictures) {
    if (!HasTool(QStringLiteral("pdftoppm")))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    ASSERT_TRUE(Write(Path("icon.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\">"
                                        "<circle cx=\"48\" cy=\"48\" r=\"48\" fill=\"#ff0000\"/></svg>"));
    ASSERT_TRUE(Write(Path("doc.md"), "# Icon\n\n![icon](icon.svg)\n"));
    const TRun exported = Tool({"pdf", Path("doc.md"), Path("doc.pdf")});
    ASSERT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_FALSE(exported.Err.contains(QLatin1String("icon.svg")))
        << "no image warning: " << exported.Err.toStdString();
    const TRun rendered = RunProgram("pdftoppm", {"-png", "-r", "48", "-singlefile", Path("doc.pdf"), Path("page")});
    ASSERT_EQ(rendered.ExitCode, 0) << rendered.Err.toStdString();
    const QImage page(Path("page.png"));
    ASSERT_FALSE(page.isNull());
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++red;
        }
    // The 96-pixel circle on an A4 page at half the screen resolution: about 36 x 36 points of red.
    EXPECT_GT(red, 600);
}

// render draws an image it has no picture for as the window draws a failed one, crossed out: a missing file,
// a picture it cannot decode, a web image (never fetched, as in the window with remote images off).
TEST_F(SvgCommandTest, RenderCrossesOutImagesItCannotShow) {
    ASSERT_TRUE(Write(Path("fine.svg"), "<svg width=\"40\" height=\"30\"><rect width=\"40\" height=\"30\" "
                                        "fill=\"#00ff00\"/></svg>"));
    ASSERT_TRUE(Write(Path("bad.svg"), "<svg width=\"40\" height=\"30\"><foreignObject/></svg>"));
    const struct {
        const char* Source;
        bool Crossed;
    } cases[] = {{"fine.svg", false}, {"missing.png", true}, {"bad.svg", true}, {"https://example.com/a.png", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Write(Path("doc.md"), QByteArray("Text\n\n![picture](") + c.Source + ")\n"));
        const TRun run = Tool({"render", "--width", "300", Path("doc.md"), Path("page.png")});
        ASSERT_EQ(run.ExitCode, 0) << c.Source << ": " << run.Err.toStdString();
        const QImage page(Path("page.png"));
        int cross = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor pixel = page.pixelColor(x, y);
                cross += pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 100;
            }
        EXPECT_EQ(cross > 20, c.Crossed) << c.Source << ": " << cross << " pixels of the cross";
    }
}

// The commands that write a file refuse to write over the file they read, by whatever name it is given, with
// the message the windows give: the source keeps its bytes.
TEST_F(SvgCommandTest, OutputsNeverReplaceTheirSource) {
    const QByteArray markdown = "# Notes\n\nText.\n";
    const QByteArray svg = "<svg width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>";
    ASSERT_TRUE(Write(Path("doc.md"), markdown));
    ASSERT_TRUE(Write(Path("icon.svg"), svg));
    ASSERT_TRUE(QFile::link(Path("doc.md"), Path("link.md")));
    ASSERT_EQ(::link(QFile::encodeName(Path("doc.md")).constData(), QFile::encodeName(Path("hard.md")).constData()), 0);
    const QString dotted = Folder.path() + "/./doc.md";
    const struct {
        QStringList Arguments;
        QString Source;
        QByteArray Bytes;
    } cases[] = {
        {{"pdf", Path("doc.md"), Path("doc.md")}, Path("doc.md"), markdown},
        {{"pdf", Path("doc.md"), dotted}, Path("doc.md"), markdown},
        {{"pdf", Path("doc.md"), Path("link.md")}, Path("doc.md"), markdown},
        {{"pdf", "--landscape", Path("hard.md"), Path("doc.md")}, Path("doc.md"), markdown},
        {{"render", "--width", "300", Path("doc.md"), Path("link.md")}, Path("doc.md"), markdown},
        {{"svg", Path("icon.svg"), Path("icon.svg")}, Path("icon.svg"), svg},
    };
    for (const auto& c : cases) {
        const TRun run = Tool(c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(ToolLines(run.Err),
                  QStringLiteral("lumora-tool: Bitte einen anderen Namen als die geöffnete Quelldatei wählen.\n"))
            << c.Arguments.join(' ').toStdString();
        QFile file(c.Source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == c.Bytes) << c.Arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(QFileInfo(Path("link.md")).isSymLink());
    // Another name is written.
    EXPECT_EQ(Tool({"pdf", Path("doc.md"), Path("doc.pdf")}).ExitCode, 0);
}

} // namespace
