/*
 * Converts lists of macro events to bytes and back, the MacroCommands table deciding which command
 * numbers are valid and which data follows each. WriteMacroFile and ReadMacroFile switch over the
 * same kinds and must keep the same field order and widths. Both ask IsStorableMacroEvent, but the
 * writer skips an event that fails while the reader refuses the whole file. TMacroReader carries
 * the read position, so its calls must follow the file's order.
 */
#include "app/editor/commands/macro_file.h"

#include "app/common/files/errors.h"
#include "app/common/settings/language.h"

#include <QtEndian>
#include <cstring>
#include <limits>

namespace Vesk {

namespace {

// The smallest event: a command number and a repeat count.
constexpr qsizetype MinEventBytes = 3;

[[noreturn]] void RaiseInvalid() {
    throw EVeskError(LanguageText(QStringLiteral("Editor.Messages"), QStringLiteral("MacroInvalid"),
                                  QStringLiteral("Die Datei ist keine gültige Makrodatei.")));
}

// Callers name T, because it sets the width in the file: a plain 0 would otherwise be deduced as
// int and take more than the two bytes of a terminator.
template <class T> void Append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Reads the file from the front; every read that runs past the end refuses the file.
class TMacroReader {
public:
    // Only a reference is kept, so the byte array must outlive the reader.
    explicit TMacroReader(const QByteArray& bytes) : FBytes(bytes) {}

    qsizetype Remaining() const { return FBytes.size() - FPos; }

    template <class T> T Read() {
        if (Remaining() < qsizetype(sizeof(T)))
            RaiseInvalid();
        // Fields follow each other without padding and may start at odd addresses, which
        // qFromLittleEndian accepts.
        const T value = qFromLittleEndian<T>(FBytes.constData() + FPos);
        FPos += sizeof(T);
        return value;
    }

    uint8_t ReadRepeat() {
        const auto repeat = Read<uint8_t>();
        if (repeat == 0)
            RaiseInvalid();
        return repeat;
    }

