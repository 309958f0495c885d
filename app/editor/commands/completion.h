#pragma once

#include "app/editor/commands/edit_buffer.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Vesk {

// One entry of the completion list: the text shown and the text inserted in place of the text from the
// completion start to the caret.
struct TCompletionProposal {
    QString Display;
    QString Insert;

    friend bool operator==(const TCompletionProposal&, const TCompletionProposal&) = default;
};

// What the completion list offers at the caret.
struct TCompletionList {
    // The typed text the list narrows its entries by.
    QString CurrentInput;
    // The 1-based character of the caret line from which the chosen insert text replaces up to the caret.
    int CompletionStart = 1;
    std::vector<TCompletionProposal> Items;
    // The entries are paths, which the typed text names percent-encoded.
    bool PathInput = false;
};

// The languages offered after an opening backtick fence.
const QStringList& FenceLanguages();

// The list for the caret: fence languages after an opening backtick fence; inside a link's open
// parentheses the heading anchors of the text (target starting with "#") or the files and folders beside
// the document (not for an untitled document, nor for a target with "://"); otherwise the formatting
// items, for the word before the caret. An empty list is not to be shown.
TCompletionList BuildCompletionList(const IEditBuffer& buffer, const QString& documentFileName);

// The list narrowed to what was typed: the items whose display text begins with CurrentInput, without regard
// to case, in their order, except that one equal to it comes first.
std::vector<TCompletionProposal> MatchingProposals(const TCompletionList& list);

// Sets CurrentInput from the text typed between the completion start and the caret, as the list compares it.
void SetTypedInput(TCompletionList& list, const QString& typed);

// The "#" anchors of every heading of the Markdown text, in document order, nested headings after their parent.
std::vector<TCompletionProposal> HeadingAnchorProposals(const QString& text);

} // namespace Vesk
