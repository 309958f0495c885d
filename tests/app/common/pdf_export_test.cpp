/*
 * Exercises PDF export and printing from Markdown or hand-made display lists to finished files. A
 * recording library sits between the exporter and the real Qt writer, so that tests can check the
 * order of calls, page geometry and deleted pages, or make one named step fail. The fixture gives
 * each test its own temporary folder and keeps the recorder reachable after a build. Where the
 * bytes of the file matter, command-line PDF tools read it back and the tests compare text, page
 * sizes or rendered pixels; those checks are skipped when a tool is not installed.
 */
#include "app/common/export/document_images.h"
#include "app/common/export/page_planner.h"
#include "app/common/export/pdf_export.h"
#include "app/common/export/pdf_library.h"
#include "app/common/export/printing.h"
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/format.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "tests/support/error_message.h"
#include "tests/support/external_tools.h"
#include "tests/support/other_users.h"
#include "tests/support/png_bytes.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_application.h"
#include "tests/support/test_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPicture>
#include <QPrinter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Lumora;
using namespace Vesk;

namespace {

using Lumora::Testing::EnsureApplication;
using Lumora::Testing::HasTool;
using Lumora::Testing::PngBytes;
using Lumora::Testing::ReadFile;
using Lumora::Testing::RunTool;
using Lumora::Testing::WriteFile;

// The Qt library with every call recorded by name, and one call made to fail.
class TRecordingPdfLibrary final : public IVeskPdfLibrary {
public:
    // With an empty name no call fails, because Call compares against names that are never empty.
    // A name that none of the overrides uses, such as a misspelt one, has the same effect and
    // makes a failure test run as a success.
    explicit TRecordingPdfLibrary(QString failingCall = {}) : FFailingCall(std::move(failingCall)) {}

    // Names in the order of the calls, including the refused one, as Call notes the name before it
    // decides. GetBuffer, GetPageCount and GetErrorMessage leave no entry, so an expected sequence
    // must not contain them.
    QStringList Calls;
    // Page numbers exactly as the caller passed them, counted from 1 and noted even when the
    // deletion is refused.
    std::vector<int> DeletedPages;
    // Filled by SetPageHeight with the width remembered from SetPageWidth, so an entry is right
    // only if the width of a page is set before its height.
    std::vector<QSizeF> PageSizes;
    // Target rectangles on the page in points. InsertMetafile adds to this list and to Frames
    // together, so the same index in both means the same picture.
    std::vector<QRectF> Placements;
    // Bounds of the recorded pictures in layout pixels, before they are scaled to their placement.
    std::vector<QRect> Frames;

    // Like most overrides here, this relies on && stopping early: when Call refuses, the wrapped
    // library is not touched and the caller sees only false.
    bool SetOnErrorProc(TVeskPdfErrorProc proc) override {
        return Call(QStringLiteral("SetOnErrorProc")) && FInner.SetOnErrorProc(std::move(proc));
    }
    bool CreateNewPdf() override { return Call(QStringLiteral("CreateNewPdf")) && FInner.CreateNewPdf(); }
    bool SetMetaConvFlags(uint32_t flags) override {
        return Call(QStringLiteral("SetMetaConvFlags")) && FInner.SetMetaConvFlags(flags);
    }
    // The interface returns nothing here, so this step cannot report a failure; it is recorded
    // directly and has no case in the table of failing steps.
    void SetDocInfo(TVeskPdfDocInfo info, const QString& value) override {
        Calls << QStringLiteral("SetDocInfo");
        FInner.SetDocInfo(info, value);
    }
    bool Append() override { return Call(QStringLiteral("Append")) && FInner.Append(); }
    bool SetPageWidth(double width) override {
        FWidth = width;
        return Call(QStringLiteral("SetPageWidth")) && FInner.SetPageWidth(width);
    }
    // Notes the size before asking Call, so a refused height still leaves an entry.
    bool SetPageHeight(double height) override {
        PageSizes.emplace_back(FWidth, height);
        return Call(QStringLiteral("SetPageHeight")) && FInner.SetPageHeight(height);
    }
    bool SetPageCoords(TVeskPdfPageCoords coords) override {
        return Call(QStringLiteral("SetPageCoords")) && FInner.SetPageCoords(coords);
    }
    bool InsertMetafile(const QPicture& picture, double x, double y, double width, double height) override {
        Placements.emplace_back(x, y, width, height);
        Frames.push_back(picture.boundingRect());
        return Call(QStringLiteral("InsertMetafile")) && FInner.InsertMetafile(picture, x, y, width, height);
    }
    bool EndPage() override { return Call(QStringLiteral("EndPage")) && FInner.EndPage(); }
    bool CloseFile() override { return Call(QStringLiteral("CloseFile")) && FInner.CloseFile(); }
    // A const method cannot go through Call, which changes the record, so the failing name is
    // compared here. The failure is an empty array without an error text, which makes the exporter
    // report a message of its own instead of one ending in "refused".
    QByteArray GetBuffer() const override {
        return FFailingCall == QLatin1String("GetBuffer") ? QByteArray() : FInner.GetBuffer();
    }
    int GetPageCount() const override { return FInner.GetPageCount(); }
    // A refused deletion answers -1, the failure value the caller has to recognise, since this
    // method returns a number and not a bool.
    int DeletePage(int pageNumber) override {
        DeletedPages.push_back(pageNumber);
        return Call(QStringLiteral("DeletePage")) ? FInner.DeletePage(pageNumber) : -1;
    }
    bool PrintPdf(QPrinter& printer, const QString& jobName) override {
        return Call(QStringLiteral("PrintPdf")) && FInner.PrintPdf(printer, jobName);
    }
    // The simulated text wins over the wrapped library's own. Once a call has been refused, FError
    // is never cleared, so an instance serves one failure only.
    QString GetErrorMessage() const override { return FError.isEmpty() ? FInner.GetErrorMessage() : FError; }

private:
    // Decides whether a step goes ahead. Every call with the failing name is refused, not just the
    // first, so a step repeated on each page already fails on the first page.
    bool Call(const QString& name) {
        Calls << name;
        if (name != FFailingCall)
            return true;
        FError = QStringLiteral("refused");
        return false;
    }

