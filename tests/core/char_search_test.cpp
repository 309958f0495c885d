#include "lumora/core/base/char_search.h"

#include <gtest/gtest.h>

#include <QString>

using namespace Lumora;

namespace {

// Texts long enough for whole rounds and a rest, the character at every place of them.
TEST(CharSearchTest, ContainsCharLooksAtEveryPlace) {
    for (int length = 0; length <= 70; ++length) {
        EXPECT_FALSE(ContainsChar(QString(length, u'x'), u'\0')) << length;
        for (int place = 0; place < length; ++place) {
            QString text(length, u'x');
            text[place] = QChar(0);
            ASSERT_TRUE(ContainsChar(text, u'\0')) << "length " << length << ", place " << place;
        }
    }
}

} // namespace
