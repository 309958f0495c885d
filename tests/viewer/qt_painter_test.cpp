/*
 * Draws with the Qt painter on a small in-memory image and reads the pixels back, and checks that
 * what the painter measures agrees with what it draws. The fixture stacks an image, a QPainter on
 * it and the painter under test; a test draws first and reads last, because the reading helpers
 * end the painting. Other tests cover font names and the mapping to installed fonts, the points of
 * wedge outlines, and a real layout whose text runs are drawn one by one. Expected pixels rest on
 * edges rounded half to even and on right and bottom edges being exclusive.
 */
#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/display_list_renderer.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/painting/qt_painter.h"
#include "lumora/viewer/shared/font_mapping.h"

#include "tests/support/error_message.h"
#include "tests/support/test_application.h"
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <cmath>

#include <gtest/gtest.h>
#include <memory>

using namespace Lumora;

namespace {

// Qt's font classes need a running GUI application, so this comes before any font is used.
void EnsureGuiApplication() {
    Testing::EnsureApplication();
}

// Colours are 0xAARRGGBB. This one has the type that QImage::pixel returns, the two below the type
// that the painter takes.
constexpr QRgb White = 0xFFFFFFFF;
constexpr uint32_t Red = 0xFFFF0000;
constexpr uint32_t Blue = 0xFF0000FF;

// A white image with a painter over it; Finish() ends painting so pixels can be read.
class QtPainterTest : public ::testing::Test {
protected:
    // The order matters: the QPainter needs its image, and the painter under test keeps drawing
    // through the QPainter it is given. At 96 pixels per inch a font size equals its size in
    // pixels.
    void SetUp() override {
        EnsureGuiApplication();
        Image = QImage(120, 80, QImage::Format_ARGB32_Premultiplied);
        Image.fill(White);
        Canvas = std::make_unique<QPainter>(&Image);
        Painter = std::make_unique<TMarkdownQtPainter>(Canvas.get(), 96);
    }

    // May be called repeatedly, as only the first call finds the painter active. Nothing can be
    // drawn after it, so a test must finish its drawing before it reads.
    const QImage& Finish() {
        if (Canvas->isActive())
            Canvas->end();
        return Image;
    }

    QRgb Pixel(int x, int y) { return Finish().pixel(x, y); }

    // Bounding box of the pixels that are not white; empty when nothing was drawn.
    QRect Ink() {
        // Starts from an empty rectangle, which adds nothing to a union, so the first inked pixel
        // alone sets the box.
        const QImage& image = Finish();
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != White)
                    box |= QRect(x, y, 1, 1);
        return box;
    }

    // Members are destroyed from the last to the first, so the QPainter goes before the image it
    // paints on. Another order would leave it with a dead device.
    QImage Image;
    std::unique_ptr<QPainter> Canvas;
    std::unique_ptr<TMarkdownQtPainter> Painter;
};

// The plain text style that many tests share: 16 pixels at the fixture's resolution, neither bold
// nor italic.
const TMarkdownFontStyle Body = TMarkdownFontStyle::Create(QStringLiteral("Segoe UI"), 16, false, false);

TEST(FontMappingTest, EveryThemeFamilyResolvesToItsInstalledFont) {
    EnsureGuiApplication();
    InstallFontSubstitutions();
    const QStringList installed = QFontDatabase::families();
    for (const TFontSubstitution& substitution : FontSubstitutions()) {
        SCOPED_TRACE(substitution.Family.toStdString());
        // Tells a font that is not installed from a substitution that does not work, which would
        // both fail the check below.
        EXPECT_TRUE(installed.contains(substitution.InstalledFamily)) << "font package missing";
        QFont font(substitution.Family);
        font.setPixelSize(16);
        // QFont only repeats the family asked for; QFontInfo reports the one Qt has really chosen.
        EXPECT_EQ(QFontInfo(font).family(), substitution.InstalledFamily);
    }
}

