#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vesk {

enum class TVeskMacroEventKind { Command, Char, Caret, Text };

// One recorded event: the source control's command (a Scintilla message number, < 65536) with its data.
struct TVeskMacroEvent {
    TVeskMacroEventKind Kind = TVeskMacroEventKind::Command;
    uint16_t Command = 0;
    uint8_t Repeat = 1;   // Command, Char, Caret: how many times in a row (1..255)
    char16_t Char = 0;    // Char: the typed UTF-16 code unit
    int32_t X = 0, Y = 0; // Caret: the command's two numbers (e.g. the position)
    QString Text;         // Text: the inserted text
    bool operator==(const TVeskMacroEvent&) const = default;
};

// A typed character. Scintilla records typing as SCI_REPLACESEL like any replacement of the selection, so
// the file keeps the one-character case under a number of its own, outside Scintilla's messages (which
// start at 2000); it plays as SCI_REPLACESEL of the character.
inline constexpr uint16_t MacroTypedCharCommand = 1;
// The two text commands whose text is NUL-terminated.
inline constexpr uint16_t MacroReplaceSelCommand = 2170;
inline constexpr uint16_t MacroInsertTextCommand = 2003;

// The editor's own commands, which edit through the window rather than by the control's messages, keep
// numbers of their own too, between the typed character and Scintilla's messages: each is the window's
// action of that name, and MacroListBreakCommand is Enter continuing a list.
inline constexpr uint16_t MacroFirstEditorCommand = 100;
inline constexpr uint16_t MacroListBreakCommand = 150;

struct TVeskMacroCommand {
    uint16_t Command;
    TVeskMacroEventKind Kind;
    const char* Name;
};

