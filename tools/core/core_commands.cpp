// Commands over the Markdown core: version, encoding, html, ast, toc.
#include "tools/core/tool_support.h"

#include "lumora/core/extensions/toc.h"
#include "lumora/core/output/ast_dump.h"
#include "lumora/core/text/text_file_format.h"

#include <vector>

using namespace Lumora;
using namespace LumoraTool;

namespace {

// Any argument at all is a usage error, so a mistyped option is not silently ignored.
int Version(const QStringList& args) {
    if (!args.isEmpty())
        return Usage();
    Out() << TMarkdown::Version() << '\n';
    return 0;
}

QString EncodingName(TMarkdownTextEncoding encoding) {
    switch (encoding) {
    case TMarkdownTextEncoding::Utf8:
        return QStringLiteral("Utf8");
    case TMarkdownTextEncoding::Utf8Bom:
        return QStringLiteral("Utf8Bom");
    case TMarkdownTextEncoding::Utf16Le:
        return QStringLiteral("Utf16Le");
    case TMarkdownTextEncoding::Utf16Be:
        return QStringLiteral("Utf16Be");
    case TMarkdownTextEncoding::Ansi:
        return QStringLiteral("Ansi");
    }
    // Reached only by a value without a case above, so the output line still has its first field.
    return QStringLiteral("?");
}

QString LineEndingName(TMarkdownLineEnding lineEnding) {
    switch (lineEnding) {
    case TMarkdownLineEnding::Lf:
        return QStringLiteral("Lf");
    case TMarkdownLineEnding::CrLf:
        return QStringLiteral("CrLf");
    case TMarkdownLineEnding::Cr:
        return QStringLiteral("Cr");
    }
    return QStringLiteral("?");
}

// The argument goes straight to LoadTextFile and not through ParseSourceOptions, so options such
// as --commonmark are not recognised here.
int Encoding(const QStringList& args) {
    if (args.size() != 1)
        return Usage();
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool lossy = false;
    // The returned text is dropped; the call is made for the format and the lossy flag that it
    // fills in.
    LoadTextFile(args[0], format, &lossy);
    Out() << EncodingName(format.Encoding) << ' ' << LineEndingName(format.LineEnding) << '\n';
    // The warning goes to standard error so that standard output holds just the one line a script
    // reads. The exit code stays 0.
    if (lossy)
        Err() << "warning: some bytes could not be decoded and were replaced\n";
    return 0;
}

// The only command here that passes true for allowUnsafe; for the others --unsafe is a bad
// argument.
int Html(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, true, options))
        return Usage();
    // Written as it is rendered: neither the whole tree nor the whole output is ever held.
    if (!options.FileName.isEmpty() && options.FileName != QLatin1String("-")) {
        // A named file goes to the library by name, with WriteOut as the receiver of the HTML, so
        // ReadSource is not used on this path.
        TMarkdown::WriteHtmlOfFile(options.FileName, options.Dialect, options.Unsafe, WriteOut);
        return 0;
    }
    // Standard input is first read whole into a string; only the output side is passed on through
    // WriteOut.
    TMarkdown::WriteHtml(ReadSource(options), options.Dialect, options.Unsafe, WriteOut);
    return 0;
}

int Ast(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options))
        return Usage();
    // WriteOut takes the dump directly, so it does not pass through the buffer of Out().
    WriteMarkdownAst(TMarkdown::Parse(ReadSource(options), options.Dialect), TMarkdownAstDumpStyle::Lines, WriteOut);
    return 0;
}

// Works for GFM only: --commonmark gets through the option parser and is then refused by the
// dialect check.
int Toc(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options) || options.Dialect != TMarkdownDialect::Gfm)
        return Usage();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    // Without a document there is nothing to list, which counts as success with empty output.
    if (!document)
        return 0;
    const std::shared_ptr<IMarkdownToc> toc = TMarkdownToc::FromDocument(document);
    // Entries go on the stack last to first, so that they come off in document order.
    std::vector<std::pair<IMarkdownTocEntryPtr, int>> stack;
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        stack.emplace_back(toc->GetEntry(i), 0);
    while (!stack.empty()) {
        // The entry is moved out before pop_back destroys its slot, and it stays valid while the
        // pushes below may reallocate the stack.
        auto [entry, depth] = std::move(stack.back());
        stack.pop_back();
        // The indent follows the nesting depth, not the heading level printed after it: an entry
        // at depth 2 gets four blanks whatever its level.
        Out() << QString(depth * 2, QLatin1Char(' ')) << entry->GetLevel() << ' ' << entry->GetAnchor() << ' '
              << entry->GetCaption() << '\n';
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(entry->GetChild(i), depth + 1);
    }
    return 0;
}

// The initialisers follow the field order of TToolCommand: name, usage lines, GUI test, function.
// The constructor copies them into the shared table.
const TToolCommandRegistration VersionCommand{
    {"version", "  version          print the library version\n", nullptr, Version}};
const TToolCommandRegistration EncodingCommand{
    {"encoding", "  encoding FILE    print the detected text format as <Encoding> <LineEnding>\n", nullptr, Encoding}};
const TToolCommandRegistration HtmlCommand{
    {"html",
     "  html [--commonmark] [--unsafe] [FILE|-]\n"
     "                   print the HTML of a Markdown file (GFM, safe, unless told otherwise);\n"
     "                   '-' or no FILE reads standard input\n",
     nullptr, Html}};
const TToolCommandRegistration AstCommand{
    {"ast",
     "  ast [--commonmark] [FILE|-]\n"
     "                   print the document tree, one node per line, indented by depth\n",
     nullptr, Ast}};
const TToolCommandRegistration TocCommand{
    {"toc",
     "  toc [FILE|-]     print the table of contents (GFM), one entry per line as\n"
     "                   <level> <anchor> <caption>, indented by nesting depth\n",
     nullptr, Toc}};

} // namespace