// Formulas name the generic family "math"; what Qt draws must be a real math font in every style the math
// layout asks for, not a fallback without the mathematical alphabets.
TEST_F(QtPainterTest, MathFamilyIsDrawnWithTheMathFont) {
    const QString family = Painter->ResolveFamily(QStringLiteral("math"));
    // Bold and italic together are not among the styles tried.
    for (const auto& [bold, italic] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
        QFont font(family);
        font.setPixelSize(16);
        font.setBold(bold);
        font.setItalic(italic);
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("STIX Math")) << bold << italic;
        const QRawFont raw = QRawFont::fromFont(font);
        // The sum sign, the root and an angle bracket, then double-struck, script and Fraktur
        // letters. The letters lie above 0xFFFF and do not fit a QChar, hence the whole code
        // points.
        for (const uint codePoint : {0x2211u, 0x221Au, 0x27E8u, 0x1D538u, 0x1D4B6u, 0x1D504u})
            EXPECT_TRUE(raw.supportsCharacter(codePoint)) << std::hex << codePoint;
    }
}

TEST_F(QtPainterTest, FamiliesResolveGenericNamesAndFallBackToTheDefault) {
    // Generic names match in any case and give theme families, which Qt maps to installed fonts
    // later: "math" gives "Cambria Math" here, though STIX Math is drawn. An installed family
    // stays as it is; an unknown or empty name gives the default.
    const struct {
        const char* requested;
        const char* resolved;
    } cases[] = {
        {"monospace", "Consolas"},    {"SERIF", "Georgia"},     {"sans-serif", "Segoe UI"},
        {"math", "Cambria Math"},     {"Consolas", "Consolas"}, {"DejaVu Serif", "DejaVu Serif"},
        {"No Such Font", "Segoe UI"}, {"", "Segoe UI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Painter->ResolveFamily(QString::fromUtf8(c.requested)), QString::fromUtf8(c.resolved)) << c.requested;
}

TEST_F(QtPainterTest, FontKeyScalesSizeByResolutionRoundingHalfToEven) {
    TMarkdownFontStyle font = TMarkdownFontStyle::Create(QStringLiteral("monospace"), 16, true, true);
    // The key joins the resolved family, the size in whole pixels and the style flags as a sum.
    // Bold and italic together make 3, and the last two flags of the style, set alone below, make
    // 12.
    EXPECT_EQ(Painter->FontKey(font), QStringLiteral("Consolas|16|3"));
    font = {QStringLiteral("Nope"), 15, false, false, true, true};
    // 15 * 144 / 96 is 22.5, and the tie goes to the even 22. At 192 the size is exactly 30.
    Painter->SetPixelsPerInch(144); // 22.5 pixels
    EXPECT_EQ(Painter->FontKey(font), QStringLiteral("Segoe UI|22|12"));
    Painter->SetPixelsPerInch(192);
    EXPECT_EQ(Painter->FontKey(font), QStringLiteral("Segoe UI|30|12"));
    // A theme may hold any size; one beyond the int range saturates.
    font = {QStringLiteral("Nope"), 1e30f, false, false, false, false};
    EXPECT_EQ(Painter->FontKey(font), QStringLiteral("Segoe UI|2147483647|0"));
}

TEST_F(QtPainterTest, MetricsFollowTheResolution) {
    const float lineHeight = Painter->LineHeight(Body);
    const float width = Painter->MeasureText(QStringLiteral("Hello world"), Body).Width;
    // The baseline counts from the top of the line, so it must lie in the lower half and still
    // above the bottom.
    EXPECT_GT(Painter->Baseline(Body), lineHeight / 2);
    EXPECT_LT(Painter->Baseline(Body), lineHeight);
    Painter->SetPixelsPerInch(192);
    // Twice the resolution doubles the metrics only roughly, since glyphs are fitted to pixels at
    // both sizes.
    EXPECT_NEAR(Painter->LineHeight(Body), 2 * lineHeight, 2);
    EXPECT_NEAR(Painter->MeasureText(QStringLiteral("Hello world"), Body).Width, 2 * width, 3);
    EXPECT_EQ(Painter->MeasureText(QString(), Body).Width, 0);
}

// The viewer lays out with a measurer on a 1 x 1 image and paints on its back buffer: both must agree.
TEST_F(QtPainterTest, MeasurerOnItsOwnImageAgreesWithThePaintingPainter) {
    auto measurer = TMarkdownQtPainter::CreateMeasurer();
    // The size 13.5 falls between two pixels, so both sides also have to round it alike.
    const TMarkdownFontStyle fonts[] = {Body,
                                        TMarkdownFontStyle::Create(QStringLiteral("Consolas"), 13.5f, true, false),
                                        TMarkdownFontStyle::Create(QStringLiteral("serif"), 32, false, true)};
    for (const TMarkdownFontStyle& font : fonts) {
        // The samples bring in kerning pairs, letters that may form ligatures, and a character
        // that takes two UTF-16 units.
        for (const QString& text :
             {QStringLiteral("Hello, world"), QStringLiteral("WAVE fi ffl"), QStringLiteral("ä€😀")}) {
            // Compared exactly and not within a tolerance: a small difference per run would add up
            // along a line.
            EXPECT_EQ(measurer->MeasureText(text, font), Painter->MeasureText(text, font)) << text.toStdString();
            EXPECT_EQ(measurer->Baseline(font), Painter->Baseline(font));
            EXPECT_EQ(measurer->LineHeight(font), Painter->LineHeight(font));
        }
    }
}

TEST_F(QtPainterTest, TextIsDrawnWhereItWasMeasured) {
    const QString text = QStringLiteral("HHHH");
    // Fractions on both axes show how the position is fitted to pixels.
    const TLayoutPointF topLeft{10.4f, 20.2f};
    const TLayoutSizeF size = Painter->MeasureText(text, Body);
    // Glyphs stand on a whole row, so the expected baseline is rounded only after the top and the
    // ascent are added.
    const int baseline = static_cast<int>(std::nearbyint(topLeft.Y + Painter->Baseline(Body)));
    Painter->DrawTextRun(topLeft, text, Body, 0x40000000); // the alpha is ignored
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.right(), 10 + size.Width);
    EXPECT_GE(ink.right(), 10 + size.Width - 4); // H has small side bearings
    EXPECT_GE(ink.top(), topLeft.Y);
    // Row numbers count from the upper edge of a pixel, so the last inked row is the one just
    // above the baseline.
    EXPECT_EQ(ink.bottom(), baseline - 1); // H sits on the baseline
    // One pixel in from the left edge lies inside the stem of the first H, clear of its smoothed
    // border.
    EXPECT_EQ(qGray(Pixel(ink.left() + 1, ink.center().y())), 0) << "text is opaque";
}

TEST_F(QtPainterTest, PiecesPlacedAtMeasuredAdvancesEndWhereTheWholeTextEnds) {
    const TMarkdownFontStyle code = TMarkdownFontStyle::Create(QStringLiteral("monospace"), 14, false, false);
    const float whole = Painter->MeasureText(QStringLiteral("abcdef"), code).Width;
    const float first = Painter->MeasureText(QStringLiteral("abc"), code).Width;
    // Holds because the font is monospaced: "abc" and "def" advance as far apart as they do
    // together, with no kerning between them.
    EXPECT_NEAR(first + Painter->MeasureText(QStringLiteral("def"), code).Width, whole, 0.01);
    Painter->DrawTextRun({4, 4}, QStringLiteral("abcdef"), code, 0xFF000000);
    Painter->DrawTextRun({4, 40}, QStringLiteral("abc"), code, 0xFF000000);
    Painter->DrawTextRun({4 + first, 40}, QStringLiteral("def"), code, 0xFF000000);
    const QImage& image = Finish();
    // The pieces were drawn 36 pixels below the whole text, at 40 instead of 4, so the two bands
    // of 36 rows must match pixel by pixel.
    EXPECT_EQ(image.copy(0, 0, 120, 36), image.copy(0, 36, 120, 36));
}

TEST_F(QtPainterTest, FillRectBlendsAndSnapsEdgesHalfToEven) {
    // 0.5 goes to 0 and 2.5 to 2, while 1.5 goes to 2 and 3.5 to 4. Right and bottom edges are
    // exclusive, which leaves two columns and two rows.
    Painter->FillRect({0.5f, 1.5f, 2.5f, 3.5f}, Red); // columns 0..1, rows 2..3
    Painter->FillRect({10, 10, 20, 20}, 0x80FF0000);  // half red over white
    Painter->FillRect({30, 10, 40, 20}, 0x00FF0000);  // invisible
    // The box ends with the second rectangle, so the one with zero alpha has left no trace.
    EXPECT_EQ(Ink(), QRect(QPoint(0, 2), QPoint(19, 19)));
    EXPECT_EQ(Pixel(0, 2), 0xFFFF0000);
    EXPECT_EQ(Pixel(1, 3), 0xFFFF0000);
    EXPECT_EQ(Pixel(2, 2), White);
    EXPECT_EQ(Pixel(0, 1), White);
    EXPECT_EQ(Pixel(0, 4), White);
    const QRgb mid = Pixel(15, 15);
    EXPECT_EQ(qRed(mid), 255);
    // An alpha of 0x80 leaves about half of the white: 255 - 128 = 127 in green, while red stays
    // full.
    EXPECT_NEAR(qGreen(mid), 127, 2);
    EXPECT_EQ(Pixel(35, 15), White);
}

TEST_F(QtPainterTest, FilledRectThinnerThanAPixelKeepsTheRowOfItsMiddle) {
    // A fraction's rule of 0.96 px whose edges both snap to row 11, and a thin vertical stroke.
    Painter->FillRect({10, 10.52f, 20, 11.48f}, Red);
    // Both edges, 40.6 and 41.4, round to 41, which would make the width 0. The middle is 41, so
    // the stroke fills column 41.
    Painter->FillRect({40.6f, 30, 41.4f, 40}, Blue);
    EXPECT_EQ(Ink(), QRect(QPoint(10, 11), QPoint(41, 39)));
    EXPECT_EQ(Pixel(10, 11), 0xFFFF0000);
    EXPECT_EQ(Pixel(19, 11), 0xFFFF0000);
    EXPECT_EQ(Pixel(10, 10), White);
    EXPECT_EQ(Pixel(10, 12), White);
    EXPECT_EQ(Pixel(41, 30), 0xFF0000FF);
    EXPECT_EQ(Pixel(40, 30), White);
}

TEST_F(QtPainterTest, StrokesAreAtLeastOnePixelButFramesOfWidthZeroAreSkipped) {
    // A line of width 0 is still drawn one pixel thick, unlike the frame of width 0 after it.
    Painter->DrawLine({10, 5}, {30, 5}, Red, 0);
    Painter->DrawRect({10, 20, 30, 40}, Blue, 0);
    Painter->DrawRect({50, 20, 70, 40}, Blue, 2);
    Painter->DrawRect({80, 20, 100, 40}, 0x000000FF, 2);
    const QImage& image = Finish();
    EXPECT_EQ(image.pixel(10, 5), 0xFFFF0000);
    EXPECT_EQ(image.pixel(29, 5), 0xFFFF0000);
    EXPECT_EQ(image.pixel(20, 4), White);
    EXPECT_EQ(image.pixel(20, 6), White);
    // This area holds the whole place of the frame of width 0. It begins below the line in row 5
    // and ends before column 50, where the blue frame starts.
    EXPECT_EQ(image.copy(0, 15, 48, 40), [] {
        QImage white(48, 40, QImage::Format_ARGB32_Premultiplied);
        white.fill(White);
        return white;
    }());
    // The frame lies inside the bounds, two pixels thick.
    for (QPoint inside : {QPoint(50, 20), QPoint(51, 30), QPoint(69, 39), QPoint(60, 38)})
        EXPECT_EQ(image.pixel(inside), 0xFF0000FF) << inside.x() << "," << inside.y();
    // Columns 50 and 51 are stroke, so (52, 22) is the first pixel of the hollow. Column 70 and
    // row 40 are the exclusive edges of the bounds.
    for (QPoint outside : {QPoint(49, 30), QPoint(70, 30), QPoint(60, 40), QPoint(52, 22), QPoint(90, 30)})
        EXPECT_EQ(image.pixel(outside), White) << outside.x() << "," << outside.y();
}

TEST_F(QtPainterTest, ImagesAndTheirPlaceholders) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(QColor(Qt::blue));
    // Two of the sources below get a null image. The query after this line decides whether that
    // means still loading or failed.
    Painter->SetImageResolver([&](const QString& source) { return source == "ok.png" ? picture : QImage(); });
    Painter->SetBrokenImageQuery([](const QString& source) { return source == "broken.png"; });
    // The picture has 4 by 4 pixels and is stretched to the 20 by 20 of the target.
    Painter->DrawImage({0, 0, 20, 20}, QStringLiteral("ok.png"), {});
    Painter->DrawImage({30, 0, 70, 40}, QStringLiteral("loading.png"), {});
    Painter->DrawImage({80, 0, 120, 40}, QStringLiteral("broken.png"), {});
    const QImage& image = Finish();
    EXPECT_EQ(image.pixel(0, 0), 0xFF0000FF);
    EXPECT_EQ(image.pixel(19, 19), 0xFF0000FF);
    EXPECT_EQ(image.pixel(20, 10), White);
    // Loading: only the grey frame.
    EXPECT_EQ(image.pixel(30, 20), ImagePlaceholderFrameColor);
    EXPECT_EQ(image.pixel(50, 0), ImagePlaceholderFrameColor);
    EXPECT_EQ(image.pixel(50, 20), White);
    EXPECT_EQ(image.pixel(40, 10), White);
    // Failed: the frame and a red cross through the middle.
    EXPECT_EQ(image.pixel(80, 30), ImagePlaceholderFrameColor);
    EXPECT_EQ(image.pixel(100, 20), ImagePlaceholderCrossColor);
    // (90, 10) and (110, 10) lie on the two diagonals of the box from (80, 0) to (120, 40), so
    // both strokes of the cross are checked.
    EXPECT_EQ(image.pixel(90, 10), ImagePlaceholderCrossColor);
    EXPECT_EQ(image.pixel(110, 10), ImagePlaceholderCrossColor);
    EXPECT_EQ(image.pixel(100, 10), White);
}

