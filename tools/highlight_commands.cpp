// Commands over the code-block highlighters: highlight.
#include "tools/core/tool_support.h"

#include "lumora/core/base/format.h"
#include "lumora/layout/highlight/highlighter_interfaces.h"
#include "lumora/viewer/shared/viewer_functions.h"

using namespace Lumora;
using namespace LumoraTool;

namespace {

// One line a source line: "Kind start length" per token, comma-separated, then "-> " and the next state.
int Highlight(const QStringList& args) {
    // Empty stands for "not given yet": a second --lang fails that test, falls through to the dash
    // check and ends in the usage text.
    QString language;
    TSourceOptions options;
    bool haveFile = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--lang") && i + 1 < args.size() && language.isEmpty())
            language = args[++i];
        else if ((arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) || haveFile)
            return Usage();
        else {
            options.FileName = arg;
            haveFile = true;
        }
    }
    if (language.isEmpty() || !haveFile)
        return Usage();
    // Has to come before the lookup below, which searches the registry this fills.
    TMarkdownViewerShared::RegisterDefaultHighlighters();
    IMarkdownSyntaxHighlighterPtr highlighter;
    // An unknown language is no error: the pointer stays null, the warning goes to standard error
    // and the lines are still printed, starting from state 0.
    if (!THighlighterRegistry::TryGet(language, highlighter))
        Err() << "lumora-tool: no highlighter for \"" << language << "\"; every line is plain text\n";
    // The lines below are views into this string, so it must stay alive and unchanged until the
    // loop ends.
    const QString text = ReadSource(options);
    QList<QStringView> lines = QStringView(text).split(u'\n');
    // A closing line end leaves one empty piece that is no line: "a\nb\n" splits into three and
    // prints two. Only one piece is dropped, so real blank lines at the end stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int32_t state = highlighter ? highlighter->InitialState() : 0;
    for (const QStringView line : lines) {
        const TSyntaxLine tokens = THighlighterRegistry::TokenizeLine(language, line, state);
        QStringList parts;
        for (const TSyntaxToken& token : tokens.Tokens)
            parts << FormatText(QStringLiteral("%s %d %d"), {QString::fromLatin1(SyntaxTokenKindName(token.Kind)),
                                                             int64_t(token.Start), int64_t(token.Length)});
        Out() << parts.join(QStringLiteral(", ")) << (parts.isEmpty() ? "-> " : " -> ") << tokens.NextState << '\n';
        // Each line starts in the state the line before it ended in, which is how a construct
        // spanning lines is followed; the lines cannot be tokenized out of order.
        state = tokens.NextState;
    }
    return 0;
}

const TToolCommandRegistration HighlightCommand{
    {"highlight",
     "  highlight --lang LANG FILE|-\n"
     "                   tokenize each line of FILE as a code block of language LANG does: per\n"
     "                   line its tokens as 'kind start length' (1-based UTF-16 start) and, after\n"
     "                   '->', the state handed to the next line\n",
     nullptr, Highlight}};

} // namespace
