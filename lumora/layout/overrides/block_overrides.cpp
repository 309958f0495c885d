/*
 * Keeps one process-wide list of block overrides and picks from it the one that handles a given
 * node. Register appends, TryFind scans in that order, and a scoped object ties a registration to
 * its own lifetime. A block context lends an override the measurer, the theme and a canvas that
 * writes into the caller's item list.
 */
#include "lumora/layout/overrides/block_overrides.h"

#include "lumora/layout/overrides/extension_canvas.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

struct TOverrideList {
    std::vector<TLayoutBlockOverrideRegistry::TRegistration> Registrations;
    // Counted apart from the list size, which shrinks on Unregister: after three registrations and
    // one removal the next ordinal is still 3.
    int NextOrdinal = 0;
};

TOverrideList& Overrides() {
    static TOverrideList list;
    return list;
}

} // namespace

bool IsValidBlockHeight(float height) {
    // Zero passes; isfinite is needed for positive infinity, which the comparison alone would let
    // through.
    return std::isfinite(height) && height >= 0;
}

TLayoutBlockContext::TLayoutBlockContext(ITextMeasurer& measurer, const TMarkdownTheme& theme, float width,
                                         std::vector<IDisplayItemPtr>& items, IMarkdownNodePtr node)
    : FMeasurer(measurer), FTheme(theme), FWidth(width), FItems(items), FNode(std::move(node)) {}

IExtensionCanvas& TLayoutBlockContext::GetCanvas() {
    if (!FCanvas)
        FCanvas = std::make_shared<TDisplayListExtensionCanvas>(FMeasurer, FItems, FNode, TDisplayTextRunRole::Text);
    return *FCanvas;
}

void TLayoutBlockOverrideRegistry::Register(const ILayoutBlockOverridePtr& handler, int priority) {
    auto& list = Overrides();
    list.Registrations.push_back({handler, priority, list.NextOrdinal++});
}

bool TLayoutBlockOverrideRegistry::TryFind(const IMarkdownNodePtr& node, ILayoutBlockOverridePtr& handler) {
    // Cleared first, so an old handler does not survive a false result or an exception from
    // CanHandle.
    handler.reset();
    // Points into the vector, so CanHandle must not register or unregister anything during the
    // scan.
    const TRegistration* best = nullptr;
    // Registrations are kept in ordinal order, so a strictly greater priority is the only reason to switch.
    for (const auto& registration : Overrides().Registrations) {
        // Tested before CanHandle, so a handler that cannot win is not asked: with priorities 5,
        // 10, 10 all accepting, the second replaces the first and the third is skipped.
        if (best && registration.Priority <= best->Priority)
            continue;
        if (registration.Handler && registration.Handler->CanHandle(node))
            best = &registration;
    }
    if (!best)
        return false;
    handler = best->Handler;
    return true;
}

bool TLayoutBlockOverrideRegistry::IsRegistered(const QString& name, int priority) {
    const auto& registrations = Overrides().Registrations;
    return std::any_of(registrations.begin(), registrations.end(), [&](const TRegistration& registration) {
        return registration.Priority == priority && registration.Handler &&
               registration.Handler->GetName().compare(name, Qt::CaseSensitive) == 0;
    });
}

void TLayoutBlockOverrideRegistry::Clear() {
    auto& list = Overrides();
    list.Registrations.clear();
    list.NextOrdinal = 0;
}

bool TLayoutBlockOverrideRegistry::Unregister(const ILayoutBlockOverridePtr& handler) {
    auto& registrations = Overrides().Registrations;
    return std::erase_if(registrations,
                         [&](const TRegistration& registration) { return registration.Handler == handler; }) > 0;
}

int TLayoutBlockOverrideRegistry::Count() {
    return static_cast<int>(Overrides().Registrations.size());
}

TScopedBlockOverride::TScopedBlockOverride(ILayoutBlockOverridePtr handler, int priority)
    : FHandler(std::move(handler)) {
    // The parameter has been moved from, so the member is passed.
    TLayoutBlockOverrideRegistry::Register(FHandler, priority);
}

TScopedBlockOverride::~TScopedBlockOverride() {
    TLayoutBlockOverrideRegistry::Unregister(FHandler);
}

} // namespace Lumora
