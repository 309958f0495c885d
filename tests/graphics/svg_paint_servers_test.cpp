// Gradients, patterns, clip paths, masks and filters of the SVG renderer, and the raster filters.
#include "svg_test_support.h"

#include "lumora/graphics/svg/image_filters.h"
#include "lumora/graphics/svg/image_svg_paint_servers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Lumora {
namespace {

using namespace Lumora::Testing;

// A ramp from black to white makes the colour channels equal, so one byte of a pixel tells the
// gradient position: value = t * 255, rounded.
const char* const BlackToWhite = "<stop offset=\"0\" stop-color=\"#000\"/><stop offset=\"1\" stop-color=\"#fff\"/>";

// Compares the two coordinate systems of a gradient by sampling known positions. The colour is
// taken at the pixel centre, so pixel x of a 10-pixel box sits at t = (x + 0.5) / 10.
TEST(SvgGradientTest, BoundingBoxAndUserSpaceGradients) {
    const TMarkdownSvgRaster box = RenderSvg(
        Svg(10, 10,
            QStringLiteral("<defs><linearGradient id=\"g\">%1</linearGradient></defs>"
                           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"5\" fill=\"url(#g)\"/>"
                           "<linearGradient id=\"u\" gradientUnits=\"userSpaceOnUse\" x2=\"100\">%1</linearGradient>"
                           "<rect y=\"5\" width=\"10\" height=\"5\" fill=\"url(#u)\"/>")
                .arg(QLatin1String(BlackToWhite))));
    // Across the box from left to right, the same on every row.
    for (int x = 1; x < 10; ++x)
        EXPECT_GT(PixelOf(box, x, 0)[0], PixelOf(box, x - 1, 0)[0]) << x;
    // Rows 0 to 4 belong to the first rect; rows 5 to 9 are painted by the user-space gradient,
    // which is defined after the first rect but before its own use.
    EXPECT_EQ(PixelOf(box, 9, 0), PixelOf(box, 9, 4));
    // 0.05 * 255 = 12.75, which rounds to 13; at the other end 0.95 * 255 = 242.25 gives 242.
    EXPECT_EQ(PixelOf(box, 0, 0)[0], 13); // t = 0.05
    EXPECT_EQ(PixelOf(box, 9, 0)[0], 242);
    // The user-space gradient spans 100 units: at x 9.5 it has only reached t = 0.095.
    EXPECT_EQ(PixelOf(box, 9, 7)[0], 24);

    // The percentage and the plain fractions all scale with the box, giving centre (5, 5) and
    // radius 5.
    const TMarkdownSvgRaster radial =
        RenderSvg(Svg(10, 10,
                      QStringLiteral("<radialGradient id=\"r\" cx=\"50%\" cy=\"0.5\" r=\"0.5\">%1</radialGradient>"
                                     "<rect width=\"10\" height=\"10\" fill=\"url(#r)\"/>")
                          .arg(QLatin1String(BlackToWhite))));
    // The pixel's centre (5.5, 5.5) is about 0.71 from the gradient's centre, so t is about 0.14
    // and the value about 36: near black, but not exactly black.
    EXPECT_LT(PixelOf(radial, 5, 5)[0], 40);
    // The corner pixel's centre lies about 6.4 from the middle, past the radius of 5, so the last
    // stop's colour continues.
    EXPECT_EQ(PixelOf(radial, 0, 0), White) << "padded beyond the radius";
}

// Each gradient that has a stop has just one, so its colour is the same at every position and the
// pixels can be compared without regard to where they lie. Rows 0 and 1 test reading and reuse of
// stops, and row 2 the references that find no gradient.
TEST(SvgGradientTest, StopsAreReadAndCopiedNeverChanged) {
    const TMarkdownSvgRaster raster = RenderSvg(Svg(
        4, 3,
        "<linearGradient id=\"a\"><stop offset=\"10%\" stop-color=\"red\" stop-opacity=\"0.5\"/></linearGradient>"
        "<linearGradient id=\"b\"><stop offset=\"0.1\" style=\"stop-color: red; stop-opacity: 0.5\"/></linearGradient>"
        "<linearGradient id=\"empty\"></linearGradient><linearGradient id=\"self\"/>"
        "<rect width=\"1\" height=\"1\" fill=\"url(#a)\"/><rect x=\"1\" width=\"1\" height=\"1\" fill=\"url(#b)\"/>"
        "<rect y=\"1\" width=\"1\" height=\"1\" fill=\"url(#a)\" fill-opacity=\"0.5\"/>"
        "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"url(#a)\" fill-opacity=\"0.5\"/>"
        "<rect y=\"2\" width=\"1\" height=\"1\" fill=\"url(#empty)\"/>"
        "<rect x=\"1\" y=\"2\" width=\"1\" height=\"1\" fill=\"url(#nowhere)\"/>"
        "<g fill=\"blue\"><rect x=\"2\" y=\"2\" width=\"1\" height=\"1\" fill=\"url(#self)\"/></g>"));
    // Pixels are premultiplied and ordered blue, green, red, alpha: red at half opacity stores 128
    // both as red and as alpha.
    EXPECT_EQ(PixelOf(raster, 0, 0), (TBgra{0, 0, 128, 128})) << "stop-opacity halves the alpha";
    EXPECT_EQ(PixelOf(raster, 1, 0), PixelOf(raster, 0, 0)) << "10% and 0.1, attribute and style";
    // The two opacities multiply, 0.5 * 0.5 = 0.25, and 0.25 * 255 rounds to 64. Were the product
    // written back into the shared stops, the next use would come out at half of that.
    EXPECT_EQ(PixelOf(raster, 0, 1), (TBgra{0, 0, 64, 64}));
    EXPECT_EQ(PixelOf(raster, 1, 1), PixelOf(raster, 0, 1)) << "the second use starts from the stops as defined";
    EXPECT_EQ(PixelOf(raster, 0, 2), Black) << "a gradient without stops is not stored";
    // No ancestor sets a fill for this rect, so the inherited colour is SVG's initial black; the
    // rect in the blue group below shows the same fallback with a colour that was set.
    EXPECT_EQ(PixelOf(raster, 1, 2), Black) << "an unknown id paints the inherited fill colour";
    EXPECT_EQ(PixelOf(raster, 2, 2), Blue) << "a self-closing gradient is never stored";
}

// Checks tile placement at a scale, what the tile's content inherits, and the two errors that
// bound the work. The samples sit in the middle of 10-pixel squares, away from antialiased edges.
TEST(SvgPatternTest, TilesRepeatInDeviceSpace) {
    // A 10 x 10 tile in user units with a red 5 x 5 corner, drawn at a scale of 2: every 20 pixels.
    const TMarkdownSvgRaster raster = RenderSvg(Svg(
        40, 40,
        "<defs><pattern id=\"p\" patternUnits=\"userSpaceOnUse\" width=\"10\" height=\"10\">"
        "<rect width=\"5\" height=\"5\" fill=\"red\"/><rect x=\"5\" y=\"5\" width=\"5\" height=\"5\"/></pattern></defs>"
        "<rect width=\"20\" height=\"20\" transform=\"scale(2)\" fill=\"url(#p)\"/>"));
    EXPECT_EQ(PixelOf(raster, 5, 5), Red);
    // The tile paints two of its four quarters, so the upper right one stays transparent rather
    // than taking a background colour.
    EXPECT_EQ(PixelOf(raster, 15, 5), Transparent);
    EXPECT_EQ(PixelOf(raster, 15, 15), Black);
    // 25 is 5 pixels into the second tile, so it repeats the sample at x = 5; likewise 35 repeats
    // 15.
    EXPECT_EQ(PixelOf(raster, 25, 5), Red);
    EXPECT_EQ(PixelOf(raster, 25, 25), Red);
    EXPECT_EQ(PixelOf(raster, 35, 35), Black);

    // Content that inherits the fill gets the colour, not the pattern again; a fill of a pattern within
    // itself stops at the nesting limit.
    const TMarkdownSvgRaster inherited = RenderSvg(Svg(
        4, 4,
        "<pattern id=\"q\" patternUnits=\"userSpaceOnUse\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/>"
        "</pattern><g fill=\"blue\"><rect width=\"4\" height=\"4\" style=\"fill:url(#q)\"/></g>"));
    EXPECT_EQ(PixelOf(inherited, 1, 1), Blue);
    // The loop runs through a stroke this time: painting the tile needs the same tile again, so
    // the renderer has to end with an error instead of recursing without limit.
    EXPECT_EQ(RenderError(Svg(4, 4,
                              "<pattern id=\"s\" patternUnits=\"userSpaceOnUse\" width=\"4\" height=\"4\">"
                              "<rect width=\"4\" height=\"4\" stroke=\"url(#s)\"/></pattern>"
                              "<rect width=\"4\" height=\"4\" fill=\"url(#s)\"/>")),
              "nested references");
    // The limit concerns the tile, not the picture: a 4 x 4 picture still fails when its tile
    // would be 100000 pixels wide.
    EXPECT_EQ(RenderError(
                  Svg(4, 4,
                      "<pattern id=\"big\" patternUnits=\"userSpaceOnUse\" width=\"100000\" height=\"10\">"
                      "<rect width=\"4\" height=\"4\"/></pattern><rect width=\"4\" height=\"4\" fill=\"url(#big)\"/>")),
              "pattern tile too large");
}

// Distinguishes a clip path that exists but covers no area, which hides everything, from a
// reference that finds nothing, which leaves the element unclipped.
TEST(SvgClipTest, ClipPathsNestAndAnEmptyOneHides) {
    const QString clips = QStringLiteral(
        "<defs><clipPath id=\"left\"><rect width=\"2\" height=\"4\"/></clipPath>"
        "<clipPath id=\"top\"><path d=\"M0 0 H4 V2 H0 Z\"/></clipPath>"
        "<clipPath id=\"empty\"></clipPath><clipPath id=\"closed\"/><clipPath id=\"line\"><line x2=\"4\"/></clipPath>"
        "</defs>");
    // The group's clip keeps x below 2 and the rect's own keeps y below 2, so what remains is
    // their intersection, the upper left 2 x 2 pixels.
    const TMarkdownSvgRaster nested = RenderSvg(
        Svg(4, 4, clips + "<g clip-path=\"url(#left)\"><rect width=\"4\" height=\"4\" clip-path=\"url(#top)\"/></g>"));
    EXPECT_EQ(PixelOf(nested, 1, 1), Black);
    EXPECT_EQ(PixelOf(nested, 3, 1), Transparent);
    EXPECT_EQ(PixelOf(nested, 1, 3), Transparent);

    // The three ids cover no children, a self-closing element, and a line, which has length but no
    // area to clip with.
    for (const char* id : {"empty", "closed", "line"}) {
        const TMarkdownSvgRaster hidden = RenderSvg(
            Svg(4, 4, clips + QStringLiteral("<rect width=\"4\" height=\"4\" clip-path=\"url(#%1)\"/>").arg(id)));
        // 4 x 4 pixels of 4 bytes make 64 zero bytes, so this also catches a stray colour in a
        // transparent pixel.
        EXPECT_EQ(hidden.Pixels, std::vector<uint8_t>(64, 0)) << id;
    }
    const TMarkdownSvgRaster unknown =
        RenderSvg(Svg(4, 4, clips + "<rect width=\"4\" height=\"4\" clip-path=\"url(#nowhere)\"/>"));
    EXPECT_EQ(PixelOf(unknown, 3, 3), Black) << "a reference to nothing clips nothing";

    // The clip path is mapped by the element's own transform.
    const TMarkdownSvgRaster moved = RenderSvg(
        Svg(4, 4, clips + "<rect width=\"2\" height=\"4\" transform=\"translate(2 0)\" clip-path=\"url(#left)\"/>"));
    // The clip covers x 0 to 2 in the rect's own coordinates, which the translation moves to 2 to
    // 4. Left unmoved, it would not overlap the rect at all and this pixel would be transparent.
    EXPECT_EQ(PixelOf(moved, 3, 3), Black);
}

// The mask's columns are white for two pixels, then black, then grey, and the clip on the group
// keeps just the top row, so one picture shows both the mask levels and how mask and clip combine.
TEST(SvgMaskTest, MaskLuminanceHidesAndShows) {
    const TMarkdownSvgRaster raster = RenderSvg(Svg(
        4, 2,
        "<defs><mask id=\"m\"><rect width=\"2\" height=\"2\" fill=\"white\"/>"
        "<rect x=\"2\" width=\"1\" height=\"2\" fill=\"black\"/><rect x=\"3\" width=\"1\" height=\"2\" fill=\"gray\"/>"
        "</mask><clipPath id=\"c\"><rect width=\"4\" height=\"1\"/></clipPath></defs>"
        "<g clip-path=\"url(#c)\"><rect width=\"4\" height=\"2\" fill=\"red\" mask=\"url(#m)\"/></g>"));
    EXPECT_EQ(PixelOf(raster, 0, 0), Red) << "white shows";
    EXPECT_EQ(PixelOf(raster, 2, 0), Transparent) << "black hides";
    // SVG's gray is 128 in each channel, so its luminance scales opaque red to 128 in both red and
    // alpha.
    EXPECT_EQ(PixelOf(raster, 3, 0), (TBgra{0, 0, 128, 128})) << "grey shows half";
    EXPECT_EQ(PixelOf(raster, 0, 1), Transparent) << "the inherited clip still applies";
}

// Reads the collected steps directly, without rendering, so that omitted attributes, step order
// and names can be checked apart from the pixels they lead to.
TEST(SvgFilterTest, FiltersAreCollectedStepByStep) {
    const TSvgPaintServers servers = CollectPaintServers(
        u"<filter id=\"f\"><feGaussianBlur stdDeviation=\"2 0\" in=\"SourceAlpha\" result=\"b\"/>"
        u"<feOffset dx=\"3\" dy=\"-1.5\"/><feFlood flood-color=\"red\" flood-opacity=\"0.5\"/>"
        u"<feComposite in2=\"b\" operator=\"in\"/><feMerge result=\"m\"><feMergeNode in=\"b\"/><feMergeNode/>"
        u"</feMerge><feGaussianBlur/></filter><filter id=\"none\"></filter>");
    ASSERT_TRUE(servers.Filters.contains("f"));
    EXPECT_FALSE(servers.Filters.contains("none")) << "a filter without steps is not stored";
    const std::vector<TSvgFilterStep>& steps = servers.Filters["f"];
    // An ASSERT, because the indexing below would run past the end if fewer steps were collected.
    // The merge nodes are gathered inside their merge step and don't count as steps themselves.
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].Kind, TSvgFilterKind::Blur);
    EXPECT_EQ(steps[0].DeviationX, 2);
    EXPECT_EQ(steps[0].DeviationY, 0) << "only horizontally";
    EXPECT_EQ(steps[0].Input, "SourceAlpha");
    EXPECT_EQ(steps[0].ResultName, "b");
    EXPECT_EQ(steps[1].DeltaX, 3);
    EXPECT_EQ(steps[1].DeltaY, -1.5f);
    // Packed as alpha, red, green, blue and not premultiplied: opacity 0.5 becomes 0x80 while red
    // stays 0xFF. FloodRaster takes the same packing.
    EXPECT_EQ(steps[2].Color, 0x80FF0000u);
    EXPECT_EQ(steps[3].Operation, "in");
    EXPECT_EQ(steps[3].SecondInput, "b");
    EXPECT_EQ(steps[4].Kind, TSvgFilterKind::Merge);
    EXPECT_EQ(steps[4].MergeInputs, (std::vector<QString>{"b", ""}));
    EXPECT_EQ(steps[4].ResultName, "m");
    EXPECT_EQ(steps[5].DeviationX, 0);
    EXPECT_EQ(steps[5].DeviationY, 0);

