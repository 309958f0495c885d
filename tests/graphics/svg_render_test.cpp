// The native SVG renderer: sizing, the document walk, shapes, use, text and images.
#include "svg_test_support.h"

#include "lumora/graphics/images/image_decoder.h"
#include "lumora/graphics/images/image_glyphs.h"
#include "lumora/graphics/images/image_svg.h"
#include "tests/support/peak_growth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Lumora {
namespace {

using namespace Lumora::Testing;

TEST(SvgRenderSizeTest, IntrinsicSizeViewBoxAndLimits) {
    const struct {
        const char* Svg;
        float MaxWidth, MaxHeight;
        int Width, Height;
    } cases[] = {
        {"<svg width=\"200\" height=\"100\"></svg>", 0, 0, 200, 100},
        {"<svg width=\"200\" height=\"100\"></svg>", 50, 0, 50, 25},
        {"<svg width=\"200\" height=\"100\"></svg>", 0, 20, 40, 20},
        {"<svg width=\"200\" height=\"100\"></svg>", 400, 400, 200, 100},
        {"<svg width=\"200\" height=\"100\"></svg>", 100, 10, 20, 10},
        {"<SVG viewBox=\"0 0 24 24\"></SVG>", 0, 0, 24, 24},
        {"<svg viewBox=\"0,0,30\" width=\"12\" height=\"8\"></svg>", 0, 0, 12, 8},
        {"<svg width=\"10cm\" height=\"10cm\"></svg>", 0, 0, 10, 10},
        {"<svg width=\"0.2\" height=\"3.5\"></svg>", 0, 0, 1, 4},
        // A valid empty picture of its size.
        {"<?xml version=\"1.0\"?><svg width=\"10\" height=\"10\"/>", 0, 0, 10, 10},
    };
    for (const auto& c : cases) {
        const TMarkdownSvgRaster raster = RenderSvg(QString::fromUtf8(c.Svg), c.MaxWidth, c.MaxHeight);
        EXPECT_EQ(raster.Width, c.Width) << c.Svg << " max " << c.MaxWidth;
        EXPECT_EQ(raster.Height, c.Height) << c.Svg << " max " << c.MaxHeight;
        EXPECT_EQ(raster.Pixels, std::vector<uint8_t>(size_t(c.Width) * c.Height * 4, 0)) << c.Svg;
    }
}

TEST(SvgRenderSizeTest, PicturesWithoutAUsableSizeFail) {
    const struct {
        const char* Svg;
        const char* Message;
    } cases[] = {
        {"<html><body/></html>", "no svg element"},
        {"</svg>", "no svg element"},
        {"<svg></svg>", "no intrinsic size"},
        {"<svg width=\"-5\" height=\"5\" viewBox=\"0 0 0 4\"></svg>", "no intrinsic size"},
        {"<svg width=\"100000\" height=\"100000\"></svg>", "picture of 100000 x 100000 pixels is too large"},
        {"<svg width=\"8193\" height=\"8192\"></svg>", "picture of 8193 x 8192 pixels is too large"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderError(QString::fromUtf8(c.Svg)), QString::fromUtf8(c.Message)) << c.Svg;
    const QString huge = RenderError(QStringLiteral("<svg viewBox=\"0 0 3e38 3e38\"></svg>"));
    EXPECT_TRUE(huge.startsWith(QLatin1String("picture of 3")) && huge.endsWith(QLatin1String("is too large")))
        << huge.toStdString();
}

TEST(SvgRenderTest, ShapesFillAndStrokeInTheirUserSpace) {
    const TMarkdownSvgRaster raster =
        RenderSvg(Svg(8, 8,
                      "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\" fill=\"#ff0000\"/>"
                      "<circle cx=\"6\" cy=\"2\" r=\"1.5\" fill=\"blue\"/>"
                      "<g transform=\"translate(4 4)\"><polygon points=\"0,0 4,0 4,4 0,4\" fill=\"white\"/></g>"
                      "<polyline points=\"0 4 4 4 4 8 0 8\" fill=\"red\"/>"));
    EXPECT_EQ(PixelOf(raster, 1, 1), Red);
    EXPECT_EQ(PixelOf(raster, 0, 0), Transparent);
    EXPECT_EQ(PixelOf(raster, 6, 2), Blue);
    EXPECT_EQ(PixelOf(raster, 5, 5), White);
    EXPECT_EQ(PixelOf(raster, 2, 6), Transparent) << "a polyline is never filled";

    // A stroke of width 0 is drawn a tenth of a pixel wide: one of the four sample lines of row 2.
    const TMarkdownSvgRaster thin =
        RenderSvg(Svg(4, 4, "<line x1=\"0\" y1=\"2.1\" x2=\"4\" y2=\"2.1\" stroke=\"black\" stroke-width=\"0\"/>"));
    EXPECT_EQ(PixelOf(thin, 1, 2)[3], 64);
    EXPECT_EQ(PixelOf(thin, 1, 1)[3], 0);

    // Rounded corners: rx alone rounds both ways; zero width draws nothing.
    const TMarkdownSvgRaster rounded = RenderSvg(
        Svg(10, 10, "<rect width=\"10\" height=\"10\" rx=\"5\"/><rect width=\"0\" height=\"10\" fill=\"red\"/>"));
    EXPECT_EQ(PixelOf(rounded, 0, 0)[3], 0) << "the corner is cut";
    EXPECT_EQ(PixelOf(rounded, 5, 0)[3], 255);
    EXPECT_EQ(PixelOf(rounded, 5, 5), Black);

    // Group opacity multiplies down the tree; stroke after fill.
    const TMarkdownSvgRaster faded =
        RenderSvg(Svg(4, 4, "<g opacity=\"0.5\"><rect width=\"4\" height=\"4\" opacity=\"0.5\" fill=\"white\"/></g>"));
    EXPECT_EQ(PixelOf(faded, 2, 2), (TBgra{64, 64, 64, 64}));
}

TEST(SvgRenderTest, TheWalkSkipsDefinitionsAndEndsAtTheSvgEndTag) {
    const TMarkdownSvgRaster raster =
        RenderSvg(Svg(4, 4,
                      "<defs><rect width=\"4\" height=\"4\" fill=\"red\"/><g><rect/></g></defs>"
                      "<mask id=\"m\"><rect width=\"4\" height=\"4\" fill=\"red\"/></mask>"
                      "<g fill=\"blue\"><rect width=\"2\" height=\"2\"/></g>"
                      "<rect x=\"2\" width=\"2\" height=\"2\"/>"
                      "<symbol><rect y=\"2\" width=\"1\" height=\"1\" fill=\"white\"/></symbol>"
                      "<svg><rect y=\"3\" width=\"1\" height=\"1\"/></svg>"
                      "<rect x=\"3\" y=\"3\" width=\"1\" height=\"1\" fill=\"red\"/>"));
    EXPECT_EQ(PixelOf(raster, 0, 0), Blue);
    EXPECT_EQ(PixelOf(raster, 3, 0), Black) << "the group's fill ends with the group";
    EXPECT_EQ(PixelOf(raster, 0, 2), White) << "symbol content draws in place";
    EXPECT_EQ(PixelOf(raster, 0, 3), Black);
    EXPECT_EQ(PixelOf(raster, 3, 3), Transparent) << "nothing after a nested svg element's end tag";

    EXPECT_EQ(RenderError(Svg(4, 4, "<foreignObject/>")), "foreignObject");
    EXPECT_EQ(RenderError(Svg(4, 4, "<rect width=\"1\" height=\"1\" stroke=\"inherit\"/>")), "stroke \"inherit\"");
}

TEST(SvgRenderTest, UseDrawsItsReferenceWithAnOffset) {
    const TMarkdownSvgRaster raster =
        RenderSvg(Svg(4, 4,
                      "<defs><rect id=\"r\" width=\"1\" height=\"1\" fill=\"blue\"/>"
                      "<g id=\"pair\" fill=\"red\"><rect width=\"1\" height=\"1\"/><rect x=\"1\" width=\"1\" "
                      "height=\"1\"/></g></defs>"
                      "<use href=\"#r\" x=\"2\" y=\"1\"/><use xlink:href=\" #pair\" y=\"3\"/><use href=\"#nothing\"/>"
                      "<use href=\"#r\" transform=\"translate(3 0)\"></use>"));
    EXPECT_EQ(PixelOf(raster, 2, 1), Blue);
    EXPECT_EQ(PixelOf(raster, 0, 3), Red);
    EXPECT_EQ(PixelOf(raster, 1, 3), Red);
    EXPECT_EQ(PixelOf(raster, 3, 0), Blue);
    EXPECT_EQ(PixelOf(raster, 0, 0), Transparent);
}

// Levels of groups, each using the next level fanOut times; the last holds a rectangle. The document uses
// the first level fanOut times.
QString UseTree(int levels, int fanOut) {
    QString defs;
    for (int level = 1; level <= levels; ++level) {
        defs += QStringLiteral("<g id=\"l%1\">").arg(level);
        for (int i = 0; i < fanOut; ++i)
            defs += level < levels ? QStringLiteral("<use href=\"#l%1\"/>").arg(level + 1)
                                   : QStringLiteral("<rect width=\"1\" height=\"1\"/>");
        defs += QStringLiteral("</g>");
    }
    QString body;
    for (int i = 0; i < fanOut; ++i)
        body += QStringLiteral("<use href=\"#l1\"/>");
    return Svg(2, 2, QStringLiteral("<defs>") + defs + QStringLiteral("</defs>") + body);
}

TEST(SvgRenderTest, UseChainsNestSevenDeepAndFanOutWithinABudget) {
    // A chain of seven uses below the document walk renders, eight are refused.
    EXPECT_EQ(RenderError(UseTree(7, 1)), QString());
    EXPECT_EQ(PixelOf(RenderSvg(UseTree(7, 1)), 0, 0), Black);
    EXPECT_EQ(RenderError(UseTree(8, 1)), "nested references");
    // A use of its own ancestor stops at the same depth.
    EXPECT_EQ(RenderError(Svg(2, 2, "<g id=\"loop\"><use href=\"#loop\"/></g>")), "nested references");

    // Seven levels of ten uses would draw ten million rectangles; the element budget stops it early.
    TNativeSvgRenderer renderer;
    try {
        renderer.Render(UseTree(7, 10), 0, 0);
        FAIL() << "the fan-out renders";
    } catch (const ESvgUnsupported& error) {
        EXPECT_EQ(error.Message(), "too many elements");
    }
    EXPECT_EQ(renderer.Budget().Elements, TSvgRenderBudget::MaxElements + 1);
    TNativeSvgRenderer small;
    small.Render(UseTree(3, 10), 0, 0);
    // The defs and their 33 elements, the 10 uses of the document, then 11 elements for each of the 10, 100
    // and 1000 walks of a level.
    EXPECT_EQ(small.Budget().Elements, 1 + 33 + 10 + 10 * 11 + 100 * 11 + 1000 * 11);
}

// Legitimate pictures of many points draw, as a chart's long polyline or a finely traced outline; a fill
// whose edges would cross more rows than the budget allows is refused.
TEST(SvgRenderTest, LargePathsDrawAndWorkBeyondTheBudgetIsRefused) {
    const auto Drawn = [](const QString& svg, TMarkdownSvgRaster& raster) {
        try {
            raster = RenderSvg(svg);
        } catch (const ESvgUnsupported& error) {
            return error.Message();
        }
        return QString();
    };
    // A 100,000-point ring, each point a little off the circle.
    QString ring;
    for (int i = 0; i < 100000; ++i) {
        const double angle = 2 * 3.141592653589793 * i / 100000;
        const double radius = 450 + (i % 7) * 5;
        ring += QStringLiteral("%1,%2 ")
                    .arg(500 + radius * std::cos(angle), 0, 'f', 2)
                    .arg(500 + radius * std::sin(angle), 0, 'f', 2);
    }
    const QString outline =
        Svg(1000, 1000, QStringLiteral("<polygon fill=\"red\" points=\"") + ring + QStringLiteral("\"/>"));
    TMarkdownSvgRaster polygon;
    ASSERT_EQ(Drawn(outline, polygon), QString());
    EXPECT_EQ(PixelOf(polygon, 500, 500), Red);
    EXPECT_EQ(PixelOf(polygon, 10, 10), Transparent);

    // A chart line of 10,000 samples across the whole picture, stroked with round joins.
    QString samples;
    for (int i = 0; i < 10000; ++i)
        samples += QStringLiteral("%1,%2 ").arg(i * 0.12, 0, 'f', 2).arg((i * 7919) % 797 + 1.5);
    const QString chart = Svg(1200, 800,
                              QStringLiteral("<polyline fill=\"none\" stroke=\"blue\" stroke-width=\"2\" "
                                             "stroke-linejoin=\"round\" points=\"") +
                                  samples + QStringLiteral("\"/>"));
    TMarkdownSvgRaster line;
    ASSERT_EQ(Drawn(chart, line), QString());
    int covered = 0;
    for (int y = 0; y < 800; ++y)
        covered += PixelOf(line, 600, y) == Blue;
    EXPECT_GT(covered, 700) << "eight steep segments cross each column";

    // A plot and a map outline of 80,000 points each, stroked with the default joins: the outline runs on
    // through the corners where the line turns a little and adds a piece only outside a sharp turn.
    QString plot, coast;
    TLayoutPointF onPlot, onCoast;
    for (int i = 0; i < 80000; ++i) {
        const double x = i / 80.0, y = 500 + 300 * std::sin(i / 4000.0) + (i * 7919 % 13) * 0.25;
        plot += QStringLiteral("%1,%2 ").arg(x, 0, 'f', 2).arg(y, 0, 'f', 2);
        const double angle = 2 * 3.141592653589793 * i / 80000;
        const double radius = 400 + 30 * std::sin(angle * 37) + (i * 7919 % 11) * 0.2;
        const double cx = 500 + radius * std::cos(angle), cy = 500 + radius * std::sin(angle);
        coast += QStringLiteral("%1,%2 ").arg(cx, 0, 'f', 2).arg(cy, 0, 'f', 2);
        if (i == 30000) {
            onPlot = {float(x), float(y)};
            onCoast = {float(cx), float(cy)};
        }
    }
    const struct {
        const char* Name;
        QString Svg;
        TLayoutPointF On;
    } lines[] = {
        {"plot",
         QStringLiteral("<polyline fill=\"none\" stroke=\"blue\" stroke-width=\"2\" points=\"") + plot +
             QStringLiteral("\"/>"),
         onPlot},
        {"outline",
         QStringLiteral("<polygon fill=\"none\" stroke=\"blue\" stroke-width=\"3\" points=\"") + coast +
             QStringLiteral("\"/>"),
         onCoast},
    };
    for (const auto& c : lines) {
        TMarkdownSvgRaster raster;
        ASSERT_EQ(Drawn(Svg(1000, 1000, c.Svg), raster), QString()) << c.Name;
        EXPECT_EQ(PixelOf(raster, int(c.On.X), int(c.On.Y)), Blue) << c.Name;
        EXPECT_EQ(PixelOf(raster, 500, 500), Transparent) << c.Name;
    }

    // A zigzag whose 4000 edges each cross all 8192 rows would cost seconds; it is refused before a row is
    // scanned.
    QString zigzag;
    for (int i = 0; i <= 4000; ++i)
        zigzag += QStringLiteral("0,%1 ").arg(i % 2 ? 8192 : 0);
    EXPECT_EQ(RenderError(Svg(1, 8192, QStringLiteral("<polygon points=\"") + zigzag + QStringLiteral("\"/>"))),
              "too much to draw");
}

// Large pictures, drawn or refused, hold at most about ten bytes for each byte of their text, and what
// cannot be drawn is refused before its geometry is built.
TEST(SvgRenderTest, LargePicturesHoldAboutTenBytesForEachByte) {
    if (const char* reason = PeakGrowthUnmeasurableReason())
        GTEST_SKIP() << reason;
    constexpr qsizetype Size = 4 * 1024 * 1024;
    uint32_t seed = 1;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" height=\"500\">";
    // Long strokes from anywhere to anywhere.
    QByteArray strokes = head + "<path fill=\"none\" stroke=\"black\" d=\"M10 10";
    while (strokes.size() < Size)
        strokes += " L" + QByteArray::number(next(500)) + "." + QByteArray::number(next(100)) + " " +
                   QByteArray::number(next(500)) + "." + QByteArray::number(next(100));
    strokes += "\"/></svg>";
    // A scribble of short steps with round joins.
    QByteArray scribble = head + "<path fill=\"none\" stroke=\"black\" stroke-linejoin=\"round\" d=\"M250 250";
    while (scribble.size() < Size)
        scribble += " l0." + QByteArray::number(next(9)) + " -0." + QByteArray::number(next(9)) + " l-0." +
                    QByteArray::number(next(9)) + " 0." + QByteArray::number(next(9));
    scribble += "\"/></svg>";
    // Curves and arcs from anywhere to anywhere, each flattened into up to 96 or 180 points.
    QByteArray curves = head + "<path fill=\"none\" stroke=\"black\" d=\"M10 10";
    while (curves.size() < Size)
        curves += " C" + QByteArray::number(next(500)) + " " + QByteArray::number(next(500)) + " " +
                  QByteArray::number(next(500)) + " " + QByteArray::number(next(500)) + " " +
                  QByteArray::number(next(500)) + " " + QByteArray::number(next(500));
    curves += "\"/></svg>";
    QByteArray arcs = head + "<path fill=\"red\" d=\"M10 10";
    while (arcs.size() < Size)
        arcs += " A50 50 0 1 1 " + QByteArray::number(next(500)) + " " + QByteArray::number(next(500));
    arcs += "\"/></svg>";
    // A clip path of many small curves, each a path of its own: what they hold together counts.
    QByteArray clip = head + "<defs><clipPath id=\"c\">";
    while (clip.size() < Size)
        clip += "<path d=\"M0 0C0 0 400 " + QByteArray::number(next(500)) + " 0 0\"/>";
    clip += "</clipPath></defs><rect width=\"9\" height=\"9\" clip-path=\"url(#c)\"/></svg>";
    // An outline of many points, which draws.
    QByteArray outline = head + "<polygon fill=\"red\" points=\"";
    const int points = 300000;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * 3.141592653589793 * i / points;
        const double radius = 200 + next(20) / 10.0;
        outline += QByteArray::number(250 + radius * std::cos(angle), 'f', 2) + "," +
                   QByteArray::number(250 + radius * std::sin(angle), 'f', 2) + " ";
    }
    outline += "\"/></svg>";
    const struct {
        const char* Name;
        const QByteArray& Svg;
        bool Draws;
    } cases[] = {{"strokes", strokes, false}, {"scribble", scribble, false}, {"curves", curves, false},
                 {"arcs", arcs, false},       {"clip path", clip, false},    {"outline", outline, true}};
    for (const auto& c : cases) {
        bool drawn = false;
        int64_t growth = 0;
        std::string error;
        ASSERT_TRUE(TryMeasurePeakGrowth(
            [&] {
                TMarkdownSvgRaster raster;
                drawn = TryRenderNativeSvg(c.Svg, 0, 0, raster);
                if (drawn != c.Draws)
                    throw std::runtime_error(drawn ? "drawn" : "refused");
            },
            growth, error))
            << c.Name << ": " << error;
        EXPECT_LE(growth, 10 * int64_t(c.Svg.size())) << c.Name << ": " << growth << " bytes for " << c.Svg.size();
    }

    // More elements than may be walked: refused before the first is drawn.
    QString rects;
    for (int64_t i = 0; i <= TSvgRenderBudget::MaxElements; ++i)
        rects += QStringLiteral("<rect width=\"1\" height=\"1\"/>");
    TNativeSvgRenderer renderer;
    try {
        renderer.Render(Svg(2, 2, rects), 0, 0);
        FAIL() << "the rectangles were drawn";
    } catch (const ESvgUnsupported& error) {
        EXPECT_EQ(error.Message(), "too many elements");
    }
    EXPECT_EQ(renderer.Budget().Elements, 0);
}

TEST(SvgRenderTest, DefinitionsAreOffsetsIntoTheText) {
    // Ten thousand nested groups, each with an id: as copies they would hold 50 million characters.
    QString nested;
    const int depth = 10000;
    for (int i = 0; i < depth; ++i)
        nested += QStringLiteral("<g id=\"g%1\">").arg(i);
    nested += QStringLiteral("<rect width=\"1\" height=\"1\" fill=\"red\"/>");
    for (int i = 0; i < depth; ++i)
        nested += QStringLiteral("</g>");
    const TMarkdownSvgRaster raster = RenderSvg(
        Svg(2, 1, QStringLiteral("<defs>") + nested + QStringLiteral("</defs><use href=\"#g9999\" x=\"1\"/>")));
    EXPECT_EQ(PixelOf(raster, 1, 0), Red);
    EXPECT_EQ(PixelOf(raster, 0, 0), Transparent);
}

TEST(SvgRenderTest, LayersAndFramesLeftOpenAtTheEndAreFinished) {
    const QString filter = QStringLiteral("<defs><filter id=\"f\"><feOffset dx=\"1\" dy=\"0\"/></filter></defs>"
                                          "<rect width=\"4\" height=\"1\" fill=\"red\"/>");
    // Neither the group nor the document is closed.
    const TMarkdownSvgRaster raster =
        RenderSvg(QStringLiteral("<svg width=\"4\" height=\"2\">") + filter +
                  QStringLiteral("<g filter=\"url(#f)\"><rect y=\"1\" width=\"1\" height=\"1\" fill=\"blue\"/>"));
    EXPECT_EQ(PixelOf(raster, 0, 0), Red) << "the backdrop stays";
    EXPECT_EQ(PixelOf(raster, 1, 1), Blue) << "the layer is filtered and drawn";
    EXPECT_EQ(PixelOf(raster, 0, 1), Transparent);

    // A filter layer begun inside a referenced element ends with it, in the right raster.
    const TMarkdownSvgRaster used =
        RenderSvg(Svg(4, 2,
                      filter + QStringLiteral("<defs><g id=\"u\" filter=\"url(#f)\"><rect y=\"1\" width=\"1\" "
                                              "height=\"1\" fill=\"blue\"/></g></defs><use href=\"#u\"/>")));
    EXPECT_EQ(PixelOf(used, 1, 1), Blue);
    EXPECT_EQ(PixelOf(used, 3, 0), Red);
}

class SvgHookedRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each character is a box 8 wide and 10 high on the baseline, 10 apart.
        RegisterGlyphOutliner(
            [this](const QString& family, bool bold, bool, float size, const QString& text, TMarkdownGlyphRun& run) {
                Family = family;
                Bold = bold;
                Size = size;
                if (text == QLatin1String("fail"))
                    return false;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    const float left = float(i) * 10;
                    run.Contours.push_back({{left, -10}, {left + 8, -10}, {left + 8, 0}, {left, 0}});
                }
                run.Advance = float(text.size()) * 10;
                return true;
            });
        // "RED2" is a 2 x 2 opaque red picture; "HALF" a 1 x 1 half-transparent white one.
        RegisterImageDecoder([](const QByteArray& bytes, TMarkdownPixelRaster& raster) {
            if (bytes == "RED2") {
                raster = TMarkdownPixelRaster::Create(2, 2);
                for (size_t i = 0; i < raster.Pixels.size(); i += 4)
                    raster.Pixels[i + 2] = raster.Pixels[i + 3] = 255;
                return true;
            }
            if (bytes == "HALF") {
                raster = TMarkdownPixelRaster::Create(1, 1);
                raster.Pixels = {128, 128, 128, 128};
                return true;
            }
            return false;
        });
    }
    void TearDown() override {
        RegisterGlyphOutliner(nullptr);
        RegisterImageDecoder(nullptr);
    }

    QString Family;
    bool Bold = false;
    float Size = 0;
};

