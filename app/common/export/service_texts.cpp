/*
 * Keeps one process-wide lookup function, constructed on first use, and passes each text request
 * to it, or returns the caller's default while it is empty.
 */
#include "app/common/export/service_texts.h"

namespace Vesk {

namespace {

TVeskTextLookup& Lookup() {
    static TVeskTextLookup lookup;
    return lookup;
}

} // namespace

void SetServiceTextLookup(TVeskTextLookup lookup) {
    Lookup() = std::move(lookup);
}

QString ServiceText(const QString& section, const QString& key, const QString& defaultText) {
    const TVeskTextLookup& lookup = Lookup();
    return lookup ? lookup(section, key, defaultText) : defaultText;
}

} // namespace Vesk
