// Commands over formulas: math.
#include "tools/core/tool_support.h"

#include "lumora/layout/math/math_chemistry.h"
#include "lumora/layout/math/math_dump.h"
#include "lumora/layout/math/math_syntax.h"

using namespace Lumora;
using namespace LumoraTool;

namespace {

// With --ce exactly one more argument is needed, otherwise exactly one in all. That check also
// covers an empty list, so last() below has something to return.
int Math(const QStringList& args) {
    const bool chemistry = !args.isEmpty() && args[0] == QLatin1String("--ce");
    if (args.size() != (chemistry ? 2 : 1))
        return Usage();
    QString formula = args.last();
    if (formula == QLatin1String("-")) {
        // Options left at their defaults name no file, which makes ReadSource take standard input.
        TSourceOptions options;
        formula = ReadSource(options);
        // The line end that closes the last line of the input is not part of the formula.
        if (formula.endsWith(u'\n'))
            formula.chop(1);
    }
    // The chemistry form stops at the TeX text; it is not parsed into a tree as well.
    if (chemistry)
        Out() << TMathChemistry::ToTeX(formula) << '\n';
    else
        Out() << DumpMathTree(TMathParser::Parse(formula));
    return 0;
}

const TToolCommandRegistration MathCommand{
    {"math",
     "  math [--ce] FORMULA|-\n"
     "                   print the node tree of a TeX formula (- reads it from standard input);\n"
     "                   with --ce, print the TeX that the chemistry notation of FORMULA becomes\n",
     nullptr, Math}};

} // namespace