    TVeskQtPdfLibrary FInner;
    QString FFailingCall;
    QString FError;
    double FWidth = 0;
};

// 20 mm in points: 20 * 72 / 25.4 is about 56.69. On A4 this leaves about 481.9 by 728.5 points
// for the content, or 642.5 by 971.3 layout pixels at 0.75 points each.
constexpr double Margin20 = 20 * 72 / 25.4;

// Row i holds its number, "item i" and i * 3.5 with two decimals. The first arg fills both %1
// places and the second fills %2, so row 3 reads "| 3 | item 3 | 10.50 |". The heading and the
// paragraphs around the table make the planner deal with more than one block.
QString LongTable(int rows) {
    QString markdown = QStringLiteral("# Prices\n\nIntro.\n\n| No | Name | Value |\n|---|---|---|\n");
    for (int i = 1; i <= rows; ++i)
        markdown += QStringLiteral("| %1 | item %1 | %2 |\n").arg(i).arg(i * 3.5, 0, 'f', 2);
    return markdown + QStringLiteral("\nAfter the table.\n");
}

class PdfExport : public ::testing::Test {
protected:
    // The application object must exist before fonts, pictures or a QPrinter are used. A failed
    // assertion here keeps the test body from running without a folder.
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(FFolder.isValid());
    }
    QString Path(const QString& name) const { return FFolder.filePath(name); }

    // Builds with a recording library, which the test can then inspect.
    std::unique_ptr<IVeskPdfLibrary> Build(const QString& markdown, TRecordingPdfLibrary*& recorder,
                                           const TVeskPageSettings& settings = DefaultPageSettings()) {
        // The document path lies in the test's folder, so a relative image name in the Markdown is
        // found among the files that the test has written there.
        TVeskImages images(Path(QStringLiteral("doc.md")), false);
        // BuildPdf takes a factory and owns what it makes, so the raw pointer is caught inside the
        // lambda. Moving the unique_ptr leaves the object where it is, which keeps recorder valid
        // for as long as the returned PDF lives; a caller that reads the recorder must hold on to
        // the result.
        return BuildPdf(markdown, Path(QStringLiteral("doc.md")), TMarkdownTheme(), images, settings, [&recorder] {
            auto library = std::make_unique<TRecordingPdfLibrary>();
            recorder = library.get();
            return library;
        });
    }

    QTemporaryDir FFolder;
};

// The expected list fixes the whole sequence for one page: error handler and document first, then
// the document data, then the page from Append to EndPage. CloseFile is missing because BuildPdf
// hands out a PDF that is still open, so that pages can still be deleted before it is printed or
// closed.
TEST_F(PdfExport, OneShortParagraphIsOnePagePlacedAtTheMargin) {
    TRecordingPdfLibrary* recorder = nullptr;
    const auto pdf = Build(QStringLiteral("Just one short paragraph."), recorder);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(pdf->GetPageCount(), 1);
    EXPECT_EQ(
        recorder->Calls,
        (QStringList{QStringLiteral("SetOnErrorProc"), QStringLiteral("CreateNewPdf"),
                     QStringLiteral("SetMetaConvFlags"), QStringLiteral("SetDocInfo"), QStringLiteral("SetDocInfo"),
                     QStringLiteral("Append"), QStringLiteral("SetPageWidth"), QStringLiteral("SetPageHeight"),
                     QStringLiteral("SetPageCoords"), QStringLiteral("InsertMetafile"), QStringLiteral("EndPage")}));
    ASSERT_EQ(recorder->Placements.size(), 1u);
    const QRectF placed = recorder->Placements[0];
    EXPECT_DOUBLE_EQ(placed.x(), Margin20);
    EXPECT_DOUBLE_EQ(placed.y(), Margin20);
    // The frame is whole pixels, so it may reach up to one pixel (0.75 pt) past the content area.
    EXPECT_NEAR(placed.width(), A4WidthPoints - 2 * Margin20, 0.75);
    EXPECT_NEAR(placed.height(), A4HeightPoints - 2 * Margin20, 0.75);
    EXPECT_EQ(recorder->PageSizes, (std::vector<QSizeF>{QSizeF(A4WidthPoints, A4HeightPoints)}));
}

// The settings are landscape first, then the margin in millimetres. At least two pages are
// demanded so that the size is also checked on a page after the first, and the A4 width and height
// must have changed places on all of them.
TEST_F(PdfExport, LandscapeTurnsThePage) {
    TRecordingPdfLibrary* recorder = nullptr;
    const auto pdf = Build(LongTable(30), recorder, {true, 20});
    ASSERT_GE(recorder->PageSizes.size(), 2u);
    for (const QSizeF& size : recorder->PageSizes)
        EXPECT_EQ(size, QSizeF(A4HeightPoints, A4WidthPoints));
}

