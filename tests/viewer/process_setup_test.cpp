#include "lumora/viewer/control/process_setup.h"

#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "lumora/layout/interaction/pointer_state.h"
#include "lumora/viewer/painting/qt_image_decoder.h"

#include "tests/support/test_application.h"

#include <QFont>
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
