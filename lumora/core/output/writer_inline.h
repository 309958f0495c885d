#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace Lumora {

// Where the inlines of one paragraph, heading or cell are written.
struct TInlineContext {
    // Inside a table row, where "|" ends a cell.
    bool InTable = false;
    // A heading written on one line: its line breaks go out as blanks.
    bool OneLine = false;
    // Nothing is written before: a file reader would take U+FEFF for a byte order mark.
    bool StartsDocument = false;
    // The first text starts a line, or follows a blank that is still owed (a cell's follows "| ").
    bool StartsLine = true;
    // The parser strips blanks at the ends of the text (a paragraph's, heading's or cell's; not those of an
    // inline standing where a block should).
    bool StripsEnds = true;
};

// The inline half of the writer: lowers the inline nodes to one list of pieces, decides on that list every
// delimiter character, escape, reference and bare link, and emits it. Gives the text as lines: the first goes on
// the line being written, each further one on a line of its own.
QStringList WriteInlines(const std::vector<IMarkdownNodePtr>& roots, const TInlineContext& context);

class THtmlBlockScanner;
const THtmlBlockScanner& HtmlBlockScanner();
// Whether a line starts an HTML block; a complete tag alone on it only where it may interrupt nothing.
bool StartsHtmlBlock(QStringView line, bool mayStartCompleteTag);

} // namespace Lumora
