/*
 * Describes flowcharts, sequence diagrams and pies as read-only interfaces, with unchangeable item
 * classes and one concrete model behind them. The same model object serves as graph, sequence and
 * pie view, and its diagram kind tells which view carries the content. Items refer to each other
 * by list position instead of by pointer. Whoever fills a model therefore asks TryEnsureNode or
 * EnsureParticipant for positions first and passes them to AddEdge, AddMessage or AddNote
 * afterwards.
 */
#pragma once

#include "lumora/core/ast/ast_interfaces.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lumora {

enum class TMermaidDiagramKind : uint8_t { Flowchart, Sequence, Pie };
// The parser records the direction as written, so TB and TD arrive as different values and a
// switch over directions has to handle both.
enum class TMermaidDirection : uint8_t { TB, TD, LR, BT, RL };
// Rectangle is also what a node gets that is named without brackets.
enum class TMermaidNodeShape : uint8_t { Rectangle, Rounded, Stadium, Circle, Diamond };
// The arrow head is a separate flag: ==> and === are both Thick and differ only in that flag.
enum class TMermaidEdgeStroke : uint8_t { Solid, Dashed, Thick };
enum class TMermaidMessageLine : uint8_t { Solid, Dashed };
// Independent of the line style: two lines times three heads give the six message arrows the
// parser knows.
enum class TMermaidMessageHead : uint8_t { Arrow, Open, Cross };
enum class TMermaidNotePlacement : uint8_t { LeftOf, RightOf, Over };

// The items of a diagram; immutable once made. Edge and message indexes are positions in the model's node
// and participant lists, note indexes participant positions.
class IMermaidNode : public virtual IInterface {
public:
    // The identifier from the source, by which later statements find the node again.
    virtual QString GetId() const = 0;
    // The parser puts the id here when the source gives no caption or an empty one, as in A[].
    virtual QString GetCaption() const = 0;
    virtual TMermaidNodeShape GetShape() const = 0;
};

// Source and target may be the same node, and repeated links between two nodes stay separate
// edges, since nothing merges them.
class IMermaidEdge : public virtual IInterface {
public:
    virtual int GetSourceIndex() const = 0;
    virtual int GetTargetIndex() const = 0;
    // Empty for a link without a label.
    virtual QString GetCaption() const = 0;
    virtual TMermaidEdgeStroke GetStroke() const = 0;
    virtual bool GetHasArrowHead() const = 0;
};

class IMermaidParticipant : public virtual IInterface {
public:
    virtual QString GetId() const = 0;
    virtual QString GetCaption() const = 0;
    // True only if an actor line was the first to mention the participant; one first named by a
    // message or note stays false.
    virtual bool GetIsActor() const = 0;
};

// Messages keep the order of the source; one participant may be both source and target.
class IMermaidMessage : public virtual IInterface {
public:
    virtual int GetSourceIndex() const = 0;
    virtual int GetTargetIndex() const = 0;
    virtual QString GetCaption() const = 0;
    virtual TMermaidMessageLine GetLine() const = 0;
    virtual TMermaidMessageHead GetHead() const = 0;
    // Set by a "+" directly after the arrow, as GetDeactivate is by a "-". The parser sets at most
    // one of the two.
    virtual bool GetActivate() const = 0;
    virtual bool GetDeactivate() const = 0;
};

class IMermaidNote : public virtual IInterface {
public:
    virtual TMermaidNotePlacement GetPlacement() const = 0;
    virtual QString GetText() const = 0;
    // From and to follow the order of writing, not the order of positions. With A at 0 and B at 1,
    // "Note over B,A: x" gives from 1 and to 0; a note with a single name gives the same position
    // twice.
    virtual int GetFromIndex() const = 0;
    virtual int GetToIndex() const = 0;
    // Its place in time: how many messages the source writes before it.
    virtual int GetMessagesBefore() const = 0;
};

class IMermaidSlice : public virtual IInterface {
public:
    virtual QString GetCaption() const = 0;
    // The number as written, not a share: slices of 1 and 3 keep these values, and the 25 percent
    // of the first has to be worked out from their sum.
    virtual double GetValue() const = 0;
};

using IMermaidNodePtr = std::shared_ptr<IMermaidNode>;
using IMermaidEdgePtr = std::shared_ptr<IMermaidEdge>;
using IMermaidParticipantPtr = std::shared_ptr<IMermaidParticipant>;
using IMermaidMessagePtr = std::shared_ptr<IMermaidMessage>;
using IMermaidNotePtr = std::shared_ptr<IMermaidNote>;
using IMermaidSlicePtr = std::shared_ptr<IMermaidSlice>;

// There are no setters, so a different caption or shape means a new object in the same list
// position, as TryEnsureNode makes it.
class TMermaidNode final : public IMermaidNode {
public:
    TMermaidNode(const QString& id, const QString& caption, TMermaidNodeShape shape)
        : FId(id), FCaption(caption), FShape(shape) {}
    QString GetId() const override { return FId; }
    QString GetCaption() const override { return FCaption; }
    TMermaidNodeShape GetShape() const override { return FShape; }

private:
    QString FId;
    QString FCaption;
    TMermaidNodeShape FShape;
};

