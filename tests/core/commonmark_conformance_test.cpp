// Every example of the CommonMark 0.31.2 examples through the CommonMark dialect (raw HTML kept), compared
// after a small HTML normalisation, against the checked-in list of expected failures.
//
// The examples come from commonmark_examples.h. With LUMORA_WRITE_EXPECTED_FAILURES=path the test writes the
// list of the current failures there instead of failing (scripts/update_expected_failures.sh does that).
#include "lumora/core/facade/markdown.h"
#include "tests/support/commonmark_examples.h"
#include "tests/support/test_files.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <vector>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// --- HTML normalisation -----------------------------------------------------------------------------------
//
// Two renderings count as equal when they differ only in the order of a tag's attributes, in blanks inside
// tags, or in runs of white space that stand alone between a block-level tag and its neighbour. Everything
// else counts: white space inside text, white space between two inline tags, and anything inside <pre>,
// <script>, <style> and <textarea>.

struct THtmlToken {
    enum class EType { Text, Tag, Opaque } Type = EType::Text;
    QString Text;
    QString Name; // lower case, tags only
    bool Closing = false;
    bool SelfClosing = false;
};

bool IsHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiAlnum(QChar c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool IsBlockElement(const QString& lowerName) {
    static const QSet<QString> names = {
        "address", "article", "aside",  "blockquote", "body",     "caption", "center",   "col",      "colgroup",
        "dd",      "details", "dialog", "dir",        "div",      "dl",      "dt",       "fieldset", "figcaption",
        "figure",  "footer",  "form",   "frame",      "frameset", "h1",      "h2",       "h3",       "h4",
        "h5",      "h6",      "head",   "header",     "hr",       "html",    "iframe",   "legend",   "li",
        "link",    "main",    "menu",   "menuitem",   "meta",     "nav",     "noframes", "ol",       "optgroup",
        "option",  "p",       "param",  "pre",        "section",  "source",  "summary",  "table",    "tbody",
        "td",      "tfoot",   "th",     "thead",      "title",    "tr",      "track",    "ul"};
    return names.contains(lowerName);
}

// Elements whose content is kept exactly as written.
bool IsVerbatimElement(const QString& lowerName) {
    return lowerName == u"pre" || lowerName == u"script" || lowerName == u"style" || lowerName == u"textarea";
}

int SkipSpaces(const QString& s, int p) {
    while (p < s.size() && IsHtmlSpace(s[p]))
        ++p;
    return p;
}

// Scans a start or end tag at s[i] == '<'. Returns the tag's length, or 0 when no tag starts there (the '<'
// is then text). The token gets the tag rewritten with single blanks and its attributes sorted by name; each
// attribute keeps its value and quoting as written.
int ScanTag(const QString& s, int i, THtmlToken& token) {
    const int n = s.size();
    int p = i + 1;
    const bool closing = p < n && s[p] == u'/';
    if (closing)
        ++p;
    if (p >= n || !IsAsciiLetter(s[p]))
        return 0;
    const int nameStart = p;
    while (p < n && (IsAsciiAlnum(s[p]) || s[p] == u'-'))
        ++p;
    const QString name = s.mid(nameStart, p - nameStart);
    token = THtmlToken{THtmlToken::EType::Tag, {}, name.toLower(), closing, false};
    if (closing) {
        p = SkipSpaces(s, p);
        if (p >= n || s[p] != u'>')
            return 0;
        token.Text = QStringLiteral("</") + name + u'>';
        return p + 1 - i;
    }
    QStringList attributes;
    for (;;) {
        const int spaceStart = p;
        p = SkipSpaces(s, p);
        if (p >= n)
            return 0;
        if (s[p] == u'>') {
            ++p;
            break;
        }
        if (s[p] == u'/' && p + 1 < n && s[p + 1] == u'>') {
            token.SelfClosing = true;
            p += 2;
            break;
        }
        if (p == spaceStart || !(IsAsciiLetter(s[p]) || s[p] == u'_' || s[p] == u':'))
            return 0;
        const int attributeStart = p;
        while (p < n && (IsAsciiAlnum(s[p]) || s[p] == u'_' || s[p] == u'.' || s[p] == u':' || s[p] == u'-'))
            ++p;
        QString attribute = s.mid(attributeStart, p - attributeStart);
        const int afterName = p;
        p = SkipSpaces(s, p);
        if (p < n && s[p] == u'=') {
            p = SkipSpaces(s, p + 1);
            if (p >= n)
                return 0;
            if (s[p] == u'"' || s[p] == u'\'') {
                const int close = s.indexOf(s[p], p + 1);
                if (close < 0)
                    return 0;
                attribute += u'=' + s.mid(p, close + 1 - p);
                p = close + 1;
            } else {
                const int valueStart = p;
                while (p < n && !IsHtmlSpace(s[p]) && !QStringLiteral("\"'=<>`").contains(s[p]))
                    ++p;
                if (p == valueStart)
                    return 0;
                attribute += u'=' + s.mid(valueStart, p - valueStart);
            }
        } else {
            p = afterName;
        }
        attributes << attribute;
    }
    auto attributeName = [](const QString& attribute) { return attribute.section(u'=', 0, 0).toLower(); };
    std::stable_sort(attributes.begin(), attributes.end(),
                     [&](const QString& a, const QString& b) { return attributeName(a) < attributeName(b); });
    token.Text = u'<' + name;
    for (const QString& attribute : attributes)
        token.Text += u' ' + attribute;
    token.Text += token.SelfClosing ? QStringLiteral(" />") : QStringLiteral(">");
    return p - i;
}

// Comments, processing instructions, declarations and CDATA sections are kept whole. Returns the length,
// or 0 when none starts at s[i] == '<' or it is not closed.
int ScanOpaque(const QString& s, int i) {
    auto until = [&](int from, const QString& terminator) {
        const int end = s.indexOf(terminator, from);
        return end < 0 ? 0 : end + static_cast<int>(terminator.size()) - i;
    };
    if (s.mid(i, 4) == u"<!--")
        return until(i + 2, QStringLiteral("-->")); // "<!-->" and "<!--->" are whole comments
    if (s.mid(i, 9) == u"<![CDATA[")
        return until(i + 9, QStringLiteral("]]>"));
    if (s.mid(i, 2) == u"<?")
        return until(i + 2, QStringLiteral("?>"));
    if (s.mid(i, 2) == u"<!" && i + 2 < s.size() && IsAsciiLetter(s[i + 2]))
        return until(i + 2, QStringLiteral(">"));
    return 0;
}

std::vector<THtmlToken> TokenizeHtml(const QString& html) {
    std::vector<THtmlToken> tokens;
    QString text;
    auto flushText = [&] {
        if (!text.isEmpty())
            tokens.push_back(THtmlToken{THtmlToken::EType::Text, text, {}, false, false});
        text.clear();
    };
    for (int i = 0; i < html.size();) {
        if (html[i] == u'<') {
            THtmlToken tag;
            if (const int length = ScanOpaque(html, i)) {
                flushText();
                tokens.push_back(THtmlToken{THtmlToken::EType::Opaque, html.mid(i, length), {}, false, false});
                i += length;
                continue;
            }
            if (const int length = ScanTag(html, i, tag)) {
                flushText();
                tokens.push_back(tag);
                i += length;
                continue;
            }
        }
        text += html[i++];
    }
    flushText();
    return tokens;
}

bool IsBlank(const QString& text) {
    return std::all_of(text.begin(), text.end(), IsHtmlSpace);
}

QString NormalizeHtml(const QString& html) {
    const std::vector<THtmlToken> tokens = TokenizeHtml(html);
    auto isBlockTag = [&](size_t index) {
        return index < tokens.size() && tokens[index].Type == THtmlToken::EType::Tag &&
               IsBlockElement(tokens[index].Name);
    };
    QString out;
    int verbatimDepth = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const THtmlToken& token = tokens[k];
        if (token.Type == THtmlToken::EType::Text) {
            const bool atEdge = k == 0 || k + 1 == tokens.size();
            if (verbatimDepth == 0 && IsBlank(token.Text) && (atEdge || isBlockTag(k - 1) || isBlockTag(k + 1)))
                continue;
        } else if (token.Type == THtmlToken::EType::Tag && IsVerbatimElement(token.Name) && !token.SelfClosing) {
            verbatimDepth = token.Closing ? std::max(0, verbatimDepth - 1) : verbatimDepth + 1;
        }
        out += token.Text;
    }
    return out;
}

