#include "lumora/core/base/defines.h"
#include "lumora/core/text/url_safety.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Lumora;

namespace {

QString Blanks(int count) {
    return QString(count, u' ');
}

TEST(UrlSafetyTest, IsDangerousIgnoresCaseAndBlanksInThePrefix) {
    struct TCase {
        QString Url;
        bool Dangerous;
    };
    const TCase cases[] = {
        {" javascript:alert(1)", true},
        {"JaVaScRiPt:x", true},
        {"java\tscript:x", true},
        {"\njavascript:x", true},
        {"Java Script:x", true},
        {QStringLiteral("java") + QChar(0) + QStringLiteral("script:x"), true}, // a control character is a blank
        {"vbscript:x", true},
        {"FILE:///c:/x", true},
        {"data:text/html,x", true},
        {"data:image/svg+xml,x", true},
        {"data:,x", true},
        // blanks do not count towards the prefix that is compared
        {"javascript" + Blanks(30) + ":x", true},
        {Blanks(40) + "d a t a : t e x t / h t m l", true},
        {"data:image/png;base64,AAAA", false},
        {"DATA:IMAGE/WEBP,x", false},
        {"data:image/gif,x", false},
        {"data:image/jpeg,x", false},
        {"page.html", false},
        {"", false},
        {"javascript", false},
        {"xjavascript:x", false},
        // only U+0020 and below are blanks
        {QChar(0xA0) + QStringLiteral("javascript:x"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TMarkdownUrlSafety::IsDangerous(c.Url), c.Dangerous) << c.Url.toStdString();
}

TEST(UrlSafetyTest, SanitizedEmptiesOnlyDangerousUrls) {
    EXPECT_EQ(TMarkdownUrlSafety::Sanitized(" javascript:alert(1)"), QString());
    EXPECT_EQ(TMarkdownUrlSafety::Sanitized("data:text/html,x"), QString());
    // a safe URL comes back exactly as given, blanks included
    EXPECT_EQ(TMarkdownUrlSafety::Sanitized(" page one.html "), " page one.html ");
    EXPECT_EQ(TMarkdownUrlSafety::Sanitized("data:image/png;base64,AAAA"), "data:image/png;base64,AAAA");
    EXPECT_EQ(TMarkdownUrlSafety::Sanitized(""), "");
}

TEST(UrlSafetyTest, IsAllowedChecksTheSchemeAgainstTheList) {
    struct TCase {
        QString Url;
        QStringList Allowed;
        bool Expected;
    };
    const TCase cases[] = {
        // protocol-relative URLs count as https, with either kind of slash
        {"//cdn/x.js", {"https"}, true},
        {"//cdn/x.js", {"http"}, false},
        {" //cdn/x.js", {"http"}, false},
        {"\\\\cdn\\x.js", {"https"}, true},
        {"/\\cdn", {"http"}, false},
        // no scheme: always allowed
        {"page.html", {}, true},
        {"#top", {}, true},
        {"?a=b", {}, true},
        {"/path", {}, true},
        {":x", {}, true},
        {"1ab:x", {}, true},    // not a scheme name
        {"page?a:b", {}, true}, // "?" ends the scheme before the colon
        {"dir/a:b", {}, true},  // so does a slash
        {"dir#a:b", {}, true},  // and "#"
        {"", {}, true},
        // a scheme must be listed
        {"mailto:a", {}, false},
        {"mailto:a", {"mailto"}, true},
        {"MailTo:a", {"MAILTO"}, true},
        {"https://x", {"http"}, false},
        {"https://x", {"http", "https"}, true},
        {"https://x", {"  HTTPS:: "}, true}, // list entries are normalised
        {"ht tp://x", {"http"}, true},       // blanks inside the scheme are skipped
        {"C:\\dir\\file", {}, false},
        {"C:\\dir\\file", {"c"}, true},
        {"web+cal:x", {"web+cal"}, true},
        // a dangerous URL is never allowed
        {"javascript:x", {"javascript"}, false},
        {"data:text/html,x", {"data"}, false},
        {"data:image/png,x", {"data"}, true},
        {"data:image/png,x", {}, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TMarkdownUrlSafety::IsAllowed(c.Url, c.Allowed), c.Expected)
            << c.Url.toStdString() << " with [" << c.Allowed.join(", ").toStdString() << "]";
}

TEST(UrlSafetyTest, NormalizedSchemeTrimsDropsColonsAndLowerCases) {
    const std::pair<QString, QString> cases[] = {
        {"  HTTPS:: ", "https"}, {"http", "http"}, {"Web+Cal:", "web+cal"}, {"a.b-c9", "a.b-c9"}, {"\tx\n", "x"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(TMarkdownUrlSafety::NormalizedScheme(input), expected) << input.toStdString();
}

TEST(UrlSafetyTest, NormalizedSchemeRejectsInvalidNamesQuotingTheInputAsGiven) {
    const QString inputs[] = {
        "1ftp",
        "",
        "we b",
        "::",
        " : ",
        "http :",   // blanks go before the colons do, so this one keeps its blank
        "  1ftp: ", // the message shows the input, not the normalised name
        "%d",       // and does not format it again
        QStringLiteral("\u00E9t\u00E9"),
    };
    for (const QString& input : inputs) {
        EXPECT_ERROR_MESSAGE(EMarkdownError, "Invalid URL scheme name: \"" + input + "\"",
                             TMarkdownUrlSafety::NormalizedScheme(input));
    }
}

} // namespace
