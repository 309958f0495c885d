#pragma once

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Lumora {

// Windows MulDiv: number * numerator / denominator with the product in 64 bits and the quotient rounded
// half away from zero; -1 for a zero denominator and for a quotient outside the int range.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * numerator;
    const int64_t divisor = std::abs(int64_t(denominator));
    const int64_t magnitude = (std::abs(product) + divisor / 2) / divisor;
    const int64_t quotient = (product < 0) != (denominator < 0) ? -magnitude : magnitude;
    if (quotient < std::numeric_limits<int>::min() || quotient > std::numeric_limits<int>::max())
        return -1;
    return int(quotient);
}

} // namespace Lumora
