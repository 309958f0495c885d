#pragma once

#include <QString>
#include <cstdint>

namespace Lumora {

// Colours written as text (CSS colour names, "#rrggbb", "#rgb") as 32-bit ARGB values.
class TMarkdownColorNames {
public:
    // A CSS colour name (any case) or a hexadecimal colour with or without "#"; blanks around are ignored.
    // False and color 0 for anything else.
    static bool TryParse(const QString& value, uint32_t& color);
};

} // namespace Lumora
