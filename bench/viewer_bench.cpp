// Parse + layout and re-layout with the Qt text measurer, against QTextDocument (Markdown import + layout
// of the same text at the same width) in the same run.
//
// Input: the Markdown files of /usr/share/doc/nodejs/api, concatenated in name order, or the file named by
// LUMORA_COMPARE_INPUT; and a slice of its first 100 KB, cut after a line end. Both engines get the same
// decoded QString, so the UTF-8 decoding is outside every timed loop. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Long lines with no break opportunity (an unbroken word, a line of base64) are
// timed against as much prose made of the input's words.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/theme/theme.h"
#include "lumora/viewer/control/process_setup.h"
#include "lumora/viewer/painting/qt_painter.h"

#include "bench_input.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QByteArray>
#include <QGuiApplication>
#include <QSizeF>
#include <QString>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Lumora;

namespace {

using Bench::kDefaultInputDir;
using Bench::kInputEnv;
constexpr qsizetype kSliceBytes = 100 * 1024;
constexpr float kWidth = 800;
constexpr float kOtherWidth = 780;
constexpr double kRelayoutBudgetMs = 40;

struct TInput {
    std::string Description;
    qsizetype Utf8Size = 0;
    QString Text;
};

// Empty Description when there is nothing to read.
TInput LoadInput() {
    Bench::TBenchInput raw = Bench::LoadBenchInput();
    TInput input;
    input.Description = raw.Description;
    input.Text = raw.Text;
    input.Utf8Size = input.Text.toUtf8().size();
    return input;
}

// The first maxBytes UTF-8 bytes of the input, ending after the last line end within them.
TInput Slice(const TInput& whole, qsizetype maxBytes) {
    const QByteArray bytes = whole.Text.toUtf8();
    TInput slice;
    qsizetype end = bytes.size();
    if (end > maxBytes) {
        const qsizetype lineEnd = bytes.lastIndexOf('\n', maxBytes - 1);
        end = lineEnd >= 0 ? lineEnd + 1 : maxBytes;
    }
    slice.Text = QString::fromUtf8(bytes.first(end));
    slice.Utf8Size = slice.Text.toUtf8().size();
    slice.Description = "first " + std::to_string(slice.Utf8Size) + " bytes, cut after a line end";
    return slice;
}

// ---- The engines -------------------------------------------------------------------------------------

// Opening a document: a measurer of its own (so no measurement is left over from an earlier iteration),
// parse, lay out.
float ParseAndLayout(const QString& text, const TMarkdownTheme& theme) {
    const auto measurer = TMarkdownQtPainter::CreateMeasurer();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, kWidth, theme, measurer);
    return list->Height();
}

float PeerParseAndLayout(const QString& text) {
    QTextDocument document;
    document.setMarkdown(text, QTextDocument::MarkdownDialectGitHub);
    document.setTextWidth(kWidth);
    // documentSize() finishes the whole layout, not only the part a view would show first.
    return static_cast<float>(document.documentLayout()->documentSize().height());
}

