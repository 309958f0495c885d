/*
 * Turns the editor's macro notifications into a list of events and plays that list back.
 * Scintilla's messages arrive through a signal and are checked and converted by Record, while
 * commands of the editor itself enter through RecordEditorCommand; both end in Append, which folds
 * repeats together. Play walks the same list and Send translates each event back into a message or
 * a callback. Recording and playback exclude each other through FRecording.
 */
#include "app/editor/window/macro_recorder.h"

#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>
#include <cstring>
#include <limits>

namespace Vesk {

namespace {

using Base = QsciScintillaBase;

static_assert(MacroTypedCharCommand < Base::SCI_START, "the typed character is no Scintilla message");
// Record and Send compare with Scintilla's constants while events carry the macro header's, so the
// two sets must agree.
static_assert(MacroReplaceSelCommand == Base::SCI_REPLACESEL && MacroInsertTextCommand == Base::SCI_INSERTTEXT);

// A text argument as UTF-16; none when its bytes are not UTF-8, which the file could not give back.
std::optional<QString> TextOf(const char* bytes, qsizetype length) {
    if (!bytes && length > 0)
        return std::nullopt;
    const QByteArray utf8 = QByteArray::fromRawData(bytes, length);
    QString text = QString::fromUtf8(utf8);
    // Invalid bytes decode to U+FFFD and encode differently: a lone 0xE4 comes back as three
    // bytes, so the text is refused.
    if (text.toUtf8() != utf8)
        return std::nullopt;
    return text;
}

bool FitsInt32(long value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

} // namespace

TVeskMacroRecorder::TVeskMacroRecorder(QsciScintilla& editor) : FEditor(editor), FEditorAlive(&editor) {
    // The lambda uses this, so the destructor must disconnect it when the editor outlives the
    // recorder.
    FConnection = QObject::connect(&editor, &QsciScintillaBase::SCN_MACRORECORD, &editor,
                                   [this](unsigned int message, unsigned long wParam, void* lParam) {
                                       if (FRecording && FPauseDepth == 0)
                                           Record(message, wParam, lParam);
                                   });
}

TVeskMacroRecorder::~TVeskMacroRecorder() {
    QObject::disconnect(FConnection);
    if (FRecording && FEditorAlive)
        FEditor.SendScintilla(Base::SCI_STOPRECORD);
}

void TVeskMacroRecorder::StartRecording() {
    // Starting again during a recording empties the list and carries on, with no second start
    // message or state callback.
    FEvents.clear();
    if (FRecording)
        return;
    FRecording = true;
    FEditor.SendScintilla(Base::SCI_STARTRECORD);
    if (OnStateChange)
        OnStateChange();
}

void TVeskMacroRecorder::StopRecording() {
    if (!FRecording)
        return;
    FEditor.SendScintilla(Base::SCI_STOPRECORD);
    FRecording = false;
    if (OnStateChange)
        OnStateChange();
}

void TVeskMacroRecorder::Record(unsigned int message, unsigned long wParam, void* lParam) {
    // Event commands have 16 bits; without this test 67537 would be cut to 2001 and pass for
    // another message.
    if (message > std::numeric_limits<uint16_t>::max())
        return;
    TVeskMacroEvent event;
    event.Command = uint16_t(message);
    const std::optional<TVeskMacroEventKind> kind = MacroCommandKind(event.Command);
    if (!kind)
        return;
    event.Kind = *kind;
    const auto* bytes = static_cast<const char*>(lParam);
    switch (event.Kind) {
    case TVeskMacroEventKind::Command:
        // The recorded commands take no arguments; one sent with some would not play the same.
        if (wParam != 0 || lParam)
            return;
        break;
    case TVeskMacroEventKind::Caret: {
        const auto x = long(wParam);
        const auto y = long(reinterpret_cast<intptr_t>(lParam));
        if (!FitsInt32(x) || !FitsInt32(y))
            return;
        event.X = int32_t(x);
        event.Y = int32_t(y);
        break;
    }
    case TVeskMacroEventKind::Text: {
        std::optional<QString> text;
        // These two messages carry their length in wParam, so the text may contain zero bytes; the
        // others end at the first zero.
        if (message == Base::SCI_ADDTEXT || message == Base::SCI_APPENDTEXT) {
            if (wParam > static_cast<unsigned long>(std::numeric_limits<int32_t>::max()))
                return;
            text = TextOf(bytes, qsizetype(wParam));
        } else {
            // SCI_INSERTTEXT at a given position has no place in an event.
            if (message == Base::SCI_INSERTTEXT && long(wParam) != -1)
                return;
            text = TextOf(bytes, bytes ? qsizetype(std::strlen(bytes)) : 0);
        }
        if (!text)
            return;
        // A single UTF-16 unit becomes a Char event so that Append can merge repeated keys. A
        // character outside the BMP has two units and stays Text.
        if (message == Base::SCI_REPLACESEL && text->size() == 1) {
            event.Kind = TVeskMacroEventKind::Char;
            event.Command = MacroTypedCharCommand;
            event.Char = text->at(0).unicode();
        } else {
            event.Text = *std::move(text);
        }
        break;
    }
    case TVeskMacroEventKind::Char:
        return;
    }
    if (IsStorableMacroEvent(event))
        Append(event);
}

// Looks at FRecording but not at FPauseDepth, so an editor command is recorded even while
// notifications are being ignored.
void TVeskMacroRecorder::RecordEditorCommand(uint16_t command) {
    TVeskMacroEvent event;
    event.Command = command;
    if (FRecording && IsEditorMacroCommand(command) && IsStorableMacroEvent(event))
        Append(event);
}

// Caret and Text events are not merged, so X, Y and Text need no comparison. A full counter starts
// a new event: counted from 1, 300 equal characters become 255 and 45.
void TVeskMacroRecorder::Append(const TVeskMacroEvent& event) {
    const bool merges = event.Kind == TVeskMacroEventKind::Command || event.Kind == TVeskMacroEventKind::Char;
    if (merges && !FEvents.empty()) {
        TVeskMacroEvent& last = FEvents.back();
        if (last.Kind == event.Kind && last.Command == event.Command && last.Char == event.Char &&
            last.Repeat < std::numeric_limits<uint8_t>::max()) {
            ++last.Repeat;
            return;
        }
    }
    FEvents.push_back(event);
}

void TVeskMacroRecorder::Play() {
    // Messages sent while recording would be appended to FEvents during the loop over it and could
    // invalidate its iterators. For the same reason an OnEditorCommand handler must not change the
    // list.
    if (FRecording)
        return;
    for (const TVeskMacroEvent& event : FEvents)
        if (IsStorableMacroEvent(event))
            for (int i = 0; i < event.Repeat; ++i)
                Send(event);
}

void TVeskMacroRecorder::Send(const TVeskMacroEvent& event) {
    switch (event.Kind) {
    case TVeskMacroEventKind::Command:
        // Editor commands are not Scintilla messages; they go to the callback and are skipped when
        // none is set.
        if (!IsEditorMacroCommand(event.Command))
            FEditor.SendScintilla(event.Command);
        else if (OnEditorCommand)
            OnEditorCommand(event.Command);
        break;
    case TVeskMacroEventKind::Char:
        FEditor.SendScintilla(Base::SCI_REPLACESEL, uintptr_t(0), QString(QChar(event.Char)).toUtf8().constData());
        break;
    case TVeskMacroEventKind::Caret:
        FEditor.SendScintilla(event.Command, static_cast<unsigned long>(long(event.X)), long(event.Y));
        break;
    case TVeskMacroEventKind::Text: {
        const QByteArray bytes = event.Text.toUtf8();
        // Position -1 inserts at the caret, the one form of this message that Record accepts.
        if (event.Command == Base::SCI_INSERTTEXT)
            FEditor.SendScintilla(event.Command, uintptr_t(-1), bytes.constData());
        else if (event.Command == Base::SCI_REPLACESEL)
            FEditor.SendScintilla(event.Command, uintptr_t(0), bytes.constData());
        else
            FEditor.SendScintilla(event.Command, uintptr_t(bytes.size()), bytes.constData());
        break;
    }
    }
}

} // namespace Vesk
