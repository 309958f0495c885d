/*
 * Checks the hand-written matchers for HTML tags and angle autolinks against regular expressions
 * that serve as the oracle. Seeded random strings and fixed edge cases go through both sides,
 * which must report the same match length, with 0 for no match. The same strings then test the
 * callers' view: whether a line starts an HTML block, and whether text without its brackets is an
 * autolink. Unpaired surrogates, which the generated strings never hold, have a test of their own
 * with expected results written out.
 */
#include "tests/support/qt_printers.h"

#include "lumora/core/parser/html_blocks.h"
#include "lumora/core/parser/html_syntax.h"
#include "lumora/core/parser/link_syntax.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

using namespace Lumora;

namespace {

// The grammar of tags and angle autolinks written as regular expressions: the hand matchers must agree with
// them on every string. "\s" is ASCII white space here, vertical tab and form feed included.
const QString TagPattern = QStringLiteral(
    "(?:<[A-Za-z][A-Za-z0-9-]*(?:\\s+[a-zA-Z_:][a-zA-Z0-9:._-]*(?:\\s*=\\s*(?:[^\"'=<>`\\x00-\\x20]+|'[^']*'|\"[^\"]*"
    "\"))?)*\\s*/?>|</[A-Za-z][A-Za-z0-9-]*\\s*>)");
// The scheme is a letter and 1 to 31 more characters, so 2 to 32 in all: "<a:x>" fails, while
// "<ab:>" matches with nothing after the colon.
const QString UriPattern = QStringLiteral("<[A-Za-z][A-Za-z0-9.+-]{1,31}:[^<>\\x00-\\x20]*>");
// Each domain label is 1 to 63 characters (1 + 61 + 1) and has a letter or digit at both ends. One
// label is enough, so "<a@b>" matches.
const QString EmailPattern =
    QStringLiteral("<[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\\.[a-zA-Z0-9](?:"
                   "[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*>");

qsizetype OracleLength(const QRegularExpression& pattern, const QString& text) {
    // Anchored, because a plain search would find the tag inside "<<a>" and report 3 where a
    // matcher asked about position 0 must say 0.
    const QRegularExpressionMatch match =
        pattern.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// Strings made mostly of the characters the grammars turn on, so that most prefixes are near misses.
std::vector<QString> NearMisses(const std::vector<QString>& starts, const std::vector<QString>& pieces, int count) {
    // A fixed seed gives the same strings on every run, so a failure can be repeated.
    std::mt19937 random(51);
    std::vector<QString> texts;
    for (int i = 0; i < count; ++i) {
        QString text = starts[random() % starts.size()];
        const int length = static_cast<int>(random() % 12);
        for (int j = 0; j < length; ++j)
            text += pieces[random() % pieces.size()];
        texts.push_back(text);
    }
    return texts;
}

TEST(HtmlSyntaxTest, TagsMatchAsTheirGrammarSays) {
    const QRegularExpression pattern(TagPattern);
    // The outer group in TagPattern makes "^" and "$" bind to both the opening and the closing
    // form.
    const QRegularExpression linePattern(QStringLiteral("^") + TagPattern + QStringLiteral("\\s*$"));
    ASSERT_TRUE(pattern.isValid());
    const std::vector<QString> pieces = {
        "a",  "Z",  "9", "-", "_", ":",   ".",  "=",    "'",  "\"", "`",    " ",    "\t",    "\n",
        "\v", "\f", "/", ">", "<", "x=y", " b", "='v'", "\r", "é",  "\x01", "\x7f", "\"q\"", u"\U0001F600"_qs};
    // These starts and pieces spell no block element's name such as "div". The line check below
    // relies on that, since its pattern knows nothing of such names.
    std::vector<QString> texts = NearMisses({"<", "</", "<a", "<a ", "</b", "<x-1 c"}, pieces, 40000);
    for (const char* fixed : {"<a>",
                              "<a/>",
                              "<a />",
                              "<a b>",
                              "<a b=c>",
                              "<a b = 'c' d=\"e\"/>",
                              "<a b=c/>",
                              "<a b=c/d>",
                              "<a b='>'>",
                              "<a b= >",
                              "<a b=>",
                              "<a b='c'd>",
                              "<a\n b\n=\n'c\nd'\n>",
                              "</a >",
                              "</a b>",
                              "<1a>",
                              "<a\v\fb>",
                              "< a>",
                              "<a b=c\x01>",
                              "<a :_.-9>"})
        texts.push_back(QString::fromUtf8(fixed));
    int matched = 0;
    THtmlBlockScanner blocks;
    for (const QString& text : texts) {
        const qsizetype expected = OracleLength(pattern, text);
        ASSERT_EQ(MatchHtmlTag(text, 0), expected) << text.toStdString();
        // Inside a text too: the match starts where it is asked to.
        ASSERT_EQ(MatchHtmlTag(QStringLiteral("x") + text, 1), expected) << text.toStdString();
        matched += expected > 0;
        // A line that is one tag (no block element's) starts an HTML block that may not interrupt a paragraph.
        THtmlBlockKind kind{};
        const bool startsBlock = blocks.TryMatchStart(text, true, kind) && kind == THtmlBlockKind::CompleteTag;
        ASSERT_EQ(startsBlock, linePattern.match(text).hasMatch()) << text.toStdString();
        // The kind still holds the previous call's value here, so it may be read only after a call
        // that returned true.
        ASSERT_FALSE(blocks.TryMatchStart(text, false, kind) && kind == THtmlBlockKind::CompleteTag);
    }
    EXPECT_GT(matched, 1000) << "the strings reach the matches, not only the misses";
}

TEST(HtmlSyntaxTest, AngleAutolinksMatchAsTheirGrammarSays) {
    const QRegularExpression uri(UriPattern);
    const QRegularExpression email(EmailPattern);
    // The 16-letter piece lets random strings cross the length limits: two after "<a" make a
    // 33-character scheme, four after "<a@" a 64-character label.
    const std::vector<QString> pieces = {"a", "Z", "9", ".", "+", "-",    ":", "@",   ">",  "<",
                                         " ", "/", "!", "_", "é", "\x01", "~", "x.y", "-z", "bcdefghijklmnopq"};
    std::vector<QString> texts = NearMisses({"<", "<a", "<h:", "<ab:", "<a@", "<x.y@z", "<a.b@c"}, pieces, 40000);
    const QString longScheme = QStringLiteral("<a") + QString(31, u'b') + QStringLiteral(":x>");
    const QString longLabel = QStringLiteral("<a@") + QString(63, u'b') + QStringLiteral(".c>");
    // The first two texts sit exactly on a limit, 32 for the scheme and 63 for the label; each
    // inserted "b" goes one over and must fail.
    for (const QString& edge :
         {longScheme, QString(longScheme).insert(2, u'b'), longLabel, QString(longLabel).insert(3, u'b'),
          QStringLiteral("<a@b-.c>"), QStringLiteral("<a@-b>"), QStringLiteral("<a@b..c>"), QStringLiteral("<a@b.>"),
          QStringLiteral("<ab:é\U0001F600>")})
        texts.push_back(edge);
    int matched = 0;
    for (const QString& text : texts) {
        const qsizetype expectedUri = OracleLength(uri, text);
        const qsizetype expectedEmail = OracleLength(email, text);
        ASSERT_EQ(MatchUriAutolink(text, 0), expectedUri) << text.toStdString();
        ASSERT_EQ(MatchEmailAutolink(text, 0), expectedEmail) << text.toStdString();
        matched += expectedUri > 0 || expectedEmail > 0;
        if (text.size() >= 2 && text.back() == u'>') {
            // The match must cover the whole string: in "<ab:c>d>" it has length 6 of 8, so
            // "ab:c>d" is no autolink text.
            ASSERT_EQ(IsAngleAutolinkText(text.mid(1, text.size() - 2)),
                      expectedUri == text.size() || expectedEmail == text.size())
                << text.toStdString();
        }
    }
    EXPECT_GT(matched, 1000);
}

// Text that is not valid UTF-16 is no tag line and no autolink text, as a whole; inside a paragraph the
// matchers read its units as any other characters.
TEST(HtmlSyntaxTest, UnpairedSurrogatesMakeNoTagLineAndNoAutolinkText) {
    const QChar lone(char16_t(0xD800));
    THtmlBlockScanner blocks;
    THtmlBlockKind kind{};
    const QString line = QStringLiteral("<a title='") + lone + QStringLiteral("'>");
    EXPECT_FALSE(blocks.TryMatchStart(line, true, kind) && kind == THtmlBlockKind::CompleteTag);
    EXPECT_EQ(MatchHtmlTag(line, 0), line.size());
    EXPECT_FALSE(IsAngleAutolinkText(QStringLiteral("ab:") + lone));
    EXPECT_TRUE(IsAngleAutolinkText(QStringLiteral("ab:") + QString(u"\U0001F600"_qs)));
    EXPECT_TRUE(HasUnpairedSurrogate(QString(lone)));
    // Dropping the first unit leaves the low half alone, so both halves are tried unpaired.
    EXPECT_TRUE(HasUnpairedSurrogate(QString(u"\U0001F600"_qs).mid(1)));
    EXPECT_FALSE(HasUnpairedSurrogate(u"x\U0001F600y"_qs));
}

} // namespace