TEST(WedgeOutlineTest, PointCountsAndDirection) {
    // An arc of 90 degrees has 61 points. A ring has two arcs, 122 points; with an inner radius of
    // 0 the centre takes the place of the second arc, 62 points. A very small sweep still keeps
    // both ends of its arc, which gives 3.
    EXPECT_EQ(TMarkdownQtPainter::WedgeOutline({0, 0}, 10, 5, 0, 90).size(), 122u);
    EXPECT_EQ(TMarkdownQtPainter::WedgeOutline({0, 0}, 10, 0, 0, 90).size(), 62u);
    EXPECT_EQ(TMarkdownQtPainter::WedgeOutline({0, 0}, 10, 0, 0, 0.5f).size(), 3u);
    const auto outline = TMarkdownQtPainter::WedgeOutline({100, 50}, 10, 0, 0, 90);
    EXPECT_FLOAT_EQ(outline.front().X, 110);
    // Point 60 is the last one of the arc, a quarter turn from the start: x is 100 + 10 * cos 90 =
    // 100 and y is 50 + 10 * sin 90 = 60.
    EXPECT_NEAR(outline[60].X, 100, 1e-4);
    EXPECT_NEAR(outline[60].Y, 60, 1e-4); // positive angles turn towards +Y
    EXPECT_EQ(outline.back(), (TLayoutPointF{100, 50}));
}