// The smaller side of the content area decides. Upright with margins of 95 the width left is 210 -
// 190 = 20 mm, under an inch of 25.4, while 90 leaves 30 mm. Landscape with 95 has 107 mm of width
// but only 20 mm of height, and 130 would make the height negative.
TEST_F(PdfExport, MarginsMustLeaveAnInchForTheContent) {
    const QString target = Path(QStringLiteral("out.pdf"));
    const struct {
        double Margin;
        bool Landscape;
        bool Works;
    } cases[] = {{95, false, false}, {90, false, true}, {95, true, false}, {130, true, false}, {0, false, true}};
    for (const auto& c : cases) {
        // Without this, a file exported by an earlier case would still be there and the check that
        // a rejected margin leaves no file would fail.
        QFile::remove(target);
        TVeskImages images(QString(), false);
        try {
            ExportPdf(QStringLiteral("Short."), QString(), target, images, {c.Landscape, c.Margin}, TMarkdownTheme());
            EXPECT_TRUE(c.Works) << c.Margin;
            EXPECT_TRUE(ReadFile(target).startsWith("%PDF-")) << c.Margin;
        } catch (const EVeskPdfError& error) {
            EXPECT_FALSE(c.Works) << c.Margin;
            EXPECT_EQ(error.Message(), QStringLiteral("Die Seitenränder lassen zu wenig Platz für den Inhalt."));
            EXPECT_FALSE(QFileInfo::exists(target)) << c.Margin;
        }
    }
}

// Each case refuses one step and expects the step's name, a colon and the library's text.
// LongTable makes the export run through the page steps as well, and the last two cases fail only
// after all pages are done, when the target must still be untouched.
TEST_F(PdfExport, FailedStepsNameTheStepAndLeaveTheTargetAlone) {
    const QString target = Path(QStringLiteral("existing.pdf"));
    const struct {
        const char* Call;
        QString Message;
    } cases[] = {
        {"SetOnErrorProc", QStringLiteral("PDF-Fehlerbehandlung: refused")},
        {"CreateNewPdf", QStringLiteral("PDF erstellen: refused")},
        {"SetMetaConvFlags", QStringLiteral("EMF-Konvertierung einstellen: refused")},
        {"Append", QStringLiteral("PDF-Seite anlegen: refused")},
        {"SetPageWidth", QStringLiteral("Seitenbreite: refused")},
        {"SetPageHeight", QStringLiteral("Seitenhöhe: refused")},
        {"SetPageCoords", QStringLiteral("Seitenkoordinaten: refused")},
        {"InsertMetafile", QStringLiteral("Druckseite übernehmen: refused")},
        {"EndPage", QStringLiteral("PDF-Seite abschließen: refused")},
        {"CloseFile", QStringLiteral("PDF abschließen: refused")},
        {"GetBuffer", QStringLiteral("Der PDF-Writer hat kein PDF ausgegeben.")},
    };
    for (const auto& c : cases) {
        // Written anew for every case, so that a case which damages the file cannot spoil the next
        // one.
        ASSERT_TRUE(WriteFile(target, "old contents"));
        TVeskImages images(QString(), false);
        const QString call = QLatin1String(c.Call);
        EXPECT_ERROR_MESSAGE(EVeskPdfError, c.Message,
                             ExportPdf(LongTable(60), QString(), target, images, DefaultPageSettings(),
                                       TMarkdownTheme(),
                                       [&call] { return std::make_unique<TRecordingPdfLibrary>(call); }))
            << c.Call;
        EXPECT_EQ(ReadFile(target), QByteArray("old contents")) << c.Call;
    }
}

// The scale is taken from the frame itself, so the test holds for whatever factor the line leads
// to: a frame 1071 pixels wide gives 642.5 / 1071, about 0.6, and must then be about 971.3 / 0.6 =
// 1619 tall. The placement stays the content area, so both directions shrink by the same factor
// and nothing is distorted.
TEST_F(PdfExport, WideContentIsShrunkAndPagesGrowLonger) {
    TRecordingPdfLibrary* recorder = nullptr;
    std::vector<QRect> frames;
    const QString longLine = QStringLiteral("```\n") + QString(400, QLatin1Char('x')) + QStringLiteral("\n```\n");
    TVeskImages images(QString(), false);
    const auto pdf = BuildPdf(longLine, QString(), TMarkdownTheme(), images, DefaultPageSettings(), [&recorder] {
        auto library = std::make_unique<TRecordingPdfLibrary>();
        recorder = library.get();
        return library;
    });
    ASSERT_EQ(recorder->Frames.size(), 1u);
    const double contentWidthPixels = (A4WidthPoints - 2 * Margin20) / 0.75;
    const double contentHeightPixels = (A4HeightPoints - 2 * Margin20) / 0.75;
    const QRect frame = recorder->Frames[0];
    // The 100 extra pixels make sure that the line really widened the frame, as rounding up to
    // whole pixels alone adds less than one.
    ASSERT_GT(frame.width(), contentWidthPixels + 100);
    const double scale = contentWidthPixels / frame.width();
    EXPECT_NEAR(frame.height(), contentHeightPixels / scale, 2);
    EXPECT_NEAR(recorder->Placements[0].width(), A4WidthPoints - 2 * Margin20, 0.75);
    EXPECT_NEAR(recorder->Placements[0].height(), A4HeightPoints - 2 * Margin20, 0.75);
}