void RegisterFor(const std::string& suffix, const TInput& input, const TMarkdownTheme& theme) {
    const int64_t bytes = input.Utf8Size;
    benchmark::RegisterBenchmark(("Lumora_ParseLayout/" + suffix).c_str(),
                                 [&input, &theme, bytes](benchmark::State& state) {
                                     try {
                                         for (auto _ : state)
                                             benchmark::DoNotOptimize(ParseAndLayout(input.Text, theme));
                                     } catch (const std::exception& error) {
                                         state.SkipWithError(error.what());
                                     }
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // A window being resized: the document is parsed and the measurer has seen its text; every iteration is
    // a full layout at a width other than the previous one.
    benchmark::RegisterBenchmark(
        ("Lumora_Relayout/" + suffix).c_str(),
        [&input, &theme, bytes](benchmark::State& state) {
            try {
                const auto measurer = TMarkdownQtPainter::CreateMeasurer();
                const IMarkdownDocumentPtr document = TMarkdown::Parse(input.Text, TMarkdownDialect::Gfm);
                IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, kWidth, theme, measurer);
                bool narrow = true;
                for (auto _ : state) {
                    list =
                        TMarkdownLayoutEngine::LayoutDocument(document, narrow ? kOtherWidth : kWidth, theme, measurer);
                    benchmark::DoNotOptimize(list->Height());
                    narrow = !narrow;
                }
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    benchmark::RegisterBenchmark(("QTextDocument_ParseLayout/" + suffix).c_str(),
                                 [&input, bytes](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(PeerParseAndLayout(input.Text));
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // The same resize on the peer's side: a new text width on an imported document, laid out to the end.
    benchmark::RegisterBenchmark(("QTextDocument_Relayout/" + suffix).c_str(),
                                 [&input, bytes](benchmark::State& state) {
                                     QTextDocument document;
                                     document.setMarkdown(input.Text, QTextDocument::MarkdownDialectGitHub);
                                     document.setTextWidth(kWidth);
                                     benchmark::DoNotOptimize(document.documentLayout()->documentSize());
                                     bool narrow = true;
                                     for (auto _ : state) {
                                         document.setTextWidth(narrow ? kOtherWidth : kWidth);
                                         benchmark::DoNotOptimize(document.documentLayout()->documentSize());
                                         narrow = !narrow;
                                     }
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---- Long lines against prose -------------------------------------------------------------------------

constexpr qsizetype kLineCaseChars = 1024 * 1024;

// length pseudo-random characters of alphabet, with no space or line end: one paragraph of one word.
QString UnbrokenLine(qsizetype length, QStringView alphabet) {
    QString line;
    line.reserve(length);
    uint32_t seed = 1;
    for (qsizetype i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        line += alphabet[(seed >> 16) % alphabet.size()];
    }
    return line;
}

// About length characters of paragraphs of 80 words each, the words taken in order from the real input,
// leaving out those with Markdown punctuation so that it stays plain text.
QString Prose(const QString& source, qsizetype length) {
    QString prose;
    prose.reserve(length + 1024);
    int words = 0;
    while (prose.size() < length) {
        const qsizetype before = prose.size();
        for (const QStringView word : QStringView(source).tokenize(u' ', Qt::SkipEmptyParts)) {
            if (prose.size() >= length)
                break;
            const bool plain = std::all_of(word.begin(), word.end(), [](QChar c) {
                return c.isLetterOrNumber() || c == u'.' || c == u',' || c == u'\'' || c == u'-';
            });
            if (!plain)
                continue;
            prose += word;
            prose += ++words % 80 == 0 ? QStringLiteral("\n\n") : QStringLiteral(" ");
        }
        if (prose.size() == before)
            break;
    }
    return prose;
}

void RegisterLine(const std::string& name, const QString& text, const TMarkdownTheme& theme) {
    benchmark::RegisterBenchmark(("Lumora_ParseLayout/" + name).c_str(),
                                 [&text, &theme](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(ParseAndLayout(text, theme));
                                     state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// What any layout that measures each line's piece once must spend on a long line: its pieces as the layout
// cuts them, each measured once by a measurer of its own, so that no measurement is left over.
void RegisterPieceMeasuring(const std::string& name, const QString& text, const TMarkdownTheme& theme) {
    benchmark::RegisterBenchmark(("Measure_Pieces/" + name).c_str(),
                                 [&text, &theme](benchmark::State& state) {
                                     const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
                                         TMarkdown::Parse(text, TMarkdownDialect::Gfm), kWidth, theme,
                                         TMarkdownQtPainter::CreateMeasurer());
                                     std::vector<std::shared_ptr<IDisplayTextRun>> runs;
                                     for (int i = 0; i < list->ItemCount(); ++i)
                                         if (auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i)))
                                             runs.push_back(std::move(run));
                                     for (auto _ : state) {
                                         const auto measurer = TMarkdownQtPainter::CreateMeasurer();
                                         float width = 0;
                                         for (const auto& run : runs)
                                             width += measurer->MeasureText(run->Text(), run->Font()).Width;
                                         benchmark::DoNotOptimize(width);
                                     }
                                     state.counters["pieces"] = static_cast<double>(runs.size());
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// ---- Reporting ---------------------------------------------------------------------------------------

// Passes every run on to the console and keeps the wall time per iteration, in milliseconds, of the
// iteration runs by benchmark name (or of the median aggregate when only aggregates are reported).
class TCapturingReporter : public benchmark::ConsoleReporter {
public:
    TCapturingReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const double ms = run.real_accumulated_time * 1000.0 / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration)
                Times[run.run_name.function_name].push_back(ms);
            else if (run.aggregate_name == "median")
                MedianTimes[run.run_name.function_name] = ms;
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    // Median over repetitions, in milliseconds.
    std::optional<double> TimeMs(const std::string& name) const {
        auto it = Times.find(name);
        if (it == Times.end() || it->second.empty()) {
            auto median = MedianTimes.find(name);
            return median == MedianTimes.end() ? std::nullopt : std::optional<double>(median->second);
        }
        std::vector<double> times = it->second;
        std::sort(times.begin(), times.end());
        const size_t middle = times.size() / 2;
        return times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> Times;
    std::map<std::string, double> MedianTimes;
};

constexpr double kMiB = 1024.0 * 1024.0;

void PrintTime(const char* label, const std::optional<double>& ms, qsizetype bytes) {
    if (ms)
        std::printf("  %-40s %10.2f ms  %8.2f MiB/s\n", label, *ms, bytes / kMiB / (*ms / 1000.0));
    else
        std::printf("  %-40s        n/a (not run)\n", label);
}

// Below 1: ours is faster.
void PrintRatio(const char* label, const std::optional<double>& ours, const std::optional<double>& theirs) {
    if (ours && theirs && *theirs > 0)
        std::printf("  %-40s %10.3f  (%s)\n", label, *ours / *theirs,
                    *ours <= *theirs ? "not slower than the peer" : "SLOWER than the peer");
}

void PrintSection(const TCapturingReporter& reporter, const std::string& suffix, const TInput& input) {
    std::printf("%s: %s, %lld UTF-8 bytes\n", suffix.c_str(), input.Description.c_str(),
                static_cast<long long>(input.Utf8Size));
    const auto ours = reporter.TimeMs("Lumora_ParseLayout/" + suffix);
    const auto oursRelayout = reporter.TimeMs("Lumora_Relayout/" + suffix);
    const auto theirs = reporter.TimeMs("QTextDocument_ParseLayout/" + suffix);
    const auto theirsRelayout = reporter.TimeMs("QTextDocument_Relayout/" + suffix);
    PrintTime("Lumora parse + layout", ours, input.Utf8Size);
    PrintTime("Lumora re-layout (800 <-> 780 px)", oursRelayout, input.Utf8Size);
    PrintTime("QTextDocument setMarkdown + layout", theirs, input.Utf8Size);
    PrintTime("QTextDocument re-layout (800 <-> 780 px)", theirsRelayout, input.Utf8Size);
    PrintRatio("ratio parse + layout, Lumora / peer", ours, theirs);
    PrintRatio("ratio re-layout, Lumora / peer", oursRelayout, theirsRelayout);
}

} // namespace

int main(int argc, char** argv) {
    // Before the application exists: a measurer needs a QGuiApplication, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const TInput full = LoadInput();
    if (full.Description.empty()) {
        std::printf("No input: neither %s/*.md (Debian package nodejs) nor a file in %s exists; nothing to "
                    "measure.\n",
                    kDefaultInputDir, kInputEnv);
        return 0;
    }
    const TInput slice = Slice(full, kSliceBytes);

    QGuiApplication application(argc, argv);
    SetUpProcess();
    const TMarkdownTheme theme;

    RegisterFor("full", full, theme);
    RegisterFor("100KB", slice, theme);
    // One 200 KB word with no break opportunity (pasted base64 data): broken into pieces line by line.
    static const QString word = UnbrokenLine(200000, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    RegisterLine("word200KB", word, theme);
    // 1 MB of prose against 1 MB that has to be broken into pieces: an unbroken word and a line of base64.
    static const QString prose = Prose(full.Text, kLineCaseChars);
    static const QString word1MB = UnbrokenLine(kLineCaseChars, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    static const QString base64 =
        UnbrokenLine(kLineCaseChars, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    RegisterLine("prose1MB", prose, theme);
    RegisterLine("word1MB", word1MB, theme);
    RegisterLine("base64_1MB", base64, theme);
    RegisterPieceMeasuring("word1MB", word1MB, theme);
    RegisterPieceMeasuring("base64_1MB", base64, theme);

    std::printf("Lumora %s, Qt %s, platform %s, width %.0f px (re-layout alternates with %.0f px)\n",
                qPrintable(TMarkdown::Version()), qVersion(), qPrintable(QGuiApplication::platformName()), kWidth,
                kOtherWidth);
    std::printf("Lumora: TMarkdown::Parse(Gfm) + TMarkdownLayoutEngine::LayoutDocument, light theme, "
                "TMarkdownQtPainter::CreateMeasurer() at 96 dpi\n");
    std::printf("QTextDocument: setMarkdown(MarkdownDialectGitHub) + setTextWidth + documentLayout()->"
                "documentSize(), default font %s %.1f pt\n",
                qPrintable(QGuiApplication::font().family()), QGuiApplication::font().pointSizeF());
    std::printf("Input full: %s, %lld UTF-8 bytes; input 100KB: %s\n\n", full.Description.c_str(),
                static_cast<long long>(full.Utf8Size), slice.Description.c_str());
    std::fflush(stdout);

    TCapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary (wall time per iteration; median over repetitions)\n");
    PrintSection(reporter, "full", full);
    PrintSection(reporter, "100KB", slice);
    std::printf("Long lines: %lld characters each, against as much prose\n", static_cast<long long>(kLineCaseChars));
    const auto proseMs = reporter.TimeMs("Lumora_ParseLayout/prose1MB");
    PrintTime("Lumora parse + layout, prose", proseMs, kLineCaseChars);
    for (const char* name : {"word1MB", "base64_1MB"}) {
        const auto ms = reporter.TimeMs(std::string("Lumora_ParseLayout/") + name);
        PrintTime((std::string("Lumora parse + layout, ") + name).c_str(), ms, kLineCaseChars);
        if (ms && proseMs && *proseMs > 0)
            std::printf("  %-40s %10.2f  (goal at most 3)\n", (std::string("ratio ") + name + " / prose").c_str(),
                        *ms / *proseMs);
        // The floor under the ratio: measuring each of the line's pieces once, nothing else.
        const auto floorMs = reporter.TimeMs(std::string("Measure_Pieces/") + name);
        if (floorMs && proseMs && *proseMs > 0)
            std::printf("  %-40s %10.2f  (measuring each line's piece once, nothing else)\n",
                        (std::string("floor ") + name + " / prose").c_str(), *floorMs / *proseMs);
    }
    if (const auto relayout = reporter.TimeMs("Lumora_Relayout/100KB"))
        std::printf("  %-40s %10.2f ms  (budget %.0f ms: %s)\n", "100KB re-layout for live resizing", *relayout,
                    kRelayoutBudgetMs, *relayout <= kRelayoutBudgetMs ? "within" : "OVER");
    return 0;
}
