/*
 * Holds the settings of a Markdown pipeline: renderer options, one registration type per kind of
 * extension, and the configuration that arranges them for lookup. A registration pairs a shared
 * extension object with a priority and an ordinal, from which the comparer derives one common
 * order. The configuration's constructor applies that order, and its accessors then hand out const
 * references to the results. A provider interface gives access to a configuration without exposing
 * how it is held.
 */
#pragma once

#include "lumora/core/plugins/extensions_interfaces.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace Lumora {

struct TMarkdownRendererOptions {
    bool AllowRawHtml = false;
    bool ApplyTagFilter = false;
    bool XhtmlOutput = false;
    bool AllowUnsafeLinks = false;
    bool EscapeRawHtml = false;
    bool RestrictUrlSchemes = false;
    QStringList AllowedUrlSchemes;
    bool NoOpenerLinks = false;

    // Every flag off and no schemes: what the builder starts from.
    static TMarkdownRendererOptions SafeDefaults() { return {}; }
    // Raw HTML and unsafe links allowed: the reference behaviour of the CommonMark examples.
    static TMarkdownRendererOptions SpecDefaults() {
        // Starts from the member defaults, so a flag added later stays off here unless it is set
        // below.
        TMarkdownRendererOptions options;
        options.AllowRawHtml = true;
        options.AllowUnsafeLinks = true;
        return options;
    }
    // Compares member by member; the scheme lists must match in order as well as in content.
    bool operator==(const TMarkdownRendererOptions&) const = default;
};

struct TMarkdownBlockParserRegistration {
    IMarkdownBlockParserPtr Parser;
    QString TriggerCharacters;
    // The higher value comes first; registrations of equal priority are ordered by Ordinal, the
    // lower one first.
    int Priority = 0;
    int Ordinal = 0;
};

struct TMarkdownInlineParserRegistration {
    IMarkdownInlineParserPtr Parser;
    QString TriggerCharacters;
    int Priority = 0;
    int Ordinal = 0;
};

// Carries no trigger characters: the configuration asks the processor itself for its delimiter and
// uses that as the key.
struct TMarkdownDelimiterProcessorRegistration {
    IMarkdownDelimiterProcessorPtr Processor;
    int Priority = 0;
    int Ordinal = 0;
};

// The key is the node name the hook reports, so of several hooks for one node name the first in
// sorted order is used.
struct TMarkdownRendererHookRegistration {
    IMarkdownRendererHookPtr Hook;
    int Priority = 0;
    int Ordinal = 0;
};

struct TMarkdownDocumentProcessorRegistration {
    IMarkdownDocumentProcessorPtr Processor;
    int Priority = 0;
    int Ordinal = 0;
};

// Gives a registration's (Priority, Ordinal) pair.
template <typename T> using TRegistrationOrderSelector = std::function<std::pair<int, int>(const T&)>;

struct TRegistrationComparer {
    // Strict weak order: higher priority first, then lower ordinal. Priorities are compared, never
    // subtracted, so extreme values cannot overflow.
    template <typename T>
    static std::function<bool(const T&, const T&)> ByPriority(TRegistrationOrderSelector<T> orderOf) {
        // The selector is captured by value, so the returned function stays usable after
        // ByPriority has returned. Pairs (5, 2), (5, 1) and (9, 7) sort as (9, 7), (5, 1), (5, 2).
        return [orderOf](const T& left, const T& right) {
            const auto [leftPriority, leftOrdinal] = orderOf(left);
            const auto [rightPriority, rightOrdinal] = orderOf(right);
            if (leftPriority != rightPriority)
                return leftPriority > rightPriority;
            return leftOrdinal < rightOrdinal;
        };
    }
};

using TMarkdownRendererHookMap = QHash<QString, IMarkdownRendererHookPtr>;

// The frozen, ordered registrations of a built pipeline. Read-only after construction.
class TMarkdownPipelineConfiguration {
public:
    TMarkdownPipelineConfiguration(const std::vector<TMarkdownBlockParserRegistration>& blockParsers,
                                   const std::vector<TMarkdownInlineParserRegistration>& inlineParsers,
                                   const std::vector<TMarkdownDelimiterProcessorRegistration>& delimiterProcessors,
                                   const std::vector<TMarkdownRendererHookRegistration>& rendererHooks,
                                   const std::vector<TMarkdownDocumentProcessorRegistration>& documentProcessors,
                                   const TMarkdownRendererOptions& rendererOptions);

    // This and the accessors below return references into the configuration, valid only as long as
    // it lives.
    const std::vector<TMarkdownBlockParserRegistration>& BlockParsers() const { return FBlockParsers; }
    const std::vector<TMarkdownInlineParserRegistration>& InlineParsers() const { return FInlineParsers; }
    const QHash<QChar, IMarkdownDelimiterProcessorPtr>& DelimiterProcessors() const { return FDelimiterProcessors; }
    const TMarkdownRendererHookMap& RendererHooks() const { return FRendererHooks; }
    const std::vector<IMarkdownDocumentProcessorPtr>& DocumentProcessors() const { return FDocumentProcessors; }
    const TMarkdownRendererOptions& RendererOptions() const { return FRendererOptions; }

private:
    // Whole registrations are kept for both parser lists, so that the trigger characters remain
    // available beside each parser.
    std::vector<TMarkdownBlockParserRegistration> FBlockParsers;
    std::vector<TMarkdownInlineParserRegistration> FInlineParsers;
    // Holds one processor per character; a hash has no defined iteration order, so precedence is
    // settled before insertion and cannot be read back from here.
    QHash<QChar, IMarkdownDelimiterProcessorPtr> FDelimiterProcessors;
    TMarkdownRendererHookMap FRendererHooks;
    // Position alone carries the order here; priorities and ordinals are dropped after sorting.
    std::vector<IMarkdownDocumentProcessorPtr> FDocumentProcessors;
    TMarkdownRendererOptions FRendererOptions;
};

class IMarkdownPipelineConfigurationProvider {
public:
    virtual ~IMarkdownPipelineConfigurationProvider() = default;
    // Still owned by the pipeline instance.
    virtual const TMarkdownPipelineConfiguration& GetConfiguration() const = 0;
};

} // namespace Lumora
