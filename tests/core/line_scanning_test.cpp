#include "lumora/core/parser/line_reader.h"
#include "lumora/core/parser/line_scanner.h"
#include "lumora/core/parser/source_map.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Lumora;

namespace {

std::vector<TSourceLine> ReadAll(const QString& source) {
    TLineReader reader(source);
    std::vector<TSourceLine> lines;
    TSourceLine line;
    while (reader.TryReadLine(line))
        lines.push_back(line);
    return lines;
}

TEST(LineReaderTest, EveryBreakStyleEndsOneLineAndOffsetsPointAtTheBreak) {
    struct Case {
        QString Source;
        std::vector<std::tuple<QString, int, int>> Lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a\n\nb", {{"a", 1, 2}, {"", 3, 3}, {"b", 4, 5}}},
        {"a\r\nb\rc\n", {{"a", 1, 2}, {"b", 4, 5}, {"c", 6, 7}}},
        {"\r\n\r\n", {{"", 1, 1}, {"", 3, 3}}},
        {"\n\r", {{"", 1, 1}, {"", 2, 2}}},
        {"xy", {{"xy", 1, 3}}},
        // Breaks of both kinds far apart and close together.
        {"a\rb\nc\r\rd", {{"a", 1, 2}, {"b", 3, 4}, {"c", 5, 6}, {"", 7, 7}, {"d", 8, 9}}},
        {"a\nb\nc\rd\r\ne", {{"a", 1, 2}, {"b", 3, 4}, {"c", 5, 6}, {"d", 7, 8}, {"e", 10, 11}}},
    };
    for (const Case& c : cases) {
        const auto lines = ReadAll(c.Source);
        ASSERT_EQ(lines.size(), c.Lines.size()) << c.Source.toStdString();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Text, std::get<0>(c.Lines[i]));
            EXPECT_EQ(lines[i].StartOffset, std::get<1>(c.Lines[i]));
            EXPECT_EQ(lines[i].EndOffset, std::get<2>(c.Lines[i]));
        }
    }
}

// A reader of part of a source cuts only the lines of that part, with the offsets of the whole, and never
// looks past its end for a break.
TEST(LineReaderTest, APartOfASourceGivesItsOwnLinesWithOffsetsOfTheWhole) {
    const QString source = QStringLiteral("ab\ncd\r\nef\ngh");
    const struct {
        int From;
        int To;
        std::vector<std::tuple<QString, int, int>> Lines;
    } cases[] = {
        {3, 7, {{"cd", 4, 6}}},     {3, 10, {{"cd", 4, 6}, {"ef", 8, 10}}},
        {10, 12, {{"gh", 11, 13}}}, {0, 2, {{"ab", 1, 3}}},
        {3, 5, {{"cd", 4, 6}}},
    };
    for (const auto& c : cases) {
        TLineReader reader(source, c.From, c.To);
        std::vector<TSourceLine> lines;
        TSourceLine line;
        while (reader.TryReadLine(line))
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.Lines.size()) << c.From << ".." << c.To;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Text, std::get<0>(c.Lines[i])) << c.From;
            EXPECT_EQ(lines[i].StartOffset, std::get<1>(c.Lines[i])) << c.From;
            EXPECT_EQ(lines[i].EndOffset, std::get<2>(c.Lines[i])) << c.From;
        }
    }
}

