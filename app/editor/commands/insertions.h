#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QString>

namespace Vesk {

// Percent-encoding for link targets: ASCII letters and digits, "!$'()*-.@_", "/" and ":" stay, every other
// character becomes "%XX" per UTF-8 byte (a space "%20"). A ":" in the first segment of a relative path is
// encoded too, so that "a:b.png" cannot read as an address with the scheme "a"; an absolute path becomes a
// "file://" address.
QString UrlEncodePath(const QString& path);

// The link for the selected text (or the default link text) and the target the user answered: "\", "[" and
// "]" of the text escaped, spaces and parentheses of the target encoded. Empty for a blank answer.
QString LinkMarkdown(const QString& selectedText, const QString& answer);
// Inserts LinkMarkdown over the selection; False (nothing inserted) for a blank answer.
bool InsertLink(IEditBuffer& buffer, const QString& answer);

// The target of an image link to fileName: relative to the document's folder when the document has a name.
QString ImageLinkTarget(const QString& fileName, const QString& documentFileName);
void InsertImageFile(IEditBuffer& buffer, const QString& fileName, const QString& documentFileName);

// The Markdown of an empty table for an answer such as "3x2" (columns x data rows, clamped to 1..20 and
// 1..100), with "$CURSOR$" in the first data cell. Raises EConvertError for an answer of another form.
QString TableMarkdown(const QString& answer);
// Inserts TableMarkdown at the selection, on lines of its own, the caret in the first data cell.
void InsertTable(IEditBuffer& buffer, const QString& answer);

} // namespace Vesk