    EXPECT_EQ(BoxBlurRadius(2), 2);
    // Neither filter is used by a shape, yet rendering fails: an element the filter reader doesn't
    // accept is reported by name as soon as it is met, even a mere title.
    EXPECT_EQ(RenderError(Svg(4, 4, "<defs><filter id=\"c\"><feColorMatrix/></filter></defs>")), "feColorMatrix");
    EXPECT_EQ(RenderError(Svg(4, 4, "<filter id=\"t\"><title>shadow</title></filter>")), "title");
}

// Renders whole filter chains to check how named results, SourceGraphic and SourceAlpha feed later
// steps.
TEST(SvgFilterTest, DropShadowAndCompositeOperators) {
    const TMarkdownSvgRaster shadow = RenderSvg(
        Svg(6, 6,
            "<filter id=\"s\"><feOffset in=\"SourceAlpha\" dx=\"2\" dy=\"2\" result=\"o\"/>"
            "<feMerge><feMergeNode in=\"o\"/><feMergeNode in=\"SourceGraphic\"/><feMergeNode in=\"unknown\"/></feMerge>"
            "</filter><rect width=\"3\" height=\"3\" fill=\"red\" filter=\"url(#s)\"/>"));
    EXPECT_EQ(PixelOf(shadow, 1, 1), Red) << "the graphic above its shadow";
    // The 3 x 3 rect moved by (2, 2) covers pixels 2 to 4 both ways, so this sample lies outside
    // the rect itself. Merge nodes stack in order, the first lowest, which is why the red stays on
    // top at (1, 1).
    EXPECT_EQ(PixelOf(shadow, 4, 4), Black) << "the shadow: an alpha-only copy, moved";
    EXPECT_EQ(PixelOf(shadow, 4, 0), Transparent);

    // "in" keeps the flood only where the graphic is opaque; other operators behave like "over".
    const QString composite = QStringLiteral(
        "<filter id=\"c\"><feFlood flood-color=\"blue\"/><feComposite in2=\"SourceGraphic\" operator=\"%1\"/></filter>"
        "<rect width=\"2\" height=\"4\" fill=\"red\" filter=\"url(#c)\"/>");
    // The composite names no first input, so it takes the flood, the step before it. The
    // upper-case operator shows that case is ignored.
    const TMarkdownSvgRaster in = RenderSvg(Svg(4, 4, composite.arg(QLatin1String("IN"))));
    EXPECT_EQ(PixelOf(in, 1, 1), Blue);
    EXPECT_EQ(PixelOf(in, 3, 1), Transparent);
    const TMarkdownSvgRaster xorLike = RenderSvg(Svg(4, 4, composite.arg(QLatin1String("xor"))));
    EXPECT_EQ(PixelOf(xorLike, 1, 1), Blue);
    // The flood reaches past the rect, which ends at x = 2, so just the "in" operator leaves this
    // pixel transparent.
    EXPECT_EQ(PixelOf(xorLike, 3, 1), Blue);

    // A blur spreads the graphic, horizontally only for a deviation of "2 0".
    const TMarkdownSvgRaster blurred =
        RenderSvg(Svg(9, 3,
                      "<filter id=\"b\"><feGaussianBlur stdDeviation=\"2 0\"/></filter>"
                      "<rect x=\"4\" y=\"1\" width=\"1\" height=\"1\" fill=\"white\" filter=\"url(#b)\"/>"));
    EXPECT_GT(PixelOf(blurred, 2, 1)[3], 0);
    // Pixels 2 and 6 both lie two steps from the lone white pixel at 4, so an off-centre window
    // would make them differ.
    EXPECT_EQ(PixelOf(blurred, 2, 1), PixelOf(blurred, 6, 1)) << "symmetric";
    EXPECT_EQ(PixelOf(blurred, 4, 0), Transparent);
}

