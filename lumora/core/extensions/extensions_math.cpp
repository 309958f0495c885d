/*
 * Registers separate parsers for math blocks and inline math, both under "$", with 790 for the
 * block parser and 780 for the inline one.
 */
#include "lumora/core/extensions/extensions_math.h"

#include "lumora/core/parser/parser_blocks.h"
#include "lumora/core/parser/parser_inlines.h"

namespace Lumora {

void TMathExtension::Setup(IMarkdownPipelineBuilder& pipeline) {
    pipeline.RegisterBlockParser(std::make_shared<TMathBlockStarter>(), QStringLiteral("$"), 790);
    pipeline.RegisterInlineParser(std::make_shared<TMathInlineParser>(), QStringLiteral("$"), 780);
}

} // namespace Lumora
