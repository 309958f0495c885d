// The built-in highlighters on any lines from any start state: the tokens must tile every line, plain text
// never touches plain text and only named states (or the one given) are handed on; the code block then lays
// out with those tokens. The first byte picks the language, the second is the start state (-128 to 127),
// the rest is the code.
// fuzz-links: lumora_layout
// fuzz-max-len: 8192
#include "lumora/core/ast/ast.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"

#include "../layout/highlighter_test_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Lumora;

namespace {

const std::vector<TRegisteredHighlighter>& Highlighters() {
    static const std::vector<TRegisteredHighlighter> highlighters = [] {
        const std::vector<TRegisteredHighlighter> builtIns = BuiltInHighlighters();
        for (const TRegisteredHighlighter& entry : builtIns)
            THighlighterRegistry::Register(entry.Language, entry.Highlighter);
        return builtIns;
    }();
    return highlighters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const TRegisteredHighlighter& entry = Highlighters()[data[0] % Highlighters().size()];
    int32_t state = static_cast<int8_t>(data[1]);
    const QString code = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));
    for (const QStringView line : QStringView(code).split(u'\n')) {
        const TSyntaxLine tokens = entry.Highlighter->TokenizeLine(line, state);
        const QString fault = Testing::TokenFault(entry.Language, line, state, tokens);
        if (!fault.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(entry.Language), qPrintable(fault));
            abort();
        }
        state = tokens.NextState;
    }
    auto document = MakeNode<TMarkdownDocumentNode>();
    document->AddChild(MakeNode<TMarkdownCodeBlockNode>(code, entry.Language, true));
    const IMarkdownDisplayListPtr list = TMarkdownLayoutEngine::LayoutDocument(
        document, 400, TMarkdownTheme::CreateDark(), std::make_shared<TFixedMetricsMeasurer>());
    if (list->BlockCount() != 1)
        abort();
    return 0;
}
