/*
 * Checks how JSON text becomes a chart model and how such models are attached to the code blocks
 * of a Markdown document. The parser tests feed JSON through ChartOf or call the static readers
 * directly, and compare what the model's getters return, mostly in tables of input and expected
 * result. The extension tests parse Markdown, let the extension process the document and then ask
 * the nodes for their models. A recurring rule is that a wrong type in an optional member falls
 * back to a default, while a break in the required path means there is no chart at all.
 */
#include "chart_test_support.h"

#include "lumora/core/base/defines.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/graphics/chart/chart_extension.h"
#include "tests/support/test_files.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// Has just the required members and labels, so whatever else the model reports is a default. It is
// kept on one line because the extension tests put it behind list and quote prefixes that are
// written once.
const QString FirstBarChart =
    QStringLiteral(R"({"type":"chart","data":{"type":"bar","data":{"labels":["a","b"],"datasets":[{"data":[1,2]}]}}})");

// Collects the values through the indexed getter, so that a whole dataset can be compared in one
// step. Points are counted separately and do not appear here.
std::vector<double> Values(const IChartDataset& dataset) {
    std::vector<double> values;
    for (int i = 0; i < dataset.GetValueCount(); ++i)
        values.push_back(dataset.GetValue(i));
    return values;
}

std::vector<QString> Labels(const IChartModel& model) {
    std::vector<QString> labels;
    for (int i = 0; i < model.GetLabelCount(); ++i)
        labels.push_back(model.GetLabel(i));
    return labels;
}

// The JSON must come wrapped in an array, because a document's root has to be an array or an
// object while a colour member may be a plain string. The first element is the one that gets read.
std::vector<uint32_t> Colors(const QString& json) {
    return TChartParser::ReadColors(QJsonDocument::fromJson(json.toUtf8()).array().at(0));
}

// The chart models of a Markdown text after the document processor ran, in document order.
std::vector<IChartModelPtr> ChartsIn(const QString& markdown) {
    // The two functions passed in attach the models to the document and then fetch them from its
    // nodes, so this takes the same way as a real caller.
    return ModelsIn<IChartModelPtr>(markdown, TChartExtension::Process, TChartExtension::TryGetModel);
}

} // namespace

TEST(ChartParserTest, FirstBarChartHasTheDefaults) {
    const IChartModelPtr model = ChartOf(FirstBarChart);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetChartKind(), TChartKind::Bar);
    EXPECT_EQ(Labels(*model), (std::vector<QString>{"a", "b"}));
    ASSERT_EQ(model->GetDatasetCount(), 1);
    EXPECT_EQ(Values(*model->GetDataset(0)), (std::vector<double>{1, 2}));
    EXPECT_EQ(model->GetDataset(0)->GetLabel(), "");
    EXPECT_FALSE(model->GetDataset(0)->GetFill());
    EXPECT_TRUE(model->GetLegendVisible());
    EXPECT_EQ(model->GetLegendPosition(), TChartLegendPosition::Top);
    EXPECT_FALSE(model->GetTitleVisible());
    EXPECT_EQ(model->GetTitle(), "");
    EXPECT_FALSE(model->GetStacked());
    EXPECT_FALSE(model->GetHorizontal());
    EXPECT_FALSE(model->GetHasScaleMin());
    EXPECT_FALSE(model->GetHasScaleMax());
}

