#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/plugins/extensions_interfaces.h"
#include "lumora/layout/overrides/block_overrides.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace Lumora {

// Process-wide list of processors that attach parsed models to the document before each layout, for block
// overrides to read. Filled on the user-interface thread; no lock.
class TLayoutDocumentProcessorRegistry {
public:
    struct TRegistration {
        QString Name;
        IMarkdownDocumentProcessorPtr Processor;
    };

    TLayoutDocumentProcessorRegistry() = delete;

    // Appends; the same name or processor may be registered more than once.
    static void Register(const QString& name, const IMarkdownDocumentProcessorPtr& processor);
    // Runs every processor in registration order over a copy of the list, so a processor may change the
    // registry. A raising processor: without errors the exception propagates; with errors it is reported
    // under the processor's name and the next one runs. Nothing happens for a null document.
    static void Process(const IMarkdownDocumentPtr& document, IMarkdownExtensionErrorSink* errors);
    static void Clear();
    // Removes every registration of that processor. False when there was none.
    static bool Unregister(const IMarkdownDocumentProcessorPtr& processor);
    static int Count();
    // Changes with every Register, Clear and Unregister that removed one, so that a caller that keeps a processed
    // document knows when to process it again.
    static uint64_t Generation();
};

// Registers on construction and unregisters on destruction.
class TScopedLayoutDocumentProcessor {
public:
    TScopedLayoutDocumentProcessor(const QString& name, IMarkdownDocumentProcessorPtr processor);
    ~TScopedLayoutDocumentProcessor();
    TScopedLayoutDocumentProcessor(const TScopedLayoutDocumentProcessor&) = delete;
    TScopedLayoutDocumentProcessor& operator=(const TScopedLayoutDocumentProcessor&) = delete;

private:
    IMarkdownDocumentProcessorPtr FProcessor;
};

} // namespace Lumora
