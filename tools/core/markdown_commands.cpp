// Commands over the Markdown writer and the incremental parser: markdown, stream.
#include "tools/core/tool_support.h"

using namespace Lumora;
using namespace LumoraTool;

namespace {

// Parses and writes back through the document tree, so the output is the writer's form of the text
// and not a copy of the input.
int Markdown(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options))
        return Usage();
    WriteOut(TMarkdown::ToMarkdown(TMarkdown::Parse(ReadSource(options), options.Dialect)));
    return 0;
}

int Stream(const QStringList& args) {
    QStringList rest;
    int chunk = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A trailing --chunk without a number fails the second test, lands in rest and is refused
        // by ParseSourceOptions as an unknown option. When the option is repeated, the last number
        // counts.
        if (args[i] == QLatin1String("--chunk") && i + 1 < args.size()) {
            bool ok = false;
            chunk = args[++i].toInt(&ok);
            if (!ok || chunk < 1)
                return Usage();
        } else {
            rest << args[i];
        }
    }
    TSourceOptions options;
    // A chunk still at 0 means that --chunk was not given. It must be positive, since the loop
    // below would never advance by 0.
    if (chunk < 1 || !ParseSourceOptions(rest, false, options))
        return Usage();
    const QString text = ReadSource(options);
    const IMarkdownIncrementalParserPtr parser = TMarkdown::CreateIncrementalParser(options.Dialect);
    // Seven characters with a chunk of 3 arrive as pieces of 3, 3 and 1; mid shortens the last
    // one. Empty input appends nothing.
    for (qsizetype at = 0; at < text.size(); at += chunk)
        parser->Append(text.mid(at, chunk));
    WriteOut(parser->ToHtml());
    return 0;
}

const TToolCommandRegistration MarkdownCommand{
    {"markdown",
     "  markdown [--commonmark] [FILE|-]\n"
     "                   parse a Markdown file and print it written back as Markdown\n",
     nullptr, Markdown}};
const TToolCommandRegistration StreamCommand{
    {"stream",
     "  stream --chunk N [--commonmark] [FILE|-]\n"
     "                   feed a Markdown file to the incremental parser N characters at a time and\n"
     "                   print the final HTML\n",
     nullptr, Stream}};

} // namespace
