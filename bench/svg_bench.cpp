// The native SVG renderer on a set of icons like those in real documents (bench/svg_icons), against
// rsvg-convert on the same files when it is installed (Debian: librsvg2-bin): per process, and for the icons
// that stroke, per icon drawn within one process; large pictures that must draw or be refused at once, with
// the peak memory they take for each byte of their text; and the time it takes to refuse pictures that must
// not be drawn.
#include "gui_bench_main.h"
#include "lumora/graphics/svg/image_svg_native.h"
#include "peak_memory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// One picture that draws the icon's content copies times over itself, at the icon's own size.
QByteArray IconSheet(const QByteArray& icon, int copies) {
    const qsizetype open = icon.indexOf('>');
    const qsizetype close = icon.lastIndexOf("</svg>");
    if (open < 0 || close <= open)
        return {};
    return icon.left(open + 1) + icon.mid(open + 1, close - open - 1).repeated(copies) + "</svg>";
}

// The fastest of a few runs, in seconds; negative when a run fails.
template <class TRun> double FastestSeconds(TRun run) {
    double fastest = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
}

// The stroked icons against rsvg-convert without the cost of a process: each renderer draws a picture of the
// icon SheetCopies and 2 x SheetCopies times over itself, and the difference, divided by SheetCopies, is the
// time of one icon drawn within one process, its text read and its shapes filled and stroked. Counters:
// ours_us and rsvg_us per icon so drawn, and ratio = ours / rsvg (the iteration time is one whole icon of
// ours, on its own).
constexpr int SheetCopies = 400;

void BM_StrokedIconAgainstRsvg(benchmark::State& state, const TIcon& icon) {
    TMarkdownSvgRaster raster;
    for (auto _ : state) {
        if (!TryRenderNativeSvg(icon.Bytes, 0, 0, raster)) {
            state.SkipWithError(qPrintable(QStringLiteral("cannot draw ") + icon.Path));
            return;
        }
        benchmark::DoNotOptimize(raster.Pixels.data());
    }
    const QByteArray single = IconSheet(icon.Bytes, SheetCopies);
    const QByteArray twice = IconSheet(icon.Bytes, 2 * SheetCopies);
    const auto ours = [](const QByteArray& sheet) {
        return FastestSeconds([&sheet] {
            TMarkdownSvgRaster drawn;
            return TryRenderNativeSvg(sheet, 0, 0, drawn);
        });
    };
    const double oursSingle = ours(single), oursTwice = ours(twice);
    if (oursSingle < 0 || oursTwice < 0) {
        state.SkipWithError(qPrintable(QStringLiteral("cannot draw the sheet of ") + icon.Path));
        return;
    }
    const double oursPerIcon = (oursTwice - oursSingle) / SheetCopies;
    state.counters["ours_us"] = oursPerIcon * 1e6;
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty()) {
        state.SetLabel("rsvg-convert is not installed");
        return;
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("lumora_svg_bench_sheet"));
    QDir().mkpath(folder);
    const auto theirs = [&folder](const QByteArray& sheet) {
        const QString input = folder + QStringLiteral("/sheet.svg");
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size())
            return -1.0;
        file.close();
        return FastestSeconds([&] { return RunRsvg(input, folder + QStringLiteral("/sheet.png")); });
    };
    const double theirsSingle = theirs(single), theirsTwice = theirs(twice);
    QDir(folder).removeRecursively();
    if (theirsSingle < 0 || theirsTwice < 0) {
        state.SkipWithError(qPrintable(QStringLiteral("rsvg-convert failed on the sheet of ") + icon.Path));
        return;
    }
    const double theirsPerIcon = (theirsTwice - theirsSingle) / SheetCopies;
    state.counters["rsvg_us"] = theirsPerIcon * 1e6;
    state.counters["ratio"] = theirsPerIcon > 0 ? oursPerIcon / theirsPerIcon : 0;
}

