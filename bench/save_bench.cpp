// The editor's save of a 100 MB document with LF and with CR LF line breaks (the two should take about the
// same time), and reading back the recovery file of such a document.
#include "app/editor/document/editor_document.h"
#include "bench_input.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace Vesk;
using namespace Lumora;

namespace {

constexpr qsizetype DocumentSize = 100 * 1000 * 1000;

// Real documents (or a sample when there are none) repeated to 100 MB, with LF breaks.
const QString& Document() {
    static const QString text = [] {
        const Bench::TBenchInput input = Bench::LoadBenchInput();
        const QString sample = input.Text.isEmpty()
                                   ? QStringLiteral("# Title\n\nSome *text* with `code` and ä.\n\n```js\nx = 1;\n```\n")
                                   : input.Text;
        QString all;
        all.reserve(DocumentSize + sample.size());
        while (all.size() < DocumentSize)
            all += sample;
        all.truncate(DocumentSize);
        return all;
    }();
    return text;
}

// Arg 0: the file's line ending (0 LF, 1 CR LF).
void BM_Save100MB(benchmark::State& state) {
    const TMarkdownLineEnding lineEnding = state.range(0) == 0 ? TMarkdownLineEnding::Lf : TMarkdownLineEnding::CrLf;
    state.SetLabel(lineEnding == TMarkdownLineEnding::Lf ? "LF" : "CR LF");
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.md"));
    TVeskEditDocument document;
    // A small file gives the document its line ending; the save measured replaces it, as the editor does.
    WriteFileAtomically(file, lineEnding == TMarkdownLineEnding::Lf ? "a\n" : "a\r\n");
    document.Load(file);
    for (auto _ : state)
        document.Save(file, Document(), false);
    state.SetBytesProcessed(int64_t(state.iterations()) * DocumentSize);
}
BENCHMARK(BM_Save100MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The recovery file of the 100 MB document (its text and the disk bytes), read as the editor restores it.
void BM_LoadRecovery100MB(benchmark::State& state) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.md"));
    const QString recovery = folder.filePath(QStringLiteral("Editor-1.json"));
    TVeskEditDocument document;
    document.Save(file, Document(), false);
    document.SaveRecovery(recovery, Document(), 1, 1);
    for (auto _ : state) {
        TVeskEditDocument restored;
        QString text;
        int line = 0, column = 0;
        if (!restored.LoadRecovery(recovery, text, line, column))
            state.SkipWithError("the recovery file was not read");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_LoadRecovery100MB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
