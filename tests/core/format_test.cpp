#include "lumora/core/text/format.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(FormatTextTest, PlaceholdersIndexesWidthsAndMissingArguments) {
    struct Case {
        const char* Format;
        std::initializer_list<TFormatArg> Args;
        const char* Expected;
    };
    const Case cases[] = {
        {"Unhandled node kind: %d", {int64_t(24)}, "Unhandled node kind: 24"},
        {"\"%s\" and %s", {QString("a"), QString("b")}, "\"a\" and b"},
        {"%1:s %0:s %s", {QString("x"), QString("y")}, "y x y"},
        {"[%5d|%-4s|%.3d|%x]", {int64_t(-42), QString("ab"), int64_t(7), int64_t(255)}, "[  -42|ab  |007|FF]"},
        {"100%% %s", {QString("done")}, "100% done"},
        {"%s %s", {QString("only")}, "only %s"},
        {"%q %", {}, "%q %"},
        {"%99999999s|", {QString("a")}, nullptr},
    };
    for (const Case& c : cases) {
        const QString result = FormatText(c.Format, c.Args);
        if (c.Expected)
            EXPECT_EQ(result, QString(c.Expected)) << c.Format;
        else
            EXPECT_LE(result.size(), 260) << "widths are capped";
    }
}

} // namespace