// One line of 10,000 pixels (a minified script in a code block) shrinks the page only to 60 %, so that the
// text stays readable; the rest of the line is cut off at the right margin.
TEST_F(PdfExport, AVeryWideLineShrinksThePagesOnlyToSixtyPercent) {
    TRecordingPdfLibrary* recorder = nullptr;
    const QString markdown =
        QStringLiteral("Text.\n\n```\n") + QString(1200, QLatin1Char('x')) + QStringLiteral("\n```\n\nMore text.\n");
    const auto pdf = Build(markdown, recorder);
    ASSERT_EQ(recorder->Frames.size(), 1u);
    const double contentWidthPixels = (A4WidthPoints - 2 * Margin20) / 0.75;
    const double contentHeightPixels = (A4HeightPoints - 2 * Margin20) / 0.75;
    const QRect frame = recorder->Frames[0];
    // With 20 mm margins this is 642.5 / 0.6 = 1070.9, rounded up to 1071 pixels. A frame as wide
    // as the line would be many times that.
    EXPECT_EQ(frame.width(), int(std::ceil(contentWidthPixels / 0.6))) << "the frame ends at the right margin";
    EXPECT_NEAR(frame.height(), contentHeightPixels / 0.6, 2);
    EXPECT_NEAR(recorder->Placements[0].width(), A4WidthPoints - 2 * Margin20, 0.75);
}

// A table wider than the page is shrunk until every column fits, below the floor that keeps a long code line
// readable; such a line beside it is still cut at the right margin.
TEST_F(PdfExport, AWideTableShrinksUntilAllItsColumnsFit) {
    if (!HasTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "poppler-utils are not installed";
    // One header row, the rule and one body row. Numbers are padded to two digits, so that the
    // search for "col01" cannot also hit "col10" and each cell text is found exactly once.
    const auto table = [](int columns) {
        QString header = QStringLiteral("|");
        QString rule = QStringLiteral("|");
        QString row = QStringLiteral("|");
        for (int i = 1; i <= columns; ++i) {
            header += FormatText(QStringLiteral(" col%.2d |"), {int64_t(i)});
            rule += QStringLiteral("---|");
            row += FormatText(QStringLiteral(" v%.2d |"), {int64_t(i)});
        }
        return header + u'\n' + rule + u'\n' + row + u'\n';
    };
    const QString codeLine = QStringLiteral("\n```\n") + QString(1200, QLatin1Char('x')) + QStringLiteral("\n```\n");
    const struct {
        int Columns;
        bool WithCodeLine;
    } cases[] = {{14, false}, {24, false}, {24, true}};
    // 14 and 24 columns test two degrees of shrinking. The third case adds the long code line to
    // see that the table still gets the smaller scale it needs while the line does not pull the
    // scale down further.
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatText(QStringLiteral("%d columns%s"), {int64_t(c.Columns), c.WithCodeLine ? " and code" : ""})
                         .toStdString());
        const QString markdown = QStringLiteral("# Wide\n\n") + table(c.Columns) + (c.WithCodeLine ? codeLine : "");
        const QString file = Path(QStringLiteral("wide.pdf"));
        TVeskImages images(QString(), false);
        ExportPdf(markdown, Path(QStringLiteral("wide.md")), file, images, DefaultPageSettings(), TMarkdownTheme());
        int exitCode = 0;
        const QString text =
            QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, exitCode));
        EXPECT_EQ(exitCode, 0);
        for (int i = 1; i <= c.Columns; ++i) {
            EXPECT_EQ(text.count(FormatText(QStringLiteral("col%.2d"), {int64_t(i)})), 1) << i;
            EXPECT_EQ(text.count(FormatText(QStringLiteral("v%.2d"), {int64_t(i)})), 1) << i;
        }
        if (c.WithCodeLine) {
            // No other text in the document contains an x, neither the heading nor the cells, so
            // this counts the characters of the code line alone. The lower limit shows that the
            // line was painted, the upper one that its end was left out.
            const qsizetype shown = text.count(QLatin1Char('x'));
            EXPECT_GT(shown, 100);
            EXPECT_LT(shown, 1200) << "the code line is cut at the margin";
        }
    }
}

// The picture is 2000 pixels wide and the content area about 642.5, so the frame may be at most
// 643 pixels wide, which is the size of a page that is not shrunk at all.
TEST_F(PdfExport, LargeImagesAreScaledToTheContentWidth) {
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("wide.png")), PngBytes(2000, 100)));
    TRecordingPdfLibrary* recorder = nullptr;
    const auto pdf = Build(QStringLiteral("![wide](wide.png)\n"), recorder);
    ASSERT_EQ(recorder->Frames.size(), 1u);
    // Unscaled, the image would widen the frame to 2000 pixels and shrink the page.
    EXPECT_LE(recorder->Frames[0].width(), std::ceil((A4WidthPoints - 2 * Margin20) / 0.75));
}

// A laid-out document made by hand: a table whose header row reads "Header Row", with rows of 30 down
// to the given number of rows.
IMarkdownDisplayListPtr TableList(int rows) {
    // All runs and lines share this one node. The planner gathers a table from the horizontal
    // lines of a table node, so separate nodes would give no table with rows and no repeated
    // header.
    auto table = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Table);
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create(QStringLiteral("DejaVu Sans"), 16, false, false);
    std::vector<IDisplayItemPtr> items;
    // Row 0 is the header and comes on top of the requested rows, so 8 gives nine runs. Text keeps
    // 5 pixels away from both row edges, which means that a page break on a grid line never
    // touches it.
    for (int row = 0; row <= rows; ++row) {
        const float top = row * 30.0f;
        const QString text = row == 0 ? QStringLiteral("Header Row") : QStringLiteral("Row %1").arg(row);
        items.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(10, top + 5, 200, top + 25), table, text,
                                                          font, 0xFF000000, 15, 0));
    }
    // One more line than there are rows, because the last row needs its lower edge: for 8 rows the
    // ten lines run from 0 to 270, which is also the height of the list.
    for (int row = 0; row <= rows + 1; ++row) {
        const float y = row * 30.0f;
        items.push_back(std::make_shared<TDisplayLine>(TLayoutRectF::Create(0, y, 300, y + 1), table,
                                                       TLayoutPointF::Create(0, y), TLayoutPointF::Create(300, y),
                                                       0xFF000000, 1.0f));
    }
    const float height = (rows + 1) * 30.0f;
    return std::make_shared<TMarkdownDisplayList>(
        items,
        std::vector<TLayoutBlockInfo>{TLayoutBlockInfo::Create(0, static_cast<int>(items.size()), 0, height, 0, 0)},
        300.0f, 300.0f, height, std::vector<int>{0});
}

