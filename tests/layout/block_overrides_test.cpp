/*
 * Tests two process-wide registries, one that picks the layout override for a Markdown node and
 * one that runs processors over a whole document, along with the height check and the context an
 * override draws through. Fakes record only a name, so a test compares which handler was chosen or
 * in what order the processors ran. Both registry suites share one fixture that empties the two
 * registries around each test. The height and context tests register nothing and need no fixture.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/overrides/block_overrides.h"
#include "lumora/layout/overrides/layout_document_processors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace Lumora;

namespace {

// The predicate passed in decides which nodes are accepted. The registry tests only look handlers
// up and never lay anything out, so a height of 0 is enough.
class TFakeOverride final : public ILayoutBlockOverride {
public:
    TFakeOverride(QString name, std::function<bool(const IMarkdownNodePtr&)> accepts)
        : FName(std::move(name)), FAccepts(std::move(accepts)) {}
    QString GetName() const override { return FName; }
    bool CanHandle(const IMarkdownNodePtr& node) override { return FAccepts(node); }
    float Layout(const IMarkdownNodePtr&, ILayoutBlockContext&, float) override { return 0; }

private:
    QString FName;
    std::function<bool(const IMarkdownNodePtr&)> FAccepts;
};

std::shared_ptr<TFakeOverride> Accepting(const QString& name) {
    return std::make_shared<TFakeOverride>(name, [](const IMarkdownNodePtr&) { return true; });
}

std::shared_ptr<TFakeOverride> Refusing(const QString& name) {
    return std::make_shared<TFakeOverride>(name, [](const IMarkdownNodePtr&) { return false; });
}

// Turns a lookup into a string, so that a failed expectation prints handler names. The handler is
// dereferenced only after TryFind returned true, because a miss leaves it null.
QString Found(const IMarkdownNodePtr& node) {
    ILayoutBlockOverridePtr handler;
    return TLayoutBlockOverrideRegistry::TryFind(node, handler) ? handler->GetName() : QStringLiteral("<none>");
}

// Every test starts and ends with empty process-wide registries.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAll(); }
    void TearDown() override { ClearAll(); }
    // Clears both registries whichever suite is running, since both suite names are aliases of
    // this one fixture.
    static void ClearAll() {
        TLayoutBlockOverrideRegistry::Clear();
        TLayoutDocumentProcessorRegistry::Clear();
    }

    // GoogleTest builds a new fixture object for each test, so no test sees a node changed by
    // another. The info string "chart" is what the charts-only handler below looks for.
    IMarkdownNodePtr FNode = MakeNode<TMarkdownCodeBlockNode>("a,b\n", "chart", true);
};

using BlockOverrideRegistryTest = RegistryTest;

// Both orders are needed: a registry where the newest entry wins would pass the first half, and
// one where the oldest wins would pass the second.
TEST_F(BlockOverrideRegistryTest, HighestPriorityWinsRegardlessOfRegistrationOrder) {
    TLayoutBlockOverrideRegistry::Register(Accepting("low"), 100);
    TLayoutBlockOverrideRegistry::Register(Accepting("high"), 200);
    EXPECT_EQ(Found(FNode), "high");

    TLayoutBlockOverrideRegistry::Clear();
    TLayoutBlockOverrideRegistry::Register(Accepting("high"), 200);
    TLayoutBlockOverrideRegistry::Register(Accepting("low"), 100);
    EXPECT_EQ(Found(FNode), "high");
}

// The second half swaps the names, so a tie broken by name would give the same answer twice and
// fail one of the halves.
TEST_F(BlockOverrideRegistryTest, EqualPrioritiesGoToTheEarlierRegistration) {
    TLayoutBlockOverrideRegistry::Register(Accepting("first"), 100);
    TLayoutBlockOverrideRegistry::Register(Accepting("second"), 100);
    EXPECT_EQ(Found(FNode), "first");

    // After Clear the order of the new registrations alone decides.
    TLayoutBlockOverrideRegistry::Clear();
    TLayoutBlockOverrideRegistry::Register(Accepting("second"), 100);
    TLayoutBlockOverrideRegistry::Register(Accepting("first"), 100);
    EXPECT_EQ(Found(FNode), "second");
}

// The refusing handler has the highest priority, 300, yet is passed over, and the tie at 100 goes
// to "a". The charts handler at 200 then wins for the code block, while the paragraph still falls
// back to "a".
TEST_F(BlockOverrideRegistryTest, OnlyHandlersAcceptingTheNodeCompete) {
    EXPECT_EQ(Found(FNode), "<none>");

    TLayoutBlockOverrideRegistry::Register(Accepting("a"), 100);
    TLayoutBlockOverrideRegistry::Register(Refusing("refuses"), 300);
    TLayoutBlockOverrideRegistry::Register(Accepting("b"), 100);
    EXPECT_EQ(Found(FNode), "a");

    auto chartsOnly = std::make_shared<TFakeOverride>("charts", [](const IMarkdownNodePtr& node) {
        // The cast gives null for a paragraph, and the && below then stops before the info string
        // is read.
        auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node);
        return code && code->GetInfoString() == "chart";
    });
    TLayoutBlockOverrideRegistry::Register(chartsOnly, 200);
    EXPECT_EQ(Found(FNode), "charts");
    EXPECT_EQ(Found(MakeNode<TMarkdownAstNode>(TMarkdownNodeKind::Paragraph)), "a");
}

// The handler starts out non-null, so the null seen afterwards can only come from TryFind itself.
TEST_F(BlockOverrideRegistryTest, NotFoundClearsTheOutHandler) {
    TLayoutBlockOverrideRegistry::Register(Refusing("refuses"), 100);
    ILayoutBlockOverridePtr handler = Accepting("stale");
    EXPECT_FALSE(TLayoutBlockOverrideRegistry::TryFind(FNode, handler));
    EXPECT_EQ(handler, nullptr);
}

// Each failing lookup differs from the registration in one respect: the priority, the letter case
// or the name.
TEST_F(BlockOverrideRegistryTest, IsRegisteredMatchesNameAndPriorityExactly) {
    TLayoutBlockOverrideRegistry::Register(Accepting("lumora.chart"), 100);
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.chart", 100));
    EXPECT_FALSE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.chart", 200));
    EXPECT_FALSE(TLayoutBlockOverrideRegistry::IsRegistered("Lumora.Chart", 100));
    EXPECT_FALSE(TLayoutBlockOverrideRegistry::IsRegistered("lumora.diagram", 100));
}

TEST_F(BlockOverrideRegistryTest, ScopedRegistrationLeavesOthersInPlace) {
    auto kept = Accepting("kept");
    TLayoutBlockOverrideRegistry::Register(kept, 100);
    {
        // This has to be a named variable. A temporary would be destroyed at the end of the
        // statement, and its registration would be gone before the lookup below.
        TScopedBlockOverride scoped(Accepting("scoped"), 200);
        EXPECT_EQ(Found(FNode), "scoped");
    }
    EXPECT_EQ(Found(FNode), "kept");
    // The lookup above would also find "kept" if the scoped entry had merely lost its priority;
    // the count shows that it was removed.
    EXPECT_EQ(TLayoutBlockOverrideRegistry::Count(), 1);
    EXPECT_TRUE(TLayoutBlockOverrideRegistry::Unregister(kept));
    // The first call already took the entry out, so a repeated Unregister reports false.
    EXPECT_FALSE(TLayoutBlockOverrideRegistry::Unregister(kept));
}

// NaN needs its own case because every ordered comparison with it is false, so a test for "less
// than zero" alone would let it through. Negative zero compares equal to zero and therefore counts
// as valid.
TEST(BlockOverrideHeightTest, OnlyFiniteNonNegativeHeightsAreValid) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float Height;
        bool Valid;
    } cases[] = {{0.0f, true},
                 {-0.0f, true},
                 {120.5f, true},
                 {-0.001f, false},
                 {inf, false},
                 {-inf, false},
                 {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidBlockHeight(c.Height), c.Valid) << c.Height;
}

TEST(BlockOverrideContextTest, CanvasIsMadeOnceAndRecordsIntoTheLayoutItems) {
    TFixedMetricsMeasurer measurer;
    TMarkdownTheme theme;
    std::vector<IDisplayItemPtr> items;
    IMarkdownNodePtr node = MakeNode<TMarkdownCodeBlockNode>("x", "chart", true);
    TLayoutBlockContext context(measurer, theme, 480, items, node);

    EXPECT_EQ(&context.GetMeasurer(), &measurer);
    EXPECT_EQ(&context.GetTheme(), &theme);
    EXPECT_EQ(context.GetWidth(), 480);
    EXPECT_TRUE(items.empty()); // no canvas, no items until the override draws

    // Comparing addresses shows that a second call returns the same canvas, so an override may
    // call GetCanvas repeatedly.
    IExtensionCanvas& canvas = context.GetCanvas();
    EXPECT_EQ(&context.GetCanvas(), &canvas);
    canvas.DrawText({10, 20}, "ab", TMarkdownFontStyle::Create("Sans", 16, false, false), 0xFF000000);
    canvas.FillRectangle({0, 0, 5, 5}, 0xFF112233);

    // ASSERT ends the test here on a wrong count, since the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    auto run = std::dynamic_pointer_cast<IDisplayTextRun>(items[0]);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Role(), TDisplayTextRunRole::Text);
    EXPECT_EQ(run->Node(), node);
    // Neither drawing call names a node; both items carry the one the context was built with.
    EXPECT_EQ(items[1]->Node(), node);
}

// Records every call into a shared log so the order across processors is visible.
class TLoggingProcessor final : public IMarkdownDocumentProcessor {
public:
    // The log is held by reference and belongs to the test body, while the registry keeps the
    // processor until TearDown. No Process call may therefore come after the test body ends.
    TLoggingProcessor(QStringList& log, QString name, bool raises = false)
        : FLog(log), FName(std::move(name)), FRaises(raises) {}
    void Process(const IMarkdownDocumentPtr&) override {
        // Logged before the action and the throw, so a processor that raises still shows up in the
        // log.
        FLog << FName;
        if (FAction)
            FAction();
        if (FRaises)
            throw std::runtime_error(("broken " + FName).toStdString());
    }
    // Optional hook that a test sets after construction. It is checked before use because calling
    // an empty std::function throws.
    std::function<void()> FAction;

private:
    QStringList& FLog;
    QString FName;
    bool FRaises;
};

class TRecordingSink final : public IMarkdownExtensionErrorSink {
public:
    // Joins the extension name and the message, so "lumora.bad" failing with "broken bad" is
    // stored as "lumora.bad: broken bad".
    void ExtensionFailed(const QString& extension, const std::exception& error) override {
        Failures << extension + ": " + QString::fromUtf8(error.what());
    }
    QStringList Failures;
};

using LayoutDocumentProcessorTest = RegistryTest;

// One object registered under two names runs once per registration, which gives a, b, a. A null
// document runs no processor at all.
TEST_F(LayoutDocumentProcessorTest, RunsInRegistrationOrderIncludingDuplicates) {
    QStringList log;
    auto a = std::make_shared<TLoggingProcessor>(log, "a");
    TLayoutDocumentProcessorRegistry::Register("a", a);
    TLayoutDocumentProcessorRegistry::Register("b", std::make_shared<TLoggingProcessor>(log, "b"));
    TLayoutDocumentProcessorRegistry::Register("a again", a);

    TLayoutDocumentProcessorRegistry::Process(MakeNode<TMarkdownDocumentNode>(), nullptr);
    EXPECT_EQ(log, QStringList({"a", "b", "a"}));

    log.clear();
    TLayoutDocumentProcessorRegistry::Process(nullptr, nullptr);
    EXPECT_TRUE(log.isEmpty());
}

// The data hangs on the document itself, so whoever later holds that document and knows the key
// can read it.
TEST_F(LayoutDocumentProcessorTest, ProcessorsAttachDataTheOverridesRead) {
    class TTagger final : public IMarkdownDocumentProcessor {
    public:
        void Process(const IMarkdownDocumentPtr& document) override {
            document->SetExtensionData("lumora.test", NodeAsData(MakeNode<TMarkdownDocumentNode>()));
        }
    };
    TScopedLayoutDocumentProcessor scoped("tagger", std::make_shared<TTagger>());
    auto document = MakeNode<TMarkdownDocumentNode>();
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    std::shared_ptr<IInterface> data;
    EXPECT_TRUE(document->TryGetExtensionData("lumora.test", data));
}

// The processor logs "bad" but is registered as "lumora.bad", so the recorded failure shows that
// the sink is given the registered name.
TEST_F(LayoutDocumentProcessorTest, RaisingProcessorIsReportedAndTheNextOneRuns) {
    QStringList log;
    TRecordingSink sink;
    TLayoutDocumentProcessorRegistry::Register("first", std::make_shared<TLoggingProcessor>(log, "first"));
    TLayoutDocumentProcessorRegistry::Register("lumora.bad", std::make_shared<TLoggingProcessor>(log, "bad", true));
    TLayoutDocumentProcessorRegistry::Register("last", std::make_shared<TLoggingProcessor>(log, "last"));

    TLayoutDocumentProcessorRegistry::Process(MakeNode<TMarkdownDocumentNode>(), &sink);
    EXPECT_EQ(log, QStringList({"first", "bad", "last"}));
    EXPECT_EQ(sink.Failures, QStringList({"lumora.bad: broken bad"}));
}

// With a null sink the exception leaves Process at once, so "last" is never reached.
TEST_F(LayoutDocumentProcessorTest, RaisingProcessorWithoutSinkPropagatesAndStops) {
    QStringList log;
    TLayoutDocumentProcessorRegistry::Register("bad", std::make_shared<TLoggingProcessor>(log, "bad", true));
    TLayoutDocumentProcessorRegistry::Register("last", std::make_shared<TLoggingProcessor>(log, "last"));

    EXPECT_THROW(TLayoutDocumentProcessorRegistry::Process(MakeNode<TMarkdownDocumentNode>(), nullptr),
                 std::runtime_error);
    EXPECT_EQ(log, QStringList({"bad"}));
}

// A run works through the registrations present when it began: "kept" still runs after being
// cleared, and "added" waits. The second run finds only "added".
TEST_F(LayoutDocumentProcessorTest, ChangesToTheRegistryDuringARunTakeEffectNextRun) {
    QStringList log;
    auto clearing = std::make_shared<TLoggingProcessor>(log, "clearing");
    clearing->FAction = [&log] {
        TLayoutDocumentProcessorRegistry::Clear();
        TLayoutDocumentProcessorRegistry::Register("added", std::make_shared<TLoggingProcessor>(log, "added"));
    };
    TLayoutDocumentProcessorRegistry::Register("clearing", clearing);
    TLayoutDocumentProcessorRegistry::Register("kept", std::make_shared<TLoggingProcessor>(log, "kept"));

    auto document = MakeNode<TMarkdownDocumentNode>();
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    EXPECT_EQ(log, QStringList({"clearing", "kept"}));
    log.clear();
    TLayoutDocumentProcessorRegistry::Process(document, nullptr);
    EXPECT_EQ(log, QStringList({"added"}));
}

} // namespace
