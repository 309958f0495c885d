/*
 * Builds pipelines through the builder and the static facade, then checks which parsers,
 * processors and hooks a configuration holds, in which order, and what HTML comes out. The tests
 * of order call Build, reach the configuration through ConfigurationOf and compare lists of names.
 * Small stub classes take the place of real parsers and processors and report through raw pointers
 * to counters and lists in the test body, which therefore have to outlive the pipeline calls. The
 * facade tests take the HTML of ToHtml as the reference for output written in pieces. Cached
 * pipelines live on between tests, so the race on first use needs a slot nobody has used before.
 */
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/pipeline.h"
#include "lumora/core/text/text_file_format.h"
#include "tests/support/error_message.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <stdexcept>
#include <thread>

using namespace Lumora;

namespace {

// The result refers into the pipeline, so a caller that binds it keeps the pipeline in a variable
// of its own. A temporary, as in ConfigurationOf(builder->Build()), lives to the end of the full
// expression, long enough for a list of names taken within it.
const TMarkdownPipelineConfiguration& ConfigurationOf(const IMarkdownPipelinePtr& pipeline) {
    auto provider = std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(pipeline);
    // The cast gives null for a pipeline class without the provider interface; throwing turns that
    // into a failed test instead of a null dereference below.
    if (!provider)
        throw std::logic_error("pipeline offers no configuration");
    return provider->GetConfiguration();
}

// Keeps the order in which the configuration lists its block parsers, so a comparison with a
// literal list checks the order as well as the set.
QStringList BlockNames(const TMarkdownPipelineConfiguration& configuration) {
    QStringList names;
    for (const auto& registration : configuration.BlockParsers())
        names << registration.Parser->GetName();
    return names;
}

// Two parsers of the same name stay two entries, which lets a test count how often an extension
// registered itself.
QStringList InlineNamesFor(const TMarkdownPipelineConfiguration& configuration, QChar trigger) {
    QStringList names;
    for (const auto& registration : configuration.InlineParsers())
        if (registration.TriggerCharacters.contains(trigger))
            names << registration.Parser->GetName();
    return names;
}

TEST(PipelineBuilderTest, GfmRegistersEverythingInTheDocumentedOrder) {
    const auto pipeline = TMarkdownPipeline::Create()->UseGfm().Build();
    const auto& configuration = ConfigurationOf(pipeline);
    EXPECT_EQ(BlockNames(configuration),
              QStringList({"blockquote", "atxheading", "fencedcode", "math", "htmlblock", "setextheading", "table",
                           "thematicbreak", "listitem", "indentedcode"}));
    // Both parsers share the trigger "[", and the task list marker has to come first to be asked
    // before the link opener.
    EXPECT_EQ(InlineNamesFor(configuration, u'['), QStringList({"tasklistmarker", "linkopener"}));
    EXPECT_EQ(InlineNamesFor(configuration, u'$'), QStringList({"math"}));
    EXPECT_EQ(InlineNamesFor(configuration, u'h'), QStringList({"urlautolink"}));
    // An ASSERT, because the two lines after it index elements 0 and 1 and would read outside the
    // vector if the size were smaller.
    ASSERT_EQ(configuration.DocumentProcessors().size(), 2u);
    EXPECT_NE(dynamic_cast<TAlertDocumentProcessor*>(configuration.DocumentProcessors()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<TTocMarkerProcessor*>(configuration.DocumentProcessors()[1].get()), nullptr);
    EXPECT_EQ(configuration.DelimiterProcessors().keys(), QList<QChar>{u'~'});
    EXPECT_EQ(configuration.RendererHooks().size(), 3);
    EXPECT_TRUE(configuration.RendererOptions().ApplyTagFilter);
    EXPECT_FALSE(configuration.RendererOptions().AllowRawHtml);
}

TEST(PipelineBuilderTest, DialectsAreRegisteredOncePerBuilder) {
    auto builder = TMarkdownPipeline::Create();
    builder->UseGfm().UseGfm().UseCommonMark();
    // Both pipelines are held in variables because the configurations below are references into
    // them.
    const auto twicePipeline = builder->Build();
    const auto oncePipeline = TMarkdownPipeline::Create()->UseGfm().Build();
    const auto& twice = ConfigurationOf(twicePipeline);
    const auto& once = ConfigurationOf(oncePipeline);
    // The repeated UseGfm and the UseCommonMark after it must add nothing: a second registration
    // would show as doubled names or larger counts.
    EXPECT_EQ(BlockNames(twice), BlockNames(once));
    EXPECT_EQ(twice.InlineParsers().size(), once.InlineParsers().size());
    EXPECT_EQ(twice.DocumentProcessors().size(), once.DocumentProcessors().size());

    const auto corePipeline = TMarkdownPipeline::Create()->UseCommonMark().UseCommonMark().Build();
    const auto& core = ConfigurationOf(corePipeline);
    // Two fewer block parsers than the ten names listed for GFM above, and no document processors
    // at all; the numbers change whenever a parser is added to the core set.
    EXPECT_EQ(core.BlockParsers().size(), 8u);
    EXPECT_EQ(core.InlineParsers().size(), 9u);
    EXPECT_TRUE(core.DocumentProcessors().empty());
}

// Takes no text, so nothing but its name and its place in the list can influence a test.
class TNamedInline : public IMarkdownInlineParser {
public:
    explicit TNamedInline(QString name) : FName(std::move(name)) {}
    QString GetName() const override { return FName; }
    bool TryParse(IMarkdownInlineParserContext&) override { return false; }

private:
    QString FName;
};

TEST(PipelineBuilderTest, EqualPrioritiesKeepRegistrationOrderAndExtremesDoNotOverflow) {
    auto builder = TMarkdownPipeline::Create();
    // The priorities are registered out of order and span the whole range of int. Sorting them by
    // subtraction would overflow: INT_MAX - (-1) does not fit in an int and could put "high" on
    // the wrong side of "negative".
    builder->RegisterInlineParser(std::make_shared<TNamedInline>("low"), "x", INT_MIN)
        .RegisterInlineParser(std::make_shared<TNamedInline>("first"), "x", 5)
        .RegisterInlineParser(std::make_shared<TNamedInline>("high"), "x", INT_MAX)
        .RegisterInlineParser(std::make_shared<TNamedInline>("second"), "x", 5)
        .RegisterInlineParser(std::make_shared<TNamedInline>("negative"), "x", -1);
    // Highest priority first; "first" and "second" share priority 5 and stay in the order of
    // registration, which needs a stable sort or a tie-break by sequence.
    EXPECT_EQ(InlineNamesFor(ConfigurationOf(builder->Build()), u'x'),
              QStringList({"high", "first", "second", "negative", "low"}));
}

// Counts its setups in the caller's variable and, depending on the flags, fails or queues one more
// extension while the builder is still working through its list.
class TChainExtension : public IMarkdownExtension {
public:
    TChainExtension(int* setups, bool queueAnother, bool fail) : FSetups(setups), FQueue(queueAnother), FFail(fail) {}
    void Setup(IMarkdownPipelineBuilder& pipeline) override {
        // Counted before the throw, so that a failed setup is counted too.
        ++*FSetups;
        if (FFail)
            throw EMarkdownError("setup failed");
        pipeline.RegisterInlineParser(std::make_shared<TNamedInline>("chain"), "c", 1);
        // The queued extension gets false for both flags, so the chain ends after one link. Its
        // setup runs while the builder is inside this one, so the builder's loop has to cope with
        // a pending list that grows.
        if (FQueue)
            pipeline.Use(std::make_shared<TChainExtension>(FSetups, false, false));
    }

private:
    int* FSetups;
    bool FQueue;
    bool FFail;
};

TEST(PipelineBuilderTest, ExtensionsQueuedDuringSetupRunInTheSameBuild) {
    int setups = 0;
    auto builder = TMarkdownPipeline::Create();
    builder->Use(std::make_shared<TChainExtension>(&setups, true, false));
    // One parser comes from the extension passed to Use and one from the extension it queued.
    EXPECT_EQ(InlineNamesFor(ConfigurationOf(builder->Build()), u'c').size(), 2);
    EXPECT_EQ(setups, 2);
    // The builder stays usable; its pending list is empty now.
    EXPECT_EQ(InlineNamesFor(ConfigurationOf(builder->Build()), u'c').size(), 2);
    // The second Build ran no setup again but kept what the first had registered: two parsers, not
    // none and not four.
    EXPECT_EQ(setups, 2);
}

TEST(PipelineBuilderTest, AFailingSetupLeavesBuildAndIsNotRetried) {
    int setups = 0;
    auto builder = TMarkdownPipeline::Create();
    builder->Use(std::make_shared<TChainExtension>(&setups, false, true));
    // The first Build passes the exception on and also drops the extension. The next Build
    // therefore succeeds and the count stays at 1.
    EXPECT_THROW(builder->Build(), EMarkdownError);
    EXPECT_NO_THROW(builder->Build());
    EXPECT_EQ(setups, 1);
}

TEST(PipelineBuilderTest, AllowUrlSchemesNormalisesOrRejectsWithoutChangingOptions) {
    auto builder = std::make_shared<TMarkdownPipelineBuilder>();
    // Surrounding blanks and trailing colons are removed and the name is lowered: "  HTTPS:: "
    // becomes "https".
    builder->AllowUrlSchemes({"  HTTPS:: ", "mailto"});
    EXPECT_EQ(builder->Options().AllowedUrlSchemes, QStringList({"https", "mailto"}));
    EXPECT_TRUE(builder->Options().RestrictUrlSchemes);
    // A copy, not a reference: a reference to the live options would compare them with themselves
    // at the end and could never differ.
    const TMarkdownRendererOptions before = builder->Options();
    // "ftp" is valid and stands before the bad name, so the list must be checked completely before
    // the options are touched; otherwise "ftp" would remain in them.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Invalid URL scheme name: \"we b\"",
                         builder->AllowUrlSchemes({"ftp", "we b"}));
    EXPECT_EQ(builder->Options(), before);
}

TEST(PipelineBuilderTest, OptionSettersEachSetTheirFlag) {
    auto builder = std::make_shared<TMarkdownPipelineBuilder>();
    EXPECT_EQ(builder->Options(), TMarkdownRendererOptions::SafeDefaults());
    builder->XhtmlOutput().UnsafeHtml().UnsafeLinks().TagFilter().EscapeRawHtml().NoOpenerLinks();
    const TMarkdownRendererOptions& options = builder->Options();
    EXPECT_TRUE(options.XhtmlOutput && options.AllowRawHtml && options.AllowUnsafeLinks && options.ApplyTagFilter &&
                options.EscapeRawHtml && options.NoOpenerLinks);
    // None of the six setters restricts the schemes; AllowUrlSchemes is the call that turns this
    // flag on, as the test above shows.
    EXPECT_FALSE(options.RestrictUrlSchemes);
}

// Appends its name to the caller's list on each call, so the list records both the order of the
// processors and the number of passes.
class TCountingProcessor : public IMarkdownDocumentProcessor {
public:
    explicit TCountingProcessor(QStringList* log, QString name) : FLog(log), FName(std::move(name)) {}
    void Process(const IMarkdownDocumentPtr& document) override {
        EXPECT_NE(document, nullptr);
        *FLog << FName;
    }

private:
    QStringList* FLog;
    QString FName;
};

TEST(PipelineInstanceTest, EveryParseRunsTheDocumentProcessorsInOrder) {
    QStringList log;
    auto pipeline = TMarkdownPipeline::Create()
                        ->UseCommonMark()
                        .RegisterDocumentProcessor(std::make_shared<TCountingProcessor>(&log, "a"), 100)
                        .RegisterDocumentProcessor(std::make_shared<TCountingProcessor>(&log, "b"), 200)
                        .RegisterDocumentProcessor(std::make_shared<TCountingProcessor>(&log, "c"), 100)
                        .Build();
    pipeline->Parse("x");
    pipeline->ToHtml("y");
    // Priority 200 goes first, then "a" and "c" with 100 in the order they were registered. The
    // sequence appears twice because ToHtml parses its own text and runs the processors again.
    EXPECT_EQ(log, QStringList({"b", "a", "c", "b", "a", "c"}));
}

// Records where it was offered the content; takes nothing.
class TWatchingInline : public IMarkdownInlineParser {
public:
    explicit TWatchingInline(QList<int>* positions) : FPositions(positions) {}
    QString GetName() const override { return QStringLiteral("watch"); }
    bool TryParse(IMarkdownInlineParserContext& context) override {
        FPositions->append(context.GetPosition());
        return false;
    }

private:
    QList<int>* FPositions;
};

TEST(PipelineInstanceTest, AParserOnALetterThatBeginsAutolinksIsOfferedItEverywhere) {
    // The built-in autolinks look at "w" only after a boundary; a parser of its own sees it inside words too.
    QList<int> positions;
    auto pipeline = TMarkdownPipeline::Create()
                        ->UseGfm()
                        .RegisterInlineParser(std::make_shared<TWatchingInline>(&positions), "w", 1000)
                        .Build();
    EXPECT_EQ(pipeline->ToHtml("aw www.x.org w\n"), "<p>aw <a href=\"http://www.x.org\">www.x.org</a> w</p>\n");
    EXPECT_EQ(positions, QList<int>({2, 4, 14}));
}

TEST(MarkdownFacadeTest, ParseAndToHtmlShareOneCachedPipelinePerSlot) {
    TMarkdown::Parse("x", TMarkdownDialect::Gfm);
    // Comparing shared pointers compares identity, so the checks below tell one shared pipeline
    // from an equal one built anew. Dialect and the unsafe flag together choose the slot.
    const auto gfm = TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false);
    TMarkdown::ToHtml("x", TMarkdownDialect::Gfm);
    EXPECT_EQ(TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false), gfm);
    EXPECT_NE(TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, true), gfm);
    EXPECT_NE(TMarkdown::CachedPipeline(TMarkdownDialect::CommonMark, false), gfm);
    EXPECT_TRUE(ConfigurationOf(TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, true)).RendererOptions().AllowRawHtml);
    // Compared with a literal, so a change of the version has to be made here as well.
    EXPECT_EQ(TMarkdown::Version(), "2.3.0");
    EXPECT_EQ(TMarkdown::ToMarkdown(nullptr), QString());
}

