// File bytes to HTML bytes of a real document set, Lumora against cmark-gfm (GFM extensions attached) in the
// same run.
//
// Input: the Markdown files of /usr/share/doc/nodejs/api, concatenated in name order, or the file named by
// LUMORA_COMPARE_INPUT. Lumora runs the path of lumora-tool html: the text layer's decoder, parse, the HTML
// handed on in pieces and each piece encoded to UTF-8. Throughput is timed by Google Benchmark on the UTF-8
// byte size for both engines, warm (heap pages reused from one iteration to the next); the peak memory and
// the time of one cold run are measured per engine in a forked child, before any benchmark has run, so
// that neither engine profits from heap pages the other left behind.
#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"

#include "bench_input.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm_version.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Lumora;

namespace {

using Bench::kDefaultInputDir;
using Bench::kInputEnv;
using Bench::StatusFieldKb;
constexpr const char* kCmarkExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

constexpr const char* kOursName = "Lumora_Html_Gfm";
constexpr const char* kOursTextName = "Lumora_ToHtml_Gfm_QString";
constexpr const char* kTheirsName = "CmarkGfm_RenderHtml";

// Ours, as lumora-tool html runs it: UTF-8 in, UTF-8 out through one reused piece buffer.
long long RenderOurs(const QByteArray& bytes) {
    TMarkdownTextFormat format;
    QByteArray piece;
    long long size = 0;
    TMarkdown::WriteHtml(DecodeTextFileBytes(bytes, format), TMarkdownDialect::Gfm, false, [&](QStringView html) {
        piece.resize(0);
        AppendUtf8(piece, html);
        size += piece.size();
    });
    return size;
}

// For reference, parse and render alone: the decoded QString in, the whole QString out.
qsizetype RenderOursText(const QString& text) {
    return TMarkdown::ToHtml(text, TMarkdownDialect::Gfm).size();
}

// Theirs: a fresh parser with the GFM extensions, UTF-8 in, UTF-8 out.
size_t RenderTheirs(const QByteArray& bytes) {
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : kCmarkExtensions)
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, bytes.constData(), static_cast<size_t>(bytes.size()));
    cmark_node* document = cmark_parser_finish(parser);
    char* html = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const size_t size = std::strlen(html);
    std::free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return size;
}

// ---- Peak memory -------------------------------------------------------------------------------------

struct TPeakMemory {
    bool Ok = false;
    bool ClearRefs = false; // false: ru_maxrss fallback
    long BaselineKb = 0;
    long PeakKb = 0;
    long long OutputBytes = 0;
    double Milliseconds = 0; // of the one render

    long DeltaKb() const { return PeakKb - BaselineKb; }
};

bool ResetHighWaterMark() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    if (!clearRefs)
        return false;
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs one render in a forked child and reports how far it raised the resident high-water mark. A tiny
// render first loads code pages and builds whatever the engine caches per process, and free heap pages
// are returned to the system, so that the figure is the working memory of the document alone.
TPeakMemory MeasurePeak(const std::function<long long()>& warmUp, const std::function<long long()>& render) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        TPeakMemory result;
        try {
            warmUp();
            malloc_trim(0);
            result.ClearRefs = ResetHighWaterMark();
            result.BaselineKb = result.ClearRefs ? StatusFieldKb("VmHWM") : StatusFieldKb("VmRSS");
            const auto start = std::chrono::steady_clock::now();
            result.OutputBytes = render();
            result.Milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            result.PeakKb = result.ClearRefs ? StatusFieldKb("VmHWM") : MaxRssKb();
            result.Ok = result.BaselineKb >= 0 && result.PeakKb >= 0;
        } catch (...) {
            result.Ok = false;
        }
        [[maybe_unused]] const ssize_t written = write(fds[1], &result, sizeof(result));
        _exit(0);
    }
    close(fds[1]);
    TPeakMemory result;
    if (read(fds[0], &result, sizeof(result)) != static_cast<ssize_t>(sizeof(result)))
        result = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

// ---- Throughput --------------------------------------------------------------------------------------