// The breaks are searched for several characters at a time: a break at any place in such a group, or in the
// characters after the last whole group, ends its line there, and characters that merely hold a break's
// code in one of their bytes end none.
TEST(LineReaderTest, BreaksEndLinesAtEveryPositionOfLongLines) {
    const QChar filler(0x0D0A);
    for (const QString& lineBreak : {QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n")}) {
        for (int first = 0; first < 20; ++first) {
            for (int second = 1; second < 20; ++second) {
                const QString source = QString(first, filler) + lineBreak + QString(second, u'b');
                const auto lines = ReadAll(source);
                ASSERT_EQ(lines.size(), 2u) << first << " " << second;
                EXPECT_EQ(lines[0].StartOffset, 1);
                EXPECT_EQ(lines[0].EndOffset, first + 1);
                EXPECT_EQ(lines[0].Text, QString(first, filler));
                EXPECT_EQ(lines[1].StartOffset, first + 1 + lineBreak.size());
                EXPECT_EQ(lines[1].EndOffset, source.size() + 1);
            }
        }
    }
}

TEST(LineScannerTest, TabsExpandToStopsOfFourAndCanBeConsumedPartly) {
    TLineScanner scanner;
    scanner.Reset("\tx");
    EXPECT_EQ(scanner.Indent(), 4);
    scanner.AdvanceOffset(2, true);
    EXPECT_TRUE(scanner.PartiallyConsumedTab());
    EXPECT_EQ(scanner.Column(), 2);
    EXPECT_EQ(scanner.Offset(), 1);
    EXPECT_EQ(scanner.Indent(), 2);
    EXPECT_EQ(scanner.RestOfLine(), "  x");
    scanner.AdvanceOffset(2, true);
    EXPECT_FALSE(scanner.PartiallyConsumedTab());
    EXPECT_EQ(scanner.Offset(), 2);
    EXPECT_EQ(scanner.RestOfLine(), "x");

    scanner.Reset("\tx");
    scanner.AdvanceOffset(1, false);
    EXPECT_EQ(scanner.Column(), 4);
    EXPECT_EQ(scanner.NextChar(), u'x');

    scanner.Reset("  \tx");
    EXPECT_EQ(scanner.NextNonSpaceColumn(), 4);
    EXPECT_EQ(scanner.NextNonSpaceIndex(), 4);

    // A tab after one column of text reaches only to column 4.
    scanner.Reset("a\tb");
    scanner.AdvanceOffset(1, false);
    EXPECT_EQ(scanner.Indent(), 3);
}

TEST(LineScannerTest, BlankRestsStatesAndBounds) {
    TLineScanner scanner;
    scanner.Reset(" \t ");
    EXPECT_TRUE(scanner.IsBlank());
    EXPECT_EQ(scanner.NextChar(), QChar(0));
    scanner.Reset("ab  ");
    EXPECT_EQ(scanner.CharAt(0), QChar(0));
    EXPECT_EQ(scanner.CharAt(5), QChar(0));
    EXPECT_TRUE(scanner.IsBlankFrom(3));
    EXPECT_TRUE(scanner.IsBlankFrom(99));
    EXPECT_FALSE(scanner.IsBlankFrom(2));
    const TLineScannerState start = scanner.SaveState();
    scanner.AdvanceToLineEnd();
    EXPECT_EQ(scanner.Offset(), 5);
    EXPECT_TRUE(scanner.IsBlank());
    EXPECT_EQ(scanner.RestOfLine(), "");
    scanner.RestoreState(start);
    EXPECT_EQ(scanner.NextChar(), u'a');
}

TEST(SourceMapTest, MapsThroughLinesAndShiftsWhenLeadingTextIsDropped) {
    TMarkdownContentSourceMap map;
    map.AddLine(1, 10);
    map.AddLine(5, 30);
    EXPECT_EQ(map.SourceOffsetOf(6), 31);
    EXPECT_EQ(map.SourceOffsetOf(4), 13);
    EXPECT_EQ(map.SourceOffsetOf(0), 0);
    EXPECT_EQ(map.SourceOffsetOf(50), 75) << "past the end maps linearly from the last line";
    map.DropLeading(2);
    ASSERT_EQ(map.Lines().size(), 2u);
    EXPECT_EQ(map.Lines()[0].ContentStart, 1);
    EXPECT_EQ(map.Lines()[0].SourceStart, 12);
    EXPECT_EQ(map.Lines()[1].ContentStart, 3);
    EXPECT_EQ(map.Lines()[1].SourceStart, 30);
    // Dropping the whole first line leaves the second as the only origin.
    map.DropLeading(2);
    ASSERT_EQ(map.Lines().size(), 1u);
    EXPECT_EQ(map.SourceOffsetOf(1), 30);
    EXPECT_EQ(map.SourceOffsetOf(2), 31);

    TMarkdownContentSourceMap unknown;
    unknown.AddLine(1, 0);
    unknown.AddLine(4, 20);
    EXPECT_EQ(unknown.SourceOffsetOf(2), 0);
    EXPECT_EQ(unknown.SourceOffsetOf(4), 20);
}

TEST(SourceMapTest, LookupsFromTheLastLineFoundAnswerAsAnyOther) {
    // Lines of unknown origin, two that start at the same index, and positions before, inside and past them,
    // asked in order, backwards and at random.
    TMarkdownContentSourceMap map;
    for (const auto& [content, source] : {std::pair{3, 10}, {8, 0}, {12, 40}, {12, 50}, {20, 70}, {31, 90}})
        map.AddLine(content, source);
    std::vector<int> positions;
    for (int i = 0; i <= 40; ++i)
        positions.push_back(i);
    for (int i = 40; i >= 0; i -= 3)
        positions.push_back(i);
    for (int i = 0; i < 200; ++i)
        positions.push_back((i * 37) % 41);
    size_t line = 0;
    for (const int position : positions)
        ASSERT_EQ(map.SourceOffsetOf(position, line), map.SourceOffsetOf(position)) << position;
}

} // namespace