[[maybe_unused]] const bool StrokedIconsRegistered = [] {
    for (const TIcon& icon : Icons())
        if (icon.Bytes.contains("stroke="))
            benchmark::RegisterBenchmark(
                qPrintable(QStringLiteral("BM_StrokedIconAgainstRsvg/") + QFileInfo(icon.Path).baseName()),
                BM_StrokedIconAgainstRsvg, icon)
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

// Large pictures as plots, map exports and generated drawings make them: a gradient of 50,000 stops filled
// 10 and 100 times over 400 x 400 pixels, 10 MB of cubic curves from anywhere to anywhere, and a stroked
// polyline and polygon of 80,000 points. Counters: the picture's bytes, the peak memory its drawing takes
// per byte (measured in a child process), and whether it was drawn.
QByteArray LargeSvg(int picture) {
    uint32_t seed = 7;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(range));
    };
    QByteArray svg;
    if (picture <= 1) {
        svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"400\"><defs><linearGradient id=\"g\">";
        for (int i = 0; i < 50000; ++i)
            svg += "<stop offset=\"" + QByteArray::number(i / 49999.0, 'f', 5) + "\" stop-color=\"#" +
                   QByteArray::number(next(4096) + 4096, 16).mid(1) + "\"/>";
        svg += "</linearGradient></defs>";
        svg += QByteArray("<rect width=\"400\" height=\"400\" fill=\"url(#g)\"/>").repeated(picture == 0 ? 10 : 100);
        return svg + "</svg>";
    }
    svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">";
    if (picture == 2) {
        svg += "<path fill=\"none\" stroke=\"black\" d=\"M10 10";
        while (svg.size() < 10 * 1000 * 1000)
            for (int i = 0; i < 6; ++i)
                svg += (i == 0 ? " C" : " ") + QByteArray::number(next(10000) / 10.0, 'f', 1);
        return svg + "\"/></svg>";
    }
    const bool polygon = picture == 4;
    svg += polygon ? "<polygon fill=\"#c8e6c9\" stroke=\"#2e7d32\" stroke-width=\"2\" points=\""
                   : "<polyline fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\" points=\"";
    for (int i = 0; i < 80000; ++i) {
        double x = i / 80.0, y = 500 + 300 * std::sin(i / 4000.0) + next(13) * 0.25;
        if (polygon) {
            const double angle = 2 * 3.141592653589793 * i / 80000;
            const double radius = 400 + 30 * std::sin(angle * 37) + next(11) * 0.2;
            x = 500 + radius * std::cos(angle);
            y = 500 + radius * std::sin(angle);
        }
        svg += QByteArray::number(x, 'f', 2) + "," + QByteArray::number(y, 'f', 2) + " ";
    }
    return svg + "\"/></svg>";
}

void BM_LargeSvg(benchmark::State& state) {
    static const char* const names[] = {"gradient of 50,000 stops, 10 fills", "gradient of 50,000 stops, 100 fills",
                                        "10 MB of cubic curves", "polyline of 80,000 points",
                                        "polygon of 80,000 points"};
    const QByteArray svg = LargeSvg(int(state.range(0)));
    bool drawn = false;
    QString message;
    for (auto _ : state) {
        TMarkdownSvgRaster raster;
        drawn = TryRenderNativeSvg(svg, 0, 0, raster, &message);
        benchmark::DoNotOptimize(raster.Pixels.data());
    }
    const int64_t peak = Bench::PeakGrowthBytes([&svg] {
        TMarkdownSvgRaster raster;
        TryRenderNativeSvg(svg, 0, 0, raster);
    });
    state.counters["bytes"] = double(svg.size());
    state.counters["peak_per_byte"] = peak < 0 ? -1.0 : double(peak) / double(svg.size());
    state.SetLabel(std::string(names[state.range(0)]) + (drawn ? ": drawn" : ": refused, " + message.toStdString()));
}
BENCHMARK(BM_LargeSvg)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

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
