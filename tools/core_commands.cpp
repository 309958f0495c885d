// Commands over the Markdown core: version, encoding, html, ast, toc.
#include "tools/tool_support.h"

#include "lumora/core/extensions/toc.h"
#include "lumora/core/text/text_file_format.h"

#include <vector>

using namespace Lumora;
using namespace LumoraTool;

namespace {

// Takes no arguments; anything after the command name leads to the usage text instead of the
// version.
int Version(const QStringList& args) {
    if (!args.isEmpty())
        return Usage();
    Out() << TMarkdown::Version() << '\n';
    return 0;
}

// The names are spelled out case by case, so the printed words do not depend on the numeric values
// of the enumeration.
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
    // A value without a case above prints as a question mark, which keeps the two-word shape of
    // the encoding command's line.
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

// Needs exactly one argument and hands it to LoadTextFile as it stands. It does not use
// ParseSourceOptions, so it knows neither the dialect option nor a missing file name as a request
// for standard input.
int Encoding(const QStringList& args) {
    if (args.size() != 1)
        return Usage();
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool lossy = false;
    // Called for its side results: format receives what was detected and lossy tells whether bytes
    // were replaced, while the decoded text itself is discarded.
    LoadTextFile(args[0], format, &lossy);
    Out() << EncodingName(format.Encoding) << ' ' << LineEndingName(format.LineEnding) << '\n';
    // Replaced bytes are reported on standard error and do not change the exit code, so a script
    // still finds only the format on standard output.
    if (lossy)
        Err() << "warning: some bytes could not be decoded and were replaced\n";
    return 0;
}

// Reads the whole source and builds the whole HTML as a string before printing it, so memory use
// grows with both.
int Html(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, true, options))
        return Usage();
    const QString source = ReadSource(options);
    // Unsafe is false unless --unsafe was given, so ToHtml is the default and the other renderer
    // has to be asked for.
    Out() << (options.Unsafe ? TMarkdown::ToUnsafeHtml(source, options.Dialect)
                             : TMarkdown::ToHtml(source, options.Dialect));
    return 0;
}

// Gives the first word of each line of the tree dump. Scripts that compare dumps depend on these
// spellings, so renaming one changes the output for each node of that kind.
QString KindName(TMarkdownNodeKind kind) {
    switch (kind) {
    case TMarkdownNodeKind::Document:
        return QStringLiteral("Document");
    case TMarkdownNodeKind::Paragraph:
        return QStringLiteral("Paragraph");
    case TMarkdownNodeKind::Heading:
        return QStringLiteral("Heading");
    case TMarkdownNodeKind::ThematicBreak:
        return QStringLiteral("ThematicBreak");
    case TMarkdownNodeKind::CodeBlock:
        return QStringLiteral("CodeBlock");
    case TMarkdownNodeKind::BlockQuote:
        return QStringLiteral("BlockQuote");
    case TMarkdownNodeKind::List:
        return QStringLiteral("List");
    case TMarkdownNodeKind::ListItem:
        return QStringLiteral("ListItem");
    case TMarkdownNodeKind::HtmlBlock:
        return QStringLiteral("HtmlBlock");
    case TMarkdownNodeKind::Text:
        return QStringLiteral("Text");
    case TMarkdownNodeKind::Emphasis:
        return QStringLiteral("Emphasis");
    case TMarkdownNodeKind::Strong:
        return QStringLiteral("Strong");
    case TMarkdownNodeKind::CodeSpan:
        return QStringLiteral("CodeSpan");
    case TMarkdownNodeKind::Link:
        return QStringLiteral("Link");
    case TMarkdownNodeKind::Image:
        return QStringLiteral("Image");
    case TMarkdownNodeKind::Autolink:
        return QStringLiteral("Autolink");
    case TMarkdownNodeKind::SoftLineBreak:
        return QStringLiteral("SoftLineBreak");
    case TMarkdownNodeKind::HardLineBreak:
        return QStringLiteral("HardLineBreak");
    case TMarkdownNodeKind::InlineHtml:
        return QStringLiteral("InlineHtml");
    case TMarkdownNodeKind::CustomInline:
        return QStringLiteral("CustomInline");
    case TMarkdownNodeKind::Table:
        return QStringLiteral("Table");
    case TMarkdownNodeKind::TableRow:
        return QStringLiteral("TableRow");
    case TMarkdownNodeKind::TableCell:
        return QStringLiteral("TableCell");
    case TMarkdownNodeKind::Math:
        return QStringLiteral("Math");
    }
    // A kind without a case still gets a distinct name from its number, for instance "Kind99", so
    // the dump goes on and shows which value lacks a name.
    return QStringLiteral("Kind%1").arg(static_cast<int>(kind));
}

