#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/layout/theme/theme.h"

#include <QString>

namespace Vesk {

// The plain text of the whole document as the viewer copies it after Select All: laid out window-less at
// 1000 x 1000 pixels with the theme.
QString MarkdownPlainText(const QString& markdown, const Lumora::TMarkdownTheme& theme);

// The selected Markdown with its block context: the heading marker when the selection lies inside a heading
// and does not start with one, or a code fence around the plain text inside a code block. selection is
// the selection's source segment in markdown (1-based, end exclusive).
QString SelectionMarkdownWithContext(const QString& markdown, const QString& selectedMarkdown,
                                     const QString& selectedText, const Lumora::TMarkdownSegment& selection);

} // namespace Vesk