TEST_F(QtPainterTest, WedgesFillAndOutlineTheirShape) {
    // The arguments are the centre, the outer and inner radius, the start angle, the sweep and the
    // colour.
    Painter->FillWedge({20, 20}, 15, 0, 0, 90, Red);       // lower right quarter
    Painter->FillWedge({60, 20}, 15, 8, 0, 360, Red);      // ring
    Painter->DrawWedge({95, 40}, 20, 10, 0, 360, Blue, 2); // two circles
    Painter->FillWedge({20, 60}, 15, 0, 0, 0, Red);        // no sweep
    const QImage& image = Finish();
    // (26, 26) is about 8.5 pixels from the centre, well within 15. The two points after it are as
    // far away but in other quarters.
    EXPECT_EQ(image.pixel(26, 26), 0xFFFF0000);
    EXPECT_EQ(image.pixel(26, 14), White);
    EXPECT_EQ(image.pixel(14, 26), White);
    EXPECT_EQ(image.pixel(60, 20), White);
    // 11 lies between the radii 8 and 15, so the point is on the ring; the centre is in its hole
    // and 17 is beyond it.
    EXPECT_EQ(image.pixel(60 + 11, 20), 0xFFFF0000);
    EXPECT_EQ(image.pixel(60, 20 - 11), 0xFFFF0000);
    EXPECT_EQ(image.pixel(60 + 17, 20), White);
    // Anti-aliased edges: inside the stroke means mostly blue.
    EXPECT_LT(qRed(image.pixel(95, 40 + 20)), 60);
    // The stroke of 2 around radius 10 covers 9 to 11, so this pixel lies just inside it.
    EXPECT_LT(qRed(image.pixel(95, 40 + 9)), 60);
    EXPECT_EQ(image.pixel(95, 40 + 15), White);
    EXPECT_EQ(image.pixel(95, 40), White);
    EXPECT_EQ(image.pixel(20, 70), White);
}