// Pieces end where the rendering of a node ends; the source mixes nodes whose HTML ends without a line break
// (tight items before a nested list, inline HTML) at many offsets.
TEST(MarkdownFacadeTest, WriteHtmlHandsOnTheSameHtmlInPieces) {
    QString source;
    for (int i = 0; i < 3000; ++i) {
        // The 0 to 6 extra letters shift the text from one round to the next, so that piece ends
        // meet the two-unit emoji at varying offsets.
        source += QStringLiteral("- item %1 \U0001F600%2\n  - nested <b>x</b>\n\n").arg(i).arg(QString(i % 7, u'y'));
        source += QStringLiteral("| a | b |\n|---|---|\n| \U0001F600 | ~~s~~ |\n\n<div>\nraw %1\n</div>\n\n").arg(i);
    }
    for (const bool unsafe : {false, true}) {
        const QString whole = unsafe ? TMarkdown::ToUnsafeHtml(source, TMarkdownDialect::Gfm)
                                     : TMarkdown::ToHtml(source, TMarkdownDialect::Gfm);
        QString joined;
        int pieces = 0;
        TMarkdown::WriteHtml(QString(source), TMarkdownDialect::Gfm, unsafe, [&](QStringView piece) {
            // An ASSERT leaves the lambda on failure, which it must do before back() is called,
            // since an empty view has no last unit.
            ASSERT_FALSE(piece.isEmpty());
            // U+1F600 takes two UTF-16 units; a piece ending after the first would leave a sink
            // that encodes each piece by itself with half a character.
            EXPECT_FALSE(piece.back().isHighSurrogate());
            // A piece may run past the nominal size to reach a place where it can end, but stays
            // below twice that size.
            EXPECT_LT(piece.size(), 2 * TMarkdownHtmlRenderer::SinkPieceUnits);
            joined += piece;
            ++pieces;
        });
        // Shows that the text was really divided; one single piece would also pass the comparison
        // of the joined text.
        EXPECT_GT(pieces, 10);
        EXPECT_EQ(joined, whole) << "unsafe " << unsafe;
    }
    int calls = 0;
    TMarkdown::WriteHtml(QString(), TMarkdownDialect::Gfm, false, [&](QStringView) { ++calls; });
    EXPECT_EQ(calls, 0);
}

