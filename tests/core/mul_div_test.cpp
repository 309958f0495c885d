#include "lumora/core/base/mul_div.h"

#include <gtest/gtest.h>

#include <limits>

namespace Lumora {
namespace {

constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();

TEST(MulDivTest, RoundsHalfAwayFromZeroAndAnswersMinusOneWhenItCannot) {
    const struct {
        int Number, Numerator, Denominator, Expected;
    } cases[] = {
        {0, 5, 7, 0},
        {10, 3, 4, 8}, // 7.5
        {4, 1, 3, 1},  // 1.33
        {5, 1, 3, 2},  // 1.67
        // Halves go away from zero, not to the even neighbour.
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {1, 1, 2, 1},
        // Any one negative operand makes the quotient negative; two cancel out.
        {-10, 3, 4, -8},
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, 4, 8},
        {-10, 3, -4, 8},
        {-10, -3, -4, -8},
        // The product may pass the int range as long as the quotient does not.
        {Max, Max, Max, Max},
        {65536, 65536, 65536, 65536},
        {Max, -1, 1, -Max},
        // A zero divisor answers -1.
        {5, 3, 0, -1},
        {0, 0, 0, -1},
        // So does a quotient beyond the int range, also one that only rounding takes there.
        {Max, 2, 1, -1},
        {Min, 2, 1, -1},
        {Max, -2, 1, -1},
        {Min, -1, 1, -1},
        {1 << 20, 1 << 20, 1, -1},
        {65537, 65535, 2, -1}, // 2147483647.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
            << c.Number << " * " << c.Numerator << " / " << c.Denominator;
}

} // namespace
} // namespace Lumora