// --- The list of expected failures -------------------------------------------------------------------------
//
// One example a line, "NUMBER  reason"; blank lines and lines starting with '#' are skipped.

const QString ExpectedFailuresPath =
    QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/commonmark_expected_failures.txt");
const QString GfmExpectedFailuresPath = QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/gfm_expected_failures.txt");

struct TExpectedFailures {
    std::map<int, QString> Reasons;
    QStringList Errors; // one per malformed or repeated line
};

TExpectedFailures ParseExpectedFailures(const QString& text) {
    static const QRegularExpression entry(QStringLiteral("^(\\d+)\\s+(\\S.*?)\\s*$"));
    TExpectedFailures list;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QRegularExpressionMatch match = entry.match(line);
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (!match.hasMatch())
            list.Errors << where + QStringLiteral("expected \"NUMBER  reason\": ") + line;
        else if (!list.Reasons.emplace(match.captured(1).toInt(), match.captured(2)).second)
            list.Errors << where + QStringLiteral("example %1 is listed twice").arg(match.captured(1));
    }
    return list;
}

// Reasons of examples that still fail are kept; new failures get "<placeholder>: <section>".
QString FormatExpectedFailures(const std::vector<const TExample*>& failures, const std::map<int, QString>& kept,
                               const QString& placeholder, const QString& suite) {
    QString text = QStringLiteral(
        "# %1 examples that are known to fail, one a line: NUMBER  reason\n"
        "# Regenerate with scripts/update_expected_failures.sh after parser or renderer changes; it keeps the\n"
        "# reasons of examples that still fail and writes a placeholder for new ones.\n");
    text = text.arg(suite);
    for (const TExample* example : failures) {
        const auto found = kept.find(example->Number);
        const QString reason =
            found != kept.end() ? found->second : placeholder + QStringLiteral(": ") + example->Section;
        text += QStringLiteral("%1  %2\n").arg(example->Number).arg(reason);
    }
    return text;
}