// Breaks the path from the root's type to a dataset list with at least one entry, one step at a
// time, and expects a refusal for each break.
TEST(ChartParserTest, EveryStepOfTheRequiredPathMustHold) {
    const QString datasets = QStringLiteral(R"({"datasets":[{"data":[1]}]})");
    struct Case {
        QString Json;
        bool IsChart;
    };
    // The root's type must match exactly, while the chart kind may have blanks around it and any
    // case. A list such as [1] is enough for the datasets, so the cases that use it fail for the
    // one thing they change. Text after the closing brace is refused, but blanks are not.
    const Case cases[] = {
        {ChartJson("bar", datasets), true},
        {ChartJson(" Bar ", datasets), true}, // the kind is trimmed and compared in any case
        {ChartJson("DOUGHNUT", datasets), true},
        {ChartJson("area", datasets), false},
        {ChartJson("bar", datasets).replace("\"chart\"", "\"Chart\""), false}, // the root's type is exact
        {ChartJson("bar", datasets).replace("\"chart\"", "\" chart\""), false},
        {ChartJson("bar", R"({"datasets":[]})"), false},
        {ChartJson("bar", R"({"datasets":{}})"), false},
        {ChartJson("bar", R"({"labels":["a"]})"), false},
        {ChartJson("bar", R"([1])"), false},
        {R"({"type":"chart","data":{"type":1,"data":{"datasets":[1]}}})", false},
        {R"({"type":"chart","data":[{"type":"bar"}]})", false},
        {R"({"data":{"type":"bar","data":{"datasets":[1]}}})", false},
        {R"({"Type":"chart","data":{"type":"bar","data":{"datasets":[1]}}})", false}, // names are case-sensitive
        {R"([{"type":"chart"}])", false},
        {R"("chart")", false},
        {"", false},
        {"{", false},
        {ChartJson("bar", datasets) + " trailing", false},
        {"\n\t  " + ChartJson("line", datasets) + "\n", true}, // blanks around the object
    };
    for (const Case& c : cases) {
        // Starts with a real model, so that a failed parse has to clear it; starting from null
        // would hide a model left over from an earlier call.
        IChartModelPtr model = ChartOf(FirstBarChart);
        EXPECT_EQ(TChartParser::TryBuildModel(c.Json, model), c.IsChart) << c.Json.toStdString();
        EXPECT_EQ(model != nullptr, c.IsChart) << "the model is cleared first: " << c.Json.toStdString();
    }
}

TEST(ChartParserTest, KindNames) {
    const std::pair<const char*, TChartKind> cases[] = {
        {"bar", TChartKind::Bar},           {"line", TChartKind::Line},       {"pie", TChartKind::Pie},
        {"doughnut", TChartKind::Doughnut}, {"\tRadar\n", TChartKind::Radar}, {"SCATTER", TChartKind::Scatter},
    };
    for (const auto& [name, expected] : cases) {
        // Starts as Bar, so for the other names the comparison shows that the output was written.
        TChartKind kind = TChartKind::Bar;
        EXPECT_TRUE(TChartParser::TryChartKind(QString::fromUtf8(name), kind)) << name;
        EXPECT_EQ(kind, expected) << name;
    }
    TChartKind kind;
    // Only ASCII letters change case: the dotted capital I is no "i".
    EXPECT_FALSE(TChartParser::TryChartKind(QString::fromUtf8("L\u0130NE"), kind));
    EXPECT_FALSE(TChartParser::TryChartKind("bars", kind));
    EXPECT_FALSE(TChartParser::TryChartKind("", kind));
}

// Labels that are no strings are still shown, written as compact JSON text, so each one keeps its
// place and its category.
TEST(ChartParserTest, LabelsKeepStringsAndWriteNumbersShortest) {
    const IChartModelPtr model =
        ChartOf(ChartJson("bar", R"({"labels":[2024,"x",0.1,1e21,-0,9007199254740993,true,null,[1],{"a":1}],)"
                                 R"("datasets":[1]})"));
    ASSERT_TRUE(model);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so whole numbers must not pass
    // through one on their way to text. Negative zero loses its sign.
    EXPECT_EQ(Labels(*model), (std::vector<QString>{"2024", "x", "0.1", "1e+21", "0", "9007199254740993", "true",
                                                    "null", "[1]", R"({"a":1})"}));
    // Labels that are no array leave the chart without labels.
    EXPECT_EQ(ChartOf(ChartJson("bar", R"({"labels":"a,b","datasets":[1]})"))->GetLabelCount(), 0);
}

// An entry of the wrong type becomes an empty dataset instead of being dropped.
TEST(ChartParserTest, DatasetsThatAreNoObjectsAreEmpty) {
    const IChartModelPtr model = ChartOf(ChartJson("line", R"({"datasets":[1,{"label":"b","fill":true}]})"));
    ASSERT_TRUE(model);
    // The bad entry still counts, so the second dataset keeps index 1 and with it the palette
    // colour that goes by index.
    ASSERT_EQ(model->GetDatasetCount(), 2);
    const IChartDatasetPtr empty = model->GetDataset(0);
    EXPECT_EQ(empty->GetLabel(), "");
    EXPECT_EQ(empty->GetValueCount(), 0);
    EXPECT_EQ(empty->GetPointCount(), 0);
    EXPECT_EQ(empty->GetBackgroundColorCount(), 0);
    EXPECT_FALSE(empty->GetFill());
    EXPECT_EQ(model->GetDataset(1)->GetLabel(), "b");
    EXPECT_TRUE(model->GetDataset(1)->GetFill());
}

