#pragma once

#include "app/editor/commands/macro_file.h"

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <vector>

class QsciScintilla;

namespace Vesk {

// Records the source control's keyboard macro through Scintilla's own macro recording and plays it back.
// Each recorded message becomes an event of the macro file's table (macro_file.h): SCI_REPLACESEL of one
// UTF-16 character a typed character, consecutive equal characters and plain commands merged (up to 255
// times); a message an event cannot represent exactly is left out. The control must run with setUtf8(true).
class TVeskMacroRecorder {
public:
    explicit TVeskMacroRecorder(QsciScintilla& editor);
    ~TVeskMacroRecorder();
    TVeskMacroRecorder(const TVeskMacroRecorder&) = delete;
    TVeskMacroRecorder& operator=(const TVeskMacroRecorder&) = delete;

    // Clears the events and starts recording (while recording: only clears).
    void StartRecording();
    void StopRecording();
    bool Recording() const { return FRecording; }

    const std::vector<TVeskMacroEvent>& Events() const { return FEvents; }
    void SetEvents(std::vector<TVeskMacroEvent> events) { FEvents = std::move(events); }
    void Clear() { FEvents.clear(); }

    // Sends each event Repeat times to the control, in order, skipping events that are not storable (so that
    // set events cannot send other messages); the caller makes it one undo step. Nothing while recording.
    void Play();

    // Appends one of the editor's own commands (macro_file.h) while recording.
    void RecordEditorCommand(uint16_t command);

    // Recording started or stopped.
    std::function<void()> OnStateChange;
    // Plays one of the editor's own commands; without it they are skipped.
    std::function<void(uint16_t command)> OnEditorCommand;

private:
    friend class TVeskMacroPause;

    void Record(unsigned int message, unsigned long wParam, void* lParam);
    void Append(const TVeskMacroEvent& event);
    void Send(const TVeskMacroEvent& event);

    QsciScintilla& FEditor;
    // Tells the destructor whether the control is still there to stop recording.
    QPointer<QsciScintilla> FEditorAlive;
    QMetaObject::Connection FConnection;
    bool FRecording = false;
    // While above 0 the control's messages are not recorded.
    int FPauseDepth = 0;
    std::vector<TVeskMacroEvent> FEvents;
};

// For its lifetime what the control reports is not recorded: the window drives the control itself (opening
// a document, an editor command that is recorded as itself), and a replay of those messages would not do
// what the user did.
class TVeskMacroPause {
public:
    explicit TVeskMacroPause(TVeskMacroRecorder& recorder) : FRecorder(recorder) { ++FRecorder.FPauseDepth; }
    ~TVeskMacroPause() { --FRecorder.FPauseDepth; }
    TVeskMacroPause(const TVeskMacroPause&) = delete;
    TVeskMacroPause& operator=(const TVeskMacroPause&) = delete;

private:
    TVeskMacroRecorder& FRecorder;
};

} // namespace Vesk
