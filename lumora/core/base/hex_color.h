#pragma once

#include "lumora/core/base/char_classes.h"

#include <QStringView>
#include <cstdint>

namespace Lumora {

// The colour that hexadecimal digits (after the "#") write as 32-bit ARGB: "rgb" and "rrggbb", and where
// alpha is read, "rgba" and "rrggbbaa" with the alpha last; a short form's digit stands for two ("f0a" is
// "ff00aa"). Digits of either case. Opaque without alpha digits. False, color untouched, for anything else.
inline bool TryParseHexColor(QStringView digits, bool withAlpha, uint32_t& color) {
    const qsizetype count = digits.size();
    if (count != 3 && count != 6 && (!withAlpha || (count != 4 && count != 8)))
        return false;
    uint32_t channels[4] = {0, 0, 0, 255}; // red, green, blue, alpha
    const bool doubled = count <= 4;
    for (qsizetype i = 0; i < count; ++i) {
        const int value = AsciiHexDigitValue(digits[i]);
        if (value < 0)
            return false;
        if (doubled)
            channels[i] = uint32_t(value) * 17;
        else
            channels[i / 2] = (i % 2 == 0 ? 0 : channels[i / 2] * 16) + uint32_t(value);
    }
    color = channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
    return true;
}

} // namespace Lumora