TEST(ChartParserTest, DataMixesValuesAndPoints) {
    // One list holds all the mixtures: five elements are no objects and three are. Values and
    // points go into separate lists, so an index in one says nothing about the position in the
    // other.
    const IChartModelPtr model = ChartOf(
        ChartJson("scatter", R"({"datasets":[{"data":[1,{"x":2,"y":3},"s",{"y":4},{"x":"5","y":null},true,null,[7]],)"
                             R"("label":7,"fill":"yes"}]})"));
    ASSERT_TRUE(model);
    const IChartDatasetPtr dataset = model->GetDataset(0);
    // Every element that is no object is a value, 0 unless a number; objects are points, 0 for what is missing.
    EXPECT_EQ(Values(*dataset), (std::vector<double>{1, 0, 0, 0, 0}));
    ASSERT_EQ(dataset->GetPointCount(), 3);
    EXPECT_EQ(dataset->GetPointX(0), 2);
    EXPECT_EQ(dataset->GetPointY(0), 3);
    EXPECT_EQ(dataset->GetPointX(1), 0);
    EXPECT_EQ(dataset->GetPointY(1), 4);
    // The string "5" is not converted and null is no number, so both coordinates become 0.
    EXPECT_EQ(dataset->GetPointX(2), 0);
    EXPECT_EQ(dataset->GetPointY(2), 0);
    // Members of the wrong type count as absent.
    EXPECT_EQ(dataset->GetLabel(), "");
    EXPECT_FALSE(dataset->GetFill());

    // Called directly, the reader keeps a place for the object and fills it with 0, so four
    // elements give four values. The dataset above leaves its objects out of the values.
    EXPECT_EQ(TChartParser::ReadValues(QJsonDocument::fromJson("[1.5,\"2\",{\"x\":1},-3]").array()),
              (std::vector<double>{1.5, 0, 0, -3}));
}

// Checks the accepted colour notations and the packing into one number, with alpha in the highest
// byte, then red, green and blue.
TEST(ChartParserTest, ColorTexts) {
    struct Case {
        const char* Text;
        bool Ok;
        uint32_t Color;
    };
    // Short forms double each digit, so "#ABCD" has alpha DD, which moves to the front. Channels
    // are clamped, so 300 becomes 255 and -5 becomes 0. Alpha is scaled by 255 and rounded: 0.25
    // gives 63.75 and so 64, or 0x40. Whatever follows the closing bracket is ignored, but a
    // missing bracket, a fraction in a channel or an upper-case prefix is refused.
    const Case cases[] = {
        {"#f00", true, 0xFFFF0000},
        {"#abc", true, 0xFFAABBCC},
        {"#ABCD", true, 0xDDAABBCC},
        {"#ff000080", true, 0x80FF0000},
        {"#12AbEf", true, 0xFF12ABEF},
        {"  #f00\t", true, 0xFFFF0000},
        {"rgb(300, -5, 12)", true, 0xFFFF000C},
        {"rgba(0,0,0,0.5)", true, 0x80000000},          // 127.5 goes to the even 128
        {"rgba(0,0,0,0.498)", true, 0x7F000000},        // 126.99
        {"rgba(0,0,0,0.0058823529)", true, 0x01000000}, // 1.4999 stays 1
        {"rgba(0, 0, 0, 0.5)", true, 0x80000000},
        {"rgb(1,2,3,0.5)", true, 0x80010203}, // both prefixes take both part counts
        {"rgba(1,2,3)", true, 0xFF010203},
        {"rgba(1,2,3,7)", true, 0xFF010203}, // alpha clamped to 1
        {"rgba(1,2,3,-1)", true, 0x00010203},
        {"rgba(1,2,3,.25)", true, 0x40010203},  // 63.75
        {"rgba(1,2,3,1e-1)", true, 0x1A010203}, // 25.5 goes to the even 26
        {"rgb(1,2,3) trailing text", true, 0xFF010203},
        {"rgb(+7,2,3)", true, 0xFF070203},
        {"#ggg", false, 0},
        {"#12345", false, 0},
        {"#", false, 0},
        {"#f00 ", true, 0xFFFF0000},
        {"#f 00", false, 0},
        {"rgb(1,2)", false, 0},
        {"RGB(1,2,3)", false, 0},
        {"rgb(1,2,3", false, 0},
        {"rgb(1,2,3,4,5)", false, 0},
        {"rgb(1.5,2,3)", false, 0},
        {"rgb(a,2,3)", false, 0},
        {"rgb(,2,3)", false, 0},
        {"rgba(1,2,3,0,5)", false, 0}, // a decimal comma is a fifth part
        {"rgba(1,2,3,x)", false, 0},
        {"rgba(1,2,3,nan)", false, 0},
        {"rgba(1,2,3,inf)", false, 0},
        {"red", false, 0},
        {"", false, 0},
        {"   ", false, 0},
    };
    for (const Case& c : cases) {
        // Neither zero nor one of the expected colours, so the check below shows that a refused
        // text sets the output to 0 and does not leave it alone.
        uint32_t color = 0x12345678;
        EXPECT_EQ(TChartParser::TryParseColor(QString::fromUtf8(c.Text), color), c.Ok) << c.Text;
        EXPECT_EQ(color, c.Color) << c.Text;
    }
}

