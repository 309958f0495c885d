/*
 * Turns the registrations collected for a pipeline into lookup structures, once, in the
 * constructor. Each list is copied and sorted by priority and ordinal. Parsers keep their full
 * registrations, document processors become a plain sequence, and delimiter processors and hooks
 * go into hashes keyed by what each object reports about itself. Because sorting comes before the
 * inserts, precedence settles duplicate keys.
 */
#include "lumora/core/plugins/pipeline_configuration.h"

#include <algorithm>

namespace Lumora {

namespace {

template <typename T> std::pair<int, int> OrderOf(const T& registration) {
    return {registration.Priority, registration.Ordinal};
}

template <typename T> std::vector<T> Sorted(const std::vector<T>& registrations) {
    // Works on a copy, so the caller's list keeps its order; entries equal in both priority and
    // ordinal stay in the order given.
    std::vector<T> sorted = registrations;
    std::stable_sort(sorted.begin(), sorted.end(),
                     TRegistrationComparer::ByPriority<T>(TRegistrationOrderSelector<T>(&OrderOf<T>)));
    return sorted;
}

} // namespace

TMarkdownPipelineConfiguration::TMarkdownPipelineConfiguration(
    const std::vector<TMarkdownBlockParserRegistration>& blockParsers,
    const std::vector<TMarkdownInlineParserRegistration>& inlineParsers,
    const std::vector<TMarkdownDelimiterProcessorRegistration>& delimiterProcessors,
    const std::vector<TMarkdownRendererHookRegistration>& rendererHooks,
    const std::vector<TMarkdownDocumentProcessorRegistration>& documentProcessors,
    const TMarkdownRendererOptions& rendererOptions)
    : FRendererOptions(rendererOptions) {
    FBlockParsers = Sorted(blockParsers);
    FInlineParsers = Sorted(inlineParsers);
    // One handler per key: the first in sorted order wins.
    for (const auto& registration : Sorted(delimiterProcessors)) {
        // With '*' registered at priorities 10 and 0, the processor at 10 is kept. The pointer is
        // dereferenced here, so it must not be null.
        const QChar key = registration.Processor->GetDelimiterCharacter();
        if (!FDelimiterProcessors.contains(key))
            FDelimiterProcessors.insert(key, registration.Processor);
    }
    for (const auto& registration : Sorted(rendererHooks)) {
        const QString key = registration.Hook->GetNodeName();
        if (!FRendererHooks.contains(key))
            FRendererHooks.insert(key, registration.Hook);
    }
    for (const auto& registration : Sorted(documentProcessors))
        FDocumentProcessors.push_back(registration.Processor);
}

} // namespace Lumora
