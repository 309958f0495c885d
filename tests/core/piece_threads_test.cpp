#include "lumora/core/facade/markdown.h"
#include "lumora/core/facade/piece_threads.h"
#include "tests/support/piece_invariants.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

using namespace Lumora;

namespace {

const TMarkdownPipelineConfiguration& GfmConfiguration() {
    const IMarkdownPipelinePtr pipeline = TMarkdown::CachedPipeline(TMarkdownDialect::Gfm, false);
    return dynamic_cast<const IMarkdownPipelineConfigurationProvider&>(*pipeline).GetConfiguration();
}

QString Filler(const QString& word, int paragraphs) {
    QString text;
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("%1 %2 with *emphasis* and `code`\n\n").arg(word).arg(i);
    return text;
}

} // namespace

// Where the text is cut for the second parser: a line of "#" (one to six) and a space, a tab or its end,
// after an empty line; searched from the middle on, then before it.
TEST(PieceThreadsTest, TheCutIsAHeadingLineAfterAnEmptyLine) {
    const struct {
        const char* Text;
        int NotBefore;
        int From;
        int Cut;
    } cases[] = {
        {"aaaa\n\n# h\n", 0, 0, 6},
        {"aaaa\n\n#\n", 0, 0, 6},
        {"aaaa\n\n###### h\n", 0, 0, 6},
        {"aaaa\n\n####### h\n", 0, 0, -1},
        {"aaaa\n\n#h\n", 0, 0, -1},
        {"aaaa\n# h\n", 0, 0, -1},
        {"a\n\n# one\n\n# two\n", 0, 5, 10},
        {"a\n\n# one\n\nno heading\n", 0, 5, 3},
        {"a\n\n# one\n\nno heading\n", 2, 5, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPartCut(QString::fromLatin1(c.Text), c.NotBefore, c.From, static_cast<int>(strlen(c.Text))),
                  c.Cut)
            << c.Text;
}

// Both parts of the text read as the whole text would: the same HTML, blocks, offsets and heading lines,
// whether the second part reads on from the first, or the cut turns out to be inside a block that the first
// part's parser then reads on through alone.
TEST(PieceThreadsTest, TheTwoPartsReadAsTheWholeText) {
    const QString head = Filler(QStringLiteral("Head"), 30);
    const QString tail = Filler(QStringLiteral("Tail"), 30);
    const struct {
        const char* Name;
        QString Text;
    } cases[] = {
        {"HeadingInTheMiddle", head + QStringLiteral("# Middle\n\n") + tail},
        // A reference used before the cut is defined after it; one defined on both sides takes the first.
        {"References", QStringLiteral("[one] and [two] and [three]\n\n[two]: /first\n\n") + head +
                           QStringLiteral("# Middle\n\n[one]: /one\n[two]: /second\n\n") + tail +
                           QStringLiteral("[three]: /three \"t\"\n")},
        // Each of these holds the text that looks like a heading, so the first parser reads on.
        {"InAFence", head + QStringLiteral("```\n\n# not a heading\n\n```\n") + tail},
        {"InAComment", head + QStringLiteral("<!--\n\n# not a heading\n\n-->\n") + tail},
        {"InMath", head + QStringLiteral("$$\n\n# not a heading\n\n$$\n") + tail},
        // Blocks the heading closes, loose and tight lists among them.
        {"AfterContainers", head + QStringLiteral("- a\n\n- b\n> q\n  lazy\n\n1. x\n2. y\n\n# Middle\n") + tail},
        {"AfterATable", head + QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n# Middle\n") + tail},
        {"ContainersAfterTheCut", head + QStringLiteral("# Middle\n\n- a\n\n- b\n> q\n\n1. x\n2. y\n\n") + tail},
        {"HeadingsOnly", QStringLiteral("# h\n\n").repeated(200)},
        {"NoCut", head + tail},
        {"LineBreaksOfEveryKind",
         QString(head).replace(QStringLiteral("\n"), QStringLiteral("\r\n")) + QStringLiteral("\n\n# Middle\r") + tail},
    };
    for (const auto& c : cases)
        for (const bool arriving : {false, true}) {
            size_t pieces = 0;
            EXPECT_EQ(Testing::PieceProblems(c.Text, arriving, 64, &pieces), QStringList()) << c.Name << arriving;
            EXPECT_GT(pieces, 2u) << c.Name;
        }
}

// A sink that fails stops both threads and its failure comes back to the caller, after as many pieces as it
// took; a text abandoned by its decoder hands nothing on and throws ETextAbandoned.
TEST(PieceThreadsTest, AFailureOnEitherSideStopsBoth) {
    const QString text =
        Filler(QStringLiteral("Head"), 200) + QStringLiteral("# Middle\n\n") + Filler(QStringLiteral("Tail"), 200);
    for (const int failAt : {1, 5, 40}) {
        int taken = 0;
        EXPECT_THROW(ParsePiecesOnTwoThreads(GfmConfiguration(), text, 64,
                                             [&](IMarkdownDocumentPtr) {
                                                 if (++taken == failAt)
                                                     throw std::runtime_error("sink failed");
                                             }),
                     std::runtime_error)
            << failAt;
        EXPECT_EQ(taken, failAt);
    }
    TArrivingText arriving(text.size());
    int taken = 0;
    EXPECT_THROW(ParseArrivingPiecesOnTwoThreads(
                     GfmConfiguration(), arriving,
                     [&] {
                         arriving.Publish(0);
                         arriving.Abandon();
                     },
                     64, [&](IMarkdownDocumentPtr) { ++taken; }),
                 ETextAbandoned);
    EXPECT_EQ(taken, 0);
    TArrivingText failing(text.size());
    EXPECT_THROW(ParseArrivingPiecesOnTwoThreads(
                     GfmConfiguration(), failing,
                     [&] {
                         failing.Abandon();
                         throw std::runtime_error("read failed");
                     },
                     64, [&](IMarkdownDocumentPtr) { ++taken; }),
                 std::runtime_error);
    EXPECT_EQ(taken, 0);
}
