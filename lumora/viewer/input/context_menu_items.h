#pragma once

#include <QKeySequence>
#include <QString>
#include <vector>

namespace Lumora {

enum class TViewerContextCommand : uint8_t { Copy, CopyAsMarkdown, SelectAll };

struct TViewerContextItem {
    TViewerContextCommand Command = TViewerContextCommand::Copy;
    QString Caption;
    bool Enabled = false;
    bool StartsGroup = false; // a separator goes before the item
    QKeySequence ShortCut;

    static TViewerContextItem Create(TViewerContextCommand command, const QString& caption, bool enabled,
                                     bool startsGroup, const QKeySequence& shortCut) {
        return {command, caption, enabled, startsGroup, shortCut};
    }
};

// The built-in context menu from the two facts about the model that decide it.
std::vector<TViewerContextItem> BuildContextItems(bool hasSelection, bool hasSelectableText, bool allowMarkdownCopy);

// Any model with HasSelection() and HasSelectableText(); a template so that this unit does not depend on
// the view model.
template <class Model> std::vector<TViewerContextItem> BuildContextItems(const Model& model, bool allowMarkdownCopy) {
    return BuildContextItems(bool(model.HasSelection()), bool(model.HasSelectableText()), allowMarkdownCopy);
}

// Only Select All is carried out on the model; the copy commands need the clipboard, which the control
// owns, so they answer false and leave the work to it.
template <class Model> bool ExecuteContextCommand(Model& model, TViewerContextCommand command) {
    if (command != TViewerContextCommand::SelectAll)
        return false;
    model.SelectAll();
    return true;
}

} // namespace Lumora