// Covers the alignment of a single table cell; None is a printed value of its own, so the field is
// present even for a cell without alignment.
QString AlignmentName(TMarkdownTableColumnAlignment alignment) {
    switch (alignment) {
    case TMarkdownTableColumnAlignment::None:
        return QStringLiteral("None");
    case TMarkdownTableColumnAlignment::Left:
        return QStringLiteral("Left");
    case TMarkdownTableColumnAlignment::Center:
        return QStringLiteral("Center");
    case TMarkdownTableColumnAlignment::Right:
        return QStringLiteral("Right");
    }
    return QStringLiteral("?");
}

// A quoted string whose control characters, quotes and backslashes are escaped, so that a node stays on
// one line and trailing blanks show.
QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    // The loop goes through UTF-16 units. Both halves of a surrogate pair reach the default branch
    // and are copied unchanged, so such characters come out whole.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        // The backslash must be escaped too: otherwise a backslash followed by n in the source
        // would look the same as a newline.
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // Catches the control characters that have no short form above: those below 0x20,
            // 0x7F, and 0x80 to 0x9F. They become two hex digits padded with zero, so 0x01 gives
            // \x01 and 0x85 gives \x85. From 0xA0 up, characters are copied and stay readable.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString Bool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// One line of the tree: kind, the fields of the views the node provides, then its segment.
QString NodeLine(const IMarkdownNodePtr& node) {
    QString line = KindName(node->GetKind());
    // Captures line by reference, so each call appends directly to the result: field("level", "2")
    // adds " level=2". Values are written as given, which is why free text has to go through
    // Quoted first.
    auto field = [&line](const char* name, const QString& value) {
        line += QLatin1Char(' ') + QLatin1String(name) + QLatin1Char('=') + value;
    };
    if (auto heading = std::dynamic_pointer_cast<IMarkdownHeading>(node)) {
        field("level", QString::number(heading->GetLevel()));
        field("line", QString::number(heading->GetSourceLine()));
    }
    if (auto list = std::dynamic_pointer_cast<IMarkdownList>(node)) {
        field("ordered", Bool(list->GetIsOrdered()));
        // Printed for every list, ordered or not, so the set of fields does not vary between
        // lists.
        field("start", QString::number(list->GetStartNumber()));
        field("tight", Bool(list->GetIsTight()));
    }
    if (auto code = std::dynamic_pointer_cast<IMarkdownCodeBlock>(node)) {
        field("fenced", Bool(code->GetIsFenced()));
        field("info", Quoted(code->GetInfoString()));
        // Code usually spans several lines; quoting turns its newlines into \n and keeps the node
        // on one line of the dump.
        field("literal", Quoted(code->GetLiteral()));
    }
    if (auto math = std::dynamic_pointer_cast<IMarkdownMath>(node))
        field("display", Bool(math->GetIsDisplay()));
    if (auto text = std::dynamic_pointer_cast<IMarkdownText>(node))
        field("literal", Quoted(text->GetLiteral()));
    if (auto link = std::dynamic_pointer_cast<IMarkdownLink>(node)) {
        field("destination", Quoted(link->GetDestination()));
        field("title", Quoted(link->GetTitle()));
    }
    if (auto custom = std::dynamic_pointer_cast<IMarkdownCustomInline>(node))
        field("name", Quoted(custom->GetNodeName()));
    if (auto row = std::dynamic_pointer_cast<IMarkdownTableRow>(node))
        field("header", Bool(row->GetIsHeader()));
    if (auto cell = std::dynamic_pointer_cast<IMarkdownTableCell>(node))
        field("alignment", AlignmentName(cell->GetAlignment()));
    const TMarkdownSegment segment = node->GetSegment();
    // The brackets mark a half-open range: the start belongs to it and the end does not. The two
    // arg calls fill %1 and then %2, and a number inserted first cannot contain a place marker
    // that would disturb the second.
    line += QStringLiteral(" [%1,%2)").arg(segment.StartOffset).arg(segment.EndOffset);
    return line;
}

