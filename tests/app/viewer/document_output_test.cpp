/*
 * Runs the viewer's export, print and copy commands through the main window's actions and inspects
 * the files, the clipboard and the messages they produce. Scripted prompts take the place of
 * dialogs: a test queues file names or search text before it triggers an action, and reads the
 * recorded messages afterwards. Results are checked right after trigger() returns, so the commands
 * have to be finished by then. One case calls the output function directly in a child process, to
 * write as another user.
 */
#include "app/common/document/document_output.h"
#include "app/common/export/html_clipboard.h"
#include "app/common/export/printing.h"
#include "app/common/files/errors.h"
#include "tests/support/other_users.h"
#include "vesk_test_support.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Vesk::Testing {
namespace {

// Opens the warning about images; the image's address, a colon and the reason follow, as in
// "missing.png: ".
const QString ImageWarningsHead = QStringLiteral("Folgende Bilder konnten nicht übernommen werden:\n\n");

class DocumentOutputTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // The print test installs a function that refers to its local variables, so it must be gone
    // before another test prints.
    void TearDown() override { SetPrintSetup({}); }

    QString Fixture(const QString& name, const QByteArray& text) {
        const QString path = FAppData.FilePath(name);
        WriteFile(path, text);
        return path;
    }

    TAppDataScope FAppData;
};

