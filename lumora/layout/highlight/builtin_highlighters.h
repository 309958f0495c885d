#pragma once

#include "lumora/layout/highlight/highlighter_interfaces.h"

#include <vector>

namespace Lumora {

// New instances of the built-in highlighters under their language names, in the order they are registered:
// "pascal", "sql", "json", "xml", "diff".
std::vector<TRegisteredHighlighter> BuiltInHighlighters();

} // namespace Lumora
