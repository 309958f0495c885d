#include "lumora/core/ast/ast.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/layout/display/fixed_metrics.h"
#include "lumora/layout/engine/layout_engine.h"
#include "lumora/layout/interaction/source_mapping.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TNodePtr<TMarkdownTextNode> TextNode(const QString& literal, int start, int end) {
    auto node = MakeNode<TMarkdownTextNode>(TMarkdownNodeKind::Text, literal);
    node->SetSegment(TMarkdownSegment::Create(start, end));
    return node;
}

int Mapped(const QString& source, const IMarkdownNodePtr& node, int literalOffset, bool atEnd = false) {
    int offset = -1;
    return TryMapToSourceOffset(source, node, literalOffset, offset, atEnd) ? offset : -1;
}

TEST(SourceOffsets, EscapesAndEntitiesOfTextNodes) {
    const QString escaped = QStringLiteral("\\*ab");
    const auto escapedNode = TextNode("*ab", 1, 5);
    EXPECT_EQ(Mapped(escaped, escapedNode, 0), 1);
    EXPECT_EQ(Mapped(escaped, escapedNode, 1), 3); // after the backslash and the asterisk
    EXPECT_EQ(Mapped(escaped, escapedNode, 3), 5);
    EXPECT_EQ(Mapped(escaped, escapedNode, 9), 5); // never past the segment

    const QString entity = QStringLiteral("&amp;b");
    EXPECT_EQ(Mapped(entity, TextNode("&b", 1, 7), 1), 6);
    // A reference that would end outside the segment counts one for one.
    EXPECT_EQ(Mapped(entity, TextNode("&am", 1, 4), 1), 2);
    // A backslash before a letter is itself literal.
    EXPECT_EQ(Mapped(QStringLiteral("\\ab"), TextNode("\\ab", 1, 4), 1), 2);
}

TEST(SourceOffsets, OtherNodesAndInvalidSegments) {
    const QString source = QStringLiteral("```\ncode\n```\n");
    auto code = MakeNode<TMarkdownCodeBlockNode>("code\n", "", true);
    code->SetSegment(TMarkdownSegment::Create(1, 14));
    EXPECT_EQ(Mapped(source, code, 3), 1);
    EXPECT_EQ(Mapped(source, code, 3, true), 14);
    EXPECT_EQ(Mapped(source, nullptr, 0), -1);
    EXPECT_EQ(Mapped(source, TextNode("x", 0, 0), 0), -1);  // no range
    EXPECT_EQ(Mapped(source, TextNode("x", 3, 2), 0), -1);  // end before start
    EXPECT_EQ(Mapped(source, TextNode("x", 1, 15), 0), -1); // past the text
}

class SourceLineMapTest : public ::testing::Test {
protected:
    void Build(const QString& text, float width = 600) {
        Source = text;
        Document = TMarkdown::Parse(text, TMarkdownDialect::Gfm);
        List = TMarkdownLayoutEngine::LayoutDocument(Document, width, TMarkdownTheme::CreateLight(),
                                                     std::make_shared<TFixedMetricsMeasurer>(), nullptr, nullptr);
        Map.Build(Document, List, Source);
    }

    QString Source;
    IMarkdownDocumentPtr Document;
    IMarkdownDisplayListPtr List;
    TMarkdownSourceLineMap Map;
};

TEST_F(SourceLineMapTest, EmptyDocument) {
    Build(QString());
    using P = TMarkdownSourceLineMap::TMappingPoint;
    EXPECT_EQ(Map.Points(), (std::vector<P>{{0, 0}, {1, List->Height()}}));
    TMarkdownSourceLineMap unbuilt;
    unbuilt.Build(nullptr, List, Source);
    EXPECT_TRUE(unbuilt.Points().empty());
    EXPECT_EQ(unbuilt.SourceLineToOffset(3), 0);
    EXPECT_EQ(unbuilt.OffsetToSourceLine(30), 0);
}

