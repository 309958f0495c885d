/*
 * Pins down display items as values: what a run, shape or list gives back is what it was built
 * with, and joining or shifting an item yields a new one while the old stays as it was. Items are
 * compared through their dump line, so the exactness of the dump, tested further down, carries the
 * shift tests. Nodes do not appear in a dump and are compared on their own. The remaining tests
 * cover index checks, number formatting, the complete dump text and its delivery in pieces.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/layout/display/display_item_arena.h"
#include "lumora/layout/display/display_list.h"
#include "lumora/layout/display/display_list_dump.h"
#include "tests/support/error_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace Lumora;

namespace {

const TMarkdownFontStyle BodyFont = TMarkdownFontStyle::Create("Sans", 16, false, false);

IMarkdownNodePtr MakeNode(TMarkdownNodeKind kind = TMarkdownNodeKind::Paragraph) {
    // With an explicit template argument just templates are considered, so this calls the
    // library's MakeNode and not itself.
    return MakeNode<TMarkdownAstNode>(kind);
}

QString DumpLine(const IDisplayItemPtr& item) {
    const QString dump = DumpDisplayList(TMarkdownDisplayList({item}, {}, 0, 0, 0, {}));
    return dump.split(u'\n').at(1);
}

TEST(MarkdownFontStyleTest, SameAsComparesEveryFieldExactly) {
    const auto base = TMarkdownFontStyle::Create("Sans", 16, true, false);
    EXPECT_FALSE(base.Underline);
    EXPECT_FALSE(base.Strikeout);
    EXPECT_TRUE(base.SameAs(TMarkdownFontStyle::Create("Sans", 16, true, false)));

    // Each change moves one field away from the base, which is bold and not italic. 16.0001f is a
    // float distinct from 16, so a comparison with a tolerance would fail here, as would one that
    // ignores case in the family name.
    const std::vector<std::function<void(TMarkdownFontStyle&)>> changes{
        [](auto& f) { f.FamilyName = "sans"; }, [](auto& f) { f.Size = 16.0001f; },
        [](auto& f) { f.Bold = false; },        [](auto& f) { f.Italic = true; },
        [](auto& f) { f.Underline = true; },    [](auto& f) { f.Strikeout = true; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each change; otherwise an earlier difference would hide a field that
        // SameAs leaves out.
        auto other = base;
        changes[i](other);
        EXPECT_FALSE(base.SameAs(other)) << "change " << i;
    }
}

TEST(DisplayTextRunTest, SourceNodeFallsBackToTheItemNode) {
    const auto link = MakeNode(TMarkdownNodeKind::Link);
    const auto text = MakeNode(TMarkdownNodeKind::Text);
    const TDisplayTextRun withSource({0, 0, 16, 20}, link, "ab", BodyFont, 0xFF000000, 16, 3, TDisplayTextRunRole::Text,
                                     text);
    const TDisplayTextRun withoutSource({0, 0, 16, 20}, link, "ab", BodyFont, 0xFF000000, 16, 0);
    EXPECT_EQ(withSource.GetNode(), link);
    EXPECT_EQ(withSource.GetSourceNode(), text);
    EXPECT_EQ(withoutSource.GetSourceNode(), link);
    EXPECT_EQ(withoutSource.GetRole(), TDisplayTextRunRole::Text);
    EXPECT_EQ(withoutSource.GetJoin(), TDisplayTextJoin::None);
    EXPECT_EQ(withoutSource.GetIndentLevel(), 0);
}

// Runs share one record per font: fonts that differ only where equality does not look must stay apart.
TEST(DisplayTextRunTest, GivesBackExactlyTheFontItWasMadeWith) {
    TMarkdownFontStyle underlined = BodyFont;
    underlined.Underline = true;
    TMarkdownFontStyle struck = BodyFont;
    struck.Strikeout = true;
    // 0.0f and -0.0f compare equal, so a shared record looked up by equality alone would give the
    // second run the size of the first. That is why signbit is checked below beside the plain
    // comparison, and isNull for the family name.
    const std::vector<TMarkdownFontStyle> fonts = {
        TMarkdownFontStyle::Create("Sans", 0.0f, false, false),
        TMarkdownFontStyle::Create("Sans", -0.0f, false, false),
        TMarkdownFontStyle::Create(QString(), 16, false, false),
        TMarkdownFontStyle::Create(QString(""), 16, false, false),
        TMarkdownFontStyle::Create("sans", 16, false, false),
        BodyFont,
        TMarkdownFontStyle::Create("Sans", 16, true, true),
        underlined,
        struck,
    };
    // The runs are all made before the first is read, so a record overwritten or wrongly shared by
    // a later font would show up in an earlier run.
    std::vector<TDisplayTextRun> runs;
    for (const auto& font : fonts)
        runs.emplace_back(TLayoutRectF{0, 0, 16, 20}, nullptr, "ab", font, 0xFF000000, 16, 0);
    for (size_t i = 0; i < fonts.size(); ++i) {
        const TMarkdownFontStyle font = runs[i].GetFont();
        EXPECT_EQ(font, fonts[i]) << "font " << i;
        EXPECT_EQ(std::signbit(font.Size), std::signbit(fonts[i].Size)) << "font " << i;
        EXPECT_EQ(font.FamilyName.isNull(), fonts[i].FamilyName.isNull()) << "font " << i;
        EXPECT_EQ(runs[i].Joined(TDisplayTextJoin::Space, 1)->GetFont(), fonts[i]) << "font " << i;
    }
}

TEST(DisplayTextRunTest, JoinedCopiesEverythingButJoinAndIndent) {
    const auto node = MakeNode(TMarkdownNodeKind::Link);
    const auto source = MakeNode(TMarkdownNodeKind::Text);
    // The role, offset and source node differ from what a run has when they are not given, so a
    // field that Joined forgot to copy would show.
    const auto run = std::make_shared<TDisplayTextRun>(TLayoutRectF{1, 2, 33, 22}, node, "four", BodyFont, 0xFF112233,
                                                       15, 7, TDisplayTextRunRole::Marker, source);
    const auto joined = run->Joined(TDisplayTextJoin::LineBreak, 2);
    EXPECT_EQ(joined->GetBounds(), run->GetBounds());
    EXPECT_EQ(joined->GetText(), "four");
    EXPECT_TRUE(joined->GetFont().SameAs(BodyFont));
    EXPECT_EQ(joined->GetColor(), 0xFF112233u);
    EXPECT_EQ(joined->GetBaseline(), 15);
    EXPECT_EQ(joined->GetStartOffset(), 7);
    EXPECT_EQ(joined->GetRole(), TDisplayTextRunRole::Marker);
    EXPECT_EQ(joined->GetNode(), node);
    EXPECT_EQ(joined->GetSourceNode(), source);
    EXPECT_EQ(joined->GetJoin(), TDisplayTextJoin::LineBreak);
    EXPECT_EQ(joined->GetIndentLevel(), 2);
    // The original stays as it was.
    EXPECT_EQ(run->GetJoin(), TDisplayTextJoin::None);
    EXPECT_EQ(run->GetIndentLevel(), 0);
}

TEST(DisplayItemTest, ShiftedMovesEveryHeldPositionAndLeavesTheOriginal) {
    const auto node = MakeNode();
    // Different sizes and opposite signs, so swapped axes or a wrong sign cannot give the expected
    // positions.
    const float dx = 5, dy = -10;
    struct Case {
        IDisplayItemPtr Item;
        IDisplayItemPtr Expected; // the same item built at the shifted positions
    };
    const auto run = std::make_shared<TDisplayTextRun>(TLayoutRectF{0, 20, 16, 40}, node, "ab", BodyFont, 0xFF000000,
                                                       16, 4, TDisplayTextRunRole::Source)
                         ->Joined(TDisplayTextJoin::Tab, 3);
    const auto shiftedRun = std::make_shared<TDisplayTextRun>(TLayoutRectF{5, 10, 21, 30}, node, "ab", BodyFont,
                                                              0xFF000000, 16, 4, TDisplayTextRunRole::Source)
                                ->Joined(TDisplayTextJoin::Tab, 3);
    // Several kinds hold positions besides their bounds: line ends, wedge centre, polygon points
    // and disclosure marker. Those must move too, while lengths and angles stay. The wedge centre
    // goes from (10,30) to (15,20), but its radii 10 and 4 and its angles -90 and 120 are
    // unchanged.
    const std::vector<Case> cases{
        {run, shiftedRun},
        {std::make_shared<TDisplayRectangle>(TLayoutRectF{0, 20, 10, 30}, node, 0xFF0000FF, 0xFF00FF00, 2),
         std::make_shared<TDisplayRectangle>(TLayoutRectF{5, 10, 15, 20}, node, 0xFF0000FF, 0xFF00FF00, 2)},
        {std::make_shared<TDisplayLine>(TLayoutRectF{0, 20, 10, 22}, node, TLayoutPointF{0, 21}, TLayoutPointF{10, 21},
                                        0xFF000000, 2),
         std::make_shared<TDisplayLine>(TLayoutRectF{5, 10, 15, 12}, node, TLayoutPointF{5, 11}, TLayoutPointF{15, 11},
                                        0xFF000000, 2)},
        {std::make_shared<TDisplayImage>(TLayoutRectF{0, 20, 10, 30}, node, "a.png", "alt"),
         std::make_shared<TDisplayImage>(TLayoutRectF{5, 10, 15, 20}, node, "a.png", "alt")},
        {std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, 20, 16, 36}, node, true),
         std::make_shared<TDisplayCheckbox>(TLayoutRectF{5, 10, 21, 26}, node, true)},
        {std::make_shared<TDisplayWedge>(TLayoutRectF{0, 20, 20, 40}, node, TLayoutPointF{10, 30}, 10, 4, -90, 120,
                                         0xFF0000FF, 0xFF000000, 1),
         std::make_shared<TDisplayWedge>(TLayoutRectF{5, 10, 25, 30}, node, TLayoutPointF{15, 20}, 10, 4, -90, 120,
                                         0xFF0000FF, 0xFF000000, 1)},
        {std::make_shared<TDisplayPolygon>(TLayoutRectF{0, 20, 4, 23}, node,
                                           std::vector<TLayoutPointF>{{0, 20}, {4, 20}, {2, 23}}, 0xFF0000FF, 0, 0),
         std::make_shared<TDisplayPolygon>(TLayoutRectF{5, 10, 9, 13}, node,
                                           std::vector<TLayoutPointF>{{5, 10}, {9, 10}, {7, 13}}, 0xFF0000FF, 0, 0)},
        {std::make_shared<TDisplayDisclosure>(TLayoutRectF{0, 20, 100, 80}, node, 42, false,
                                              TLayoutRectF{2, 22, 10, 30}, 0xFF333333),
         std::make_shared<TDisplayDisclosure>(TLayoutRectF{5, 10, 105, 70}, node, 42, false,
                                              TLayoutRectF{7, 12, 15, 20}, 0xFF333333)},
    };
    for (const auto& c : cases) {
        // Taken before the shift, so that the comparison after it can tell whether Shifted touched
        // the original.
        const QString before = DumpLine(c.Item);
        const auto shift = std::dynamic_pointer_cast<IDisplayItemShift>(c.Item);
        ASSERT_TRUE(shift) << before.toStdString();
        const auto shifted = shift->Shifted(dx, dy);
        EXPECT_EQ(DumpLine(shifted), DumpLine(c.Expected));
        EXPECT_EQ(DumpLine(c.Item), before);
        EXPECT_EQ(shifted->GetNode(), node);
        EXPECT_TRUE(std::dynamic_pointer_cast<IDisplayItemShift>(shifted)) << "a shifted item can shift again";
        // The layout moves an item of its own arena in place, to the same positions.
        const TDisplayItemArenaScope scope(std::make_shared<TDisplayItemArena>());
        // Shifted(0, 0) serves as a copy made while the arena is open, which ShiftItem may then
        // move in place. c.Item was made before the scope began, so ShiftItem would put a copy in
        // its place and the address check would not hold.
        IDisplayItemPtr own = shift->Shifted(0, 0);
        const IDisplayItem* address = own.get();
        ShiftItem(own, dx, dy);
        EXPECT_EQ(own.get(), address) << before.toStdString();
        EXPECT_EQ(DumpLine(own), DumpLine(c.Expected));
    }
}

// A run keeps small indent levels beside its kind and any other out of line, with its source node.
TEST(DisplayTextRunTest, KeepsEveryIndentLevelExactly) {
    const auto node = MakeNode(TMarkdownNodeKind::Link);
    const auto source = MakeNode(TMarkdownNodeKind::Text);
    const auto run = std::make_shared<TDisplayTextRun>(TLayoutRectF{0, 0, 16, 20}, node, "ab", BodyFont, 0xFF000000, 16,
                                                       0, TDisplayTextRunRole::Text, source);
    const auto plain =
        std::make_shared<TDisplayTextRun>(TLayoutRectF{0, 0, 16, 20}, node, "ab", BodyFont, 0xFF000000, 16, 0);
    // 254, 255 and 256 surround the largest value of one byte, 70000 needs more than 16 bits, and
    // -1 and the two limits test the sign and the full range. A level cut to a narrower type would
    // come back changed.
    for (const int level :
         {0, 1, 254, 255, 256, 70000, -1, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        const auto joined = run->Joined(TDisplayTextJoin::Space, level);
        EXPECT_EQ(joined->GetIndentLevel(), level);
        EXPECT_EQ(joined->GetSourceNode(), source) << level;
        EXPECT_EQ(joined->GetJoin(), TDisplayTextJoin::Space) << level;
        // Back to a small level, and the same on a run without a source node of its own.
        EXPECT_EQ(joined->Joined(TDisplayTextJoin::Tab, 3)->GetIndentLevel(), 3) << level;
        // This run has no source node of its own, so GetSourceNode must still fall back to the
        // item's node when a large level forces the out-of-line storage that would also hold a
        // source.
        const auto plainJoined = plain->Joined(TDisplayTextJoin::Space, level);
        EXPECT_EQ(plainJoined->GetIndentLevel(), level);
        EXPECT_EQ(plainJoined->GetSourceNode(), node) << level;
    }
}

TEST(DisplayPolygonTest, PointIndexIsChecked) {
    const TDisplayPolygon polygon({0, 0, 4, 4}, nullptr, {{0, 0}, {4, 4}}, 0xFF000000, 0, 0);
    EXPECT_EQ(polygon.GetPoint(1), (TLayoutPointF{4, 4}));
    // The nearest indexes outside the valid range of 0 to 1.
    for (const int index : {-1, 2}) {
        EXPECT_ERROR_MESSAGE(EMarkdownError, QStringLiteral("Point index %1 is out of range for 2 points").arg(index),
                             (void)polygon.GetPoint(index));
    }
}

TEST(MarkdownDisplayListTest, StoresWhatItWasGivenAndChecksIndexes) {
    const auto rect = std::make_shared<TDisplayRectangle>(TLayoutRectF{0, 12, 100, 30}, nullptr, 0xFF000000, 0, 0);
    // After the blocks come width, content width, height and the recomputed block indexes. A block
    // starts with its first item, item count, top and height, so the second one has no items and
    // its first index, 1, is one past the last item. The list stores it unchanged.
    const TMarkdownDisplayList list({rect}, {TLayoutBlockInfo::Create(0, 1, 12, 18, 0, 8), {1, 0, 38, 0, 0, 0}}, 600,
                                    100, 62, {0, 1});
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItem(0), rect);
    EXPECT_EQ(list.GetWidth(), 600);
    EXPECT_EQ(list.GetContentWidth(), 100);
    EXPECT_EQ(list.GetHeight(), 62);
    ASSERT_EQ(list.GetBlockCount(), 2);
    EXPECT_EQ(list.GetBlock(0), (TLayoutBlockInfo{0, 1, 12, 18, 0, 8}));
    EXPECT_EQ(list.Block(1), (TLayoutBlockInfo{1, 0, 38, 0, 0, 0}));
    EXPECT_EQ(list.GetRecomputedBlockIndexes(), (std::vector<int>{0, 1}));

    // The message names the refused index and the count, so -1 must be reported as -1 and not as a
    // large unsigned number.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Block index -1 is out of range for 2 blocks", list.GetBlock(-1));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Block index 2 is out of range for 2 blocks", list.GetBlock(2));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Item index 1 is out of range for 1 items", list.GetItem(1));
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Item index -1 is out of range for 1 items", list.GetItem(-1));
}

// The text is the shortest decimal that reads back as the same float: a third needs 0.33333334,
// while 0.1f needs no more than 0.1. Two dump lines with equal numbers therefore mean equal
// floats, except that -0 is written as 0 and loses its sign.
TEST(DisplayListDumpTest, NumbersUseTheirShortestExactForm) {
    const std::vector<std::pair<float, const char*>> cases{
        {8, "8"},     {0.1f, "0.1"},          {-2.5f, "-2.5"},         {1000000, "1000000"}, {1.0f / 3, "0.33333334"},
        {-0.0f, "0"}, {16777216, "16777216"}, {0.000125f, "0.000125"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(LayoutNumberText(value), QString::fromLatin1(expected)) << expected;
    // Reads the text back, also near the ends of the range: 3.4e38f is close to the largest float
    // and -1e-38f is below the smallest normal one.
    for (const float value : {0.1f, 1.0f / 3, 123.456f, 1e-7f, 3.4e38f, -1e-38f})
        EXPECT_EQ(LayoutNumberText(value).toFloat(), value);
}

TEST(DisplayListDumpTest, WritesTheListBlocksAndEveryKindOfItem) {
    // The quotes in the family name, like the tab in the first run's text, check that strings are
    // escaped in the dump.
    const auto bold = TMarkdownFontStyle::Create("Sans \"UI\"", 16, true, false);
    std::vector<IDisplayItemPtr> items{
        std::make_shared<TDisplayTextRun>(TLayoutRectF{10, 12, 26, 32}, nullptr, "a\tb", bold, 0xFF102030, 16, 2)
            ->Joined(TDisplayTextJoin::Space, 1),
        std::make_shared<TDisplayRectangle>(TLayoutRectF{0, 40, 100.5f, 50}, nullptr, 0x80FFFFFF, 0, 0),
        std::make_shared<TDisplayLine>(TLayoutRectF{0, 60, 100, 61}, nullptr, TLayoutPointF{0, 60.5f},
                                       TLayoutPointF{100, 60.5f}, 0xFFD0D7DE, 1),
        std::make_shared<TDisplayImage>(TLayoutRectF{0, 70, 32, 102}, nullptr, "img/a.png", "An image"),
        std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, 110, 16, 126}, nullptr, false),
        std::make_shared<TDisplayWedge>(TLayoutRectF{0, 130, 20, 150}, nullptr, TLayoutPointF{10, 140}, 10, 0, 0, 360,
                                        0xFF0000FF, 0, 0),
        std::make_shared<TDisplayPolygon>(TLayoutRectF{0, 160, 4, 163}, nullptr,
                                          std::vector<TLayoutPointF>{{0, 160}, {4, 160}, {2, 163}}, 0xFF000000,
                                          0xFF111111, 0.5f),
        std::make_shared<TDisplayDisclosure>(TLayoutRectF{0, 170, 100, 200}, nullptr, 7, true,
                                             TLayoutRectF{0, 172, 8, 180}, 0xFF57606A),
    };
    // The first block covers items 0 and 1 and the second the six from item 2 on. The last two
    // numbers of a block are not part of its dump line.
    const TMarkdownDisplayList list(items, {{0, 2, 12, 38, 0, 16}, {2, 6, 60, 140, 16, 0}}, 600, 100.5f, 224, {0, 1});
    // Bounds are held as edges but written as position and size: {10, 12, 26, 32} gives x=10 y=12
    // w=16 h=20. Colours keep eight digits even when zero. The word bold appears because the font
    // has the flag; a font without it has nothing in that place.
    EXPECT_EQ(DumpDisplayList(list).toStdString(),
              "list width=600 content=100.5 height=224 blocks=2 items=8\n"
              "block 0 top=12 height=38 first=0 count=2\n"
              "block 1 top=60 height=140 first=2 count=6\n"
              "item 0 TextRun x=10 y=12 w=16 h=20 text=\"a\\tb\" font=\"Sans \\\"UI\\\"\" 16 bold color=#FF102030 "
              "baseline=16 offset=2 role=Text join=Space indent=1\n"
              "item 1 Rectangle x=0 y=40 w=100.5 h=10 fill=#80FFFFFF stroke=#00000000 strokeWidth=0\n"
              "item 2 Line x=0 y=60 w=100 h=1 from=(0,60.5) to=(100,60.5) color=#FFD0D7DE strokeWidth=1\n"
              "item 3 Image x=0 y=70 w=32 h=32 source=\"img/a.png\" alt=\"An image\"\n"
              "item 4 Checkbox x=0 y=110 w=16 h=16 checked=false\n"
              "item 5 Wedge x=0 y=130 w=20 h=20 center=(10,140) outer=10 inner=0 start=0 sweep=360 fill=#FF0000FF "
              "stroke=#00000000 strokeWidth=0\n"
              "item 6 Polygon x=0 y=160 w=4 h=3 points=[(0,160) (4,160) (2,163)] fill=#FF000000 stroke=#FF111111 "
              "strokeWidth=0.5\n"
              "item 7 Disclosure x=0 y=170 w=100 h=30 key=7 open=true marker=(0,172,8,180) color=#FF57606A\n");
}

TEST(DisplayListDumpTest, TheSinkFormHandsOnTheSameLinesInPieces) {
    std::vector<IDisplayItemPtr> items;
    // Each round adds a run at index 2i and then a checkbox or, for every hundredth i, a null at
    // 2i + 1. That makes 6000 items, 30 of them null, to match the count in the block.
    for (int i = 0; i < 3000; ++i) {
        const float top = float(i) * 20;
        items.push_back(std::make_shared<TDisplayTextRun>(TLayoutRectF{0, top, 16, top + 20}, nullptr,
                                                          "line \"" + QString::number(i) + "\"\n", BodyFont, 0xFF102030,
                                                          top + 16, i));
        items.push_back(
            i % 100 == 0 ? nullptr
                         : std::make_shared<TDisplayCheckbox>(TLayoutRectF{0, top, 16, top + 16}, nullptr, i % 2 == 0));
    }
    const TMarkdownDisplayList list(items, {{0, int(items.size()), 0, 60000, 0, 0}}, 600, 16, 60000, {});
    QString joined;
    int pieces = 0;
    // A piece must end with a line break, so no line is split between two calls. The view is
    // appended to a string during the call and not kept.
    DumpDisplayList(list, [&](QStringView piece) {
        EXPECT_TRUE(piece.endsWith(u'\n'));
        joined += piece;
        ++pieces;
    });
    const QString whole = DumpDisplayList(list);
    EXPECT_GT(pieces, 3);
    EXPECT_EQ(joined, whole);
    // Round 0 puts a null at index 1, which gets a line without fields so that later indexes stay
    // in step. Item 2 is the run of round 1: top 20, baseline 20 + 16 = 36 and offset 1.
    EXPECT_TRUE(
        whole.contains(QStringLiteral("\nitem 1 null\nitem 2 TextRun x=0 y=20 w=16 h=20 text=\"line "
                                      "\\\"1\\\"\\n\" font=\"Sans\" 16 color=#FF102030 baseline=36 offset=1 ")));
}

TEST(DisplayListDumpTest, EnumerationNamesCheckTheirValue) {
    EXPECT_EQ(DisplayItemKindName(TDisplayItemKind::Disclosure), "Disclosure");
    // A value without a name is written as its number in brackets instead of reading past the
    // names. The count is the first such value, so the expected 8, and the 7 for joins below,
    // change whenever those constants do.
    EXPECT_EQ(DisplayItemKindName(static_cast<TDisplayItemKind>(DisplayItemKindCount)), "(8)");
    EXPECT_EQ(DisplayTextRunRoleName(TDisplayTextRunRole::Marker), "Marker");
    EXPECT_EQ(DisplayTextRunRoleName(static_cast<TDisplayTextRunRole>(200)), "(200)");
    EXPECT_EQ(DisplayTextJoinName(TDisplayTextJoin::BlankLine), "BlankLine");
    EXPECT_EQ(DisplayTextJoinName(static_cast<TDisplayTextJoin>(DisplayTextJoinCount)), "(7)");
}

} // namespace