// The PDF of planned pages of a hand-made list, each page 100 layout pixels tall.
QByteArray PdfOfList(const IMarkdownDisplayListPtr& list, const std::vector<TVeskPageRange>& pages,
                     IVeskPdfLibrary& pdf) {
    // The calls must keep this order: a PDF has to be created before pages are added, and closed
    // before its bytes are taken. The checks are EXPECT because a fatal gtest assertion cannot be
    // used in a function that returns a value.
    TVeskImages images(QString(), false);
    EXPECT_TRUE(pdf.CreateNewPdf());
    // The last two numbers fit the hand-made lists, which are 300 wide, and the page height of 100
    // that the ranges were planned for; a caller that plans with another height would no longer
    // match them.
    AppendPdfPages(pdf, list, pages, images, {A4WidthPoints, A4HeightPoints, Margin20, 1.0f, 300, 100});
    EXPECT_TRUE(pdf.CloseFile());
    return pdf.GetBuffer();
}

TEST_F(PdfExport, PopplerSeesA4PagesAndTheRepeatedHeader) {
    if (!HasTool(QStringLiteral("pdfinfo")) || !HasTool(QStringLiteral("pdftotext")) ||
        !HasTool(QStringLiteral("qpdf")))
        GTEST_SKIP() << "poppler-utils or qpdf are not installed";
    const IMarkdownDisplayListPtr list = TableList(8);
    // The document may be null here, since tables are found from the lines in the list. The header
    // of 30 is less than half of the page of 100, so it is repeated and leaves 70 under it, enough
    // for two rows of 30.
    const std::vector<TVeskPageRange> pages = PlanPageRanges(*list, nullptr, 100, 20);
    ASSERT_GE(pages.size(), 3u);
    ASSERT_TRUE(pages[1].HasHeader());
    TVeskQtPdfLibrary pdf;
    const QString file = Path(QStringLiteral("table.pdf"));
    ASSERT_TRUE(WriteFile(file, PdfOfList(list, pages, pdf)));

    int exitCode = 0;
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {file}, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       595.276 x 841.89 pts (A4)"))) << info.toStdString();
    // The line end belongs to the search text, so that 4 pages are not also found in a count of
    // 40.
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           %1\n").arg(pages.size()))) << info.toStdString();
    RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, exitCode);
    EXPECT_EQ(exitCode, 0);
    // Starts at page 2, because the first page shows the header as an ordinary row. The first and
    // last page options are set to the same number, so the text is that of one page and must begin
    // with the header.
    for (int page = 2; page <= static_cast<int>(pages.size()); ++page) {
        const QString text =
            QString::fromUtf8(RunTool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), file, QStringLiteral("-")},
                                      exitCode));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Header Row\n"))) << page << ": " << text.toStdString();
    }
}

TEST_F(PdfExport, PopplerChecksTheExportOfALongTable) {
    if (!HasTool(QStringLiteral("pdfinfo")) || !HasTool(QStringLiteral("qpdf")))
        GTEST_SKIP() << "poppler-utils or qpdf are not installed";
    for (const bool landscape : {false, true}) {
        TRecordingPdfLibrary* recorder = nullptr;
        // The page count comes from a separate build of the same Markdown and settings, and the
        // exported file must agree with it. The temporary PDF is gone at the end of this statement
        // and the recorder with it, so recorder must not be read afterwards.
        const int expectedPages = Build(LongTable(120), recorder, {landscape, 20})->GetPageCount();
        ASSERT_GT(expectedPages, 2);
        const QString file = Path(QStringLiteral("long.pdf"));
        TVeskImages images(QString(), false);
        ExportPdf(LongTable(120), Path(QStringLiteral("long.md")), file, images, {landscape, 20}, TMarkdownTheme());
        int exitCode = 0;
        const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {file}, exitCode));
        EXPECT_TRUE(info.contains(landscape ? QStringLiteral("Page size:       841.89 x 595.276 pts (A4)")
                                            : QStringLiteral("Page size:       595.276 x 841.89 pts (A4)")))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Pages:           %1\n").arg(expectedPages))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Title:           long\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Creator:         Quorvel.Vesk\n"))) << info.toStdString();
        RunTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, exitCode);
        EXPECT_EQ(exitCode, 0);
        // Moves on to the next orientation instead of skipping, since a skip would leave the test
        // and drop the checks that need only pdfinfo and qpdf.
        if (!HasTool(QStringLiteral("pdftotext")))
            continue;
        // Page 2 starts with the repeated header row, and every row is in the file's text once: no row of a
        // neighbouring page hides under a page's clip.
        const QString page2 =
            QString::fromUtf8(RunTool(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"),
                                       QStringLiteral("2"), file, QStringLiteral("-")},
                                      exitCode));
        EXPECT_TRUE(page2.startsWith(QStringLiteral("No\n"))) << page2.toStdString();
        const QString all =
            QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, exitCode));
        // The line end after the number keeps "item 1" from matching "item 10" or "item 120". The
        // rows are spread over the table to reach its start, middle and end.
        for (const int row : {1, 40, 80, 120})
            EXPECT_EQ(all.count(QStringLiteral("item %1\n").arg(row)), 1) << row;
    }
}