// A long text is parsed beside the rendering: the sinks still run on the caller's thread only, and a sink
// that fails stops the parse and is thrown to the caller, however many pieces were waiting, after which the
// next text is written whole again.
TEST(MarkdownFacadeTest, WriteHtmlOfALongTextStaysOnTheCallersThreadAndStopsOnAFailingSink) {
    QString source;
    for (int i = 0; i < 40000; ++i)
        source += QStringLiteral("Para *%1* with [a link](/u) and `code`\n\n> quote %1\n\n").arg(i);
    const QString whole = TMarkdown::ToHtml(source, TMarkdownDialect::Gfm);
    const std::thread::id caller = std::this_thread::get_id();
    QString joined;
    bool elsewhere = false;
    TMarkdown::WriteHtml(QString(source), TMarkdownDialect::Gfm, false, [&](QStringView piece) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        joined += piece;
    });
    joined.clear();
    TMarkdown::WriteHtmlPieces(source, TMarkdownDialect::Gfm, nullptr, nullptr,
                               [&](const IMarkdownDocumentPtr& piece, QString&& html) {
                                   // The flag is sticky and also catches a null document, so one
                                   // check after the run covers each of the calls.
                                   elsewhere = elsewhere || std::this_thread::get_id() != caller || !piece;
                                   joined += html;
                               });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(joined, whole);
    for (const int failAt : {1, 3, 40}) {
        int pieces = 0;
        EXPECT_THROW(TMarkdown::WriteHtml(QString(source), TMarkdownDialect::Gfm, false,
                                          [&](QStringView) {
                                              // The count is raised before the throw, so equality
                                              // with failAt below proves that the sink was not
                                              // called again once it had failed.
                                              if (++pieces == failAt)
                                                  throw std::runtime_error("sink failed");
                                          }),
                     std::runtime_error)
            << failAt;
        EXPECT_EQ(pieces, failAt);
    }
    joined.clear();
    // Runs after three aborted calls and must still give the whole text, so no leftover state or
    // waiting piece of theirs may get into it.
    TMarkdown::WriteHtml(QString(source), TMarkdownDialect::Gfm, false, [&](QStringView piece) { joined += piece; });
    EXPECT_EQ(joined, whole);
}