TEST_F(SourceLineMapTest, BlocksLinesAndCodeLines) {
    // Lines: 0 "# Head", 1 "", 2 "one", 3 "two" (after a hard break), 4 "", 5 fence, 6 "a", 7 "b", 8 fence.
    Build("# Head\n\none\\\ntwo\n\n```\na\nb\n```\n");
    const auto& points = Map.Points();
    ASSERT_GE(points.size(), 6u);
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_GT(points[i].SourceLine, points[i - 1].SourceLine);
        EXPECT_GT(points[i].Offset, points[i - 1].Offset);
    }
    EXPECT_EQ(points.front().SourceLine, 0);
    EXPECT_EQ(points.back().SourceLine, 10); // one past the last line start
    EXPECT_EQ(points.back().Offset, List->Height());
    // The second line of the paragraph and each code line get points of their own.
    const float oneTop = Map.SourceLineToOffset(2);
    EXPECT_EQ(Map.SourceLineToOffset(3), oneTop + 20);
    const float codeA = Map.SourceLineToOffset(6);
    EXPECT_EQ(Map.SourceLineToOffset(7), codeA + 20);
    EXPECT_EQ(Map.OffsetToSourceLine(codeA + 20), 7);
    EXPECT_EQ(Map.OffsetToSourceLine(codeA + 19), 6);
}

TEST_F(SourceLineMapTest, ClampsAndInterpolates) {
    Build("first\n\n\n\nsecond\n");
    const auto& points = Map.Points();
    // Between the paragraph at line 0 and the one at line 4 the lines are interpolated.
    ASSERT_EQ(points[0].SourceLine, 0);
    ASSERT_EQ(points[1].SourceLine, 4);
    const float middle = points[0].Offset + (points[1].Offset - points[0].Offset) / 2;
    EXPECT_FLOAT_EQ(Map.SourceLineToOffset(2), middle);
    EXPECT_EQ(Map.OffsetToSourceLine(middle), 2);
    EXPECT_EQ(Map.SourceLineToOffset(-5), points.front().Offset);
    EXPECT_EQ(Map.SourceLineToOffset(500), points.back().Offset);
    EXPECT_EQ(Map.OffsetToSourceLine(-100), points.front().SourceLine);
    EXPECT_EQ(Map.OffsetToSourceLine(1e6f), points.back().SourceLine);
}

QString Extract(const QString& source, int start, int end) {
    return ExtractSelectedMarkdown(source, TMarkdown::Parse(source, TMarkdownDialect::Gfm),
                                   TMarkdownSegment::Create(start, end));
}

// 1-based segment of the first occurrence of part.
TMarkdownSegment SegmentOf(const QString& source, const QString& part) {
    const int start = int(source.indexOf(part)) + 1;
    return TMarkdownSegment::Create(start, start + int(part.size()));
}

QString ExtractPart(const QString& source, const QString& part) {
    const TMarkdownSegment segment = SegmentOf(source, part);
    return Extract(source, segment.StartOffset, segment.EndOffset);
}

TEST(SelectedMarkdown, InlineSyntaxIsTakenIn) {
    EXPECT_EQ(ExtractPart("say **word** now", "word"), "**word**");
    EXPECT_EQ(ExtractPart("say _a_ and `b` and ~~c~~", "c"), "~~c~~");
    EXPECT_EQ(ExtractPart("see [the text](http://x.example/ \"t\") end", "the text"),
              "[the text](http://x.example/ \"t\")");
    EXPECT_EQ(ExtractPart("an ![alt](p.png) image", "alt"), "![alt](p.png)");
    EXPECT_EQ(ExtractPart("link *[em](u)* here", "em"), "*[em](u)*");
    // Unbalanced marks stay outside.
    EXPECT_EQ(ExtractPart("say *word_ now", "word"), "word");
    EXPECT_EQ(ExtractPart("odd [text](no close", "text"), "text");
}

