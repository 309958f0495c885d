// Formula parse and layout on hostile and long formulas: a tower of primes, deep braces and a formula of
// about a megabyte, each at several sizes so that the reported complexity shows the growth is linear; and the
// peak memory of a document of one chemistry formula of a megabyte and of a megabyte of long formulas.
#include "peak_memory.h"

#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/math/math_layout.h"
#include "lumora/layout/math/math_syntax.h"

#include <benchmark/benchmark.h>

using namespace Lumora;

namespace {

const TMathLayoutOptions Options = TMathLayoutOptions::Create(
    TMarkdownFontStyle::Create(QStringLiteral("math"), 16, false, false), 0xFF000000, 0xFFCF222E, true);

void ParseAndLayout(benchmark::State& state, const QString& formula) {
    TFixedMetricsMeasurer measurer;
    for (auto _ : state) {
        IMathLayoutPtr layout = TMathLayouter::Layout(formula, Options, measurer);
        benchmark::DoNotOptimize(layout);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * formula.size() * 2);
    state.SetComplexityN(formula.size());
}

// "x" and N primes: 10,000 at the first size.
void BM_MathPrimes(benchmark::State& state) {
    ParseAndLayout(state, u'x' + QString(static_cast<qsizetype>(state.range(0)), u'\''));
}

// N nested braces around a letter: 150 at the first size; from the 101st on the text is one error node.
void BM_MathNestedBraces(benchmark::State& state) {
    const auto depth = static_cast<qsizetype>(state.range(0));
    ParseAndLayout(state, QString(depth, u'{') + u'x' + QString(depth, u'}'));
}

// A long formula of every construct, repeated to N bytes: 1 MiB at the largest size.
void BM_MathLongFormula(benchmark::State& state) {
    const QString piece = QStringLiteral("\\frac{-b \\pm \\sqrt{b^2-4ac}}{2a} + \\sum_{k=1}^{n} k^2 "
                                         "\\left(\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}\\right) "
                                         "\\ce{[Cu(NH3)4]^2+} \\mathbb{R} \\text{and} x'' ");
    const auto size = static_cast<qsizetype>(state.range(0));
    ParseAndLayout(state, piece.repeated(size / piece.size() + 1).left(size));
}

// The peak memory of parsing and laying out a document, in MiB and per input byte.
void ReportPeakMemory(benchmark::State& state, const QString& document) {
    int64_t peak = 0;
    for (auto _ : state) {
        peak = Bench::PeakGrowthBytes([&document] {
            const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
                TMarkdown::Parse(document, TMarkdownDialect::Gfm), 800, TMarkdownTheme::CreateLight(),
                std::make_shared<TFixedMetricsMeasurer>(), nullptr);
            benchmark::DoNotOptimize(list);
        });
    }
    if (peak < 0) {
        state.SkipWithError("the peak resident size cannot be measured here");
        return;
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["peak_bytes_per_input_byte"] = static_cast<double>(peak) / static_cast<double>(document.size());
}

const QString Reactions = QStringLiteral("2H2 + O2 -> 2H2O ");

// A document that is one display formula "\ce{...}" of N bytes of reactions: a short one, whose peak is
// about what any document costs, one as long as a chemistry formula may be, and one of a megabyte.
void BM_ChemistryPeakMemory(benchmark::State& state) {
    const auto size = static_cast<qsizetype>(state.range(0));
    ReportPeakMemory(state, QStringLiteral("$$\\ce{") + Reactions.repeated(size / Reactions.size() + 1).left(size) +
                                QStringLiteral("}$$\n"));
}

// A megabyte of display formulas, each nearly as long as a chemistry formula may be: chemistry (0) and the
// formula of BM_MathLongFormula without chemistry (1).
void BM_FormulaDocumentPeakMemory(benchmark::State& state) {
    const bool chemistry = state.range(0) == 0;
    const QString piece = chemistry ? Reactions
                                    : QStringLiteral("\\frac{-b \\pm \\sqrt{b^2-4ac}}{2a} + \\sum_{k=1}^{n} k^2 "
                                                     "\\mathbb{R} \\text{and} x'' ");
    const QString body = piece.repeated((TMathTreeParser::MaxChemistryLength - 10) / piece.size());
    const QString formula = chemistry ? QStringLiteral("$$\\ce{") + body + QStringLiteral("}$$\n\n")
                                      : QStringLiteral("$$") + body + QStringLiteral("$$\n\n");
    ReportPeakMemory(state, formula.repeated((1 << 20) / formula.size() + 1));
}

BENCHMARK(BM_MathPrimes)->RangeMultiplier(4)->Range(10000, 160000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathNestedBraces)->RangeMultiplier(4)->Range(150, 150 << 8)->Complexity()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MathLongFormula)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChemistryPeakMemory)
    ->Arg(100)
    ->Arg(TMathTreeParser::MaxChemistryLength)
    ->Arg(1 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaDocumentPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