// A long UTF-8 file is parsed while it is decoded: its HTML is that of the text the file loads as, with
// breaks of every kind (a CR LF cut by the end of a decoded piece of 256 KiB, lone CRs at the ends of pieces),
// U+0000 and characters of several bytes, with a last line without a break. A file that turns out late not
// to be UTF-8, or that starts with a mark, is loaded whole instead, with the same result as a short file;
// a file that cannot be read fails as LoadTextFile does.
TEST(MarkdownFacadeTest, WriteHtmlOfFileIsTheHtmlOfTheLoadedText) {
    // The unit is 47 bytes long and holds one character of three bytes and one of four; repeated
    // 40000 times it gives 1,880,000 bytes, a little over seven pieces of 256 KiB.
    const QByteArray unit = "Para *x* \xE2\x82\xAC [a](/u) \xF0\x9F\x98\x80 `c`\n  more\n\n> q\n\n- i\n";
    QByteArray many = unit.repeated(40000);
    const QByteArray crLf = QByteArray(many).replace("\n", "\r\n");
    QByteArray cutCrLf = many;
    cutCrLf.insert(256 * 1024 - 1, "\r\n");
    cutCrLf.insert(2 * 256 * 1024 - 1, "\r");
    QByteArray nul = many;
    // Index 300000 lies beyond 262144, so the zero byte is met in the second decoded piece and not
    // in the first.
    nul.insert(300000, '\0');
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"Lf", many + "end"},
        {"CrLf", crLf},
        {"CrLfCutByAPiece", cutCrLf + "\r"},
        {"LoneCrs", QByteArray(many).replace("\n", "\r") + "x"},
        {"Nul", nul},
        {"NoUtf8LateInTheFile", many + "\xFF\n"},
        {"Mark", "\xEF\xBB\xBF" + many},
        {"Short", unit},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".md"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        // Closing flushes the buffered bytes; without it the two readers below could see a shorter
        // file.
        file.close();
        TMarkdownTextFormat format = TMarkdownTextFormat::Default();
        const QString expected = TMarkdown::ToHtml(LoadTextFile(path, format), TMarkdownDialect::Gfm);
        QString written;
        TMarkdown::WriteHtmlOfFile(path, TMarkdownDialect::Gfm, false, [&](QStringView piece) { written += piece; });
        // A plain EXPECT_TRUE with the two sizes, because EXPECT_EQ would print both texts, which
        // run to millions of characters, on a failure.
        EXPECT_TRUE(written == expected) << c.Name << ": " << written.size() << " against " << expected.size();
    }
    EXPECT_THROW(TMarkdown::WriteHtmlOfFile(dir.filePath(QStringLiteral("missing.md")), TMarkdownDialect::Gfm, false,
                                            [](QStringView) {}),
                 EMarkdownError);
}

