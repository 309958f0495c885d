/*
 * Gives range-checked access to the lists of a diagram model and appends to them. Nodes and
 * participants are found again by id through a hash that maps each id to its list position, so
 * list and hash have to grow together. Nothing here removes or reorders entries, which keeps the
 * positions stored in edges, messages and notes valid. Those positions are not checked when they
 * are added, only when someone passes them to a getter.
 */
#include "lumora/graphics/mermaid/mermaid_model.h"

#include <stdexcept>
#include <string>

namespace Lumora {

namespace {

// Returns a reference into the list; the getters copy the shared pointer out of it, so an item
// stays alive for its holder even if its list entry is replaced.
template <class T> const T& Checked(const std::vector<T>& entries, int index, const char* what) {
    // On an empty list this refuses index 0 as well.
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        throw std::out_of_range(std::string("Mermaid ") + what + " index " + std::to_string(index) +
                                " is out of range for " + std::to_string(entries.size()) + " entries");
    return entries[static_cast<size_t>(index)];
}

} // namespace

IMermaidNodePtr TMermaidModel::GetNode(int index) const {
    return Checked(FNodes, index, "node");
}

IMermaidEdgePtr TMermaidModel::GetEdge(int index) const {
    return Checked(FEdges, index, "edge");
}

IMermaidParticipantPtr TMermaidModel::GetParticipant(int index) const {
    return Checked(FParticipants, index, "participant");
}

IMermaidMessagePtr TMermaidModel::GetMessage(int index) const {
    return Checked(FMessages, index, "message");
}

IMermaidNotePtr TMermaidModel::GetNote(int index) const {
    return Checked(FNotes, index, "note");
}

IMermaidSlicePtr TMermaidModel::GetSlice(int index) const {
    return Checked(FSlices, index, "slice");
}

bool TMermaidModel::TryEnsureNode(const QString& id, TMermaidNodeShape shape, const QString& caption,
                                  bool explicitShape, int& index) {
    const auto known = FNodeIndex.constFind(id);
    if (known != FNodeIndex.constEnd()) {
        index = *known;
        // Items cannot be changed, so a new object takes the slot. Edges that already name this
        // position now lead to the new node, while holders of the old pointer keep the old one.
        if (explicitShape)
            FNodes[static_cast<size_t>(index)] = std::make_shared<TMermaidNode>(id, caption, shape);
        return true;
    }
    // Reached for new ids only: with 500 nodes present, known ids still resolve and the 501st
    // distinct id fails.
    if (static_cast<int>(FNodes.size()) >= MermaidMaxNodes) {
        index = -1;
        return false;
    }
    // Taken before the push, when the size is the position the new node will get.
    index = static_cast<int>(FNodes.size());
    FNodes.push_back(std::make_shared<TMermaidNode>(id, caption, shape));
    FNodeIndex.insert(id, index);
    return true;
}

void TMermaidModel::AddEdge(int sourceIndex, int targetIndex, const QString& caption, TMermaidEdgeStroke stroke,
                            bool hasArrowHead) {
    FEdges.push_back(std::make_shared<TMermaidEdge>(sourceIndex, targetIndex, caption, stroke, hasArrowHead));
}

int TMermaidModel::EnsureParticipant(const QString& id, const QString& caption, bool isActor) {
    const auto known = FParticipantIndex.constFind(id);
    // The first mention wins: if a message has named Bob, a later "participant Bob as Robert"
    // leaves the caption Bob.
    if (known != FParticipantIndex.constEnd())
        return *known;
    const int index = static_cast<int>(FParticipants.size());
    FParticipants.push_back(std::make_shared<TMermaidParticipant>(id, caption, isActor));
    FParticipantIndex.insert(id, index);
    return index;
}

void TMermaidModel::AddMessage(int sourceIndex, int targetIndex, const QString& caption, TMermaidMessageLine line,
                               TMermaidMessageHead head, bool activate, bool deactivate) {
    FMessages.push_back(
        std::make_shared<TMermaidMessage>(sourceIndex, targetIndex, caption, line, head, activate, deactivate));
}

void TMermaidModel::AddNote(TMermaidNotePlacement placement, const QString& text, int fromIndex, int toIndex) {
    // The message count at this moment fixes the note's place: 0 before the first message, 2 after
    // the second.
    FNotes.push_back(
        std::make_shared<TMermaidNote>(placement, text, fromIndex, toIndex, static_cast<int>(FMessages.size())));
}

void TMermaidModel::AddSlice(const QString& caption, double value) {
    FSlices.push_back(std::make_shared<TMermaidSlice>(caption, value));
}

} // namespace Lumora
