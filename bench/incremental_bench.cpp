// The incremental parser on streamed real documents: each Node.js API document fed in 100-character
// chunks with the HTML taken after every chunk, as a live preview of streamed text does. And two shapes fed
// one character at a time with the HTML taken at the end, as `lumora-tool stream --chunk 1` does, at N and
// 2N, where the time must roughly double: references used early and defined at the end, and one long line
// without a line end.
#include "bench_input.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/core/incremental/parser_incremental.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

// One text per document: streaming them one after another into one parser would only measure the copy of
// an ever longer HTML text.
std::vector<QString> NodeDocuments() {
    std::vector<QString> documents;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(Bench::kDefaultInputDir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".md")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        QByteArray bytes;
        if (!Bench::ReadFileInto(file, bytes))
            continue;
        TMarkdownTextEncoding encoding;
        documents.push_back(NormalizeLineEndings(DecodeMarkdownText(bytes, encoding)));
    }
    return documents;
}

void BM_IncrementalStream100(benchmark::State& state) {
    static const std::vector<QString> documents = NodeDocuments();
    if (documents.empty()) {
        state.SkipWithError("no Markdown files in /usr/share/doc/nodejs/api");
        return;
    }
    constexpr int chunk = 100;
    int64_t length = 0;
    int64_t parsed = 0;
    for (auto _ : state) {
        length = 0;
        parsed = 0;
        for (const QString& text : documents) {
            const auto parser = std::dynamic_pointer_cast<TStreamingIncrementalParser>(
                TMarkdown::CreateIncrementalParser(TMarkdownDialect::Gfm));
            for (qsizetype at = 0; at < text.size(); at += chunk) {
                parser->Append(text.mid(at, chunk));
                benchmark::DoNotOptimize(parser->ToHtml());
            }
            length += text.size();
            parsed += parser->ParsedCharacterCount();
        }
    }
    // The work figure: characters handed to the block parser per character of text.
    state.counters["parsed_per_char"] = static_cast<double>(parsed) / static_cast<double>(length);
    state.counters["chars"] = static_cast<double>(length);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length * 2);
}
BENCHMARK(BM_IncrementalStream100)->Iterations(1)->Unit(benchmark::kMillisecond);

void StreamByCharacter(benchmark::State& state, const QString& text) {
    int64_t parsed = 0;
    int64_t copied = 0;
    for (auto _ : state) {
        const auto parser = std::dynamic_pointer_cast<TStreamingIncrementalParser>(
            TMarkdown::CreateIncrementalParser(TMarkdownDialect::Gfm));
        for (qsizetype at = 0; at < text.size(); ++at)
            parser->Append(text.mid(at, 1));
        benchmark::DoNotOptimize(parser->ToHtml());
        parsed = parser->ParsedCharacterCount();
        copied = parser->CopiedDefinitionCount();
    }
    state.counters["chars"] = static_cast<double>(text.size());
    state.counters["parsed_per_char"] = static_cast<double>(parsed) / static_cast<double>(text.size());
    state.counters["copied_definitions"] = static_cast<double>(copied);
}

// state.range(0) paragraphs, each using a label that a run of definitions at the end defines.
void BM_IncrementalLateReferences(benchmark::State& state) {
    QString text;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Paragraph %1 uses [ref%1].\n\n").arg(i);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("[ref%1]: /u%1\n").arg(i);
    StreamByCharacter(state, text);
}
BENCHMARK(BM_IncrementalLateReferences)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One line of state.range(0) characters with no line end.
void BM_IncrementalLongLine(benchmark::State& state) {
    QString text = QStringLiteral("word ").repeated(state.range(0) / 5 + 1);
    text.truncate(state.range(0));
    StreamByCharacter(state, text);
}
BENCHMARK(BM_IncrementalLongLine)->Arg(100000)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
