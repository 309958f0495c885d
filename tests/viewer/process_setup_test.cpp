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

} // namespace
} // namespace Lumora