// Outlines are given without repeating the first point; both calls close them.
TEST_F(QtPainterTest, PolygonsFillAndStrokeClosedOutlines) {
    const std::vector<TLayoutPointF> square = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    Painter->FillPolygon(square, 0x80FF0000);
    // The stroke is centred on the outline, two pixels to either side, so pixels on the outline
    // itself are fully blue.
    Painter->DrawPolygon({{70, 10}, {110, 10}, {110, 50}, {70, 50}}, Blue, 4);
    Painter->FillPolygon({{0, 60}, {40, 60}}, Red); // too few points
    const QImage& image = Finish();
    // The half-transparent red is blended over the white, as for rectangles.
    EXPECT_NEAR(qGreen(image.pixel(30, 30)), 127, 2);
    EXPECT_EQ(image.pixel(5, 30), White);
    EXPECT_EQ(image.pixel(90, 10), 0xFF0000FF);
    // This point and the one below lie on the left edge, which runs from the last point back to
    // the first.
    EXPECT_EQ(image.pixel(70, 30), 0xFF0000FF);
    EXPECT_EQ(image.pixel(70, 50 - 1), 0xFF0000FF) << "the closing edge is stroked too";
    EXPECT_EQ(image.pixel(90, 30), White);
    EXPECT_EQ(image.pixel(20, 65), White);
}

