/*
 * Keeps the list of named document processors behind static functions and runs them over a
 * document. The list and the generation counter are shared by the whole process; each change to
 * the list raises the counter, so a stale result can be noticed. TScopedLayoutDocumentProcessor
 * ties a registration to the lifetime of an object.
 */
#include "lumora/layout/overrides/layout_document_processors.h"

#include <stdexcept>

namespace Lumora {

namespace {

// Built on the first call, so a registration made while another file's statics are initialised
// already finds the list.
std::vector<TLayoutDocumentProcessorRegistry::TRegistration>& Processors() {
    static std::vector<TLayoutDocumentProcessorRegistry::TRegistration> list;
    return list;
}

uint64_t& CurrentGeneration() {
    static uint64_t generation = 1;
    return generation;
}

} // namespace

void TLayoutDocumentProcessorRegistry::Register(const QString& name, const IMarkdownDocumentProcessorPtr& processor) {
    Processors().push_back({name, processor});
    ++CurrentGeneration();
}

void TLayoutDocumentProcessorRegistry::Process(const IMarkdownDocumentPtr& document,
                                               IMarkdownExtensionErrorSink* errors) {
    if (!document)
        return;
    // A copy, so that a processor that registers or clears does not disturb this run.
    const auto registrations = Processors();
    for (const auto& registration : registrations) {
        if (!registration.Processor)
            continue;
        // Without a sink an exception leaves this function and the remaining processors do not
        // run.
        if (!errors) {
            registration.Processor->Process(document);
            continue;
        }
        try {
            registration.Processor->Process(document);
        } catch (const std::exception& error) {
            errors->ExtensionFailed(registration.Name, error);
        } catch (...) {
            errors->ExtensionFailed(registration.Name, std::runtime_error("Unknown exception"));
        }
    }
}

void TLayoutDocumentProcessorRegistry::Clear() {
    Processors().clear();
    // Counts up even when the list was already empty.
    ++CurrentGeneration();
}

bool TLayoutDocumentProcessorRegistry::Unregister(const IMarkdownDocumentProcessorPtr& processor) {
    // Compares the processor and not the name, so entries of the same processor under different
    // names all go.
    const bool removed = std::erase_if(Processors(), [&](const TRegistration& registration) {
                             return registration.Processor == processor;
                         }) > 0;
    if (removed)
        ++CurrentGeneration();
    return removed;
}

uint64_t TLayoutDocumentProcessorRegistry::Generation() {
    return CurrentGeneration();
}

int TLayoutDocumentProcessorRegistry::Count() {
    return static_cast<int>(Processors().size());
}

TScopedLayoutDocumentProcessor::TScopedLayoutDocumentProcessor(const QString& name,
                                                               IMarkdownDocumentProcessorPtr processor)
    : FProcessor(std::move(processor)) {
    // Uses the member, because the parameter has been moved from by now.
    TLayoutDocumentProcessorRegistry::Register(name, FProcessor);
}

TScopedLayoutDocumentProcessor::~TScopedLayoutDocumentProcessor() {
    TLayoutDocumentProcessorRegistry::Unregister(FProcessor);
}

} // namespace Lumora