// Inline formulas keep to their lines: a list of 120 items and a page of running text, each line with a
// formula, take at most one page more than the same text without formulas, and no line is cut at a page
// edge (a cut line is painted on both pages, so that its text would be in the PDF twice). A short paragraph
// with a formula is one page.
TEST_F(PdfExport, InlineFormulasKeepTheirLinesWhole) {
    if (!HasTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "poppler-utils are not installed";
    // Makes the same text with or without formulas, so that the two page counts differ only by
    // what the formulas do to the lines. For 7 the varying part is "$x_{7}$" or plain "x7". The
    // number of entries, 120 or 60, is repeated in the checking loop below and must be changed in
    // both places.
    const auto document = [](bool formulas, bool list) {
        QString markdown = QStringLiteral("# Samples\n\n");
        for (int i = 1; i <= (list ? 120 : 60); ++i) {
            const QString formula = formulas ? FormatText(QStringLiteral("$x_{%d}$"), {int64_t(i)})
                                             : FormatText(QStringLiteral("x%d"), {int64_t(i)});
            markdown +=
                list ? FormatText(QStringLiteral("- %s is sample number %d of the data set\n"), {formula, int64_t(i)})
                     : FormatText(QStringLiteral("Paragraph %d of running text holds %s among words that "
                                                 "fill the line of the page.\n\n"),
                                  {int64_t(i), formula});
        }
        return markdown;
    };
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "paragraphs");
        TRecordingPdfLibrary* recorder = nullptr;
        const int plainPages = Build(document(false, list), recorder)->GetPageCount();
        const QString markdown = document(true, list);
        const int pages = Build(markdown, recorder)->GetPageCount();
        EXPECT_GE(pages, plainPages);
        EXPECT_LE(pages, plainPages + 1);
        const QString file = Path(QStringLiteral("formulas.pdf"));
        TVeskImages images(QString(), false);
        ExportPdf(markdown, Path(QStringLiteral("formulas.md")), file, images, DefaultPageSettings(), TMarkdownTheme());
        int exitCode = 0;
        const QString text =
            QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, exitCode));
        EXPECT_EQ(text.count(QStringLiteral("Samples")), 1);
        // The phrase has fixed words on both sides of the number, so 1 does not match 11. A count
        // of 2 means that a line was painted on two pages, and 0 that it was lost or torn apart.
        for (int i = 1; i <= (list ? 120 : 60); ++i) {
            const QString line = list ? FormatText(QStringLiteral("sample number %d of"), {int64_t(i)})
                                      : FormatText(QStringLiteral("Paragraph %d of"), {int64_t(i)});
            EXPECT_EQ(text.count(line), 1) << line.toStdString();
        }
    }
    TRecordingPdfLibrary* recorder = nullptr;
    EXPECT_EQ(
        Build(QStringLiteral("A short paragraph with $\\frac{a}{b} + x_{1}^{2}$ in it."), recorder)->GetPageCount(), 1);
}

// Pixels of the picture within tolerance of an ARGB colour in every channel.
int PixelsNear(const QImage& image, uint32_t color, int tolerance) {
    // Compares red, green and blue only; alpha plays no part. The tolerance is inclusive: for a
    // red of 200 and a tolerance of 40, values from 160 to 240 count. The three comparisons give
    // one bool, which adds 0 or 1.
    const QColor wanted = QColor::fromRgba(color);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - wanted.red()) <= tolerance &&
                     std::abs(pixel.green() - wanted.green()) <= tolerance &&
                     std::abs(pixel.blue() - wanted.blue()) <= tolerance;
        }
    }
    return count;
}

TEST_F(PdfExport, CodeBlocksAreColouredAndDiffLinesHaveTheirBackgrounds) {
    if (!HasTool(QStringLiteral("pdftoppm")))
        GTEST_SKIP() << "poppler-utils are not installed";
    // The export registers the built-in highlighters itself.
    THighlighterRegistry::Clear();
    const QString markdown =
        QStringLiteral("```pascal\nbegin begin begin end;\n```\n\n```diff\n+added line\n-removed line\n```\n");
    const QString file = Path(QStringLiteral("code.pdf"));
    TVeskImages images(QString(), false);
    // The dark theme is passed on purpose: the colours checked below are those of the light theme,
    // so the test fails if the export takes over the caller's theme.
    ExportPdf(markdown, Path(QStringLiteral("code.md")), file, images, DefaultPageSettings(),
              TMarkdownTheme::CreateDark());
    int exitCode = 0;
    // At 96 dots per inch a pixel is 0.75 points, the size of a layout pixel on a page that is not
    // shrunk. The tool adds the page number to the given name, which makes "page-1.png".
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), file, Path(QStringLiteral("page"))},
            exitCode);
    ASSERT_EQ(exitCode, 0);
    const QImage page(Path(QStringLiteral("page-1.png")));
    ASSERT_FALSE(page.isNull());
    // Pages are always light, whatever the screen's theme.
    const TMarkdownTheme light = TMarkdownTheme::CreateLight();
    // Letters are thin and their edges blend into the background, so few pixels have the full
    // keyword colour; hence the wide tolerance and the low count. The line backgrounds are flat
    // areas and are held to a tolerance of 2 and more than 1000 pixels.
    EXPECT_GT(PixelsNear(page, light.GetTokenColor(TSyntaxTokenKind::Keyword), 24), 20);
    EXPECT_GT(PixelsNear(page, light.DiffInsertedBackgroundColor(), 2), 1000);
    EXPECT_GT(PixelsNear(page, light.DiffDeletedBackgroundColor(), 2), 1000);
}

