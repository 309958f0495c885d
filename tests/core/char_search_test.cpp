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

// The end of a run as the per-character rule has it: a stop, a stop-after-boundary character right after a
// boundary (the character before from included), or any character from U+0080 when asked.
qsizetype ExpectedRunEnd(const QString& text, qsizetype from, bool stopAtNonAscii) {
    const auto boundary = [&](qsizetype at) { return at >= 0 && QStringView(u" (*\n").contains(text[at]); };
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c.unicode() >= 128 ? stopAtNonAscii : QStringView(u"*`[\n").contains(c) || (c == u'w' && boundary(at - 1)))
            return at;
    }
    return text.size();
}

// Random texts of the characters that matter, at lengths around whole blocks of sixteen, searched from
// every place: the vector rounds, the last block that overlaps the ones before, the boundary carried from
// one block into the next, and characters whose low byte is that of a stop ('*' is 0x2A: U+012A, U+802A).
TEST(CharSearchTest, RunStopsAgreeWithThePerCharacterRule) {
    TAsciiRunStops stops;
    for (char16_t c : u"*`[\n")
        if (c != 0)
            stops.Add(c, TAsciiRunStops::Stop);
    stops.Add(u'w', TAsciiRunStops::StopAfterBoundary);
    for (char16_t c : u" (*\n")
        if (c != 0)
            stops.Add(c, TAsciiRunStops::Boundary);
    const char16_t alphabet[] = {u'a', u'a', u'a',  u'a',   u'w',   u' ',   u'(',   u'*',
                                 u'`', u'[', u'\n', 0x012A, 0x802A, 0xFF77, 0x00E9, u'x'};
    uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 400; ++round) {
        const int length = static_cast<int>(next() % 70);
        QString text;
        // Mostly plain text, so that runs cross blocks.
        for (int i = 0; i < length; ++i)
            text += QChar(next() % 4 == 0 ? alphabet[next() % std::size(alphabet)] : u'a');
        for (qsizetype from = 0; from <= text.size(); ++from)
            for (bool nonAscii : {false, true})
                ASSERT_EQ(stops.Find(text, from, nonAscii), ExpectedRunEnd(text, from, nonAscii))
                    << "text " << text.toStdString() << ", from " << from << ", non-ASCII " << nonAscii;
    }
}