// The commands a macro may hold: those the control records (see SCI_STARTRECORD) that an event represents
// exactly, and the typed character. Caret commands carry the message's wParam and lParam as X and Y. Text
// commands: SCI_REPLACESEL replaces the selection, SCI_ADDTEXT inserts at the caret, SCI_APPENDTEXT at the
// end; SCI_INSERTTEXT inserts at the caret without moving it (the control's position -1; an insertion at a
// given position is left out). SCI_REPLACESEL and SCI_INSERTTEXT take a NUL-terminated text, so theirs
// holds no NUL. Not held: SCI_SEARCHNEXT and SCI_SEARCHPREV, whose search flags an event has no room for,
// and SCI_FORMFEED, which the control records once more as the typed form feed that it inserts.
inline constexpr TVeskMacroCommand MacroCommands[] = {
    {MacroTypedCharCommand, TVeskMacroEventKind::Char, "typed character"},
    {100, TVeskMacroEventKind::Command, "acBold"},
    {101, TVeskMacroEventKind::Command, "acItalic"},
    {102, TVeskMacroEventKind::Command, "acStrikeThrough"},
    {103, TVeskMacroEventKind::Command, "acInlineCode"},
    {104, TVeskMacroEventKind::Command, "acHeading1"},
    {105, TVeskMacroEventKind::Command, "acHeading2"},
    {106, TVeskMacroEventKind::Command, "acHeading3"},
    {107, TVeskMacroEventKind::Command, "acHeading4"},
    {108, TVeskMacroEventKind::Command, "acHeading5"},
    {109, TVeskMacroEventKind::Command, "acHeading6"},
    {110, TVeskMacroEventKind::Command, "acParagraph"},
    {111, TVeskMacroEventKind::Command, "acQuote"},
    {112, TVeskMacroEventKind::Command, "acBulletList"},
    {113, TVeskMacroEventKind::Command, "acNumberedList"},
    {114, TVeskMacroEventKind::Command, "acTaskList"},
    {115, TVeskMacroEventKind::Command, "acIndent"},
    {116, TVeskMacroEventKind::Command, "acOutdent"},
    {117, TVeskMacroEventKind::Command, "acHorizontalRule"},
    {118, TVeskMacroEventKind::Command, "acSnippets"},
    {119, TVeskMacroEventKind::Command, "acFindNext"},
    {120, TVeskMacroEventKind::Command, "acFindPrevious"},
    {MacroListBreakCommand, TVeskMacroEventKind::Command, "list continuation"},
    {2001, TVeskMacroEventKind::Text, "SCI_ADDTEXT"},
    {MacroInsertTextCommand, TVeskMacroEventKind::Text, "SCI_INSERTTEXT"},
    {MacroReplaceSelCommand, TVeskMacroEventKind::Text, "SCI_REPLACESEL"},
    {2282, TVeskMacroEventKind::Text, "SCI_APPENDTEXT"},
    {2024, TVeskMacroEventKind::Caret, "SCI_GOTOLINE"},
    {2025, TVeskMacroEventKind::Caret, "SCI_GOTOPOS"},
    {2422, TVeskMacroEventKind::Caret, "SCI_SETSELECTIONMODE"},
    {2004, TVeskMacroEventKind::Command, "SCI_CLEARALL"},
    {2013, TVeskMacroEventKind::Command, "SCI_SELECTALL"},
    {2177, TVeskMacroEventKind::Command, "SCI_CUT"},
    {2178, TVeskMacroEventKind::Command, "SCI_COPY"},
    {2179, TVeskMacroEventKind::Command, "SCI_PASTE"},
    {2180, TVeskMacroEventKind::Command, "SCI_CLEAR"},
    {2300, TVeskMacroEventKind::Command, "SCI_LINEDOWN"},
    {2301, TVeskMacroEventKind::Command, "SCI_LINEDOWNEXTEND"},
    {2302, TVeskMacroEventKind::Command, "SCI_LINEUP"},
    {2303, TVeskMacroEventKind::Command, "SCI_LINEUPEXTEND"},
    {2304, TVeskMacroEventKind::Command, "SCI_CHARLEFT"},
    {2305, TVeskMacroEventKind::Command, "SCI_CHARLEFTEXTEND"},
    {2306, TVeskMacroEventKind::Command, "SCI_CHARRIGHT"},
    {2307, TVeskMacroEventKind::Command, "SCI_CHARRIGHTEXTEND"},
    {2308, TVeskMacroEventKind::Command, "SCI_WORDLEFT"},
    {2309, TVeskMacroEventKind::Command, "SCI_WORDLEFTEXTEND"},
    {2310, TVeskMacroEventKind::Command, "SCI_WORDRIGHT"},
    {2311, TVeskMacroEventKind::Command, "SCI_WORDRIGHTEXTEND"},
    {2312, TVeskMacroEventKind::Command, "SCI_HOME"},
    {2313, TVeskMacroEventKind::Command, "SCI_HOMEEXTEND"},
    {2314, TVeskMacroEventKind::Command, "SCI_LINEEND"},
    {2315, TVeskMacroEventKind::Command, "SCI_LINEENDEXTEND"},
    {2316, TVeskMacroEventKind::Command, "SCI_DOCUMENTSTART"},
    {2317, TVeskMacroEventKind::Command, "SCI_DOCUMENTSTARTEXTEND"},
    {2318, TVeskMacroEventKind::Command, "SCI_DOCUMENTEND"},
    {2319, TVeskMacroEventKind::Command, "SCI_DOCUMENTENDEXTEND"},
    {2320, TVeskMacroEventKind::Command, "SCI_PAGEUP"},
    {2321, TVeskMacroEventKind::Command, "SCI_PAGEUPEXTEND"},
    {2322, TVeskMacroEventKind::Command, "SCI_PAGEDOWN"},
    {2323, TVeskMacroEventKind::Command, "SCI_PAGEDOWNEXTEND"},
    {2324, TVeskMacroEventKind::Command, "SCI_EDITTOGGLEOVERTYPE"},
    {2325, TVeskMacroEventKind::Command, "SCI_CANCEL"},
    {2326, TVeskMacroEventKind::Command, "SCI_DELETEBACK"},
    {2327, TVeskMacroEventKind::Command, "SCI_TAB"},
    {2328, TVeskMacroEventKind::Command, "SCI_BACKTAB"},
    {2331, TVeskMacroEventKind::Command, "SCI_VCHOME"},
    {2332, TVeskMacroEventKind::Command, "SCI_VCHOMEEXTEND"},
    {2335, TVeskMacroEventKind::Command, "SCI_DELWORDLEFT"},
    {2336, TVeskMacroEventKind::Command, "SCI_DELWORDRIGHT"},
    {2337, TVeskMacroEventKind::Command, "SCI_LINECUT"},
    {2338, TVeskMacroEventKind::Command, "SCI_LINEDELETE"},
    {2339, TVeskMacroEventKind::Command, "SCI_LINETRANSPOSE"},
    {2340, TVeskMacroEventKind::Command, "SCI_LOWERCASE"},
    {2341, TVeskMacroEventKind::Command, "SCI_UPPERCASE"},
    {2342, TVeskMacroEventKind::Command, "SCI_LINESCROLLDOWN"},
    {2343, TVeskMacroEventKind::Command, "SCI_LINESCROLLUP"},
    {2344, TVeskMacroEventKind::Command, "SCI_DELETEBACKNOTLINE"},
    {2345, TVeskMacroEventKind::Command, "SCI_HOMEDISPLAY"},
    {2346, TVeskMacroEventKind::Command, "SCI_HOMEDISPLAYEXTEND"},
    {2347, TVeskMacroEventKind::Command, "SCI_LINEENDDISPLAY"},
    {2348, TVeskMacroEventKind::Command, "SCI_LINEENDDISPLAYEXTEND"},
    {2349, TVeskMacroEventKind::Command, "SCI_HOMEWRAP"},
    {2354, TVeskMacroEventKind::Command, "SCI_LINEREVERSE"},
    {2366, TVeskMacroEventKind::Command, "SCI_SEARCHANCHOR"},
    {2390, TVeskMacroEventKind::Command, "SCI_WORDPARTLEFT"},
    {2391, TVeskMacroEventKind::Command, "SCI_WORDPARTLEFTEXTEND"},
    {2392, TVeskMacroEventKind::Command, "SCI_WORDPARTRIGHT"},
    {2393, TVeskMacroEventKind::Command, "SCI_WORDPARTRIGHTEXTEND"},
    {2395, TVeskMacroEventKind::Command, "SCI_DELLINELEFT"},
    {2396, TVeskMacroEventKind::Command, "SCI_DELLINERIGHT"},
    {2404, TVeskMacroEventKind::Command, "SCI_LINEDUPLICATE"},
    {2413, TVeskMacroEventKind::Command, "SCI_PARADOWN"},
    {2414, TVeskMacroEventKind::Command, "SCI_PARADOWNEXTEND"},
    {2415, TVeskMacroEventKind::Command, "SCI_PARAUP"},
    {2416, TVeskMacroEventKind::Command, "SCI_PARAUPEXTEND"},
    {2426, TVeskMacroEventKind::Command, "SCI_LINEDOWNRECTEXTEND"},
    {2427, TVeskMacroEventKind::Command, "SCI_LINEUPRECTEXTEND"},
    {2428, TVeskMacroEventKind::Command, "SCI_CHARLEFTRECTEXTEND"},
    {2429, TVeskMacroEventKind::Command, "SCI_CHARRIGHTRECTEXTEND"},
    {2430, TVeskMacroEventKind::Command, "SCI_HOMERECTEXTEND"},
    {2431, TVeskMacroEventKind::Command, "SCI_VCHOMERECTEXTEND"},
    {2432, TVeskMacroEventKind::Command, "SCI_LINEENDRECTEXTEND"},
    {2433, TVeskMacroEventKind::Command, "SCI_PAGEUPRECTEXTEND"},
    {2434, TVeskMacroEventKind::Command, "SCI_PAGEDOWNRECTEXTEND"},
    {2435, TVeskMacroEventKind::Command, "SCI_STUTTEREDPAGEUP"},
    {2436, TVeskMacroEventKind::Command, "SCI_STUTTEREDPAGEUPEXTEND"},
    {2437, TVeskMacroEventKind::Command, "SCI_STUTTEREDPAGEDOWN"},
    {2438, TVeskMacroEventKind::Command, "SCI_STUTTEREDPAGEDOWNEXTEND"},
    {2439, TVeskMacroEventKind::Command, "SCI_WORDLEFTEND"},
    {2440, TVeskMacroEventKind::Command, "SCI_WORDLEFTENDEXTEND"},
    {2441, TVeskMacroEventKind::Command, "SCI_WORDRIGHTEND"},
    {2442, TVeskMacroEventKind::Command, "SCI_WORDRIGHTENDEXTEND"},
    {2450, TVeskMacroEventKind::Command, "SCI_HOMEWRAPEXTEND"},
    {2451, TVeskMacroEventKind::Command, "SCI_LINEENDWRAP"},
    {2452, TVeskMacroEventKind::Command, "SCI_LINEENDWRAPEXTEND"},
    {2453, TVeskMacroEventKind::Command, "SCI_VCHOMEWRAP"},
    {2454, TVeskMacroEventKind::Command, "SCI_VCHOMEWRAPEXTEND"},
    {2455, TVeskMacroEventKind::Command, "SCI_LINECOPY"},
    {2469, TVeskMacroEventKind::Command, "SCI_SELECTIONDUPLICATE"},
    {2518, TVeskMacroEventKind::Command, "SCI_DELWORDRIGHTEND"},
    {2519, TVeskMacroEventKind::Command, "SCI_COPYALLOWLINE"},
    {2619, TVeskMacroEventKind::Command, "SCI_VERTICALCENTRECARET"},
    {2620, TVeskMacroEventKind::Command, "SCI_MOVESELECTEDLINESUP"},
    {2621, TVeskMacroEventKind::Command, "SCI_MOVESELECTEDLINESDOWN"},
    {2628, TVeskMacroEventKind::Command, "SCI_SCROLLTOSTART"},
    {2629, TVeskMacroEventKind::Command, "SCI_SCROLLTOEND"},
    {2652, TVeskMacroEventKind::Command, "SCI_VCHOMEDISPLAY"},
    {2653, TVeskMacroEventKind::Command, "SCI_VCHOMEDISPLAYEXTEND"},
};

