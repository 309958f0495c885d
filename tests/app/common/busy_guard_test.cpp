// A window's busy scopes: an inner scope that ends, by its work failing too, gives back the outer scope's
// busy state and hourglass, and the window hears of every change.
#include "app/common/document/busy_guard.h"
#include "tests/support/test_application.h"

#include <QApplication>
#include <QCursor>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace Vesk {
namespace {

TEST(BusyGuard, ScopesNestAndEndWhenTheWorkFails) {
    Lumora::Testing::EnsureApplication();
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    bool busy = false;
    std::vector<bool> heard; // the busy flag as each change is told
    const auto changed = [&] { heard.push_back(busy); };
    {
        const TVeskBusyGuard outer(busy, changed, true);
        EXPECT_TRUE(busy);
        try {
            const TVeskBusyGuard inner(busy, changed, true);
            EXPECT_TRUE(busy);
            throw std::runtime_error("the work failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(busy) << "the inner scope's end leaves the outer one busy";
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << "and its hourglass";
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            const TVeskBusyGuard quiet(busy, nullptr);
            EXPECT_TRUE(busy);
        }
        EXPECT_TRUE(busy);
    }
    EXPECT_FALSE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(heard, (std::vector<bool>{true, true, true, false}));
}

} // namespace
} // namespace Vesk
