#include "lumora/viewer/control/process_setup.h"

#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/viewer/painting/qt_image_decoder.h"

#include "tests/support/test_application.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Lumora {
namespace {

TEST(ProcessSetupTest, InstallsTheFontsAndHooksOnceAndKeepsLaterRegistrations) {
    Testing::EnsureApplication();
    EXPECT_TRUE(IsGlyphOutlinerRegistered());
    EXPECT_TRUE(IsSvgRasterizerRegistered());
    EXPECT_TRUE(IsImageDecoderRegistered());
    // Qt keeps substitutes in lower case.
    EXPECT_EQ(QFont::substitute(QStringLiteral("Consolas")), QStringLiteral("dejavu sans mono"));

    // A program's own decoder registered after the set-up survives a second call.
    bool asked = false;
    RegisterImageDecoder([&asked](const QByteArray&, TMarkdownPixelRaster&) { return asked = true; });
    SetUpProcess();
    TMarkdownPixelRaster raster;
    EXPECT_TRUE(TryDecodeImage("any bytes", raster));
    EXPECT_TRUE(asked);
    RegisterImageDecoder(nullptr);
    RegisterQtImageDecoder();
}

TEST(ProcessSetupTest, ThePointerSourceFollowsTheLogicalPrimaryButton) {
    Testing::EnsureApplication();
    QWidget window;
    window.resize(100, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    EXPECT_FALSE(IsPrimaryButtonDown());
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(IsPrimaryButtonDown());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(IsPrimaryButtonDown());
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_FALSE(IsPrimaryButtonDown()) << "the secondary button";
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(10, 10));
    Testing::ReleaseInputDevices();
}

// A window manager drags a window's frame with the button held outside any of the program's windows, where Qt
// sees no press: the display server knows. The test runs itself again under an X server of its own, where
// xdotool presses the button on the root window.
TEST(ProcessSetupTest, ThePointerSourceAsksTheDisplayServer) {
    if (qEnvironmentVariableIsEmpty("LUMORA_POINTER_UNDER_XVFB")) {
        for (const char* tool : {"xvfb-run", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        // The program's own path, which only an application knows, also when this test runs alone.
        Testing::EnsureApplication();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUMORA_POINTER_UNDER_XVFB"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("xvfb-run"),
                      {QStringLiteral("-a"), QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=ProcessSetupTest.ThePointerSourceAsksTheDisplayServer")});
        ASSERT_TRUE(process.waitForStarted() && process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        return;
    }
    Testing::EnsureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto press = [](const char* action) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QString::fromLatin1(action), QStringLiteral("1")}), 0);
    };
    EXPECT_FALSE(IsPrimaryButtonDown());
    press("mousedown");
    EXPECT_TRUE(Testing::ProcessEventsUntil([] { return IsPrimaryButtonDown(); }, 2000));
    press("mouseup");
    EXPECT_TRUE(Testing::ProcessEventsUntil([] { return !IsPrimaryButtonDown(); }, 2000));
}

// glibc would raise its mapping threshold to the 8 MiB block freed and serve the 1 MiB one from the heap,
// which keeps it after it is freed; the set-up holds the threshold, so that it is a mapping of its own.
TEST(ProcessSetupTest, ALargeBlockIsAMappingOfItsOwnAfterALargerOneWasFreed) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "glibc's own allocator only";
#else
    Testing::EnsureApplication();
    void* volatile larger = std::malloc(8 << 20);
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, 8 << 20);
    std::free(larger);
    const size_t mappings = mallinfo2().hblks;
    void* volatile block = std::malloc(1 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappings + 1);
    std::free(block);
#endif
}

} // namespace
} // namespace Lumora
