// Heap held by the document tree of the real-world input, per byte of that input: what a viewer keeps in
// memory for each document it shows beside its source, and what the tree holds once the source is dropped.
#include "bench_input.h"
#include "heap_in_use.h"

#include "lumora/core/facade/markdown.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Lumora;

namespace {

int64_t CountNodes(const IMarkdownNodePtr& root) {
    int64_t count = 0;
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = std::move(stack.back());
        stack.pop_back();
        ++count;
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back(node->GetChild(i));
    }
    return count;
}

void BM_TreeHeapPerInputByte(benchmark::State& state) {
    static const Bench::TBenchInput input = Bench::LoadBenchInput();
    if (input.Description.empty()) {
        state.SkipWithError("no input: install nodejs (its API documents) or set LUMORA_COMPARE_INPUT");
        return;
    }
    int64_t held = 0;
    int64_t heldAlone = 0;
    int64_t nodes = 0;
    for (auto _ : state) {
        const int64_t before = Bench::HeapBytesInUse();
        IMarkdownDocumentPtr document = TMarkdown::Parse(input.Text, TMarkdownDialect::Gfm);
        held = Bench::HeapBytesInUse() - before;
        state.PauseTiming();
        nodes = CountNodes(document);
        document.reset();
        // The literals may share the source's buffer: a caller that lets go of its source leaves the tree
        // holding all of it.
        const int64_t beforeAlone = Bench::HeapBytesInUse();
        {
            QString source = input.Text;
            source.detach();
            document = TMarkdown::Parse(source, TMarkdownDialect::Gfm);
        }
        heldAlone = Bench::HeapBytesInUse() - beforeAlone;
        document.reset();
        state.ResumeTiming();
    }
    const double bytes = static_cast<double>(input.Bytes.size());
    state.counters["heap_per_input_byte"] = static_cast<double>(held) / bytes;
    state.counters["heap_per_input_byte_source_dropped"] = static_cast<double>(heldAlone) / bytes;
    state.counters["heap_per_node"] = nodes > 0 ? static_cast<double>(held) / static_cast<double>(nodes) : 0.0;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["input_bytes"] = bytes;
}
BENCHMARK(BM_TreeHeapPerInputByte)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