TEST_F(SvgHookedRenderTest, TextIsFilledFromGlyphOutlines) {
    const TMarkdownSvgRaster raster =
        RenderSvg(Svg(40, 40,
                      "<text x=\"20\" y=\"15\" text-anchor=\"middle\" font-family=\"serif\" font-weight=\"bold\" "
                      "font-size=\"12\" fill=\"none\"> ab </text>"
                      "<text x=\"0\" y=\"30\" textLength=\"40\" fill=\"blue\">ab</text>"
                      "<text x=\"0\" y=\"40\"><tspan>ab</tspan></text>"));
    EXPECT_EQ(Family, "Segoe UI");
    EXPECT_EQ(Size, 16) << "the last text asked for the default size";
    // Centred on x = 20: the boxes span 10..18 and 20..28.
    EXPECT_EQ(PixelOf(raster, 12, 10), Black) << "text is filled even where the fill is none";
    EXPECT_EQ(PixelOf(raster, 8, 10), Transparent);
    EXPECT_EQ(PixelOf(raster, 19, 10), Transparent);
    // Stretched to 40 wide: the second box spans 20..36.
    EXPECT_EQ(PixelOf(raster, 34, 25), Blue);
    EXPECT_EQ(PixelOf(raster, 38, 25), Transparent);
    EXPECT_EQ(PixelOf(raster, 2, 35), Transparent) << "tspan content is not drawn";

    EXPECT_EQ(RenderError(Svg(4, 4, "<text>fail</text>")), "text outlines");
}

