#include "vesk_test_support.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

// Pictures of the viewer on the sample document for a person to look at: written only when
// VESK_SCREENSHOT_DIR names a folder. Checks only that the two looks differ where the page is.
TEST(VeskScreenshots, SampleDocumentLightAndDark) {
    const QString folder = qEnvironmentVariable("VESK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VESK_SCREENSHOT_DIR to write screenshots";
    EnsureApplication();
    const TAppDataScope appData;
    TTestMain form({QStringLiteral("vesk"), QStringLiteral(LUMORA_SOURCE_DIR "/resources/sample.md")});
    form.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form.FileName().isEmpty(); }));
    QCoreApplication::processEvents();
    const QImage light = form.grab().toImage();
    form.acDark->trigger();
    QCoreApplication::processEvents();
    const QImage dark = form.grab().toImage();
    ASSERT_TRUE(light.save(QDir(folder).filePath(QStringLiteral("vesk-light.png"))));
    ASSERT_TRUE(dark.save(QDir(folder).filePath(QStringLiteral("vesk-dark.png"))));
    form.Prompts().Inputs.push_back(QStringLiteral("Markdown"));
    form.acFind->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.grab().toImage().save(QDir(folder).filePath(QStringLiteral("vesk-find.png"))));
    const QPoint page(light.width() / 2, light.height() / 2);
    EXPECT_NE(light.pixel(page), dark.pixel(page));
}

} // namespace
} // namespace Vesk::Testing