// Holds positions only, so an edge keeps no node alive and follows along when the node at a
// position is replaced.
class TMermaidEdge final : public IMermaidEdge {
public:
    TMermaidEdge(int sourceIndex, int targetIndex, const QString& caption, TMermaidEdgeStroke stroke, bool hasArrowHead)
        : FSourceIndex(sourceIndex), FTargetIndex(targetIndex), FCaption(caption), FStroke(stroke),
          FHasArrowHead(hasArrowHead) {}
    int GetSourceIndex() const override { return FSourceIndex; }
    int GetTargetIndex() const override { return FTargetIndex; }
    QString GetCaption() const override { return FCaption; }
    TMermaidEdgeStroke GetStroke() const override { return FStroke; }
    bool GetHasArrowHead() const override { return FHasArrowHead; }

private:
    int FSourceIndex;
    int FTargetIndex;
    QString FCaption;
    TMermaidEdgeStroke FStroke;
    bool FHasArrowHead;
};

class TMermaidParticipant final : public IMermaidParticipant {
public:
    TMermaidParticipant(const QString& id, const QString& caption, bool isActor)
        : FId(id), FCaption(caption), FIsActor(isActor) {}
    QString GetId() const override { return FId; }
    QString GetCaption() const override { return FCaption; }
    bool GetIsActor() const override { return FIsActor; }

private:
    QString FId;
    QString FCaption;
    bool FIsActor;
};

class TMermaidMessage final : public IMermaidMessage {
public:
    TMermaidMessage(int sourceIndex, int targetIndex, const QString& caption, TMermaidMessageLine line,
                    TMermaidMessageHead head, bool activate, bool deactivate)
        : FSourceIndex(sourceIndex), FTargetIndex(targetIndex), FCaption(caption), FLine(line), FHead(head),
          FActivate(activate), FDeactivate(deactivate) {}
    int GetSourceIndex() const override { return FSourceIndex; }
    int GetTargetIndex() const override { return FTargetIndex; }
    QString GetCaption() const override { return FCaption; }
    TMermaidMessageLine GetLine() const override { return FLine; }
    TMermaidMessageHead GetHead() const override { return FHead; }
    bool GetActivate() const override { return FActivate; }
    bool GetDeactivate() const override { return FDeactivate; }

private:
    int FSourceIndex;
    int FTargetIndex;
    QString FCaption;
    TMermaidMessageLine FLine;
    TMermaidMessageHead FHead;
    bool FActivate;
    bool FDeactivate;
};

// The stored message count doubles as the index of the message that comes right after the note.
// For a note at the end it equals the total count, which is no valid index for GetMessage.
class TMermaidNote final : public IMermaidNote {
public:
    TMermaidNote(TMermaidNotePlacement placement, const QString& text, int fromIndex, int toIndex, int messagesBefore)
        : FPlacement(placement), FText(text), FFromIndex(fromIndex), FToIndex(toIndex),
          FMessagesBefore(messagesBefore) {}
    TMermaidNotePlacement GetPlacement() const override { return FPlacement; }
    QString GetText() const override { return FText; }
    int GetFromIndex() const override { return FFromIndex; }
    int GetToIndex() const override { return FToIndex; }
    int GetMessagesBefore() const override { return FMessagesBefore; }

private:
    TMermaidNotePlacement FPlacement;
    QString FText;
    int FFromIndex;
    int FToIndex;
    int FMessagesBefore;
};

class TMermaidSlice final : public IMermaidSlice {
public:
    TMermaidSlice(const QString& caption, double value) : FCaption(caption), FValue(value) {}
    QString GetCaption() const override { return FCaption; }
    double GetValue() const override { return FValue; }

private:
    QString FCaption;
    double FValue;
};

// The views of one diagram. The indexed getters raise std::out_of_range for an index outside their list.
class IMermaidDiagram : public virtual IInterface {
public:
    virtual TMermaidDiagramKind GetDiagramKind() const = 0;
    // The parser fills this for pies only; for other kinds and for a pie without a title it is
    // empty.
    virtual QString GetTitle() const = 0;
};

// Inherits virtually, as the other views do, so that IMermaidModel contains a single
// IMermaidDiagram and a call of GetDiagramKind on it is not ambiguous.
class IMermaidGraph : public virtual IMermaidDiagram {
public:
    virtual TMermaidDirection GetDirection() const = 0;
    virtual int GetNodeCount() const = 0;
    virtual IMermaidNodePtr GetNode(int index) const = 0;
    virtual int GetEdgeCount() const = 0;
    virtual IMermaidEdgePtr GetEdge(int index) const = 0;
};

