#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QString>

namespace Vesk {

// The formatting commands of the editor over its edit buffer. Each change a command makes is one undo step.

// The coordinate after walking over text from start: CR LF, a lone CR and a lone LF each move to character
// 1 of the next line; every other UTF-16 unit moves one to the right.
TBufferCoord AdvanceCoord(const TBufferCoord& start, const QString& text);

// True when the caret line lies inside a fenced code block opened above it.
bool CaretInCodeFence(const IEditBuffer& buffer);

// Replaces the selection by text; the caret goes where the first "$CURSOR$" was (the marker is removed),
// else after the text.
void InsertSnippet(IEditBuffer& buffer, const QString& text);

// Wraps the selection in prefix and suffix, or unwraps it when they stand around it or inside it.
void ToggleInlineMarkup(IEditBuffer& buffer, const QString& prefix, const QString& suffix);

// The markers of inline code around text: a backtick run one longer than the longest inside it, with a
// space inside when text starts or ends with a backtick (a code span strips one such space on each side).
void InlineCodeMarkers(const QString& text, QString& prefix, QString& suffix);
// ToggleInlineMarkup with InlineCodeMarkers of the selection.
void ToggleInlineCode(IEditBuffer& buffer);

// The lines the selection touches; a selection of several lines ending at character 1 leaves the end line out.
void GetSelectedLineRange(const IEditBuffer& buffer, int& first, int& last);
// Replaces lines first to last by text; the caret goes to character 1 of the first line.
void ReplaceLineRange(IEditBuffer& buffer, int first, int last, const QString& text);

// Gives the selected lines a heading marker of level 1 to 6, or removes it for 0.
void SetHeadingLevel(IEditBuffer& buffer, int level);
// Adds prefix ("- ", "1. ", "- [ ] ", "> ") to the selected lines, or removes it when every line has it.
void ToggleLinePrefix(IEditBuffer& buffer, const QString& prefix);

// List continuation for Enter at the end of a list item; True when it handled the key.
bool ContinueList(IEditBuffer& buffer);

// A fenced code block around the selection (or an empty one with the caret inside) for a language.
void InsertCodeBlock(IEditBuffer& buffer, const QString& language);
// A thematic break on a line of its own, after a blank line where the text before would otherwise become a
// setext heading.
void InsertHorizontalRule(IEditBuffer& buffer);

} // namespace Vesk
