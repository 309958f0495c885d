// Random Markdown documents from a fixed seed, for checks that must hold for any document: blocks of every
// kind, nested in quotes and list items, with inline text made of the pieces that interact most (delimiter
// runs, brackets, raw HTML, entities, escapes, markers at the start of a line).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Lumora::Testing {

// splitmix64: the same numbers on every platform and library.
class TRandom {
public:
    explicit TRandom(uint64_t seed) : FState(seed) {}
    uint64_t Next() {
        // Each call moves the state forward by an odd constant and then mixes a copy of it, so
        // calls differ only through FState. The sums and products rely on unsigned arithmetic
        // wrapping modulo 2^64.
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to bound - 1.
    int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
    bool OneIn(int chance) { return Below(chance) == 0; }
    // The reference points into the caller's array, so it must not outlive that array. The array's
    // length enters the draw, so adding an entry changes what a given seed produces.
    template <typename T, size_t N> const T& Pick(const T (&items)[N]) { return items[Below(static_cast<int>(N))]; }

private:
    uint64_t FState;
};

// All choices draw from the single FRandom, so a draw added or removed anywhere shifts everything
// generated after it. Builders return lists of single lines rather than joined text, which lets an
// enclosing quote or list item prefix each line.
class TMarkdownGenerator {
public:
    explicit TMarkdownGenerator(uint64_t seed) : FRandom(seed) {}

    QString Document() {
        QString text;
        const int blocks = 1 + FRandom.Below(6);
        for (int i = 0; i < blocks; ++i) {
            // One separator in three is a single line ending, so a block can run into the one
            // before: a paragraph may absorb the next block's text, or "---" may turn it into a
            // heading.
            if (i > 0)
                text += FRandom.OneIn(3) ? QStringLiteral("\n") : QStringLiteral("\n\n");
            text += Block(0).join(u'\n');
        }
        if (!FRandom.OneIn(4))
            text += u'\n';
        return text;
    }

private:
    TRandom FRandom;

