// Layout throughput on a large real document set: the Node.js API docs, concatenated.
#include "lumora/core/markdown.h"
#include "lumora/layout/fixed_metrics.h"
#include "lumora/layout/layout_engine.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

QByteArray NodeApiDocs() {
    QByteArray bytes;
    const QDir folder(QStringLiteral("/usr/share/doc/nodejs/api"));
    for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll() + '\n';
    }
    return bytes;
}

void BM_LayoutNodeApiDocs(benchmark::State& state) {
    const QByteArray bytes = NodeApiDocs();
    if (bytes.isEmpty()) {
        state.SkipWithError("Node.js API docs not found in /usr/share/doc/nodejs/api");
        return;
    }
    const IMarkdownDocumentPtr document = TMarkdown::Parse(QString::fromUtf8(bytes), TMarkdownDialect::Gfm);
    const TMarkdownTheme theme;
    const auto measurer = std::make_shared<TFixedMetricsMeasurer>();
    for (auto _ : state) {
        IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(document, 800, theme, measurer);
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

BENCHMARK(BM_LayoutNodeApiDocs)->Unit(benchmark::kMillisecond);

} // namespace