TEST_F(SvgHookedRenderTest, ImagesComeFromBase64DataOnly) {
    const TMarkdownSvgRaster raster =
        RenderSvg(Svg(6, 4,
                      "<image href=\"data:image/png;base64,UkVEMg==\" width=\"4\" height=\"4\"/>"
                      "<image xlink:href=\" DATA:x;BASE64,SEFMRg== \" x=\"4\" y=\"0\" width=\"2\" height=\"2\" "
                      "opacity=\"0.5\"/>"
                      "<image href=\"data:image/png;base64,UkVEMg==\" x=\"4\" y=\"2\"/>"));
    EXPECT_EQ(PixelOf(raster, 0, 0), Red);
    EXPECT_EQ(PixelOf(raster, 3, 3), Red);
    EXPECT_EQ(PixelOf(raster, 5, 1), (TBgra{64, 64, 64, 64})) << "stretched, half opacity";
    EXPECT_EQ(PixelOf(raster, 5, 3), Red) << "its own pixel size without width and height";

    EXPECT_EQ(RenderError(Svg(4, 4, "<image href=\"picture.png\" width=\"4\" height=\"4\"/>")), "image source");
    EXPECT_EQ(RenderError(Svg(4, 4, "<image href=\"data:image/png,RED2\"/>")), "image source");
    EXPECT_EQ(RenderError(Svg(4, 4, "<image href=\"data:image/png;base64,Qk9HVVM=\"/>")), "image format");
}

TEST(SvgHookTest, TheNativeRendererIsTheSvgHook) {
    RegisterNativeSvgRasterizer();
    TMarkdownSvgRaster raster;
    EXPECT_TRUE(TryRasterizeSvg(Svg(4, 4, "<rect width=\"4\" height=\"4\" fill=\"red\"/>").toUtf8(), 0, 0, raster));
    EXPECT_EQ(raster.Width, 4);
    EXPECT_EQ(PixelOf(raster, 3, 3), Red);
    EXPECT_TRUE(TryRasterizeSvg("<svg width=\"10\" height=\"10\"/>", 0, 0, raster)) << "an empty picture";
    EXPECT_FALSE(TryRasterizeSvg(Svg(4, 4, "<rect fill=\"bogus\"/>").toUtf8(), 0, 0, raster));
    EXPECT_TRUE(raster.Pixels.empty());
    QString message;
    EXPECT_FALSE(
        TryRenderNativeSvg("<svg width=\"4\" height=\"4\"><text>&#xD801;</text></svg>", 0, 0, raster, &message));
    EXPECT_EQ(message, "character reference to a surrogate");
    RegisterSvgRasterizer(nullptr);
}

} // namespace
} // namespace Lumora