// Counts the page objects in the raw file. The lookahead leaves out the page tree's "/Type
// /Pages", so a one-page PDF gives 1 and not 2. Latin-1 turns each byte into one character, so
// binary streams do not upset the search.
int PdfPageCount(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

TEST_F(DocumentOutputTest, ExportWritesHtmlAndPdfAndListsTheImagesItCouldNotTake) {
    const QString source = Fixture(QStringLiteral("Notes.md"), "# Notes\n\nSee ![pic](missing.png) here.\n");
    auto form = StartMain(source);
    const QString missingWarning = ImageWarningsHead + QStringLiteral("missing.png: ");

    const QString html = FAppData.FilePath(QStringLiteral("out.html"));
    // Filled beforehand to show that an export replaces the file: the result must start with the
    // doctype.
    WriteFile(html, "old contents");
    form->Prompts().SaveNames.push_back(html);
    form->acSaveAs->trigger();
    const QString written = QString::fromUtf8(ReadFile(html));
    EXPECT_TRUE(written.startsWith(QStringLiteral("<!DOCTYPE html>"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("<title>Notes</title>")));
    EXPECT_TRUE(written.contains(QStringLiteral("Notes</h1>")));
    // The missing image leaves an empty source in place of its address.
    EXPECT_TRUE(written.contains(QStringLiteral("src=\"\"")));
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_TRUE(form->Prompts().Messages[0].Text.startsWith(missingWarning))
        << form->Prompts().Messages[0].Text.toStdString();
    EXPECT_EQ(form->Prompts().Messages[0].Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Gespeichert: ") + html);
    EXPECT_FALSE(form->Busy());

    // No extension with the PDF filter: a PDF named after the choice.
    form->Prompts().Messages.clear();
    form->Prompts().SaveNames.push_back(FAppData.FilePath(QStringLiteral("out")));
    form->Prompts().SaveFilter = 0;
    form->acSaveAs->trigger();
    const QByteArray pdf = ReadFile(FAppData.FilePath(QStringLiteral("out.pdf")));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(PdfPageCount(pdf), 1);
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_TRUE(form->Prompts().Messages[0].Text.startsWith(missingWarning));

    // A refused extension writes nothing.
    form->Prompts().Messages.clear();
    form->Prompts().SaveNames.push_back(FAppData.FilePath(QStringLiteral("out.txt")));
    form->acSaveAs->trigger();
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text, QStringLiteral("Bitte .pdf oder .html als Dateiendung verwenden."));
    EXPECT_FALSE(QFileInfo::exists(FAppData.FilePath(QStringLiteral("out.txt"))));
}

TEST_F(DocumentOutputTest, AFailedHtmlWriteIsReportedAndClearsBusy) {
    auto form = StartMain(Fixture(QStringLiteral("Notes.md"), "# Notes\n"));
    const QString unwritable = FAppData.FilePath(QStringLiteral("no-such-folder/out.html"));
    form->Prompts().SaveNames.push_back(unwritable);
    form->acSaveAs->trigger();
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text, u'"' + unwritable + QStringLiteral("\": Den Ordner gibt es nicht."));
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->acSaveAs->isEnabled());

    // A folder the user may not write to, as an ordinary user (the superuser may write anywhere).
    using namespace Lumora::Testing;
    const QString locked = FAppData.FilePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // 0755 lets the other user pass through the data folder; 0555 on the inner one lets anyone
    // enter and list it, but nobody except the superuser create a file in it.
    ASSERT_EQ(::chmod(QFile::encodeName(FAppData.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const QString target = locked + QStringLiteral("/out.html");
    TVeskDocumentJob job;
    job.Markdown = QStringLiteral("# Notes\n");
    job.FileName = FAppData.FilePath(QStringLiteral("Notes.md"));
    const Lumora::TMarkdownTheme theme = Lumora::TMarkdownTheme::CreateLight();
    // The job holds only a pointer, so the theme has to outlive the OutputDocument call below.
    job.Theme = &theme;
    const bool other = CanActAsOtherUsers();
    // Where the test cannot switch users it runs under its own ids. Exit code 0 here means that
    // the write was refused with an EOSError, whose text comes back in message; 1 means that it
    // went through.
    const TChildRun run =
        RunAsUser(other ? TesterId : ::geteuid(), other ? TesterGroupId : ::getegid(), {}, [&](QString& message) {
            try {
                QString warnings;
                OutputDocument(job, TVeskOutputKind::Html, target, warnings);
            } catch (const EOSError& error) {
                message = error.Message();
                return 0;
            }
            return 1;
        });
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(
        run.Message,
        u'"' + target +
            QStringLiteral("\": Zugriff verweigert. In den Ordner %1 kann nicht geschrieben werden.").arg(locked));
}

TEST_F(DocumentOutputTest, PrintsTheChosenPagesAndNothingWhenCancelled) {
    QByteArray text = "# Long\n\n";
    // Long enough for at least four pages, so that the range 2 to 3 chosen below is a real part of
    // the document.
    for (int i = 1; i <= 300; ++i)
        text += "Paragraph " + QByteArray::number(i) + " of the long document.\n\n";
    auto form = StartMain(Fixture(QStringLiteral("Long.md"), text));
    const QString output = FAppData.FilePath(QStringLiteral("printed.pdf"));
    int offeredPages = 0;
    bool accept = false;
    QWidget* owner = nullptr;
    // Stands in for the print dialog in both runs. accept is captured by reference, so changing it
    // later turns the same function from cancelling into confirming.
    SetPrintSetup([&](QPrinter& printer, int pageCount, QWidget* parent) {
        offeredPages = pageCount;
        owner = parent;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return accept;
    });

    form->acPrint->trigger();
    // The page count is handed over before the answer is known, so the pages are counted even for
    // a print that is then cancelled.
    EXPECT_GE(offeredPages, 4);
    EXPECT_EQ(owner, form.get());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(form->Prompts().Messages.empty());

    accept = true;
    form->acPrint->trigger();
    // Pages 2 and 3, both ends included.
    EXPECT_EQ(PdfPageCount(ReadFile(output)), 2);
    EXPECT_TRUE(form->Prompts().Messages.empty());
    EXPECT_FALSE(form->Busy());
}

TEST_F(DocumentOutputTest, FormattedCopyPutsHtmlPlainTextAndTheHtmlFormatOnTheClipboard) {
    auto form =
        StartMain(Fixture(QStringLiteral("Code.md"),
                          "# Code\n\nIntro ![web](https://example.invalid/a.png)\n\n```\nlet answer = 42;\n```\n"));
    // Internet images off: the copy must not fetch and says so.
    form->acRemoteImages->trigger();
    // trigger() toggles, so this guards the assumption that the setting was on at the start.
    ASSERT_FALSE(form->acRemoteImages->isChecked());
    form->acCopyAll->trigger();
    const QMimeData* all = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(all, nullptr);
    const QString allHtml = all->html();
    EXPECT_TRUE(allHtml.contains(QStringLiteral("<!--StartFragment-->"))) << allHtml.toStdString();
    EXPECT_TRUE(allHtml.contains(QStringLiteral("Code</h1>")));
    EXPECT_TRUE(all->text().startsWith(QStringLiteral("Code\n"))) << all->text().toStdString();
    EXPECT_TRUE(all->text().contains(QStringLiteral("let answer = 42;")));
    EXPECT_EQ(all->data(HtmlClipboardMimeType), HtmlClipboardData(allHtml));
    ASSERT_EQ(form->Prompts().Messages.size(), 1u);
    EXPECT_EQ(form->Prompts().Messages[0].Text,
              ImageWarningsHead + QStringLiteral("https://example.invalid/a.png: Laden von "
                                                 "Internetbildern ist ausgeschaltet."));

    // A selection inside the code block is copied as a code block.
    form->Prompts().Messages.clear();
    // The find command takes this text and selects the match, which gives the formatted copy its
    // selection.
    form->Prompts().Inputs.push_back(QStringLiteral("answer"));
    form->acFind->trigger();
    ASSERT_EQ(form->MarkdownViewer()->SelectedText(), QStringLiteral("answer"));
    form->acCopyFormatted->trigger();
    const QMimeData* selected = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(), QStringLiteral("answer"));
    // Attributes are left open, and so is white space after the word, as the check is for the pre
    // and code elements around it.
    EXPECT_TRUE(
        selected->html().contains(QRegularExpression(QStringLiteral("<pre [^>]*><code[^>]*>answer\\s*</code>"))))
        << selected->html().toStdString();
    EXPECT_TRUE(form->Prompts().Messages.empty());
    EXPECT_FALSE(form->Busy());
}

} // namespace
} // namespace Vesk::Testing