// As the base is virtual, getting from IMermaidDiagram back to this view takes a dynamic_cast;
// static_cast does not compile.
class IMermaidSequence : public virtual IMermaidDiagram {
public:
    virtual int GetParticipantCount() const = 0;
    virtual IMermaidParticipantPtr GetParticipant(int index) const = 0;
    virtual int GetMessageCount() const = 0;
    virtual IMermaidMessagePtr GetMessage(int index) const = 0;
    virtual int GetNoteCount() const = 0;
    virtual IMermaidNotePtr GetNote(int index) const = 0;
};

class IMermaidPie : public virtual IMermaidDiagram {
public:
    virtual int GetSliceCount() const = 0;
    virtual IMermaidSlicePtr GetSlice(int index) const = 0;
};

// The view stored on code-block nodes: every view of the one model object.
class IMermaidModel : public virtual IMermaidGraph, public virtual IMermaidSequence, public virtual IMermaidPie {};

using IMermaidModelPtr = std::shared_ptr<IMermaidModel>;

// A model holds at most this many flowchart nodes; everything else is unlimited.
constexpr int MermaidMaxNodes = 500;

// Filled only by the parser before it hands the model out. Ids are compared case-sensitively.
class TMermaidModel final : public IMermaidModel {
public:
    // Tells which lists are worth reading: a model built as a pie still answers GetNodeCount, with
    // 0.
    TMermaidDiagramKind GetDiagramKind() const override { return FDiagramKind; }
    TMermaidDirection GetDirection() const override { return FDirection; }
    QString GetTitle() const override { return FTitle; }
    int GetNodeCount() const override { return static_cast<int>(FNodes.size()); }
    IMermaidNodePtr GetNode(int index) const override;
    int GetEdgeCount() const override { return static_cast<int>(FEdges.size()); }
    IMermaidEdgePtr GetEdge(int index) const override;
    int GetParticipantCount() const override { return static_cast<int>(FParticipants.size()); }
    IMermaidParticipantPtr GetParticipant(int index) const override;
    int GetMessageCount() const override { return static_cast<int>(FMessages.size()); }
    IMermaidMessagePtr GetMessage(int index) const override;
    int GetNoteCount() const override { return static_cast<int>(FNotes.size()); }
    IMermaidNotePtr GetNote(int index) const override;
    int GetSliceCount() const override { return static_cast<int>(FSlices.size()); }
    IMermaidSlicePtr GetSlice(int index) const override;

    // A new id: false at the node limit, else appended. A known id: with explicit its node is replaced in
    // place by one of this shape and caption, without it left as it was. Index: the node's position.
    bool TryEnsureNode(const QString& id, TMermaidNodeShape shape, const QString& caption, bool explicitShape,
                       int& index);
    // Stores the indexes unchecked, so they should come from TryEnsureNode on this same model.
    void AddEdge(int sourceIndex, int targetIndex, const QString& caption, TMermaidEdgeStroke stroke,
                 bool hasArrowHead);
    // The position of a known id (its caption and actor flag stay the first ones), else of a new participant.
    int EnsureParticipant(const QString& id, const QString& caption, bool isActor);
    // Likewise unchecked; the indexes should come from EnsureParticipant.
    void AddMessage(int sourceIndex, int targetIndex, const QString& caption, TMermaidMessageLine line,
                    TMermaidMessageHead head, bool activate, bool deactivate);
    // The note stands after the messages added so far.
    void AddNote(TMermaidNotePlacement placement, const QString& text, int fromIndex, int toIndex);
    // Two slices with the same caption stay two slices.
    void AddSlice(const QString& caption, double value);

private:
    // The parser writes kind, direction and title directly, as there are no setters for them.
    friend class TMermaidParser;

    TMermaidDiagramKind FDiagramKind = TMermaidDiagramKind::Flowchart;
    // Remains TB when the flowchart header names no direction.
    TMermaidDirection FDirection = TMermaidDirection::TB;
    QString FTitle;
    // The position in this list is what edges and FNodeIndex store, so entries may be appended or
    // replaced but must not be removed or moved.
    std::vector<IMermaidNodePtr> FNodes;
    // Holds one entry for each node, id to position in FNodes.
    QHash<QString, int> FNodeIndex;
    std::vector<IMermaidEdgePtr> FEdges;
    std::vector<IMermaidParticipantPtr> FParticipants;
    // Separate from the node hash, so ids need to be unique only within their own list.
    QHash<QString, int> FParticipantIndex;
    std::vector<IMermaidMessagePtr> FMessages;
    // In source order; as messages are only ever added, GetMessagesBefore does not decrease along
    // this list.
    std::vector<IMermaidNotePtr> FNotes;
    std::vector<IMermaidSlicePtr> FSlices;
};

// The extension data key under which a fenced code block carries its IMermaidModel.
inline QString MermaidModelDataKey() {
    // Code that stores the model and code that looks it up both have to use this key, or the
    // diagram is not found.
    return QStringLiteral("lumora.mermaid.model");
}

} // namespace Lumora