// U+0000 becomes U+FFFD before any parser sees it, wherever it stands in a long text.
TEST(MarkdownFacadeTest, NullCharactersAreReplacedOnEveryPath) {
    // Put together from QChar values because a conversion from a C string would stop at the zero.
    const QString line = QString(45, u'a') + QChar(0) + u'b';
    const QString expected = QStringLiteral("<p>") + QString(45, u'a') + QChar(0xFFFD) + QStringLiteral("b</p>\n");
    EXPECT_EQ(TMarkdown::ToHtml(line, TMarkdownDialect::Gfm), expected);
    EXPECT_EQ(TMarkdown::ToUnsafeHtml(line, TMarkdownDialect::Gfm), expected);
    QString written;
    TMarkdown::WriteHtml(QString(line), TMarkdownDialect::Gfm, false, [&](QStringView piece) { written += piece; });
    EXPECT_EQ(written, expected);
}

// No other test touches the unsafe CommonMark slot, so here its first use races on many threads.
TEST(MarkdownFacadeTest, ConcurrentFirstUseBuildsOnePipeline) {
    constexpr int threadCount = 16;
    // Sized before the threads start, so each of them writes an element of its own and needs no
    // lock.
    std::vector<IMarkdownPipelinePtr> seen(threadCount);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            // Holds the threads back until all have been created; otherwise the first could finish
            // building the pipeline before the last one exists, and nothing would race.
            while (!go.load())
                std::this_thread::yield();
            TMarkdown::ToUnsafeHtml("a", TMarkdownDialect::CommonMark);
            seen[static_cast<size_t>(i)] = TMarkdown::CachedPipeline(TMarkdownDialect::CommonMark, true);
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    // The joins above make the writes of the threads visible here. Had two threads each built a
    // pipeline and kept it, two pointers would differ.
    for (const auto& pipeline : seen)
        EXPECT_EQ(pipeline, seen[0]);
}

