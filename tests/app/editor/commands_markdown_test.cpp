// What the commands write reads as intended to an independent Markdown parser, cmark-gfm.
#include "app/editor/commands/editor_commands.h"
#include "app/editor/commands/insertions.h"
#include "editor_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>

using namespace Vesk;
using namespace Vesk::Testing;

namespace {

// Feeds the text to the cmark-gfm program through standard input as UTF-8 and answers the HTML it
// prints. Tables are an extension there, so they have to be switched on with -e.
QString CmarkGfm(const QString& markdown) {
    QProcess process;
    process.start(QStringLiteral("cmark-gfm"), {QStringLiteral("-e"), QStringLiteral("table")});
    process.write(markdown.toUtf8());
    // The parser reads up to the end of its input before it renders. Without closing the channel
    // it would go on waiting, and the next line would run into its ten seconds.
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(CommandsMarkdownTest, CmarkGfmReadsWhatTheCommandsWrite) {
    if (QStandardPaths::findExecutable(QStringLiteral("cmark-gfm")).isEmpty())
        GTEST_SKIP() << "cmark-gfm is not installed (Debian package cmark-gfm)";
    // Before marks a selection with « » or a caret with ‸, and Html must match to the last line
    // break. For the first case the command writes two backticks, a space, the backtick, a space
    // and two backticks; the parser strips one space on each side, which leaves a lone backtick in
    // the code element.
    const struct {
        const char* Name;
        const char* Before;
        std::function<void(IEditBuffer&)> Command;
        const char* Html;
    } cases[] = {
        {"code span around a backtick", "ä «`»", ToggleInlineCode, "<p>ä <code>`</code></p>\n"},
        {"code span around a run", "«a``b»", ToggleInlineCode, "<p><code>a``b</code></p>\n"},
        {"fence after text", "Text «x = 1»", [](IEditBuffer& buffer) { InsertCodeBlock(buffer, QStringLiteral("js")); },
         "<p>Text</p>\n<pre><code class=\"language-js\">x = 1\n</code></pre>\n"},
        {"fence around a fence", "«```\nx\n```»", [](IEditBuffer& buffer) { InsertCodeBlock(buffer, QString()); },
         "<pre><code>```\nx\n```\n</code></pre>\n"},
        {"table after text", "Absatz‸", [](IEditBuffer& buffer) { InsertTable(buffer, QStringLiteral("2x1")); },
         "<p>Absatz</p>\n<table>\n<thead>\n<tr>\n<th>Spalte 1</th>\n<th>Spalte 2</th>\n</tr>\n</thead>\n"
         "<tbody>\n<tr>\n<td></td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"},
        {"escaped link text", "«a\\b[c]»", [](IEditBuffer& buffer) { InsertLink(buffer, QStringLiteral("x (1).md")); },
         "<p><a href=\"x%20%281%29.md\">a\\b[c]</a></p>\n"},
        {"rule after a paragraph", "Absatz‸", InsertHorizontalRule, "<p>Absatz</p>\n<hr />\n"},
        {"rule after a list item", "- a‸", InsertHorizontalRule, "<ul>\n<li>a</li>\n</ul>\n<hr />\n"},
    };
    for (const auto& c : cases) {
        // A fresh buffer for each case, so no text or selection carries over.
        TMemoryEditBuffer buffer = BufferOf(QString::fromUtf8(c.Before));
        c.Command(buffer);
        EXPECT_EQ(CmarkGfm(buffer.Text()), QString::fromUtf8(c.Html)) << c.Name;
    }
}

} // namespace