// Passes every run on to the console and keeps the bytes per second (over CPU time, the console's column)
// of the iteration runs by benchmark name, or of the median aggregates when only aggregates are reported.
class TCapturingReporter : public benchmark::ConsoleReporter {
public:
    TCapturingReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto counter = run.counters.find("bytes_per_second");
            if (run.error_occurred || counter == run.counters.end() || counter->second.value <= 0)
                continue;
            if (run.run_type == Run::RT_Iteration)
                Rates[run.run_name.function_name].push_back(counter->second.value);
            else if (run.aggregate_name == "median")
                MedianRates[run.run_name.function_name] = counter->second.value;
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    // Median over repetitions, in bytes per second.
    std::optional<double> Rate(const std::string& name) const {
        auto it = Rates.find(name);
        if (it == Rates.end() || it->second.empty()) {
            auto median = MedianRates.find(name);
            return median == MedianRates.end() ? std::nullopt : std::optional<double>(median->second);
        }
        std::vector<double> rates = it->second;
        std::sort(rates.begin(), rates.end());
        const size_t middle = rates.size() / 2;
        return rates.size() % 2 == 1 ? rates[middle] : (rates[middle - 1] + rates[middle]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> Rates;
    std::map<std::string, double> MedianRates;
};

constexpr double kMiB = 1024.0 * 1024.0;

void PrintRate(const char* label, const std::optional<double>& rate) {
    if (rate)
        std::printf("  %-44s %9.2f MiB/s\n", label, *rate / kMiB);
    else
        std::printf("  %-44s       n/a (not run)\n", label);
}

void PrintRatio(const char* label, const std::optional<double>& ours, const std::optional<double>& theirs) {
    if (ours && theirs)
        std::printf("  %-44s %9.3f\n", label, *ours / *theirs);
}

void PrintPeak(const char* label, const TPeakMemory& peak) {
    if (!peak.Ok) {
        std::printf("  %-44s       n/a (measurement failed)\n", label);
        return;
    }
    std::printf("  %-44s %9.1f MiB %8.0f ms  (%s: %ld -> %ld kB, %lld HTML bytes)\n", label, peak.DeltaKb() / 1024.0,
                peak.Milliseconds, peak.ClearRefs ? "VmHWM after clear_refs" : "ru_maxrss - VmRSS", peak.BaselineKb,
                peak.PeakKb, peak.OutputBytes);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        std::printf("No input: neither %s/*.md (Debian package nodejs) nor a file in %s exists; nothing to "
                    "compare.\n",
                    kDefaultInputDir, kInputEnv);
        return 0;
    }
    cmark_gfm_core_extensions_ensure_registered();

    const QString tinyText = QStringLiteral("# a\n\n| a |\n|---|\n| ~~b~~ www.example.org |\n\n- [ ] c\n");
    const QByteArray tinyBytes = tinyText.toUtf8();
    const TPeakMemory oursPeak =
        MeasurePeak([&] { return RenderOurs(tinyBytes); }, [&] { return RenderOurs(input.Bytes); });
    const TPeakMemory theirsPeak = MeasurePeak([&] { return static_cast<long long>(RenderTheirs(tinyBytes)); },
                                               [&] { return static_cast<long long>(RenderTheirs(input.Bytes)); });

    benchmark::RegisterBenchmark(kOursName, [&input](benchmark::State& state) {
        try {
            for (auto _ : state)
                benchmark::DoNotOptimize(RenderOurs(input.Bytes));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.Bytes.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kTheirsName, [&input](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(RenderTheirs(input.Bytes));
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.Bytes.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(kOursTextName, [&input](benchmark::State& state) {
        try {
            for (auto _ : state)
                benchmark::DoNotOptimize(RenderOursText(input.Text));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.Bytes.size());
    })->Unit(benchmark::kMillisecond);

    std::printf("Input: %s, %lld UTF-8 bytes (%lld UTF-16 units held as QString)\n", input.Description.c_str(),
                static_cast<long long>(input.Bytes.size()), static_cast<long long>(input.Text.size()));
    std::printf("Lumora %s: DecodeTextFileBytes + TMarkdown::WriteHtml(Gfm) + AppendUtf8 per piece, as "
                "lumora-tool html; for reference TMarkdown::ToHtml(QString, Gfm) on the text decoded once\n",
                qPrintable(TMarkdown::Version()));
    std::printf("cmark-gfm %s: feed + finish + cmark_render_html on the UTF-8 bytes, extensions",
                CMARK_GFM_VERSION_STRING);
    for (const char* name : kCmarkExtensions)
        std::printf(" %s%s", name, cmark_find_syntax_extension(name) ? "" : "(missing!)");
    std::printf("\n\n");
    std::fflush(stdout);

    TCapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::optional<double> ours = reporter.Rate(kOursName);
    const std::optional<double> oursText = reporter.Rate(kOursTextName);
    const std::optional<double> theirs = reporter.Rate(kTheirsName);
    std::printf("\nSummary (throughput over the UTF-8 input size, MiB = 2^20 bytes)\n");
    PrintRate("Lumora (UTF-8 in, UTF-8 out, as the tool)", ours);
    PrintRate("Lumora (QString in, QString out)", oursText);
    PrintRate("cmark-gfm (UTF-8 in, UTF-8 out)", theirs);
    PrintRatio("ratio Lumora / cmark-gfm", ours, theirs);
    PrintRatio("ratio Lumora QString / cmark-gfm", oursText, theirs);
    std::printf("Peak memory and time of one cold parse + render, input bytes already resident (forked child "
                "per engine)\n");
    PrintPeak("Lumora", oursPeak);
    PrintPeak("cmark-gfm", theirsPeak);
    if (oursPeak.Ok && theirsPeak.Ok && theirsPeak.DeltaKb() > 0)
        std::printf("  %-44s %9.3f %8.3f\n", "ratio Lumora / cmark-gfm",
                    static_cast<double>(oursPeak.DeltaKb()) / static_cast<double>(theirsPeak.DeltaKb()),
                    theirsPeak.Milliseconds > 0 ? oursPeak.Milliseconds / theirsPeak.Milliseconds : 0.0);
    return 0;
}