    // Joins 1 to 8 pieces, with a space before about half of those after the first. Without the
    // space neighbours fuse: "*" and "**" become the run "***", and "[a]" followed by "(" starts
    // to look like a link. No piece holds a literal line ending, so the result stays on one line.
    QString Inline() {
        static const char* const pieces[] = {
            "foo",        "bar",       "b_r",
            "x",          "ä",         "1",
            "*",          "**",        "***",
            "_",          "__",        "~",
            "~~",         "`",         "``",
            "[",          "]",         "(",
            ")",          "![",        "<",
            ">",          "&",         "&amp;",
            "&#32;",      "&#x41;",    "&nbsp;",
            "\\",         "\\*",       "\\[",
            "!",          "#",         "|",
            "\\|",        "$",         "$x$",
            "$$y$$",      "$`a`$",     "<span>",
            "</span>",    "<div>",     "<b x=\"1\">",
            "<!-- c -->", "<?p ?>",    "<https://a.b>",
            "<a@b.co>",   "www.x.org", "http://a.b/c",
            "a@b.co",     "[a]",       "[a][]",
            "[t][a]",     "[t](/u)",   "[t](/u \"ti\")",
            "[t](<a b>)", "![i](/p)",  "1.",
            "2)",         "-",         "+",
            "=",          "==",        "---",
            " ",          "  ",        "\t",
            "[ ]",        "[x]",       "'",
            "\"",         ":",         "ſ",
            "&#10;",      "\\\\",      "#5",
            "> ",         "- ",        "1. ",
        };
        QString text;
        const int count = 1 + FRandom.Below(8);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && FRandom.OneIn(2))
                text += u' ';
            text += QString::fromUtf8(FRandom.Pick(pieces));
        }
        return text;
    }

    // Lines of a paragraph; a line may end in a hard break.
    QStringList Paragraph() {
        QStringList lines;
        const int count = 1 + FRandom.Below(3);
        for (int i = 0; i < count; ++i) {
            QString line = Inline();
            // The last line is left out because a hard break needs a line after it.
            if (i + 1 < count && FRandom.OneIn(4))
                line += FRandom.OneIn(2) ? QStringLiteral("  ") : QStringLiteral("\\");
            lines << line;
        }
        return lines;
    }

    // The lines of one block, nested at most three containers deep.
    QStringList Block(int depth) {
        // Cases 14 to 16 are the containers, which call Block again. At depth 3 only 0 to 13 can
        // be drawn, and that ends the recursion. A new leaf case must be numbered below the
        // containers, with both limits raised.
        const int kinds = depth < 3 ? 17 : 14;
        switch (FRandom.Below(kinds)) {
        case 0:
        case 1:
            return Paragraph();
        case 2:
            return {QString(1 + FRandom.Below(6), u'#') + u' ' + Inline()};
        case 3:
            return {Inline(), FRandom.OneIn(2) ? QStringLiteral("===") : QStringLiteral("---")};
        case 4: {
            static const char* const breaks[] = {"***", "---", "___", "* * *", "- - -"};
            return {QString::fromUtf8(FRandom.Pick(breaks))};
        }
        case 5: {
            // A backtick in the info string is allowed after "~~~" but stops a "```" line from
            // opening a fence, so "a`b" covers both outcomes.
            static const char* const infos[] = {"", "js", "math", "a`b", "x y"};
            const QString fence = FRandom.OneIn(3) ? QStringLiteral("~~~") : QStringLiteral("```");
            QStringList lines{fence + QString::fromUtf8(FRandom.Pick(infos))};
            // A "```" here is content inside a tilde fence but closes a backtick fence early, and
            // the closing line added below then opens another.
            lines << Inline() << (FRandom.OneIn(3) ? QStringLiteral("```") : Inline());
            if (!FRandom.OneIn(5))
                lines << fence;
            return lines;
        }
        case 6:
            return {QStringLiteral("    ") + Inline(),
                    FRandom.OneIn(2) ? QStringLiteral("    ") + Inline() : QString()};
        case 7: {
            // The last line is drawn independently of the opening, so "<!-- c" may meet "</pre>",
            // stay open and take in the blocks that follow.
            static const char* const opens[] = {"<div>", "<!-- c", "<pre>", "<span>", "</p>", "<?x", "<!X"};
            return {QString::fromUtf8(FRandom.Pick(opens)), Inline(),
                    FRandom.OneIn(2) ? QStringLiteral("-->") : QStringLiteral("</pre>")};
        }
        case 8: {
            const int columns = 1 + FRandom.Below(3);
            static const char* const cells[] = {"---", ":--", "--:", ":-:"};
            QString header = QStringLiteral("|");
            QString delimiter = QStringLiteral("|");
            for (int c = 0; c < columns; ++c) {
                header += Inline().remove(u'\n') + u'|';
                delimiter += QString::fromUtf8(FRandom.Pick(cells)) + u'|';
            }
            QStringList lines{header, delimiter};
            if (FRandom.OneIn(2))
                lines.prepend(Inline());
            // Zero to two body rows, written with two cells whatever the column count, so rows can
            // be too long for one column and too short for three.
            for (int r = FRandom.Below(3); r > 0; --r)
                lines << u'|' + Inline() + u'|' + Inline();
            return lines;
        }
        case 9:
            return {QStringLiteral("$$"), Inline(), QStringLiteral("$$")};
        case 10: {
            static const char* const definitions[] = {"[a]: /u", "[a]: /u 'ti'", "[A]:\n/v", "[t]: <a b> \"x\"",
                                                      "[a]: /u\nmore"};
            // "[A]:\n/v" becomes two elements, so that inside a quote its second line gets a
            // marker of its own.
            return QString::fromUtf8(FRandom.Pick(definitions)).split(u'\n');
        }
        case 11:
            return {QStringLiteral("> [!NOTE]"), QStringLiteral("> ") + Inline()};
        case 12:
            return {Inline() + QStringLiteral("  "), Inline()};
        case 13:
            return {QStringLiteral("[TOC]")};
        case 14: {
            QStringList lines;
            // About one line in six after the first goes without its marker, which tests lazy
            // continuation. The first always keeps it, since the list is still empty then.
            for (const QString& line : Block(depth + 1))
                lines << (FRandom.OneIn(6) && !lines.isEmpty() ? line : QStringLiteral("> ") + line);
            return lines;
        }
        // Reached for 15 and 16, so lists are twice as likely as quotes.
        default: {
            static const char* const markers[] = {"-", "*", "+", "1.", "2)", "10."};
            const QString marker = QString::fromUtf8(FRandom.Pick(markers));
            QStringList lines;
            const int items = 1 + FRandom.Below(3);
            for (int i = 0; i < items; ++i) {
                QStringList item = Block(depth + 1);
                // The empty line puts a second block inside the same item.
                if (FRandom.OneIn(3))
                    item << QString() << Block(depth + 1);
                // Matches the width of the marker and its space, 2 for "-" and 4 for "10.", so
                // later lines stay within the item.
                const QString indent(marker.size() + 1, u' ');
                for (qsizetype l = 0; l < item.size(); ++l)
                    lines << (l == 0 ? marker + u' ' : item[l].isEmpty() ? QString() : indent) + item[l];
                if (FRandom.OneIn(4))
                    lines << QString();
            }
            return lines;
        }
        }
    }
};

} // namespace Lumora::Testing