// Walks the tree with its own stack instead of recursion, so deeply nested input does not use up
// the call stack. NodeLine describes each node; this function adds only the indent and the order.
int Ast(const QStringList& args) {
    TSourceOptions options;
    if (!ParseSourceOptions(args, false, options))
        return Usage();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    // No document means no lines, and the command still succeeds.
    if (!document)
        return 0;
    // Children go on the stack last to first, so that they come off in document order.
    std::vector<std::pair<IMarkdownNodePtr, int>> stack{{document, 0}};
    while (!stack.empty()) {
        // Moved out before pop_back, since the popped slot is destroyed; node and depth are then
        // independent of the stack, which the loop below may reallocate.
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        // Two blanks for each level: the document at depth 0 starts at the margin and its
        // grandchildren are indented by four.
        Out() << QString(depth * 2, QLatin1Char(' ')) << NodeLine(node) << '\n';
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->GetChild(i), depth + 1);
    }
    return 0;
}

int Toc(const QStringList& args) {
    TSourceOptions options;
    // The table of contents is offered for GFM only, so --commonmark, which the parser accepts, is
    // turned into a usage error here.
    if (!ParseSourceOptions(args, false, options) || options.Dialect != TMarkdownDialect::Gfm)
        return Usage();
    const IMarkdownDocumentPtr document = TMarkdown::Parse(ReadSource(options), options.Dialect);
    if (!document)
        return 0;
    const std::shared_ptr<IMarkdownToc> toc = TMarkdownToc::FromDocument(document);
    // Entries go on the stack last to first, so that they come off in document order.
    std::vector<std::pair<IMarkdownTocEntryPtr, int>> stack;
    // The top entries start at depth 0. With no entries the index begins at -1, the stack stays
    // empty and nothing is printed.
    for (int i = toc->GetEntryCount() - 1; i >= 0; --i)
        stack.emplace_back(toc->GetEntry(i), 0);
    while (!stack.empty()) {
        auto [entry, depth] = std::move(stack.back());
        stack.pop_back();
        // The depth sets the indent while GetLevel supplies the printed number, so the two need
        // not agree.
        Out() << QString(depth * 2, QLatin1Char(' ')) << entry->GetLevel() << ' ' << entry->GetAnchor() << ' '
              << entry->GetCaption() << '\n';
        for (int i = entry->GetChildCount() - 1; i >= 0; --i)
            stack.emplace_back(entry->GetChild(i), depth + 1);
    }
    return 0;
}

// The registrations from here on put the functions above into the shared table; a function without
// one cannot be reached from the command line. The null member says that the command never needs a
// GUI application.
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
// The usage lines leave out --commonmark because Toc refuses it; the two have to be changed
// together.
const TToolCommandRegistration TocCommand{
    {"toc",
     "  toc [FILE|-]     print the table of contents (GFM), one entry per line as\n"
     "                   <level> <anchor> <caption>, indented by nesting depth\n",
     nullptr, Toc}};

} // namespace