// A picture that does not fit below the text starts the next page whole: not one row of it is left at the
// foot of the page before, also when a code line wider than the page scales the page down by an uneven
// factor. The code line's grey box reaches as far as its last character.
TEST_F(PdfExport, APictureStartsItsPageWholeAndCodeStaysOnItsBackground) {
    if (!HasTool(QStringLiteral("pdftoppm")))
        GTEST_SKIP() << "poppler-utils are not installed";
    // Exports the Markdown and gives back its pages as pictures, in order. Pages are looked up as
    // name-1.png, name-2.png and so on until one is missing. The tool pads numbers with zeros from
    // ten pages on, so documents must stay shorter than that, and each call needs its own name or
    // pages left from an earlier call could be picked up.
    const auto exportPages = [this](const QString& name, const QString& markdown) {
        const QString file = Path(name + QStringLiteral(".pdf"));
        TVeskImages images(Path(name + QStringLiteral(".md")), false);
        ExportPdf(markdown, Path(name + QStringLiteral(".md")), file, images, DefaultPageSettings(),
                  TMarkdownTheme::CreateLight());
        int exitCode = 0;
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), file, Path(name)}, exitCode);
        EXPECT_EQ(exitCode, 0);
        std::vector<QImage> pages;
        for (int page = 1; QFileInfo::exists(Path(FormatText(QStringLiteral("%s-%d.png"), {name, page}))); ++page)
            pages.emplace_back(Path(FormatText(QStringLiteral("%s-%d.png"), {name, page})));
        return pages;
    };
    // 1400 pixels are more than the 971 or so that a page holds at full size, so the second page
    // can show the picture whole only at a reduced scale. The plain red occurs nowhere else in the
    // document, which lets the pixel count tell where the picture is.
    QImage picture(300, 1400, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(Path(QStringLiteral("tall.png")), "PNG"));
    QString markdown = QStringLiteral("```\n") + QString(150, u'x') + QStringLiteral("\n```\n\n");
    for (int i = 0; i < 60; ++i)
        markdown += QStringLiteral("Paragraph with enough words to fill a line of the exported page.\n\n");
    const std::vector<QImage> pictured =
        exportPages(QStringLiteral("picture"), markdown + QStringLiteral("![tall](tall.png)\n"));
    ASSERT_EQ(pictured.size(), 2u);
    const uint32_t red = 0xFFC81E1E;
    EXPECT_EQ(PixelsNear(pictured[0], red, 40), 0) << "a strip of the picture is on the first page";
    EXPECT_GT(PixelsNear(pictured[1], red, 40), 10000);

    const std::vector<QImage> coded = exportPages(
        QStringLiteral("code"), QStringLiteral("Text.\n\n```\n") + QString(100, u'x') + QStringLiteral("\n```\n"));
    ASSERT_EQ(coded.size(), 1u);
    // rgb() sets alpha to 255, as in the opaque page pixels, so the two values can be compared
    // directly.
    const QRgb grey = QColor::fromRgba(TMarkdownTheme::CreateLight().CodeBackgroundColor()).rgb();
    int boxRight = -1;
    int textRight = -1;
    // Finds the rightmost pixel that has exactly the box colour and the rightmost dark one.
    // Blended edge pixels that are neither are passed over. The word above the code block is dark
    // too, but it ends far to the left of 100 characters and does not change the result.
    for (int y = 0; y < coded[0].height(); ++y)
        for (int x = 0; x < coded[0].width(); ++x) {
            const QRgb pixel = coded[0].pixel(x, y);
            if (pixel == grey)
                boxRight = std::max(boxRight, x);
            else if (qGray(pixel) < 100)
                textRight = std::max(textRight, x);
        }
    ASSERT_GT(boxRight, 0);
    EXPECT_LE(textRight, boxRight);
}

// Five pages, each showing its own number.
std::unique_ptr<TRecordingPdfLibrary> FivePages(const QString& failingCall = {}) {
    // The ranges are set by hand and the list has no blocks, so the planner is not involved. Text
    // 10 to 30 below the top of each range of 100 lies well inside its own page. The PDF is
    // returned unclosed, and failingCall should name a step that comes later, such as DeletePage
    // or PrintPdf, as the pages are built through the same library.
    auto node = MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph);
    const TMarkdownFontStyle font = TMarkdownFontStyle::Create(QStringLiteral("DejaVu Sans"), 16, false, false);
    std::vector<IDisplayItemPtr> items;
    std::vector<TVeskPageRange> pages;
    for (int page = 0; page < 5; ++page) {
        const float top = page * 100.0f;
        items.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF::Create(0, top + 10, 100, top + 30), node,
                                                          QStringLiteral("Page %1").arg(page + 1), font, 0xFF000000, 15,
                                                          0));
        TVeskPageRange range;
        range.Top = top;
        range.Bottom = top + 100;
        pages.push_back(range);
    }
    auto list = std::make_shared<TMarkdownDisplayList>(items, std::vector<TLayoutBlockInfo>(), 300.0f, 100.0f, 500.0f,
                                                       std::vector<int>());
    auto pdf = std::make_unique<TRecordingPdfLibrary>(failingCall);
    TVeskImages images(QString(), false);
    EXPECT_TRUE(pdf->CreateNewPdf());
    AppendPdfPages(*pdf, list, pages, images, {A4WidthPoints, A4HeightPoints, Margin20, 1.0f, 300, 100});
    return pdf;
}

