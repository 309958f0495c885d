/*
 * Checks how a link address in a Markdown document is sorted into an action and, for links to
 * other Markdown files, resolved to a path and an anchor. One parameterized test runs over a table
 * of addresses, all resolved against the same open document; each row holds the expected outcome
 * and becomes a test of its own, named after its address. A separate test covers the case without
 * an open document.
 */
#include "app/viewer/document_links.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace Vesk {
namespace {

// FileName and Anchor are compared only when Action is OpenMarkdownFile; the other rows leave both
// nullptr. A null Anchor and an empty one differ: "other.md" has none, "a.md#" has an empty one.
struct TLinkCase {
    const char* Url;
    TVeskLinkAction Action;
    const char* FileName; // for OpenMarkdownFile
    const char* Anchor;   // nullptr: no anchor
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it a failing case would be shown as raw bytes.
void PrintTo(const TLinkCase& c, std::ostream* out) {
    *out << '"' << c.Url << '"';
}

// The case's number and its address with every character but letters and digits as "_", e.g.
// "5_javascript_alert_1_".
std::string CaseName(const ::testing::TestParamInfo<TLinkCase>& info) {
    // The index keeps names unique when two addresses differ only in replaced characters, and
    // tells the empty address apart as "23_".
    std::string name = std::to_string(info.index) + '_';
    // isalnum is undefined for negative values, which the bytes of a non-ASCII address would be
    // where char is signed.
    for (const char* c = info.param.Url; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class DocumentLinkTest : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(DocumentLinkTest, ClassifiesAndResolves) {
    const TLinkCase& c = GetParam();
    // The test creates neither this file nor the link targets. Relative links start from its
    // folder: "../up.md#intro" goes up from /docs/guide and gives /docs/up.md.
    const TVeskLinkTarget target = ResolveDocumentLink(QString::fromUtf8(c.Url), QStringLiteral("/docs/guide/open.md"));
    EXPECT_EQ(target.Action, c.Action);
    if (c.Action == TVeskLinkAction::OpenMarkdownFile) {
        EXPECT_EQ(target.FileName, QString::fromUtf8(c.FileName));
        EXPECT_EQ(target.HasAnchor, c.Anchor != nullptr);
        if (c.Anchor) {
            EXPECT_EQ(target.Anchor, QString::fromUtf8(c.Anchor));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, DocumentLinkTest,
    ::testing::Values(TLinkCase{"http://example.org", TVeskLinkAction::OpenExternal, nullptr, nullptr},
                      TLinkCase{"HTTPS://example.org/x.md", TVeskLinkAction::OpenExternal, nullptr, nullptr},
                      TLinkCase{"MailTo:a@example.org", TVeskLinkAction::OpenExternal, nullptr, nullptr},
                      TLinkCase{"#heading", TVeskLinkAction::None, nullptr, nullptr},
                      // Other schemes and drive letters never reach the desktop nor the file system.
                      TLinkCase{"file:///etc/passwd.md", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"javascript:alert(1)", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"ftp://host/a.md", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"C:/notes/a.md", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"c:\\notes\\a.md", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"other.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/other.md", nullptr},
                      TLinkCase{"Other.MarkDown", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/Other.MarkDown",
                                nullptr},
                      TLinkCase{"../up.md#intro", TVeskLinkAction::OpenMarkdownFile, "/docs/up.md", "intro"},
                      // Only the first "#" splits; the anchor keeps the rest.
                      TLinkCase{"a.md#x#y", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/a.md", "x#y"},
                      TLinkCase{"a.md#", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/a.md", ""},
                      // Percent escapes are decoded, a plus stays a plus.
                      TLinkCase{"my%20file.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/my file.md", nullptr},
                      TLinkCase{"c++.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/c++.md", nullptr},
                      TLinkCase{"%C3%BCber.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/über.md", nullptr},
                      TLinkCase{"sub\\deep.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/sub/deep.md", nullptr},
                      TLinkCase{"./sub/../same.md", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/same.md", nullptr},
                      // The extension is judged after decoding and without the anchor.
                      TLinkCase{"notes.txt", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"notes.txt#a.md", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"image.md.png", TVeskLinkAction::Ignore, nullptr, nullptr},
                      TLinkCase{"a%2Emd", TVeskLinkAction::OpenMarkdownFile, "/docs/guide/a.md", nullptr},
                      TLinkCase{"", TVeskLinkAction::Ignore, nullptr, nullptr}),
    CaseName);

// "other.md" opens a file in the table above; with no document name there is no folder to start
// from, so it is ignored. An https address needs no folder and stays external.
TEST(DocumentLinkRules, FileLinksNeedAnOpenDocument) {
    EXPECT_EQ(ResolveDocumentLink(QStringLiteral("other.md"), QString()).Action, TVeskLinkAction::Ignore);
    EXPECT_EQ(ResolveDocumentLink(QStringLiteral("https://example.org"), QString()).Action,
              TVeskLinkAction::OpenExternal);
}

} // namespace
} // namespace Vesk