// Whether the command is one of the editor's own (an action or the list continuation), not the control's.
constexpr bool IsEditorMacroCommand(uint16_t command) {
    return command >= MacroFirstEditorCommand && command < 2000;
}

// The editor command of the window's action of that name; none when its action is not held in macros.
std::optional<uint16_t> EditorMacroCommandOf(const char* actionName);

// The kind of a command of the table; none for any other number.
std::optional<TVeskMacroEventKind> MacroCommandKind(uint16_t command);

// Whether a file holds the event and playing it does what it says: its command is in the table with the
// event's kind, Repeat is at least 1, a character is a whole character other than NUL (no surrogate half),
// and the text of SCI_REPLACESEL or SCI_INSERTTEXT holds no NUL. What the recorder records always is.
bool IsStorableMacroEvent(const TVeskMacroEvent& event);

// The ".veskmacro" file, all numbers little-endian: a 32-bit count of events, then per event its 16-bit
// command number and the data of its kind. Command: the repeat count (8 bits). Char: the UTF-16 character
// (16 bits) and the repeat count (8 bits). Caret: the repeat count (8 bits), then X and Y (32 bits each,
// signed). Text: a 32-bit length counting a terminating zero, then that many UTF-16 code units, the last 0.
// A text has no repeat count: one repeated n times is written n times. Events that are not storable are
// left out (playing skips them too).
QByteArray WriteMacroFile(const std::vector<TVeskMacroEvent>& events);

// Reads the events of a ".veskmacro" file. Everything is checked against the bytes there are before it is
// allocated; a truncated file, bytes after the last event, a text without its terminating zero, a repeat
// count of 0, a command not in the table and an event that is not storable are refused with EVeskError.
std::vector<TVeskMacroEvent> ReadMacroFile(const QByteArray& bytes);

} // namespace Vesk
