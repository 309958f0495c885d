#pragma once

#include <cstdint>
#include <cstdlib>

namespace Lumora {

// Windows MulDiv: number * numerator / denominator with the product in 64 bits and the quotient rounded
// half away from zero; -1 for a zero denominator.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * numerator;
    const int64_t half = std::abs(int64_t(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t magnitude = (std::abs(product) + half) / std::abs(int64_t(denominator));
    return int(negative ? -magnitude : magnitude);
}

} // namespace Lumora
