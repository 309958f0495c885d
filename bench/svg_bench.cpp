// The native SVG renderer on a set of icons like those in real documents (bench/svg_icons), against
// rsvg-convert on the same files when it is installed (Debian: librsvg2-bin), and the time it takes to
// refuse pictures that must not be drawn.
#include "gui_bench_main.h"
#include "lumora/graphics/svg/image_svg_native.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Lumora;

namespace {

struct TIcon {
    QString Path;
    QByteArray Bytes;
};

const std::vector<TIcon>& Icons() {
    static const std::vector<TIcon> icons = [] {
        std::vector<TIcon> result;
        const QDir folder(QStringLiteral(LUMORA_SOURCE_DIR "/bench/svg_icons"));
        for (const QString& name : folder.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                result.push_back({file.fileName(), file.readAll()});
        }
        return result;
    }();
    return icons;
}

// Time per icon, next to the iterations' total.
void ReportPerIcon(benchmark::State& state, size_t icons) {
    state.counters["icons"] = double(icons);
    state.counters["per_icon"] =
        benchmark::Counter(double(icons), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_NativeSvgIcons(benchmark::State& state) {
    const std::vector<TIcon>& icons = Icons();
    if (icons.empty()) {
        state.SkipWithError("no icons in bench/svg_icons");
        return;
    }
    for (auto _ : state) {
        for (const TIcon& icon : icons) {
            TMarkdownSvgRaster raster;
            if (!TryRenderNativeSvg(icon.Bytes, 0, 0, raster)) {
                state.SkipWithError(qPrintable(QStringLiteral("cannot draw ") + icon.Path));
                return;
            }
            benchmark::DoNotOptimize(raster.Pixels.data());
        }
    }
    ReportPerIcon(state, icons.size());
}
BENCHMARK(BM_NativeSvgIcons)->Unit(benchmark::kMicrosecond);

bool RunRsvg(const QString& input, const QString& output) {
    QProcess process;
    process.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), output, input});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One process per icon, as a document would need it, timed by the clock; BM_RsvgConvertStartup gives the
// share of starting one.
void BM_RsvgConvertIcons(benchmark::State& state) {
    const std::vector<TIcon>& icons = Icons();
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed");
        return;
    }
    const QString output = QDir::temp().filePath(QStringLiteral("lumora_svg_bench.png"));
    for (auto _ : state) {
        for (const TIcon& icon : icons) {
            if (!RunRsvg(icon.Path, output)) {
                state.SkipWithError(qPrintable(QStringLiteral("rsvg-convert failed on ") + icon.Path));
                return;
            }
        }
    }
    ReportPerIcon(state, icons.size());
}
BENCHMARK(BM_RsvgConvertIcons)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RsvgConvertStartup(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) {
        state.SkipWithError("rsvg-convert is not installed");
        return;
    }
    const QString input = QDir::temp().filePath(QStringLiteral("lumora_svg_bench_empty.svg"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" "
                                                       "height=\"1\"/>") < 0) {
        state.SkipWithError("cannot write the empty picture");
        return;
    }
    file.close();
    const QString output = QDir::temp().filePath(QStringLiteral("lumora_svg_bench.png"));
    for (auto _ : state)
        if (!RunRsvg(input, output)) {
            state.SkipWithError("rsvg-convert failed");
            return;
        }
}
BENCHMARK(BM_RsvgConvertStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pictures that must fail fast and without a large allocation: a huge size, and seven levels of ten uses.
void BM_RefusedSvg(benchmark::State& state) {
    QByteArray svg;
    if (state.range(0) == 0) {
        svg = "<svg width=\"100000\" height=\"100000\"><rect width=\"100000\" height=\"100000\"/></svg>";
    } else {
        svg = "<svg width=\"64\" height=\"64\"><defs>";
        for (int level = 1; level <= 7; ++level) {
            svg += "<g id=\"l" + QByteArray::number(level) + "\">";
            for (int i = 0; i < 10; ++i)
                svg += level < 7 ? "<use href=\"#l" + QByteArray::number(level + 1) + "\"/>"
                                 : QByteArray("<rect width=\"64\" height=\"64\" fill=\"red\"/>");
            svg += "</g>";
        }
        svg += "</defs>" + QByteArray("<use href=\"#l1\"/>").repeated(10) + "</svg>";
    }
    for (auto _ : state) {
        TMarkdownSvgRaster raster;
        QString message;
        if (TryRenderNativeSvg(svg, 0, 0, raster, &message)) {
            state.SkipWithError("the picture was drawn");
            return;
        }
        benchmark::DoNotOptimize(message);
    }
    state.SetLabel(state.range(0) == 0 ? "100000 x 100000" : "use fan-out 10^7");
}
BENCHMARK(BM_RefusedSvg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunOffscreenBenchmarks(argc, argv);
}
