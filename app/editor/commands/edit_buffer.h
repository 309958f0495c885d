#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace Vesk {

// A place in the edit buffer: Char is the 1-based UTF-16 index within the line (one past the last character
// stands after it), Line the 1-based line.
struct TBufferCoord {
    int Char = 1;
    int Line = 1;

    friend bool operator==(const TBufferCoord&, const TBufferCoord&) = default;
    friend bool operator<(const TBufferCoord& a, const TBufferCoord& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Char < b.Char;
    }
};

// The fenced code block open after a line: the character and length of its opening run (Length 0: none).
// A line matching "^ {0,3}(`{3,}|~{3,})(.*)$" opens a fence when none is open, unless it is a backtick
// fence whose rest holds a backtick; it closes the open fence when it uses the same character, its run is at
// least as long and its rest is blank.
struct TCodeFenceState {
    char16_t Char = 0;
    int Length = 0;

    bool Open() const { return Length > 0; }
    // The state after line, this being the state before it.
    TCodeFenceState After(QStringView line) const;
    friend bool operator==(const TCodeFenceState&, const TCodeFenceState&) = default;
};

// What the formatting commands, the completion and the snippets need of the source editor. The window's
// editor control implements it; TMemoryEditBuffer does for tests and tools.
//
// Text handed to SetSelText may break its lines with CR LF, CR or LF, each one line break; SelText joins
// the selected lines with CR LF, Text with LF.
class IEditBuffer {
public:
    virtual ~IEditBuffer() = default;

    // At least 1: an empty text has one empty line.
    virtual int LineCount() const = 0;
    // The line without its line break; empty outside 1..LineCount.
    virtual QString Line(int line) const = 0;
    virtual QString Text() const = 0;

    virtual TBufferCoord CaretXY() const = 0;
    // Moves the caret and drops the selection.
    virtual void SetCaretXY(const TBufferCoord& caret) = 0;
    // The selection's ends in text order; both equal the caret when nothing is selected.
    virtual TBufferCoord BlockBegin() const = 0;
    virtual TBufferCoord BlockEnd() const = 0;
    // Selects from anchor to caret (the caret ends at caret).
    virtual void SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) = 0;
    virtual QString SelText() const = 0;
    // Replaces the selection (or inserts at the caret); the caret ends after the new text, nothing selected.
    virtual void SetSelText(const QString& text) = 0;

    // Changes between the outermost Begin and End undo as one step; blocks nest.
    virtual void BeginUndoBlock() = 0;
    virtual void EndUndoBlock() = 0;

    bool SelAvail() const { return BlockBegin() != BlockEnd(); }

    // True when a fenced code block opened above the line is still open at its start. This walks the lines
    // above; the source control keeps the state of each line instead.
    virtual bool InCodeFence(int line) const;
};

// One undo step for the lifetime of the object.
class TUndoBlock {
public:
    explicit TUndoBlock(IEditBuffer& buffer) : FBuffer(buffer) { FBuffer.BeginUndoBlock(); }
    ~TUndoBlock() { FBuffer.EndUndoBlock(); }
    TUndoBlock(const TUndoBlock&) = delete;
    TUndoBlock& operator=(const TUndoBlock&) = delete;

private:
    IEditBuffer& FBuffer;
};

// Splits at CR LF, CR and LF; an empty text is one empty line.
QStringList SplitBufferLines(const QString& text);

// An edit buffer in memory, with an undo stack of whole snapshots.
class TMemoryEditBuffer : public IEditBuffer {
public:
    explicit TMemoryEditBuffer(const QString& text = QString());

    int LineCount() const override { return int(FLines.size()); }
    QString Line(int line) const override;
    QString Text() const override { return FLines.join(QLatin1Char('\n')); }
    TBufferCoord CaretXY() const override { return FCaret; }
    void SetCaretXY(const TBufferCoord& caret) override;
    TBufferCoord BlockBegin() const override { return FAnchor < FCaret ? FAnchor : FCaret; }
    TBufferCoord BlockEnd() const override { return FAnchor < FCaret ? FCaret : FAnchor; }
    void SetSelection(const TBufferCoord& anchor, const TBufferCoord& caret) override;
    QString SelText() const override;
    void SetSelText(const QString& text) override;
    void BeginUndoBlock() override;
    void EndUndoBlock() override;

    // The number of steps Undo can take.
    int UndoCount() const { return int(FUndo.size()); }
    // Restores the text and selection before the last step; False when there is none.
    bool Undo();

private:
    struct TSnapshot {
        QStringList Lines;
        TBufferCoord Anchor, Caret;
    };
    TBufferCoord Clamped(const TBufferCoord& coord) const;
    void RecordChange();

    QStringList FLines;
    TBufferCoord FAnchor, FCaret;
    std::vector<TSnapshot> FUndo;
    TSnapshot FBlockStart;
    int FUndoDepth = 0;
    bool FBlockRecorded = false;
};

} // namespace Vesk