// --- Tests --------------------------------------------------------------------------------------------------

TEST(CommonMarkHtmlNormalizer, EqualOnlyWhereTheRenderingCannotDiffer) {
    struct TCase {
        const char* A;
        const char* B;
        bool Equal;
    };
    const TCase cases[] = {
        // attribute order and blanks inside a tag
        {"<a title=\"t\" href=\"/u\">x</a>", "<a href=\"/u\" title=\"t\">x</a>", true},
        {"<img  src=\"a\"   alt=\"b\"/>", "<img alt=\"b\" src=\"a\" />", true},
        {"<a href=\"/u\">x</a>", "<a href=\"/v\">x</a>", false},
        // white space standing alone next to a block-level tag
        {"<ul>\n<li>a</li>\n</ul>\n", "<ul><li>a</li></ul>", true},
        {"<blockquote>\n<p>a</p>\n</blockquote>", "<blockquote><p>a</p></blockquote>", true},
        {"<pre>x</pre>\n<p>y</p>", "<pre>x</pre><p>y</p>", true},
        // white space in text or between inline tags counts
        {"<p>foo  </p>", "<p>foo</p>", false},
        {"<p><em>a</em> <em>b</em></p>", "<p><em>a</em><em>b</em></p>", false},
        {"<li>foo\n<ul>", "<li>foo<ul>", false},
        // nothing inside <pre> is touched, not even white space alone between tags
        {"<pre><code>a\n</code></pre>", "<pre><code>a</code></pre>", false},
        {"<pre><code>\n</code></pre>", "<pre><code></code></pre>", false},
        {"<pre>\n<b>x</b>\n</pre>", "<pre><b>x</b></pre>", false},
        // a '<' that starts no tag is text
        {"<p>a < b</p>\n", "<p>a < b</p>", true},
        {"<p>a < b</p>", "<p>a  < b</p>", false},
        // comments are kept whole
        {"<!-- a  b -->\n<p>x</p>", "<!-- a  b --><p>x</p>", true},
        {"<!-- a  b -->", "<!-- a b -->", false},
    };
    for (const TCase& c : cases) {
        const QString a = NormalizeHtml(QString::fromUtf8(c.A));
        const QString b = NormalizeHtml(QString::fromUtf8(c.B));
        EXPECT_EQ(a == b, c.Equal) << c.A << "  vs  " << c.B << "\n  -> " << Utf8(a) << "\n  -> " << Utf8(b);
    }
}