// Covers the conversion from deviation to window radius and then the blur itself, with extreme
// deviations, flat pictures and a single pixel worked out by hand.
TEST(RasterFiltersTest, BlurRadiusIsClampedAndSumsCannotOverflow) {
    // A deviation of zero, below zero or NaN gives radius 0, that is no blur, while a tiny
    // positive one still gives at least 1.
    const struct {
        float Sigma;
        int Radius;
    } radii[] = {{0, 0}, {-1, 0}, {NAN, 0}, {0.1f, 1}, {2, 2}, {10, 9}};
    for (const auto& c : radii)
        EXPECT_EQ(BoxBlurRadius(c.Sigma), c.Radius) << c.Sigma;
    // 1e30 is far beyond the range of int, so the deviation has to be limited before it is
    // converted.
    EXPECT_EQ(BoxBlurRadius(1e30f), BoxBlurRadius(MaxBlurDeviation));
    EXPECT_GT(BoxBlurRadius(MaxBlurDeviation), 10000);

    // Any radius keeps a flat picture flat: the edges repeat outwards.
    const TMarkdownPixelRaster flat = FloodRaster(5, 3, 0xFFFFFFFF);
    // With every byte at 255 the window sums are as large as they can get for their width, so an
    // overflow would change the picture.
    EXPECT_EQ(GaussianBlur(flat, 1e30f, 1e30f).Pixels, flat.Pixels);
    const TMarkdownPixelRaster grey = FloodRaster(4, 4, 0xFFFEFEFE);
    // A sum of n bytes of 254 divided by n must be exactly 254; a quotient even slightly too small
    // would be cut to 253.
    EXPECT_EQ(GaussianBlur(grey, 1e30f, 0.5f).Pixels, grey.Pixels) << "exact quotients in the widest window";
    // Three passes of radius 1 over one opaque pixel, each byte the integer mean of three: 85 85 85, then
    // 28 56 85 56 28, then 9 28 56 65 56 28 9.
    TMarkdownPixelRaster dot = TMarkdownPixelRaster::Create(7, 1);
    // Sets the alpha byte of the middle pixel. Three passes of radius 1 reach three pixels each
    // way, so the spread just fills the seven.
    dot.Pixels[3 * 4 + 3] = 255;
    const TMarkdownPixelRaster spread = GaussianBlur(dot, 1, 0);
    std::vector<int> alphas;
    for (int x = 0; x < 7; ++x)
        alphas.push_back(spread.Pixels[size_t(x) * 4 + 3]);
    // The total is 251 and not 255, because each pass drops the remainders of its divisions;
    // rounding to nearest would give other values.
    EXPECT_EQ(alphas, (std::vector<int>{9, 28, 56, 65, 56, 28, 9}));
    const TMarkdownPixelRaster column = GaussianBlur(
        [] {
            TMarkdownPixelRaster tall = TMarkdownPixelRaster::Create(1, 7);
            tall.Pixels[3 * 4 + 3] = 255;
            return tall;
        }(),
        0, 1);
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(column.Pixels[size_t(y) * 4 + 3], alphas[size_t(y)]) << "the columns alike, row " << y;
}

