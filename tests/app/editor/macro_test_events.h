#pragma once

// Events of a keyboard macro written briefly, for the macro file's and the recorder's tests.
#include "app/editor/commands/macro_file.h"

#include <ostream>

namespace Vesk {

// Failures show an event's fields, not its bytes.
inline void PrintTo(const TVeskMacroEvent& e, std::ostream* os) {
    *os << "{kind " << int(e.Kind) << ", command " << e.Command << ", repeat " << int(e.Repeat) << ", char "
        << int(e.Char) << ", " << e.X << "/" << e.Y << ", \"" << e.Text.toStdString() << "\"}";
}

namespace Testing {

inline TVeskMacroEvent PlainEvent(uint16_t command, uint8_t repeat = 1) {
    return {TVeskMacroEventKind::Command, command, repeat, 0, 0, 0, {}};
}
inline TVeskMacroEvent CharEvent(char16_t c, uint8_t repeat = 1) {
    return {TVeskMacroEventKind::Char, MacroTypedCharCommand, repeat, c, 0, 0, {}};
}
inline TVeskMacroEvent CaretEvent(uint16_t command, int32_t x, int32_t y = 0, uint8_t repeat = 1) {
    return {TVeskMacroEventKind::Caret, command, repeat, 0, x, y, {}};
}
inline TVeskMacroEvent TextEvent(uint16_t command, const QString& text) {
    return {TVeskMacroEventKind::Text, command, 1, 0, 0, 0, text};
}

} // namespace Testing
} // namespace Vesk