TEST_F(QtPainterTest, RestoreStateReturnsToTheClipOfItsSaveState) {
    Painter->SaveState();
    Painter->SetClip({10, 10, 60, 60});
    Painter->SaveState();
    Painter->SetClip({40, 40, 100, 100}); // within the outer clip: 40..60
    // Green reaches only the inner area from 40 to 60, and the red fill covers it entirely once
    // the outer clip is back.
    Painter->FillRect({0, 0, 120, 80}, 0xFF00FF00);
    Painter->RestoreState();
    Painter->FillRect({0, 0, 120, 80}, Red);
    Painter->RestoreState();
    // With both states restored no clip is left, so blue reaches a column outside either of them.
    Painter->FillRect({100, 0, 120, 80}, Blue);
    // Two saves are matched by two restores; one more has to raise an error instead of passing
    // unnoticed.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "RestoreState called without a matching SaveState", Painter->RestoreState());
    const QImage& image = Finish();
    EXPECT_EQ(image.pixel(5, 5), White);
    EXPECT_EQ(image.pixel(10, 10), 0xFFFF0000);
    // This pixel was green before. Red here shows that the restored clip still reaches as far as
    // 60.
    EXPECT_EQ(image.pixel(59, 59), 0xFFFF0000);
    EXPECT_EQ(image.pixel(60, 60), White);
    EXPECT_EQ(image.pixel(110, 70), 0xFF0000FF);
}

