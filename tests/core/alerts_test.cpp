/*
 * Builds small Markdown trees by hand, runs the alert processor over them and checks what became
 * of each block quote. A quote that counts as an alert gets its kind attached as extension data
 * and loses its marker line, while a refused quote keeps its exact shape. TryGetAlertKind reads
 * the attached kind back, and DumpTree turns the quote into a short picture that shows both
 * outcomes. The helpers at the top let a tree be written as one nested expression, without going
 * through the parser. The last case follows an alert through to HTML, which works only if
 * processing comes before rendering.
 */
#include "lumora/core/ast/ast.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/extensions/extensions_alerts.h"
#include "lumora/core/output/html_renderer.h"

#include "tests/support/document_trees.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Lumora;

namespace {

using Lumora::Testing::DumpTree;

using K = TMarkdownNodeKind;
using Children = std::initializer_list<IMarkdownNodePtr>;

// Makes a node of the plain class for the given kind, so it suits kinds whose extra fields do not
// matter to the case at hand. A heading made this way carries no level, which is enough for a
// processor that only looks at the kind.
TNodePtr<TMarkdownAstNode> Node(K kind, Children children = {}) {
    auto node = MakeNode<TMarkdownAstNode>(kind);
    for (const auto& child : children)
        node->AddChild(child);
    return node;
}

IMarkdownNodePtr Txt(const QString& literal) {
    return MakeNode<TMarkdownTextNode>(K::Text, literal);
}

IMarkdownNodePtr Para(Children children) {
    return Node(K::Paragraph, children);
}

// Returns the concrete document pointer, which both the processor and the renderer accept. The
// document shares its children with the caller, so a quote handed in can still be examined after
// the document is gone.
TNodePtr<TMarkdownDocumentNode> Doc(Children children) {
    auto document = MakeNode<TMarkdownDocumentNode>();
    for (const auto& child : children)
        document->AddChild(child);
    return document;
}

TEST(AlertKindTest, KindsMapToKeywordTitleAndClassName) {
    const struct {
        TMarkdownAlertKind Kind;
        const char* Keyword;
        const char* Title;
        const char* ClassName;
    } cases[] = {
        {TMarkdownAlertKind::Note, "NOTE", "Note", "note"},
        {TMarkdownAlertKind::Tip, "TIP", "Tip", "tip"},
        {TMarkdownAlertKind::Important, "IMPORTANT", "Important", "important"},
        {TMarkdownAlertKind::Warning, "WARNING", "Warning", "warning"},
        {TMarkdownAlertKind::Caution, "CAUTION", "Caution", "caution"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlertKindKeyword(c.Kind), c.Keyword);
        EXPECT_EQ(AlertKindTitle(c.Kind), c.Title);
        EXPECT_EQ(AlertKindClassName(c.Kind), c.ClassName);
    }
}

TEST(AlertKindTest, KindsOutsideTheFiveRaise) {
    // The value 5 is outside the named kinds, and its number has to turn up in the message.
    const auto outside = static_cast<TMarkdownAlertKind>(5);
    // Wrapping the three lookups in one function type lets a single loop hold them all to the same
    // error.
    const std::function<QString(TMarkdownAlertKind)> functions[] = {AlertKindKeyword, AlertKindTitle,
                                                                    AlertKindClassName};
    for (const auto& function : functions)
        EXPECT_ERROR_MESSAGE(EMarkdownError, "Unsupported alert kind: 5", function(outside));
}

TEST(AlertKindTest, TryGetAlertKindNeedsAnAlertUnderTheKey) {
    // Shares only the base interface with the alert data, so it can be stored under the alert key
    // without being an alert.
    class TOther : public IInterface {};
    // Starts from a kind other than Note, because a failed lookup is expected to write Note and
    // that would not show otherwise.
    TMarkdownAlertKind kind = TMarkdownAlertKind::Caution;

    EXPECT_FALSE(TryGetAlertKind(nullptr, kind));
    EXPECT_EQ(kind, TMarkdownAlertKind::Note);

    auto quote = Node(K::BlockQuote);
    kind = TMarkdownAlertKind::Caution;
    EXPECT_FALSE(TryGetAlertKind(quote, kind));
    EXPECT_EQ(kind, TMarkdownAlertKind::Note);

    // Finding something under the key is not enough: the stored object must also be an alert, or
    // the lookup fails.
    quote->SetExtensionData("lumora.alert", std::make_shared<TOther>());
    EXPECT_FALSE(TryGetAlertKind(quote, kind));

    quote->SetExtensionData("lumora.alert", std::make_shared<TMarkdownAlert>(TMarkdownAlertKind::Warning));
    EXPECT_TRUE(TryGetAlertKind(quote, kind));
    EXPECT_EQ(kind, TMarkdownAlertKind::Warning);
}

// One row of the marker table. For a quote that is no alert, Kind is Note, since that is the value
// a failed lookup leaves behind.
struct TMarkerCase {
    const char* Name;
    std::function<IMarkdownNodePtr()> BuildQuote;
    bool IsAlert;
    TMarkdownAlertKind Kind;
    // The quote after processing; unchanged when it is no alert.
    const char* Expected;
};

TEST(AlertProcessorTest, RecognisesAMarkerLineAndRemovesIt) {
    using AK = TMarkdownAlertKind;
    const TMarkerCase cases[] = {
        {"marker and soft break removed",
         [] {
             // The break goes together with the marker. Were it left behind, the paragraph would
             // begin with an empty line, as in P[Soft|Use it.].
             return Node(K::BlockQuote, {Para({Txt("[!TIP]"), Node(K::SoftLineBreak), Txt("Use it.")})});
         },
         true, AK::Tip, "Q[P[Use it.]]"},
        {"emptied paragraph removed",
         [] {
             return Node(K::BlockQuote, {Para({Txt("[!WARNING]")}), Para({Txt("Text")})});
         },
         true, AK::Warning, "Q[P[Text]]"},
        {"marker alone leaves an empty quote", [] { return Node(K::BlockQuote, {Para({Txt("[!CAUTION]")})}); }, true,
         AK::Caution, "Q"},
        {"split marker and hard break",
         [] {
             // The marker is recognised across neighbouring text nodes: "[", "!NOTE" and "]" join
             // to "[!NOTE]". Only the hard break that ends this first line is removed, so the soft
             // break between x and y stays.
             return Node(K::BlockQuote, {Para({Txt("["), Txt("!NOTE"), Txt("]"), Node(K::HardLineBreak), Txt("x"),
                                               Node(K::SoftLineBreak), Txt("y")})});
         },
         true, AK::Note, "Q[P[x|Soft|y]]"},
        {"letter case and surrounding blanks", [] { return Node(K::BlockQuote, {Para({Txt(" \t[!iMpOrTaNt]  ")})}); },
         true, AK::Important, "Q"},
        {"words after the marker", [] { return Node(K::BlockQuote, {Para({Txt("[!NOTE] Extra words")})}); }, false,
         AK::Note, "Q[P[[!NOTE] Extra words]]"},
        {"blank inside the brackets", [] { return Node(K::BlockQuote, {Para({Txt("[! NOTE]")})}); }, false, AK::Note,
         "Q[P[[! NOTE]]]"},
        {"unknown or partial keywords",
         [] {
             // The keyword has to match as a whole: NOTES begins with NOTE and is still refused.
             return Node(K::BlockQuote, {Para({Txt("[!NOTES]"), Node(K::SoftLineBreak), Txt("[!]")})});
         },
         false, AK::Note, "Q[P[[!NOTES]|Soft|[!]]]"},
        {"missing closing bracket", [] { return Node(K::BlockQuote, {Para({Txt("[!NOTE")})}); }, false, AK::Note,
         "Q[P[[!NOTE]]"},
        {"marker inside strong", [] { return Node(K::BlockQuote, {Para({Node(K::Strong, {Txt("[!NOTE]")})})}); }, false,
         AK::Note, "Q[P[Strong[[!NOTE]]]]"},
        {"another inline on the marker line",
         [] {
             // No break separates the marker from the code span, so the first line holds more than
             // the marker and the quote stays ordinary.
             return Node(K::BlockQuote, {Para({Txt("[!NOTE]"), MakeNode<TMarkdownTextNode>(K::CodeSpan, "c")})});
         },
         false, AK::Note, "Q[P[[!NOTE]|CodeSpan]]"},
        {"first line empty",
         [] {
             // The leading break makes the first line empty, and a marker on the second line does
             // not count.
             return Node(K::BlockQuote, {Para({Node(K::SoftLineBreak), Txt("[!NOTE]")})});
         },
         false, AK::Note, "Q[P[Soft|[!NOTE]]]"},
        {"first child not a paragraph",
         [] {
             // Only the quote's first child is considered, so the valid marker in the later
             // paragraph has no effect.
             return Node(K::BlockQuote, {Node(K::Heading, {Txt("[!NOTE]")}), Para({Txt("[!NOTE]")})});
         },
         false, AK::Note, "Q[H[[!NOTE]]|P[[!NOTE]]]"},
    };
    for (const auto& c : cases) {
        const IMarkdownNodePtr quote = c.BuildQuote();
        // The temporary document dies at the end of this statement. The quote was changed in place
        // and lives on through the local pointer.
        TAlertDocumentProcessor().Process(Doc({quote}));
        // Left unset on purpose of the contract: the lookup writes the kind on success and on
        // failure alike.
        TMarkdownAlertKind kind;
        EXPECT_EQ(TryGetAlertKind(quote, kind), c.IsAlert) << c.Name;
        EXPECT_EQ(kind, c.Kind) << c.Name;
        // With true as second argument the dump shows text bare, without the "T:" prefix.
        EXPECT_EQ(DumpTree(quote, true), QString::fromUtf8(c.Expected)) << c.Name;
    }
}

TEST(AlertProcessorTest, OnlyTopLevelQuotesBecomeAlerts) {
    const auto marked = [] { return Node(K::BlockQuote, {Para({Txt("[!NOTE]"), Node(K::SoftLineBreak), Txt("x")})}); };
    const IMarkdownNodePtr inItem = marked();
    const IMarkdownNodePtr inQuote = marked();
    // This outer quote is at top level, but its first child is a quote and not a paragraph, so it
    // is no alert either.
    const IMarkdownNodePtr outer = Node(K::BlockQuote, {inQuote});
    const IMarkdownNodePtr first = marked();
    const IMarkdownNodePtr second = marked();
    const auto list = MakeNode<TMarkdownListNode>(false, 1, true);
    list->AddChild(Node(K::ListItem, {inItem}));

    // The two plain alerts stand first and last, which shows that the blocks between them do not
    // stop the scan. The marked paragraph at top level is there as a block that is not a quote.
    TAlertDocumentProcessor().Process(Doc({first, list, outer, Para({Txt("[!NOTE]")}), second}));

    TMarkdownAlertKind kind;
    EXPECT_TRUE(TryGetAlertKind(first, kind));
    EXPECT_TRUE(TryGetAlertKind(second, kind));
    EXPECT_FALSE(TryGetAlertKind(inItem, kind));
    EXPECT_FALSE(TryGetAlertKind(inQuote, kind));
    EXPECT_FALSE(TryGetAlertKind(outer, kind));
    EXPECT_EQ(DumpTree(inItem, true), "Q[P[[!NOTE]|Soft|x]]");
    EXPECT_EQ(DumpTree(outer, true), "Q[Q[P[[!NOTE]|Soft|x]]]");
}

TEST(AlertProcessorTest, ProcessedAlertRendersAsABox) {
    const auto document =
        Doc({Node(K::BlockQuote, {Para({Txt("[!note]")}), Para({Txt("Be "), Node(K::Emphasis, {Txt("careful")})})})});
    TAlertDocumentProcessor().Process(document);
    // The title and the class come from the kind, not from the source: the marker was written
    // "[!note]" and the box still says "Note". The emptied marker paragraph leaves no empty p
    // element behind.
    EXPECT_EQ(TMarkdownHtmlRenderer::RenderDocument(document),
              "<div class=\"markdown-alert markdown-alert-note\">\n<p class=\"markdown-alert-title\">Note</p>\n"
              "<p>Be <em>careful</em></p>\n</div>\n");
}

} // namespace
