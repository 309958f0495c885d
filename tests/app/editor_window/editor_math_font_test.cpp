/*
 * Checks which font a formula is really drawn in by running this test program a second time as a
 * child process. The parent test writes a font configuration and an environment, starts the child
 * with a filter for one disabled test, and judges it by its exit code and the lines it prints.
 * Those printed lines are the only detailed result passed back, so their wording must match on
 * both sides.
 */
#include "app/editor/window/editor_process.h"
#include "editor_window_test_support.h"
#include "lumora/viewer/control/markdown_viewer.h"
#include "lumora/viewer/painting/qt_painter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

// Must equal the suite and test name of the child below. The DISABLED_ prefix keeps an ordinary
// run from executing it.
const QString ChildTest = QStringLiteral("EditorMathFontChild.DISABLED_ReportsTheFamilyItsPreviewDrawsFormulasIn");

// Run only by the test below, in a process whose fonts lack every math font: starts as the editor program
// does, shows a formula in the preview and prints which family really draws it.
TEST(EditorMathFontChild, DISABLED_ReportsTheFamilyItsPreviewDrawsFormulasIn) {
    EnsureApplication();
    // Printed before SetUpEditorProcess, so that it reports the fonts present before the editor's
    // own set-up.
    std::printf("SYSTEM STIX %d\n", int(QFontDatabase::families().contains(QStringLiteral("STIX Math"))));
    SetUpEditorProcess();
    const TAppDataScope appData;
    const QString file = appData.FilePath(QStringLiteral("formula.md"));
    ASSERT_TRUE(WriteFile(file, "$$\n\\sum_{k=1}^{n} k^2\n$$\n"));
    const std::unique_ptr<TVeskEditMain> form = StartEditor({file});
    form->ActionUpdate();
    form->ActionExecute(form->acShowPreview);
    const Lumora::IMarkdownDisplayListPtr list = form->MarkdownViewer()->DisplayList();
    ASSERT_TRUE(list);
    const auto measurer = Lumora::TMarkdownQtPainter::CreateMeasurer();
    for (int i = 0; i < list->ItemCount(); ++i) {
        const auto run = std::dynamic_pointer_cast<Lumora::IDisplayTextRun>(list->Item(i));
        if (run && run->Role() == Lumora::TDisplayTextRunRole::Drawing) {
            // QFontInfo gives the family the font matching settles on, which can differ from the
            // one requested.
            QFont font(measurer->ResolveFamily(run->Font().FamilyName));
            font.setPixelSize(16);
            std::printf("DRAWN IN %s\n", qPrintable(QFontInfo(font).family()));
            break;
        }
    }
    // Written out before the form is destroyed, so a crash during teardown cannot lose the lines.
    std::fflush(stdout);
}

TEST(EditorMathFont, FormulasAreDrawnInTheFontTheEditorCarriesWhenTheSystemHasNone) {
    EnsureApplication();
    QTemporaryDir fonts;
    ASSERT_TRUE(WriteFile(fonts.filePath(QStringLiteral("fonts.conf")),
                          "<?xml version=\"1.0\"?><fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                              fonts.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir></fontconfig>\n"));
    const TAppDataScope appData;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fonts.filePath(QStringLiteral("fonts.conf")));
    environment.insert(QStringLiteral("APPDATA"), appData.Path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With inherited sharding, the child could assign its single test to another shard and run
    // nothing.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(sharding));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + ChildTest});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // Checks the premise first: with a system STIX Math, the next check would prove nothing.
    ASSERT_TRUE(output.contains(QStringLiteral("SYSTEM STIX 0"))) << output.toStdString();
    // The newline ends the name, so a longer family name starting with STIX Math does not match.
    EXPECT_TRUE(output.contains(QStringLiteral("DRAWN IN STIX Math\n"))) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace
} // namespace Vesk::Testing