TEST(CommonMarkExpectedFailures, ParsesEntriesAndReportsBadLines) {
    const TExpectedFailures list = ParseExpectedFailures(QStringLiteral("# comment\n"
                                                                        "\n"
                                                                        "12  tabs in list items  \n"
                                                                        "7\treason with\ttab\n"
                                                                        "13\n"
                                                                        "x1  not a number\n"
                                                                        "12  again\n"));
    EXPECT_EQ(list.Reasons, (std::map<int, QString>{{7, "reason with\ttab"}, {12, "tabs in list items"}}));
    ASSERT_EQ(list.Errors.size(), 3);
    EXPECT_TRUE(list.Errors[0].startsWith("line 5:")) << Utf8(list.Errors[0]);
    EXPECT_TRUE(list.Errors[1].startsWith("line 6:")) << Utf8(list.Errors[1]);
    EXPECT_TRUE(list.Errors[2].contains("listed twice")) << Utf8(list.Errors[2]);
}

// Both sources must give the same examples, or results would depend on which one a machine has.
TEST(CommonMarkExamples, SpecTextAgreesWithTheJsonCopy) {
    QString note;
    const std::vector<TExample> fromText = ExamplesFromNpmInstall(note);
    const std::vector<TExample> fromJson = ExamplesFromJson(ReadFile(JsonCopyPath));
    if (fromText.empty() || fromJson.empty())
        GTEST_SKIP() << "needs both " << Utf8(SpecTextPath) << " (run ./test.sh with npm installed) and "
                     << Utf8(JsonCopyPath);
    ASSERT_EQ(fromText.size(), fromJson.size());
    for (size_t i = 0; i < fromText.size(); ++i) {
        EXPECT_EQ(fromText[i].Number, fromJson[i].Number);
        EXPECT_EQ(fromText[i].Section, fromJson[i].Section) << "example " << fromJson[i].Number;
        EXPECT_EQ(fromText[i].Markdown, fromJson[i].Markdown) << "example " << fromJson[i].Number;
        EXPECT_EQ(fromText[i].Html, fromJson[i].Html) << "example " << fromJson[i].Number;
    }
}

