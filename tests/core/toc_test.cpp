/*
 * Checks how headings turn into anchors, into a tree of contents entries and into the list of
 * links behind a [TOC] marker. Most tests parse a short GFM text with Gfm, take a table of
 * contents with TMarkdownToc::FromDocument and flatten it to strings with Anchors or Shape, so a
 * table of cases can compare whole trees at once. The marker tests read the generated list through
 * TryGetTocList, which needs marker processing to have run: parsing does that, while a tree built
 * by hand must go through TTocMarkerProcessor first. The scale tests run under OnSmallStack, so
 * the helpers walk with explicit stacks instead of recursing.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/ast/ast_builder.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/extensions_toc.h"
#include "lumora/core/extensions/toc.h"
#include "lumora/core/facade/markdown.h"
#include "lumora/core/output/html_renderer.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"
#include "tests/support/small_stack.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace Lumora;

namespace {

using Lumora::Testing::OnSmallStack;

using K = TMarkdownNodeKind;

IMarkdownDocumentPtr Gfm(const QString& markdown) {
    return TMarkdown::Parse(markdown, TMarkdownDialect::Gfm);
}

// Every entry in document order, each as a visitor sees it, walked with a stack.
template <typename Visit> void ForEachEntry(const IMarkdownTocPtr& toc, Visit&& visit) {
    // Each pair holds an entry and its depth, where 0 is a top-level entry. Depth counts the
    // nesting and is independent of the heading level.
    std::vector<std::pair<IMarkdownTocEntryPtr, int>> stack;
    // Pushed last to first, so that the first entry is on top and is popped first; the children
    // below are pushed the same way, which gives parent before children and siblings in order.
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        stack.emplace_back(toc->GetEntry(i), 0);
    while (!stack.empty()) {
        // This takes a copy of the pair, so the entry outlives pop_back and the pushes below,
        // which may move the vector's storage.
        auto [entry, depth] = stack.back();
        stack.pop_back();
        visit(entry, depth);
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(entry->GetChild(i), depth + 1);
    }
}

// Entries come parent first, so the position in the result is the position of the heading in the
// document.
QStringList Anchors(const IMarkdownTocPtr& toc) {
    QStringList anchors;
    ForEachEntry(toc, [&](const IMarkdownTocEntryPtr& entry, int) { anchors << entry->GetAnchor(); });
    return anchors;
}

// The nesting by level: "2(3) 2 1(3)".
QString Shape(const IMarkdownTocPtr& toc) {
    // Walks each top-level entry with its own stack of frames, where Next is the index of the
    // child to write next. For "## a, ### b, ## c" the first entry writes "2", opens "(", writes
    // "3" and closes with ")"; the second adds " 2", giving "2(3) 2".
    QString out;
    struct TFrame {
        IMarkdownTocEntryPtr Entry;
        int Next;
    };
    for (const IMarkdownTocEntryPtr& top : *toc) {
        if (!out.isEmpty())
            out += ' ';
        std::vector<TFrame> stack{{top, 0}};
        out += QString::number(top->GetLevel());
        while (!stack.empty()) {
            TFrame& frame = stack.back();
            const int count = frame.Entry->GetChildCount();
            // A leaf gets here at once with Next and count both 0 and writes no bracket; a parent
            // gets here after its last child and closes the bracket it opened.
            if (frame.Next == count) {
                if (count > 0)
                    out += ')';
                stack.pop_back();
                continue;
            }
            out += frame.Next == 0 ? '(' : ' ';
            // Next is advanced before the push below, because push_back may reallocate the vector
            // and leave the frame reference dangling.
            const IMarkdownTocEntryPtr child = frame.Entry->GetChild(frame.Next++);
            out += QString::number(child->GetLevel());
            stack.push_back({child, 0});
        }
    }
    return out;
}

// Each blank becomes one hyphen and other signs vanish without a trace, so "A & B" keeps the
// blanks on both sides of the "&" and gives "a--b". Hyphens already in the caption stay, which is
// why "x--y" is unchanged.
TEST(TocAnchorTest, SlugKeepsLettersDigitsAndUnderscore) {
    const struct {
        const char* Caption;
        const char* Slug;
    } cases[] = {
        {"Hello, World!", "hello-world"},
        {"A & B + C", "a--b--c"},
        {"Ünïcode 2024", "ünïcode-2024"},
        {"a_b", "a_b"},
        {" x--y ", "-x--y-"},                               // neither collapsed nor trimmed
        {"tab\there", "tabhere"},                           // only U+0020 is a blank
        {"ΑΒΓ δ", "αβγ-δ"},                                 // Unicode lower-casing
        {"\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x80x"},         // a letter outside the BMP stays whole
        {"\xF0\x9F\x8E\x89 party", "-party"},               // a symbol outside the BMP goes, both halves
        {"\xD9\xA1\xD9\xA2 \xC2\xBD", "\xD9\xA1\xD9\xA2-"}, // decimal digits of any script; not fractions
        {"C++ & C#", "c--c"},
        {"@AZ[`az{/09:\x7f!~", "azaz09"}, // the ends of the ASCII letter and digit ranges
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnchorSlug(QString::fromUtf8(c.Caption)), QString::fromUtf8(c.Slug)) << c.Caption;
}

// Markup disappears but the text inside it stays, including the alt text of an image. A soft break
// and a hard break each count as one blank, so a setext heading over two lines reads "a b".
TEST(TocAnchorTest, PlainTextTakesLiteralsAndBlanksForBreaks) {
    const struct {
        const char* Markdown;
        const char* Caption;
    } cases[] = {
        {"## Use `code` and *em*", "Use code and em"},
        {"# [link **bold**](/x) ![alt *t*](/i.png)", "link bold alt t"},
        {"# a <b>raw</b> c", "a raw c"},
        {"# x\\&y", "x&y"},
        {"a\nb\n===", "a b"},
        {"a\\\nb\n---", "a b"},
        {"# ~~gone~~ www.example.com", "gone www.example.com"},
    };
    for (const auto& c : cases) {
        const IMarkdownDocumentPtr document = Gfm(c.Markdown);
        // Stops before HeadingPlainText is handed a block that did not parse as a heading.
        ASSERT_EQ(document->GetChild(0)->GetKind(), K::Heading) << c.Markdown;
        EXPECT_EQ(HeadingPlainText(document->GetChild(0)), c.Caption) << c.Markdown;
    }

    // The builder can hold what a parsed heading would lose, such as the blanks at its start. They
    // must stay in the result, the formula gives its source "y^2", and the hard break gives the
    // one blank before "z".
    const IMarkdownDocumentPtr built = TMarkdownDocumentBuilder::Create()
                                           ->BeginHeading(1)
                                           .Text("  x ")
                                           .Math("y^2", false)
                                           .HardLineBreak()
                                           .Code("z")
                                           .EndHeading()
                                           .Build();
    EXPECT_EQ(HeadingPlainText(built->GetChild(0)), "  x y^2 z");
}

// A repeated slug takes the first free suffix, counting from 1, and literal captions compete for
// the same names. In "a-1, a, a, a" the second "a" finds "a-1" taken and becomes "a-2", then the
// third becomes "a-3". In "a, a, a-1" the last caption comes too late for its own slug and gets
// "a-1-1".
TEST(TocAnchorTest, AnchorsAreUniqueWithinADocument) {
    const struct {
        const char* Markdown;
        QStringList Anchors;
    } cases[] = {
        {"# Intro\n# Intro\n# Intro", {"intro", "intro-1", "intro-2"}},
        // "a-1" is taken by the second heading, so the third "a" moves on.
        {"# a\n# a-1\n# a", {"a", "a-1", "a-2"}},
        {"# a\n# a\n# a-1", {"a", "a-1", "a-1-1"}},
        {"# a-1\n# a\n# a\n# a", {"a-1", "a", "a-2", "a-3"}},
        {"# Intro\n# intro\n# INTRO!", {"intro", "intro-1", "intro-2"}},
        {"# !\n# ?", {"", "-1"}},
    };
    for (const auto& c : cases) {
        const IMarkdownDocumentPtr document = Gfm(c.Markdown);
        EXPECT_EQ(Anchors(TMarkdownToc::FromDocument(document)), c.Anchors) << c.Markdown;
        // Every anchor leads back to its own heading.
        for (int i = 0; i < c.Anchors.size(); ++i) {
            // The headings in these cases are all top-level blocks with nothing between them, so
            // anchor i belongs to child i. The empty anchor of "# !" must be found as well.
            TNodePtr<IMarkdownHeading> heading;
            ASSERT_TRUE(TMarkdownToc::TryFindHeading(document, c.Anchors[i], heading)) << c.Anchors[i].toStdString();
            EXPECT_EQ(heading, dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(i)));
        }
    }
}

// An entry goes under the nearest earlier heading of a lower level, and skipped levels get no
// filler entries. In "# a, ### b, ## c, #### d" both b and c hang under a, and d under c, hence
// "1(3 2(4))". A deeper heading with no lower one before it, as in "### a, # b", is a top-level
// entry.
TEST(TocTest, EntriesNestByLevel) {
    const struct {
        const char* Markdown;
        const char* Shape;
    } cases[] = {
        {"## a\n### b\n## c\n# d\n### e", "2(3) 2 1(3)"},
        {"### a\n# b", "3 1"},
        {"# a\n### b\n## c\n#### d", "1(3 2(4))"},
        {"# a\n###### b\n###### c\n# d", "1(6 6) 1"},
        {"para", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shape(TMarkdownToc::FromDocument(Gfm(c.Markdown))), c.Shape) << c.Markdown;
}

// The quote, the list item and the alert do not affect the nesting: the levels 1 to 4 alone make a
// chain with depths 0 to 3. Source lines count from 1, so "Listed" on the seventh line gives 7.
TEST(TocTest, EntriesCoverNestedHeadingsWithCaptionAndSourceLine) {
    const IMarkdownDocumentPtr document = Gfm("# Top\n"
                                              "\n"
                                              "> ## Quoted *one*\n"
                                              "\n"
                                              "- item\n"
                                              "\n"
                                              "  ### Listed\n"
                                              "\n"
                                              "> [!NOTE]\n"
                                              "> #### Alerted\n");
    QStringList lines;
    ForEachEntry(TMarkdownToc::FromDocument(document), [&](const IMarkdownTocEntryPtr& e, int depth) {
        // Anchor and caption go in with one arg call, so a percent sign in the anchor would not be
        // taken for a placeholder when the caption is filled in.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(depth)
                     .arg(e->GetLevel())
                     .arg(e->GetAnchor(), e->GetCaption())
                     .arg(e->GetSourceLine());
    });
    EXPECT_EQ(lines, (QStringList{"0 1 top Top 1", "1 2 quoted-one Quoted one 3", "2 3 listed Listed 7",
                                  "3 4 alerted Alerted 10"}));
}

// Captions are put together from the literals of their heading, which share the source's buffer: deep in a
// large document each caption still holds its own characters only.
TEST(TocTest, CaptionsDeepInALargeSourceHoldOnlyTheirText) {
    // A first paragraph of 2 Mi characters puts the headings far into a large buffer, which a
    // caption must not keep alive.
    QString source = QString(2 * 1024 * 1024, QChar(u'x')) + QStringLiteral("\n\n");
    for (int i = 0; i < 3; ++i)
        source += QStringLiteral("## part ") + QString::number(i) + QStringLiteral(" *of* it\n\n");
    const auto toc = TMarkdownToc::FromDocument(TMarkdown::Parse(source, TMarkdownDialect::Gfm));
    ASSERT_EQ(toc->GetEntryCount(), 3);
    for (const auto& entry : *toc) {
        EXPECT_EQ(entry->GetCaption().left(5), "part ");
        // Capacity is checked rather than length, since a short string can still own or share a
        // large allocation.
        EXPECT_LT(entry->GetCaption().capacity(), 256);
    }
}

// Three headings give only two top-level entries, because b is a child of a. The indexes tried are
// the first one past the end and -1, on both the table and an entry.
TEST(TocTest, IndexOutsideTheListsThrows) {
    const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(Gfm("# a\n## b\n# c"));
    ASSERT_EQ(toc->GetEntryCount(), 2);
    EXPECT_THROW(toc->GetEntry(2), std::out_of_range);
    EXPECT_THROW(toc->GetEntry(-1), std::out_of_range);
    const IMarkdownTocEntryPtr first = toc->GetEntry(0);
    ASSERT_EQ(first->GetChildCount(), 1);
    EXPECT_THROW(first->GetChild(1), std::out_of_range);
    EXPECT_THROW(first->GetChild(-1), std::out_of_range);

    // Range-based iteration visits the top-level entries alone, so "b" is not among the captions.
    QStringList captions;
    for (const IMarkdownTocEntryPtr& entry : *toc)
        captions << entry->GetCaption();
    EXPECT_EQ(captions, (QStringList{"a", "c"}));
}

TEST(TocTest, NullDocumentRaises) {
    // Both entry points must raise the same error for a null document, rather than return an empty
    // table or report a miss.
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Document must not be nil", TMarkdownToc::FromDocument(nullptr));
    TNodePtr<IMarkdownHeading> heading;
    EXPECT_ERROR_MESSAGE(EMarkdownError, "Document must not be nil",
                         TMarkdownToc::TryFindHeading(nullptr, "a", heading));
}

TEST(TocTest, TryFindHeadingMatchesExactly) {
    const IMarkdownDocumentPtr document = Gfm("# Intro\n\ntext\n\n# Intro\n# Intro\n");
    TNodePtr<IMarkdownHeading> heading;

    ASSERT_TRUE(TMarkdownToc::TryFindHeading(document, "intro-1", heading));
    EXPECT_EQ(heading->GetSourceLine(), 5);

    // Near misses: different case, a leading "#", the first suffix not in use (three headings end
    // at "intro-2"), a trailing blank, and the empty string, which no heading here has as its
    // anchor.
    const char* const misses[] = {"Intro", "#intro", "intro-3", "intro ", ""};
    for (const char* miss : misses) {
        // Set to a real heading before each call, so that the null check below proves a miss
        // clears the output.
        heading = dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(0));
        EXPECT_FALSE(TMarkdownToc::TryFindHeading(document, miss, heading)) << miss;
        EXPECT_EQ(heading, nullptr);
    }
}

// Each case: the Markdown and whether its first top-level block is a marker.
TEST(TocMarkerTest, MarkerForms) {
    // The marker must be the whole paragraph. Emphasis around or inside the brackets is accepted,
    // but code and strikethrough are not, and a link definition for TOC turns the brackets into a
    // link. Case matters, so "[toc]" stays text.
    const struct {
        const char* Markdown;
        bool IsMarker;
    } cases[] = {
        {"[TOC]", true},     {"[[TOC]]", true},  {"*[TOC]*", true},
        {"**[TOC]**", true}, {"[*TOC*]", true},  {"   [TOC]   ", true},
        {"[toc]", false},    {"[TOC] x", false}, {"[TOC]\n[TOC]", false},
        {"[TOC]]", false},   {"`[TOC]`", false}, {"~~[TOC]~~", false},
        {"- [TOC]", false},  {"> [TOC]", false}, {"[TOC]\n\n[TOC]: /url", false},
        {"# [TOC]", false},
    };
    for (const auto& c : cases) {
        const IMarkdownDocumentPtr document = Gfm(c.Markdown);
        IMarkdownNodePtr list;
        EXPECT_EQ(TryGetTocList(document->GetChild(0), list), c.IsMarker) << c.Markdown;
        // The output must agree with the return value: a list on success, null otherwise.
        EXPECT_EQ(list != nullptr, c.IsMarker) << c.Markdown;
    }

    // A quoted or listed marker stays text even though the document has top-level blocks.
    const IMarkdownDocumentPtr nested = Gfm("- [TOC]\n\n> [TOC]\n\npara\n");
    // Visits the nodes at every depth, as the list could otherwise sit unnoticed on a paragraph
    // inside the item or the quote.
    for (int i = 0; i < nested->GetChildCount(); ++i) {
        std::vector<IMarkdownNodePtr> stack{nested->GetChild(i)};
        while (!stack.empty()) {
            const IMarkdownNodePtr node = stack.back();
            stack.pop_back();
            IMarkdownNodePtr list;
            EXPECT_FALSE(TryGetTocList(node, list));
            for (int j = 0; j < node->GetChildCount(); ++j)
                stack.push_back(node->GetChild(j));
        }
    }
}

TEST(TocMarkerTest, MarkersShareOneListOfLinks) {
    const IMarkdownDocumentPtr document = Gfm("[TOC]\n"
                                              "\n"
                                              "# A & B\n"
                                              "## Sub\n"
                                              "### Deep\n"
                                              "## Sub\n"
                                              "# C\n"
                                              "\n"
                                              "*[TOC]*\n");
    IMarkdownNodePtr first;
    IMarkdownNodePtr last;
    ASSERT_TRUE(TryGetTocList(document->GetChild(0), first));
    ASSERT_TRUE(TryGetTocList(document->GetChild(document->GetChildCount() - 1), last));
    // Compares the pointers, so both markers must hold the very same list node and not two equal
    // ones.
    EXPECT_EQ(first, last);
    // The marker keeps its own text.
    EXPECT_EQ(document->GetChild(0)->GetChildCount(), 3);

    const auto list = dynamic_pointer_cast<IMarkdownList>(first);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->GetIsOrdered());
    EXPECT_TRUE(list->GetIsTight());

    // The list is attached to the marker as extension data and is not a child of the document, so
    // it needs a document of its own to be rendered. The output shows the caption escaped as "A
    // &amp; B", the second "Sub" linked to "#sub-1", and no paragraph tags because the list is
    // tight.
    auto holder = MakeNode<TMarkdownDocumentNode>();
    holder->AddChild(first);
    EXPECT_EQ(TMarkdownHtmlRenderer::RenderDocument(holder), "<ul>\n"
                                                             "<li><a href=\"#a--b\">A &amp; B</a>\n"
                                                             "<ul>\n"
                                                             "<li><a href=\"#sub\">Sub</a>\n"
                                                             "<ul>\n"
                                                             "<li><a href=\"#deep\">Deep</a></li>\n"
                                                             "</ul>\n"
                                                             "</li>\n"
                                                             "<li><a href=\"#sub-1\">Sub</a></li>\n"
                                                             "</ul>\n"
                                                             "</li>\n"
                                                             "<li><a href=\"#c\">C</a></li>\n"
                                                             "</ul>\n");
}

// A marker is still recognised when there is nothing to list, so callers get a list with no
// children instead of null.
TEST(TocMarkerTest, DocumentWithoutHeadingsGetsAnEmptyList) {
    IMarkdownNodePtr list;
    ASSERT_TRUE(TryGetTocList(Gfm("[[TOC]]\n\ntext\n")->GetChild(0), list));
    EXPECT_EQ(list->GetKind(), K::List);
    EXPECT_EQ(list->GetChildCount(), 0);
}

TEST(TocMarkerTest, TryGetTocListNeedsANodeUnderTheKey) {
    class TOther : public IInterface {};
    // The output starts as a real node in each of the three steps, since only then does a null
    // afterwards show that a failed call clears it.
    IMarkdownNodePtr list = MakeNode<TMarkdownAstNode>(K::List);

    EXPECT_FALSE(TryGetTocList(nullptr, list));
    EXPECT_EQ(list, nullptr);

    auto paragraph = MakeNode<TMarkdownAstNode>(K::Paragraph);
    list = paragraph;
    EXPECT_FALSE(TryGetTocList(paragraph, list));
    EXPECT_EQ(list, nullptr);

    // Puts an object that is not a node under the key, which must count as no list.
    paragraph->SetExtensionData("lumora.toc", std::make_shared<TOther>());
    EXPECT_FALSE(TryGetTocList(paragraph, list));
    EXPECT_EQ(list, nullptr);
}

// The first half takes "h-1" to "h-50000". The first plain "h" is free, the second has to pass all
// the literal ones and becomes "h-50001", and the last becomes "h-99999". Starting again at "-1"
// for each repeat would take about 50000 × 50000 = 2.5 billion lookups.
TEST(TocScaleTest, ManyHeadingsKeepDistinctAnchors) {
    constexpr int Count = 100000;
    QString markdown = "[TOC]\n\n";
    // The literal "-N" headings come first, so that every repeated "h" has to skip all of them.
    for (int i = 1; i <= Count / 2; ++i)
        markdown += QStringLiteral("## h-%1\n").arg(i);
    for (int i = 0; i < Count / 2; ++i)
        markdown += QStringLiteral("## h\n");
    OnSmallStack([&] {
        IMarkdownDocumentPtr document = Gfm(markdown);
        const IMarkdownTocPtr toc = TMarkdownToc::FromDocument(document);
        ASSERT_EQ(toc->GetEntryCount(), Count);
        QSet<QString> anchors;
        for (const IMarkdownTocEntryPtr& entry : *toc)
            anchors.insert(entry->GetAnchor());
        EXPECT_EQ(anchors.size(), Count);
        EXPECT_EQ(toc->GetEntry(Count / 2)->GetAnchor(), "h");
        EXPECT_EQ(toc->GetEntry(Count / 2 + 1)->GetAnchor(), QStringLiteral("h-%1").arg(Count / 2 + 1));

        // The last "h" has skipped all the literal ones.
        TNodePtr<IMarkdownHeading> heading;
        ASSERT_TRUE(TMarkdownToc::TryFindHeading(document, QStringLiteral("h-%1").arg(Count - 1), heading));
        // Child 0 is the marker paragraph, so the headings are children 1 to Count and the last
        // one is at index Count.
        EXPECT_EQ(heading, dynamic_pointer_cast<IMarkdownHeading>(document->GetChild(Count)));

        IMarkdownNodePtr list;
        ASSERT_TRUE(TryGetTocList(document->GetChild(0), list));
        EXPECT_EQ(list->GetChildCount(), Count);
        // Released inside the lambda, so that freeing the tree also runs on the small stack.
        document.reset();
    });
}

// Heading nodes made in code may climb past level six, one level per heading; the table of contents,
// the generated list and their release must all cope without recursing.
TEST(TocScaleTest, DeeplyNestedEntriesDoNotRecurse) {
    constexpr int Depth = 10000;
    OnSmallStack([&] {
        auto document = MakeNode<TMarkdownDocumentNode>();
        auto marker = MakeNode<TMarkdownAstNode>(K::Paragraph);
        marker->AddChild(MakeNode<TMarkdownTextNode>(K::Text, "[TOC]"));
        document->AddChild(marker);
        // Each heading is one level deeper than the one before, so each entry becomes the only
        // child of the previous one and the tree is a chain of 10000.
        for (int level = 1; level <= Depth; ++level) {
            auto heading = MakeNode<TMarkdownHeadingNode>(level);
            heading->AddChild(MakeNode<TMarkdownTextNode>(K::Text, "h"));
            document->AddChild(heading);
        }

        IMarkdownTocPtr toc = TMarkdownToc::FromDocument(document);
        int depth = 0;
        ForEachEntry(toc, [&](const IMarkdownTocEntryPtr&, int d) { depth = std::max(depth, d); });
        EXPECT_EQ(depth, Depth - 1);
        // Frees the chain of entries here on the small stack, where one nested destructor call per
        // level could overflow.
        toc.reset();

        // This document was not parsed, so the marker has no list until the processor is run by
        // hand.
        TTocMarkerProcessor().Process(document);
        IMarkdownNodePtr list;
        ASSERT_TRUE(TryGetTocList(marker, list));
        int lists = 0;
        for (IMarkdownNodePtr node = list; node; ++lists) {
            // List > ListItem > (Paragraph, List)
            const IMarkdownNodePtr item = node->GetChild(0);
            // The last item has no nested list, only its paragraph, and that ends the loop; each
            // round counts one list.
            node = item->GetChildCount() > 1 ? item->GetChild(1) : nullptr;
        }
        EXPECT_EQ(lists, Depth);
        // The marker holds the list and the document holds the marker. Dropping the other two
        // handles first leaves the document as the last owner, so its reset frees the whole nested
        // structure.
        list.reset();
        marker.reset();
        document.reset();
    });
}

} // namespace
