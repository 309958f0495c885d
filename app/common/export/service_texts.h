#pragma once

#include <QString>
#include <functional>

namespace Vesk {

// Looks up a user-visible text by section and key; defaultText is the built-in German text.
using TVeskTextLookup = std::function<QString(const QString& section, const QString& key, const QString& defaultText)>;

// The export, print and copy services ask for their texts through this hook so that the programs can route
// them to their language service; without a hook the built-in text is used.
void SetServiceTextLookup(TVeskTextLookup lookup);
QString ServiceText(const QString& section, const QString& key, const QString& defaultText);

} // namespace Vesk