// Runs every example through ToUnsafeHtml of the dialect and fails on those that are not on the list.
// With the named environment variable set, writes the list of current failures there instead.
void RunConformance(const std::vector<TExample>& examples, TMarkdownDialect dialect, const QString& listPath,
                    const char* writeVariable, const QString& suite) {
    QFile listFile(listPath);
    const bool haveList = listFile.open(QIODevice::ReadOnly);
    const TExpectedFailures expected = ParseExpectedFailures(haveList ? QString::fromUtf8(listFile.readAll()) : "");
    for (const QString& error : expected.Errors)
        ADD_FAILURE() << Utf8(listPath) << ' ' << Utf8(error);

    struct TSectionCount {
        QString Section;
        int Passed = 0;
        int Total = 0;
    };
    std::vector<TSectionCount> sections; // in order of first appearance
    QHash<QString, size_t> sectionIndex;
    std::vector<const TExample*> failures;
    std::vector<int> nowPassing;
    std::vector<std::pair<const TExample*, QString>> unexpected; // with the actual HTML
    QSet<int> numbers;
    for (const TExample& example : examples) {
        numbers.insert(example.Number);
        QString actual;
        bool passed = false;
        try {
            actual = TMarkdown::ToUnsafeHtml(example.Markdown, dialect);
            passed = NormalizeHtml(actual) == NormalizeHtml(example.Html);
        } catch (const std::exception& error) {
            actual = QStringLiteral("(threw: %1)").arg(QString::fromUtf8(error.what()));
        }
        if (!sectionIndex.contains(example.Section)) {
            sectionIndex.insert(example.Section, sections.size());
            sections.push_back({example.Section});
        }
        TSectionCount& count = sections[sectionIndex.value(example.Section)];
        ++count.Total;
        const bool listed = expected.Reasons.count(example.Number) != 0;
        if (passed) {
            ++count.Passed;
            if (listed)
                nowPassing.push_back(example.Number);
        } else {
            failures.push_back(&example);
            if (!listed)
                unexpected.emplace_back(&example, actual);
        }
    }
    for (const auto& [number, reason] : expected.Reasons)
        if (!numbers.contains(number))
            ADD_FAILURE() << Utf8(listPath) << ": example " << number << " does not exist";

    for (const TSectionCount& count : sections)
        std::cout << "  " << Utf8(count.Section) << ": " << count.Passed << '/' << count.Total << '\n';
    std::cout << examples.size() - failures.size() << " passed, " << failures.size() << " failed\n";
    if (!nowPassing.empty()) {
        QStringList listed;
        for (int number : nowPassing)
            listed << QString::number(number);
        std::cout << listed.size() << " listed examples now pass: remove from the list: " << Utf8(listed.join(u' '))
                  << '\n';
    }

    if (const char* writePath = std::getenv(writeVariable); writePath && *writePath) {
        const char* reason = std::getenv("LUMORA_EXPECTED_FAILURE_REASON");
        const QString placeholder = reason && *reason ? QString::fromUtf8(reason) : QStringLiteral("not investigated");
        const char* fresh = std::getenv("LUMORA_EXPECTED_FAILURE_FRESH");
        const std::map<int, QString> kept = fresh && *fresh ? std::map<int, QString>() : expected.Reasons;
        QSaveFile out(QString::fromUtf8(writePath));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << "cannot write " << writePath;
        out.write(FormatExpectedFailures(failures, kept, placeholder, suite).toUtf8());
        ASSERT_TRUE(out.commit()) << "cannot write " << writePath;
        std::cout << "wrote " << failures.size() << " expected failures to " << writePath << '\n';
        return;
    }

    if (!haveList && !unexpected.empty())
        std::cout << "no list of expected failures at " << Utf8(listPath)
                  << "; create it with scripts/update_expected_failures.sh\n";
    // Full detail for the first few; a broken renderer should not bury the summary.
    const size_t detailed = 20;
    QStringList others;
    for (size_t i = 0; i < unexpected.size(); ++i) {
        const auto& [example, actual] = unexpected[i];
        if (i >= detailed) {
            others << QString::number(example->Number);
            continue;
        }
        auto block = [](const char* title, const QString& text) {
            return "--- " + std::string(title) + '\n' + Utf8(text) + (text.endsWith(u'\n') ? "" : "\n");
        };
        ADD_FAILURE() << "example " << example->Number << " (" << Utf8(example->Section) << ") fails\n"
                      << block("markdown", example->Markdown) << block("expected", example->Html)
                      << block("actual", actual) << block("normalised expected", NormalizeHtml(example->Html))
                      << block("normalised actual", NormalizeHtml(actual));
    }
    if (!others.isEmpty())
        ADD_FAILURE() << others.size() << " more unexpected failures: " << Utf8(others.join(u' '));
}