// Keeping pages 2 to 3 of five removes 5 and 4, then 1. Going from the end keeps the remaining
// numbers valid: with page 1 removed first, the old page 4 would have become page 3. Output goes
// to a PDF file, so no real printer is needed, and the job is named after the file without its
// folder.
TEST_F(PdfExport, PrintingAPageRangeDeletesTheOtherPagesFromTheEnd) {
    const auto pdf = FivePages();
    ASSERT_EQ(pdf->GetPageCount(), 5);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = Path(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(file);
    PrintPdfPages(*pdf, printer, 2, 3, QStringLiteral("/docs/notes.md"));
    EXPECT_EQ(pdf->DeletedPages, (std::vector<int>{5, 4, 1}));
    EXPECT_EQ(printer.docName(), QStringLiteral("notes.md"));
    ASSERT_TRUE(ReadFile(file).startsWith("%PDF-"));
    if (!HasTool(QStringLiteral("pdftotext")))
        GTEST_SKIP() << "poppler-utils are not installed";
    int exitCode = 0;
    const QString text = QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}, exitCode));
    // pdftotext ends each page with a form feed, so two of them mean two printed pages.
    EXPECT_EQ(text.count(QLatin1Char('\f')), 2) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Page 2\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3\n"))) << text.toStdString();
}

TEST_F(PdfExport, PrintingEverythingDeletesNothingAndFailuresNameTheStep) {
    {
        const auto pdf = FivePages();
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path(QStringLiteral("all.pdf")));
        // A range of 0 to 0 stands for the whole document, so all five pages go to the printer.
        PrintPdfPages(*pdf, printer, 0, 0, QString());
        EXPECT_TRUE(pdf->DeletedPages.empty());
        EXPECT_TRUE(ReadFile(Path(QStringLiteral("all.pdf"))).startsWith("%PDF-"));
    }
    const struct {
        const char* Call;
        QString Message;
    } cases[] = {{"DeletePage", QStringLiteral("Druckbereich auswählen: refused")},
                 {"PrintPdf", QStringLiteral("Dokument drucken: refused")}};
    for (const auto& c : cases) {
        const auto pdf = FivePages(QLatin1String(c.Call));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path(QStringLiteral("failed.pdf")));
        // The range 1 to 1 makes both failures reachable: four pages have to be deleted, so
        // DeletePage is called, and when that works, PrintPdf follows.
        EXPECT_ERROR_MESSAGE(EVeskPdfError, c.Message, PrintPdfPages(*pdf, printer, 1, 1, QString())) << c.Call;
    }
}

// A target that cannot be written fails with its own reason, for the export and for printing into a file;
// an ordinary user runs each (the superuser may write anywhere).
TEST_F(PdfExport, UnwritableTargetsFailWithTheirReasonAndWithoutAFile) {
    using namespace Lumora::Testing;
    // A temporary folder is open to its owner alone. Another user could not even enter it, and the
    // missing folder would then be reported as a denied access.
    ASSERT_EQ(::chmod(QFile::encodeName(FFolder.path()).constData(), 0755), 0);
    const QString locked = Path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Reading and entering stay allowed, but no file can be created, not even by the owner. This
    // keeps the case valid when the tests run as an ordinary user.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const auto pdf = FivePages();
    const struct {
        const char* Name;
        QString Target;
        QString Reason;
    } cases[] = {
        {"missing folder", Path(QStringLiteral("no/such/folder/out.pdf")), QStringLiteral("Den Ordner gibt es nicht.")},
        {"folder without write right", locked + QStringLiteral("/out.pdf"), QStringLiteral("Zugriff verweigert.")},
    };
    // If the process cannot switch users, it runs the attempts under its own ids.
    const uid_t user = CanActAsOtherUsers() ? TesterId : ::geteuid();
    const gid_t group = CanActAsOtherUsers() ? TesterGroupId : ::getegid();
    for (const auto& c : cases) {
        // The callback returns 0 only when the expected exception was caught, and 1 when the
        // export went through, so the exit code tells whether it failed and the message tells why.
        // An exception of another type is not caught here.
        const TChildRun exported = RunAsUser(user, group, {}, [&](QString& message) {
            TVeskImages images(QString(), false);
            try {
                ExportPdf(QStringLiteral("x"), QString(), c.Target, images, DefaultPageSettings(), TMarkdownTheme());
            } catch (const EVeskPdfError& error) {
                message = error.Message();
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(exported.ExitCode, 0) << c.Name;
        // The writer may name the folder after the reason.
        EXPECT_TRUE(exported.Message.startsWith(u'"' + c.Target + QStringLiteral("\": ") + c.Reason))
            << c.Name << ": " << exported.Message.toStdString();
        const TChildRun printed = RunAsUser(user, group, {}, [&](QString& message) {
            QPrinter printer;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(c.Target);
            try {
                // The whole document is printed, so no page is deleted and the same PDF can serve
                // both cases.
                PrintPdfPages(*pdf, printer, 0, 0, QString());
            } catch (const EVeskPdfError& error) {
                message = error.Message();
                return 0;
            }
            return 1;
        });
        EXPECT_EQ(printed.ExitCode, 0) << c.Name;
        // Printing puts the step's name first and leaves the path without quotes, unlike the
        // export, and the text has to match to the end.
        EXPECT_EQ(printed.Message, QStringLiteral("Dokument drucken: ") + c.Target + QStringLiteral(": ") + c.Reason)
            << c.Name;
        EXPECT_FALSE(QFileInfo::exists(c.Target)) << c.Name;
    }
}

} // namespace