// Each end that falls between the marks of inline syntax reaching past the other end moves out to that
// syntax's edge, so that the copied Markdown is balanced.
TEST(SelectedMarkdown, EndsThatCutInlineSyntaxMoveOut) {
    struct TCase {
        const char* Source;
        const char* Selected;
        const char* Expected;
    };
    const TCase cases[] = {
        {"Start and **strong** end", "Start and **strong", "Start and **strong**"},
        {"Start and **strong** end", "ong** end", "**strong** end"},
        {"a *b **c** d* e", "a *b **c", "a *b **c** d*"},
        {"x `code span` y", "x `code", "x `code span`"},
        {"see [the link](http://x.example/) now", "see [the", "see [the link](http://x.example/)"},
        {"to ~~gone~~ now", "gone~~ now", "~~gone~~ now"},
        {"say $x^2$ here", "say $x", "say $x^2$"},
        {"plain **bold** text", "plain", "plain"},
        {"in **the middle** of", "the mid", "the mid"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractPart(QString::fromUtf8(c.Source), QString::fromUtf8(c.Selected)),
                  QString::fromUtf8(c.Expected))
            << c.Source << " / " << c.Selected;
    // Across lines: the emphasis that starts on the line before the selection is taken in whole.
    EXPECT_EQ(ExtractPart("one *two\nthree* four\nfive", "three* four\nfi"), "one *two\r\nthree* four\r\nfive");
}

TEST(SelectedMarkdown, LinesAndTables) {
    const QString paragraphs = QStringLiteral("first para\n\nsecond para\nthird");
    EXPECT_EQ(ExtractPart(paragraphs, "para\n\nsec"), "first para\r\n\r\nsecond para");
    // Ending right after a line break does not add the next line.
    EXPECT_EQ(ExtractPart(paragraphs, "para\n\nsecond para\n"), "first para\r\n\r\nsecond para");
    EXPECT_EQ(ExtractPart(paragraphs, "ond para\nth"), "second para\r\nthird");

    const QString table = QStringLiteral("before\n\n| a | b |\n|---|---|\n| c | d |\n\nafter");
    EXPECT_EQ(ExtractPart(table, "c"), "| a | b |\r\n|---|---|\r\n| c | d |");
    // A selection that ends where the table starts touches none of it.
    EXPECT_EQ(ExtractPart(table, "before\n\n"), "before\r\n\r\n");
    EXPECT_EQ(ExtractPart("intro\n\n" + table, "intro\n\nbefore\n\n"), "intro\r\n\r\nbefore\r\n");
    // One that starts at the line break after the last row takes in that row's line, so the whole table.
    EXPECT_EQ(ExtractPart(table, "\n\naf"), "| a | b |\r\n|---|---|\r\n| c | d |\r\n\r\nafter");
}

// A fenced block's range ends with its last content line, before the closing fence. Whole lines that take in
// one fence of a block take in the other too, so that the copy neither leaves code or a formula open nor
// starts one with a stray closing fence.
TEST(SelectedMarkdown, FencesAndFormulasAreClosed) {
    const QString source = QStringLiteral("Intro\n\n```cpp\nint main() {\n    return 0;\n}\n```\n\n"
                                          "| a | b |\n|---|---|\n| one | two |\n\n$$\nx = 1\n$$\n\n"
                                          "~~~~math\ny\n~~~~~\n\nafter");
    const QString code = QStringLiteral("```cpp\r\nint main() {\r\n    return 0;\r\n}\r\n```");
    const QString table = QStringLiteral("| a | b |\r\n|---|---|\r\n| one | two |");
    struct TCase {
        const char* Selected;
        QString Expected;
    };
    const TCase cases[] = {
        {"```cpp\nint main() {\n    return 0;\n}", code},
        {"return 0;\n}\n```\n\n| a", code + "\r\n\r\n" + table},
        {"one | two |\n\n$$\nx", table + "\r\n\r\n$$\r\nx = 1\r\n$$"},
        {"1\n$$\n\n~~", "$$\r\nx = 1\r\n$$\r\n\r\n~~~~math\r\ny\r\n~~~~~"},
        {"math\ny", "~~~~math\r\ny\r\n~~~~~"},
        // Wholly inside the code: no fence is cut.
        {"main", "main"},
        {"main() {\n    ret", "int main() {\r\n    return 0;"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractPart(source, QString::fromUtf8(c.Selected)), c.Expected) << c.Selected;

    EXPECT_EQ(ExtractPart("> ```\n> x\n> ```\n\nz", "```\n> x"), "> ```\r\n> x\r\n> ```") << "in a quote";
    EXPECT_EQ(ExtractPart("- a\n\n  ```\n  b\n  ```\n- c", "a\n\n  ```\n  b"), "- a\r\n\r\n  ```\r\n  b\r\n  ```")
        << "in an item";
    // The line after an unclosed fence is no closing fence when it starts a block of its own.
    EXPECT_EQ(ExtractPart("- ```\n  code\n```\n", "```\n  co"), "- ```\r\n  code");
    EXPECT_EQ(ExtractPart("```\ncode", "```\nco"), "```\r\ncode") << "closed by the end of the text";
}

TEST(SelectedMarkdown, OnlyCrLfLineBreaks) {
    const QString result = ExtractPart("a\r\nb\nc", "a\r\nb\nc");
    EXPECT_EQ(result, "a\r\nb\r\nc");
    EXPECT_EQ(NormalizeLineBreaksToCrLf("x\n\r\ny\n"), "x\r\n\r\ny\r\n");
}

} // namespace