class TDelimiter : public IMarkdownDelimiterProcessor {
public:
    explicit TDelimiter(QChar c) : FChar(c) {}
    QChar GetDelimiterCharacter() const override { return FChar; }
    int GetMinimumLength() const override { return 1; }
    QString GetNodeName() const override { return "x"; }

private:
    QChar FChar;
};

class THook : public IMarkdownRendererHook {
public:
    explicit THook(QString name) : FName(std::move(name)) {}
    QString GetNodeName() const override { return FName; }
    void RenderEnter(IMarkdownHtmlWriter&, const IMarkdownNodePtr&) override {}
    void RenderLeave(IMarkdownHtmlWriter&, const IMarkdownNodePtr&) override {}

private:
    QString FName;
};

// Each entry is a handler, its priority and a sequence number that runs on across both lists. For
// "~" the later entry wins with 60 against 50; for "=" the priorities are equal and sequence 2
// beats 3.
TEST(PipelineConfigurationTest, OneHandlerPerKeyTheFirstInPriorityOrderWins) {
    auto low = std::make_shared<TDelimiter>(u'~');
    auto high = std::make_shared<TDelimiter>(u'~');
    auto firstEqual = std::make_shared<TDelimiter>(u'=');
    auto secondEqual = std::make_shared<TDelimiter>(u'=');
    auto hookA = std::make_shared<THook>("del");
    auto hookB = std::make_shared<THook>("del");
    auto hookUpper = std::make_shared<THook>("Del");
    TMarkdownPipelineConfiguration configuration(
        {}, {}, {{low, 50, 0}, {high, 60, 1}, {firstEqual, 50, 2}, {secondEqual, 50, 3}},
        {{hookA, 50, 4}, {hookB, 50, 5}, {hookUpper, 10, 6}}, {}, TMarkdownRendererOptions::SafeDefaults());
    EXPECT_EQ(configuration.DelimiterProcessors().value(u'~'), high);
    EXPECT_EQ(configuration.DelimiterProcessors().value(u'='), firstEqual);
    EXPECT_EQ(configuration.RendererHooks().value("del"), hookA);
    // Names are matched with regard to case, so "Del" is a key of its own and keeps its hook in
    // spite of the low priority 10.
    EXPECT_EQ(configuration.RendererHooks().value("Del"), hookUpper);
}

TEST(PipelineConfigurationTest, PresetsDifferOnlyInRawHtmlAndUnsafeLinks) {
    // Works on a copy of the preset. Switching off the two flags must make it equal to the safe
    // preset, so an option that is given different defaults in the two presets fails here.
    TMarkdownRendererOptions spec = TMarkdownRendererOptions::SpecDefaults();
    EXPECT_TRUE(spec.AllowRawHtml);
    EXPECT_TRUE(spec.AllowUnsafeLinks);
    spec.AllowRawHtml = false;
    spec.AllowUnsafeLinks = false;
    EXPECT_EQ(spec, TMarkdownRendererOptions::SafeDefaults());
}

} // namespace
