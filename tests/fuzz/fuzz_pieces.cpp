// A long text is parsed on two threads, its block structure read by two parsers from a heading near its
// middle on: the pieces must read as the whole text does (tests/support/piece_invariants.h), wherever that
// heading falls. The input gets one at its middle, so that the cut lands inside whatever block is open there.
// fuzz-links: lumora_core
// fuzz-max-len: 16384
#include "tests/support/piece_invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    source.insert(source.size() / 2, QStringLiteral("\n\n# cut\n"));
    // The first byte chooses how the text reaches the other thread.
    const bool arriving = size > 0 && (data[0] & 1) != 0;
    const QStringList problems = Testing::PieceProblems(source, arriving, 16);
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "pieces:\n%s\n", qPrintable(problems.join(u'\n')));
        abort();
    }
    return 0;
}