    // A text of length code units, the last the terminating zero.
    QString ReadText() {
        const auto length = Read<uint32_t>();
        // Checked before the text is allocated, and in 64 bits: a length of 0x80000000 doubled in
        // 32 bits would wrap to 0 and pass. A length of 0 has no room for the terminator.
        if (length == 0 || uint64_t(length) * 2 > uint64_t(Remaining()))
            RaiseInvalid();
        QString text(qsizetype(length - 1), Qt::Uninitialized);
        char16_t* units = reinterpret_cast<char16_t*>(text.data());
        // Fills every unit of the uninitialized string. For "ab" the length is 3: two units are
        // read here, the terminator after the loop; a length of 1 gives an empty text.
        for (uint32_t i = 0; i + 1 < length; ++i)
            units[i] = char16_t(Read<uint16_t>());
        if (Read<uint16_t>() != 0)
            RaiseInvalid();
        return text;
    }

private:
    const QByteArray& FBytes;
    qsizetype FPos = 0;
};

} // namespace

std::optional<TVeskMacroEventKind> MacroCommandKind(uint16_t command) {
    for (const TVeskMacroCommand& entry : MacroCommands)
        if (entry.Command == command)
            return entry.Kind;
    return std::nullopt;
}

std::optional<uint16_t> EditorMacroCommandOf(const char* actionName) {
    // The range test keeps the other names of the table out: "SCI_CUT" yields none although it is
    // listed. Names are compared by content, so actionName must not be null.
    for (const TVeskMacroCommand& entry : MacroCommands)
        if (IsEditorMacroCommand(entry.Command) && std::strcmp(entry.Name, actionName) == 0)
            return entry.Command;
    return std::nullopt;
}

bool IsStorableMacroEvent(const TVeskMacroEvent& event) {
    // An unknown command has no kind, and an empty optional equals no kind, so this one comparison
    // refuses unknown commands and wrong kinds alike.
    if (MacroCommandKind(event.Command) != event.Kind || event.Repeat == 0)
        return false;
    switch (event.Kind) {
    case TVeskMacroEventKind::Char:
        return event.Char != 0 && !QChar::isSurrogate(event.Char);
    case TVeskMacroEventKind::Text:
        // The length field also counts the terminator, so size + 1 has to fit in 32 bits.
        if (uint64_t(event.Text.size()) >= std::numeric_limits<uint32_t>::max())
            return false;
        return (event.Command != MacroReplaceSelCommand && event.Command != MacroInsertTextCommand) ||
               !event.Text.contains(QChar(0));
    default:
        return true;
    }
}

QByteArray WriteMacroFile(const std::vector<TVeskMacroEvent>& events) {
    QByteArray body;
    uint32_t count = 0;
    for (const TVeskMacroEvent& event : events) {
        if (!IsStorableMacroEvent(event))
            continue;
        // A text with Repeat 3 adds three events to the count and reads back as three events with
        // Repeat 1. Other kinds store the number itself.
        const int copies = event.Kind == TVeskMacroEventKind::Text ? event.Repeat : 1;
        for (int copy = 0; copy < copies; ++copy) {
            Append<uint16_t>(body, event.Command);
            switch (event.Kind) {
            case TVeskMacroEventKind::Command:
                Append<uint8_t>(body, event.Repeat);
                break;
            case TVeskMacroEventKind::Char:
                Append<uint16_t>(body, event.Char);
                Append<uint8_t>(body, event.Repeat);
                break;
            case TVeskMacroEventKind::Caret:
                Append<uint8_t>(body, event.Repeat);
                Append<int32_t>(body, event.X);
                Append<int32_t>(body, event.Y);
                break;
            case TVeskMacroEventKind::Text:
                Append<uint32_t>(body, uint32_t(event.Text.size() + 1));
                for (const QChar c : event.Text)
                    Append<uint16_t>(body, c.unicode());
                Append<uint16_t>(body, 0);
                break;
            }
            ++count;
        }
    }
    // The count stands first in the file but is known only after the loop, since events are
    // skipped or multiplied; hence the separate body.
    QByteArray out;
    out.reserve(body.size() + 4);
    Append<uint32_t>(out, count);
    out += body;
    return out;
}

std::vector<TVeskMacroEvent> ReadMacroFile(const QByteArray& bytes) {
    TMacroReader reader(bytes);
    const auto count = reader.Read<uint32_t>();
    // Bounds the reserve below by the real file size: with 10 bytes left, at most 3 events can
    // follow, and a larger count is refused.
    if (uint64_t(count) * MinEventBytes > uint64_t(reader.Remaining()))
        RaiseInvalid();
    std::vector<TVeskMacroEvent> events;
    events.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh event for each round, so fields its kind does not read keep their defaults; a
        // text thus has Repeat 1.
        TVeskMacroEvent event;
        event.Command = reader.Read<uint16_t>();
        const std::optional<TVeskMacroEventKind> kind = MacroCommandKind(event.Command);
        if (!kind)
            RaiseInvalid();
        event.Kind = *kind;
        switch (event.Kind) {
        case TVeskMacroEventKind::Command:
            event.Repeat = reader.ReadRepeat();
            break;
        case TVeskMacroEventKind::Char:
            event.Char = char16_t(reader.Read<uint16_t>());
            event.Repeat = reader.ReadRepeat();
            break;
        case TVeskMacroEventKind::Caret:
            event.Repeat = reader.ReadRepeat();
            event.X = reader.Read<int32_t>();
            event.Y = reader.Read<int32_t>();
            break;
        case TVeskMacroEventKind::Text:
            event.Text = reader.ReadText();
            break;
        }
        // Catches what the field reads let through, such as half a surrogate pair or a NUL inside
        // the text of SCI_REPLACESEL.
        if (!IsStorableMacroEvent(event))
            RaiseInvalid();
        events.push_back(std::move(event));
    }
    // The count must account for every byte; anything left over means that it and the data
    // disagree.
    if (reader.Remaining() != 0)
        RaiseInvalid();
    return events;
}

} // namespace Vesk