// Checks the colour members, which may be a single text or a list of texts.
TEST(ChartParserTest, ColorMembersKeepPositionsAligned) {
    EXPECT_EQ(Colors(R"(["#f00"])"), (std::vector<uint32_t>{0xFFFF0000}));
    // A single unreadable text gives no colour at all, so it looks the same as a missing member.
    EXPECT_EQ(Colors(R"(["#ggg"])"), std::vector<uint32_t>{});
    // In a list an unreadable entry becomes 0, which is fully transparent, instead of vanishing;
    // otherwise the blue at position 3 would slide to the category at position 1. The raw string
    // needs its own delimiter because the text contains a bracket followed by a quote, which would
    // end a plain one.
    EXPECT_EQ(Colors(R"j([["#f00","#12345",3,"rgb(0,0,255)"]])j"),
              (std::vector<uint32_t>{0xFFFF0000, 0, 0, 0xFF0000FF}));
    EXPECT_EQ(Colors(R"([5])"), std::vector<uint32_t>{});
    EXPECT_EQ(Colors(R"([{"r":1}])"), std::vector<uint32_t>{});

    const IChartModelPtr model = ChartOf(
        ChartJson("bar", R"j({"datasets":[{"backgroundColor":["#f00","nope"],"borderColor":"rgba(0,0,255,0.5)"}]})j"));
    ASSERT_TRUE(model);
    const IChartDatasetPtr dataset = model->GetDataset(0);
    ASSERT_EQ(dataset->GetBackgroundColorCount(), 2);
    EXPECT_EQ(dataset->GetBackgroundColor(0), 0xFFFF0000u);
    // The unreadable "nope" keeps its place as 0.
    EXPECT_EQ(dataset->GetBackgroundColor(1), 0u);
    ASSERT_EQ(dataset->GetBorderColorCount(), 1);
    // A single text counts as a list of one. Its alpha is 0.5 * 255 = 127.5, rounded to 128, or
    // 0x80.
    EXPECT_EQ(dataset->GetBorderColor(0), 0x800000FFu);
}

// Checks the title, legend, direction and stacking members, each with its default when it is
// absent or of the wrong type.
TEST(ChartParserTest, Options) {
    const QString data = QStringLiteral(R"({"datasets":[1]})");
    struct Case {
        const char* Options;
        bool TitleVisible;
        const char* Title;
        bool LegendVisible;
        TChartLegendPosition Position;
        bool Stacked;
        bool Horizontal;
    };
    using P = TChartLegendPosition;
    // A flag counts only as a JSON boolean, so "yes" and "true" as texts leave the default. The
    // legend position and the index axis are trimmed and read in any case, and an unknown position
    // falls back to the top. Stacking on either axis is enough, even when the other one says
    // false. A title outside "plugins" is not found.
    const Case cases[] = {
        {R"({})", false, "", true, P::Top, false, false},
        {R"({"plugins":{"title":{"display":true,"text":"Sales"}}})", true, "Sales", true, P::Top, false, false},
        {R"({"plugins":{"title":{"display":"yes","text":5}}})", false, "", true, P::Top, false, false},
        {R"({"plugins":{"legend":{"display":false,"position":" RIGHT "}}})", false, "", false, P::Right, false, false},
        {R"({"plugins":{"legend":{"position":"left"}}})", false, "", true, P::Left, false, false},
        {R"({"plugins":{"legend":{"position":"bottom"}}})", false, "", true, P::Bottom, false, false},
        {R"({"plugins":{"legend":{"position":"centre"}}})", false, "", true, P::Top, false, false},
        {R"({"plugins":{"legend":{"position":3}}})", false, "", true, P::Top, false, false},
        {R"({"title":{"display":true,"text":"misplaced"}})", false, "", true, P::Top, false, false},
        {R"({"indexAxis":" Y "})", false, "", true, P::Top, false, true},
        {R"({"indexAxis":"x"})", false, "", true, P::Top, false, false},
        {R"({"scales":{"x":{"stacked":true}}})", false, "", true, P::Top, true, false},
        {R"({"scales":{"x":{"stacked":true},"y":{"stacked":false}}})", false, "", true, P::Top, true, false},
        {R"({"scales":{"y":{"stacked":true},"x":{"stacked":false}}})", false, "", true, P::Top, true, false},
        {R"({"scales":{"y":{"stacked":"true"}}})", false, "", true, P::Top, false, false},
    };
    for (const Case& c : cases) {
        const IChartModelPtr model = ChartOf(ChartJson("bar", data, QString::fromUtf8(c.Options)));
        // The getters below would dereference a null model, so a refused chart ends the test here.
        ASSERT_TRUE(model) << c.Options;
        EXPECT_EQ(model->GetTitleVisible(), c.TitleVisible) << c.Options;
        EXPECT_EQ(model->GetTitle(), QString::fromUtf8(c.Title)) << c.Options;
        EXPECT_EQ(model->GetLegendVisible(), c.LegendVisible) << c.Options;
        EXPECT_EQ(model->GetLegendPosition(), c.Position) << c.Options;
        EXPECT_EQ(model->GetStacked(), c.Stacked) << c.Options;
        EXPECT_EQ(model->GetHorizontal(), c.Horizontal) << c.Options;
    }
    // Options that are no object are ignored; the chart stays.
    EXPECT_TRUE(ChartOf(ChartJson("bar", data, "[1]")));
}

// Checks that each end of the value scale is read on its own.
TEST(ChartParserTest, ScaleEnds) {
    const IChartModelPtr model =
        ChartOf(ChartJson("line", R"({"datasets":[1]})", R"({"scales":{"y":{"min":-2.5,"max":"10"}}})"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->GetHasScaleMin());
    EXPECT_EQ(model->GetScaleMin(), -2.5);
    // The maximum is a string and so counts as absent. The flag is separate from the value because
    // 0 is a valid end and could not also mean "not set".
    EXPECT_FALSE(model->GetHasScaleMax());
    // "x" has no ends.
    const IChartModelPtr onX = ChartOf(ChartJson("line", R"({"datasets":[1]})", R"({"scales":{"x":{"min":1}}})"));
    EXPECT_FALSE(onX->GetHasScaleMin());
}

// Checks both borders of the valid range, a negative index and the index equal to the count, as
// well as lists that are empty, where even 0 is out of range.
TEST(ChartParserTest, IndexedGettersCheckTheirIndex) {
    const IChartModelPtr model = ChartOf(FirstBarChart);
    ASSERT_TRUE(model);
    const IChartDatasetPtr dataset = model->GetDataset(0);
    EXPECT_THROW(model->GetLabel(2), EMarkdownError);
    EXPECT_THROW(model->GetLabel(-1), EMarkdownError);
    EXPECT_THROW(model->GetDataset(1), EMarkdownError);
    EXPECT_THROW(dataset->GetValue(2), EMarkdownError);
    EXPECT_THROW(dataset->GetBackgroundColor(0), EMarkdownError);
    EXPECT_THROW(dataset->GetBorderColor(0), EMarkdownError);
    EXPECT_THROW(dataset->GetPointX(0), EMarkdownError);
    EXPECT_THROW(dataset->GetPointY(0), EMarkdownError);
    try {
        dataset->GetValue(5);
    } catch (const EMarkdownError& error) {
        // The message names the list, the index asked for and the number of entries, so that the
        // error can be understood without a debugger.
        EXPECT_EQ(error.Message(), "Chart value index 5 is out of range for 2 entries");
    }
}

TEST(ChartExtensionTest, FencedBlocksAnywhereBecomeCharts) {
    const QString json = FirstBarChart;
    // Any info string or none; in list items and block quotes too; indented code never.
    const QString markdown = "```\n" + json + "\n```\n\n```json\n" + json + "\n```\n\n- item\n\n  ~~~chart\n  " + json +
                             "\n  ~~~\n\n> ```\n> " + json + "\n> ```\n\n    " + json +
                             "\n\n```\nnot json\n```\n\n```\n" + QString(json).replace("bar", "Bar") + "\n```\n";
    // The five are the plain fence, the json fence, the one in the list item, the one in the quote
    // and the last one with the kind "Bar". The indented block and the fence with other text do
    // not count.
    EXPECT_EQ(ChartsIn(markdown).size(), 5u);
    EXPECT_TRUE(ChartsIn("    " + FirstBarChart + "\n").empty());
}

// A fence without an end runs to the end of the document, as happens while a text is still being
// typed or streamed.
TEST(ChartExtensionTest, AnUnclosedFenceIsAChartOnceItsTextIsComplete) {
    EXPECT_EQ(ChartsIn("text\n\n```\n" + FirstBarChart + "\n").size(), 1u);
    // The first 40 characters stop inside the name of the inner "data" member, so the text is not
    // valid JSON yet.
    EXPECT_TRUE(ChartsIn("```\n" + FirstBarChart.left(40) + "\n").empty());
}

// Goes through the life of an attached model in order: none before processing, one after it, a new
// one after processing again, and none once the key holds something else.
TEST(ChartExtensionTest, ProcessReplacesModelsAndTellsChartBlocks) {
    const IMarkdownDocumentPtr document = TMarkdown::Parse("```\n" + FirstBarChart + "\n```\n", TMarkdownDialect::Gfm);
    const IMarkdownNodePtr block = document->GetChild(0);
    EXPECT_TRUE(TChartExtension::IsChartCodeBlock(block)); // parsed on the spot, not attached
    IChartModelPtr model;
    // Asking whether the block is a chart must not attach a model as a side effect.
    EXPECT_FALSE(TChartExtension::TryGetModel(block, model));
    TChartExtension::Process(document);
    ASSERT_TRUE(TChartExtension::TryGetModel(block, model));
    // Keeps the first model alive through the second run. If it were freed, the new model could be
    // given the same address and the comparison below would say nothing.
    const IChartModelPtr first = model;
    TChartExtension::Process(document);
    ASSERT_TRUE(TChartExtension::TryGetModel(block, model));
    EXPECT_NE(model, first);
    // A missing node is an ordinary "no" for these calls, not an error, and processing a missing
    // document does nothing.
    EXPECT_FALSE(TChartExtension::IsChartCodeBlock(nullptr));
    EXPECT_FALSE(TChartExtension::TryGetModel(nullptr, model));
    EXPECT_FALSE(TChartExtension::TryParse(nullptr, model));
    TChartExtension::Process(nullptr);

    // Something else stored under the key is no model.
    block->SetExtensionData(ChartModelDataKey(), std::make_shared<TChartDataset>());
    EXPECT_FALSE(TChartExtension::TryGetModel(block, model));
}

TEST(ChartExtensionTest, APipelineCanCarryCharts) {
    auto builder = TMarkdownPipeline::Create();
    // With the extension registered, the pipeline attaches the models while parsing, so no
    // separate call to Process is needed before the lookup below.
    const IMarkdownPipelinePtr pipeline = builder->UseGfm().Use(std::make_shared<TChartExtension>()).Build();
    const IMarkdownDocumentPtr document = pipeline->Parse("```\n" + FirstBarChart + "\n```\n");
    IChartModelPtr model;
    EXPECT_TRUE(TChartExtension::TryGetModel(document->GetChild(0), model));
}

// Runs the extension over a sample document, where the charts must come out in document order and
// with their kinds.
TEST(ChartParserTest, TheSampleFileShowsEveryKindAndLeavesOtherCodeAlone) {
    const QString markdown =
        QString::fromUtf8(ReadFile(QStringLiteral(LUMORA_SOURCE_DIR "/tests/graphics/data/all_charts.md")));
    // An unreadable or empty file would otherwise show up below as a confusing list of missing
    // charts.
    ASSERT_FALSE(markdown.isEmpty());
    std::vector<TChartKind> kinds;
    for (const IChartModelPtr& model : ChartsIn(markdown))
        kinds.push_back(model->GetChartKind());
    // The last block's kind is no chart kind, so it stays a code block.
    EXPECT_EQ(kinds, (std::vector<TChartKind>{TChartKind::Bar, TChartKind::Bar, TChartKind::Line, TChartKind::Pie,
                                              TChartKind::Doughnut, TChartKind::Radar, TChartKind::Scatter}));
}
