// Parsing in both dialects, safe and unsafe HTML, the table of contents and writing Markdown back; every
// tree must keep its segments inside the source and their parents, and safe HTML must carry no script
// address (tests/support/document_invariants.h).
// fuzz-links: lumora_core
// fuzz-max-len: 65536
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/html_renderer.h"
#include "lumora/core/plugins/pipeline_configuration.h"
#include "tests/support/document_invariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Lumora;

namespace {

// Every entry of the table of contents, without recursion, so that each accessor runs.
void WalkToc(const IMarkdownTocPtr& toc) {
    std::vector<IMarkdownTocEntryPtr> stack;
    for (int i = 0; i < toc->GetEntryCount(); ++i)
        stack.push_back(toc->GetEntry(i));
    while (!stack.empty()) {
        const IMarkdownTocEntryPtr entry = stack.back();
        stack.pop_back();
        entry->GetCaption();
        entry->GetAnchor();
        for (int i = 0; i < entry->GetChildCount(); ++i)
            stack.push_back(entry->GetChild(i));
    }
}

// A broken invariant stops the fuzzer with the problems shown, so that it keeps the input.
void Require(const QStringList& problems, const char* what) {
    if (problems.isEmpty())
        return;
    std::fprintf(stderr, "%s:\n%s\n", what, qPrintable(problems.join(u'\n')));
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
        Require(Testing::SegmentProblems(document, source), "segments");
        // One parse, rendered both ways: the safe and the unsafe pipeline differ only in their renderer options.
        for (const bool unsafe : {false, true}) {
            const auto& configuration = std::dynamic_pointer_cast<IMarkdownPipelineConfigurationProvider>(
                                            TMarkdown::CachedPipeline(dialect, unsafe))
                                            ->GetConfiguration();
            const QString html = TMarkdownHtmlRenderer::RenderDocument(document, configuration.RendererOptions(),
                                                                       &configuration.RendererHooks());
            if (!unsafe)
                Require(Testing::ScriptAddresses(html), "script addresses in safe HTML");
        }
        const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(document);
        WalkToc(toc);
        if (toc->GetEntryCount() > 0) {
            TNodePtr<IMarkdownHeading> heading;
            TMarkdownToc::TryFindHeading(document, toc->GetEntry(0)->GetAnchor(), heading);
        }
        TMarkdown::ToMarkdown(document);
    }
    return 0;
}