TEST_F(QtPainterTest, RestoredStateReappliesTheFont) {
    const TMarkdownFontStyle big = TMarkdownFontStyle::Create(QStringLiteral("Segoe UI"), 40, true, false);
    // QPainter puts its old font back on restore. A painter that remembered only the last font it
    // set would take the big one for still active and not set it again.
    Painter->SaveState();
    Painter->SetClip({0, 0, 0, 0}); // the font is applied, nothing shows
    Painter->DrawTextRun({0, 0}, QStringLiteral("x"), big, 0xFF000000);
    Painter->RestoreState();
    Painter->DrawTextRun({0, 0}, QStringLiteral("H"), big, 0xFF000000);
    // A bold H of size 40 is taller than 20 pixels, which the default font would not reach.
    EXPECT_GT(Ink().height(), 20) << "drawn with the restored (default) font instead of the requested one";
}

// Every painted text run of a real layout stays inside the bounds the layout gave it.
TEST(QtPainterLayoutTest, LaidOutTextStaysInItsBounds) {
    EnsureGuiApplication();
    auto measurer = TMarkdownQtPainter::CreateMeasurer();
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    const auto document = TMarkdown::Parse(QStringLiteral("# Heading\n\nSome *text* with `code` and **more**.\n\n"
                                                          "```\nint x = 1;\n```\n"),
                                           TMarkdownDialect::Gfm);
    const auto list = TMarkdownLayoutEngine::LayoutDocument(document, 400, theme, measurer);
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i));
        // A blank run leaves no ink and would fail the check that something was drawn. Items that
        // are not text and runs with the Source role are left out as well.
        if (!run || run->Role() == TDisplayTextRunRole::Source || run->Text().trimmed().isEmpty())
            continue;
        SCOPED_TRACE(run->Text().toStdString());
        const TLayoutRectF bounds = run->Bounds();
        // The 20 spare pixels to the right and below give text that overruns its bounds room to
        // show, instead of being cut off at the image's edge.
        QImage image(static_cast<int>(bounds.Right) + 20, static_cast<int>(bounds.Bottom) + 20,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(White);
        {
            // The block ends the QPainter before the pixels are read.
            QPainter canvas(&image);
            TMarkdownQtPainter painter(&canvas, 96);
            painter.DrawTextRun({bounds.Left, bounds.Top}, run->Text(), run->Font(), 0xFF000000);
        }
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != White)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // Bounds are fractional and pixels whole, so the limits are rounded outwards; one more
        // pixel allows for smoothed glyph edges.
        EXPECT_GE(ink.left(), std::floor(bounds.Left) - 1);
        EXPECT_LE(ink.right(), std::ceil(bounds.Right) + 1);
        EXPECT_GE(ink.top(), std::floor(bounds.Top) - 1);
        EXPECT_LE(ink.bottom(), std::ceil(bounds.Bottom) + 1);
    }
}

} // namespace