TEST(CommonMarkConformance, ExamplesPassOrAreExpectedFailures) {
    QString origin;
    const std::vector<TExample> examples = LoadExamples(origin);
    if (examples.empty())
        GTEST_SKIP() << "CommonMark " << CommonMarkVersion << " examples not found: neither " << Utf8(SpecTextPath)
                     << " (installed by ./test.sh when npm is available) nor " << Utf8(JsonCopyPath);
    std::cout << "CommonMark examples from " << Utf8(origin) << '\n';
    RunConformance(examples, TMarkdownDialect::CommonMark, ExpectedFailuresPath, "LUMORA_WRITE_EXPECTED_FAILURES",
                   QStringLiteral("CommonMark %1").arg(QLatin1String(CommonMarkVersion)));
}

// Documents on which the parser once departed from the CommonMark rules, each checked against independent
// implementations: blank lines that end an indented code block, blank lines inside HTML blocks that the end of
// the document or of a container ends, link reference definitions as blocks of a loose list item, and the
// white space that decides whether a delimiter run can open or close emphasis.
TEST(CommonMarkConformance, CasesBeyondTheExamples) {
    struct TCase {
        const char* Markdown;
        const char* Html;
    };
    const TCase cases[] = {
        {"\ta\n\t\t", "<pre><code>a\n</code></pre>\n"},
        {"    a\n  \t\n\n", "<pre><code>a\n</code></pre>\n"},
        {"    a\n\t\n    b\n", "<pre><code>a\n\nb\n</code></pre>\n"},
        {"- <!--\n\n", "<ul>\n<li>\n<!--\n\n</li>\n</ul>\n"},
        {"<pre>\nx\n\n\n", "<pre>\nx\n\n\n"},
        {"> <pre>\n> x\n>\n\nz", "<blockquote>\n<pre>\nx\n\n</blockquote>\n<p>z</p>\n"},
        {"<div>\nx\n\ny", "<div>\nx\n<p>y</p>\n"},
        {"- a\n\n  [a]:/", "<ul>\n<li>\n<p>a</p>\n</li>\n</ul>\n"},
        {"- a\n  [a]:/\n- b", "<ul>\n<li>a\n[a]:/</li>\n<li>b</li>\n</ul>\n"},
        {"- [a]: /u\n\n  b", "<ul>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
        {"- [a]: /u\n- b", "<ul>\n<li></li>\n<li>b</li>\n</ul>\n"},
        {"_\u2028_", "<p><em>\u2028</em></p>\n"},
        {"*\u2029*", "<p><em>\u2029</em></p>\n"},
        {"*\u0085*", "<p><em>\u0085</em></p>\n"},
        {"*\v*", "<p><em>\v</em></p>\n"},
        {"*\u00a0a*", "<p>*\u00a0a*</p>\n"},
        {"a*\u3000*b", "<p>a*\u3000*b</p>\n"},
    };
    for (const TCase& c : cases) {
        const QString markdown = QString::fromUtf8(c.Markdown);
        EXPECT_EQ(TMarkdown::ToUnsafeHtml(markdown, TMarkdownDialect::CommonMark), QString::fromUtf8(c.Html))
            << "markdown: " << c.Markdown;
    }
}

// The extension examples of GitHub Flavored Markdown, through the Gfm dialect.
TEST(GfmConformance, ExtensionExamplesPassOrAreExpectedFailures) {
    const QString path = QStringLiteral(LUMORA_ANCHORS_DIR "/gfm-extension-examples.json");
    const std::vector<TExample> examples = ExamplesFromJson(ReadFile(path));
    if (examples.empty())
        GTEST_SKIP() << "GFM extension examples not found at " << Utf8(path);
    std::cout << "GFM extension examples from " << Utf8(path) << '\n';
    RunConformance(examples, TMarkdownDialect::Gfm, GfmExpectedFailuresPath, "LUMORA_WRITE_GFM_EXPECTED_FAILURES",
                   QStringLiteral("GFM extension"));
}

} // namespace