// Checks the raster operations byte by byte on tiny pictures, with premultiplied blue, green, red,
// alpha as the layout.
TEST(RasterFiltersTest, OffsetFloodCompositeAndLuminance) {
    TMarkdownPixelRaster source = TMarkdownPixelRaster::Create(3, 2);
    source.Pixels[3] = 255; // (0, 0)
    const TMarkdownPixelRaster moved = OffsetRaster(source, 2, 1);
    // The pixel index is row * width + column, so the opaque pixel lands on (2, 1), the last of
    // the six.
    EXPECT_EQ(moved.Pixels[(1 * 3 + 2) * 4 + 3], 255);
    EXPECT_EQ(moved.Pixels[3], 0);
    // Narrowed to 32 bits, 2^40 would become 0 and leave the picture where it was; kept at 64
    // bits, it moves everything out, and 3 * 2 * 4 = 24 zero bytes remain.
    EXPECT_EQ(OffsetRaster(source, int64_t(1) << 40, 0).Pixels, std::vector<uint8_t>(24, 0));

    EXPECT_EQ(FloodRaster(1, 1, 0x80FF0000).Pixels, (std::vector<uint8_t>{0, 0, 128, 128}));

    TMarkdownPixelRaster top = TMarkdownPixelRaster::Create(1, 1);
    top.Pixels = {0, 0, 128, 128};
    TMarkdownPixelRaster bottom = TMarkdownPixelRaster::Create(1, 1);
    bottom.Pixels = {255, 0, 0, 255};
    // The bottom is scaled by what the top lets through, 255 - 128 = 127, and the top is added
    // unscaled since it is premultiplied: blue 0 + 127, red 128 + 0, alpha 128 + 127 = 255.
    EXPECT_EQ(CompositeOver(top, bottom).Pixels, (std::vector<uint8_t>{127, 0, 128, 255}));
    EXPECT_EQ(CompositeOver(top, TMarkdownPixelRaster::Create(2, 1)).Pixels, top.Pixels) << "sizes differ";
    TMarkdownPixelRaster white = TMarkdownPixelRaster::Create(1, 1);
    white.Pixels = {255, 255, 255, 255};
    // The first raster is scaled by the second one's alpha alone: 255 * 128 / 255 = 128 in each
    // byte, with no trace of the second one's red.
    EXPECT_EQ(CompositeIn(white, top).Pixels, (std::vector<uint8_t>{128, 128, 128, 128}));

    TMarkdownPixelRaster colours = TMarkdownPixelRaster::Create(3, 1);
    colours.Pixels = {255, 255, 255, 255, 128, 128, 128, 128, 0, 255, 0, 255};
    // The half-transparent white counts as 128 since its premultiplied channels already carry the
    // alpha; applying it again would give about 64. Pure green weighs about 0.715, and 0.715 * 255
    // gives 182.
    EXPECT_EQ(LuminanceMask(colours), (std::vector<uint8_t>{255, 128, 182}));
}

} // namespace
} // namespace Lumora
