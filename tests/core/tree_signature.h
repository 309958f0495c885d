// What a document tree says, as text: what a round trip through written Markdown must keep. Source ranges,
// heading source lines and whether a code block was fenced are left out; adjacent Text nodes count as one.
#pragma once

#include "lumora/core/ast/ast_interfaces.h"
#include "lumora/core/extensions/extensions_alerts.h"

#include <QString>
#include <utility>
#include <vector>

namespace Lumora::Testing {

// Writes each node as its kind and properties, with its children in brackets. Literals are not
// escaped, so the text is meant for comparing two trees and not for reading back.
inline QString TreeSignature(const IMarkdownNodePtr& root) {
    QString out;
    // Pairs of node and whether its closing bracket is due; walked without recursion.
    std::vector<std::pair<IMarkdownNodePtr, bool>> stack{{root, false}};
    // True while the last thing written was a Text node, so the nodes "a" and "b" in a row give "
    // T:ab". Any other node or a closing bracket ends the run.
    bool inText = false;
    while (!stack.empty()) {
        auto [node, closing] = std::move(stack.back());
        stack.pop_back();
        if (closing) {
            out += QLatin1String(")");
            inText = false;
            continue;
        }
        const TMarkdownNodeKind kind = node->GetKind();
        if (kind == TMarkdownNodeKind::Text) {
            if (!inText)
                out += QLatin1String(" T:");
            // The cast is not checked, so a node of kind Text has to implement IMarkdownText.
            out += dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral();
            inText = true;
            continue;
        }
        inText = false;
        out += QStringLiteral(" %1").arg(static_cast<int>(kind));
        // These checks are not exclusive: a node that implements several of the interfaces adds
        // the properties of each.
        if (auto heading = dynamic_pointer_cast<IMarkdownHeading>(node))
            out += QStringLiteral(" level=%1").arg(heading->GetLevel());
        if (auto list = dynamic_pointer_cast<IMarkdownList>(node))
            out += QStringLiteral(" ordered=%1 start=%2 tight=%3")
                       .arg(list->GetIsOrdered())
                       .arg(list->GetIsOrdered() ? list->GetStartNumber() : 0)
                       .arg(list->GetIsTight());
        // Both strings go in with one arg call, so a "%2" inside the info string stays as it is.
        if (auto code = dynamic_pointer_cast<IMarkdownCodeBlock>(node))
            out += QStringLiteral(" info=[%1] literal=[%2]").arg(code->GetInfoString(), code->GetLiteral());
        if (auto math = dynamic_pointer_cast<IMarkdownMath>(node))
            out += QStringLiteral(" display=%1").arg(math->GetIsDisplay());
        // Kind Text was handled above, so this serves the other kinds that carry a literal.
        if (auto text = dynamic_pointer_cast<IMarkdownText>(node))
            out += QStringLiteral(" literal=[%1]").arg(text->GetLiteral());
        if (auto link = dynamic_pointer_cast<IMarkdownLink>(node))
            out += QStringLiteral(" to=[%1] title=[%2]").arg(link->GetDestination(), link->GetTitle());
        if (auto custom = dynamic_pointer_cast<IMarkdownCustomInline>(node))
            out += QStringLiteral(" name=%1").arg(custom->GetNodeName());
        if (auto row = dynamic_pointer_cast<IMarkdownTableRow>(node))
            out += QStringLiteral(" header=%1").arg(row->GetIsHeader());
        if (auto cell = dynamic_pointer_cast<IMarkdownTableCell>(node))
            out += QStringLiteral(" align=%1").arg(static_cast<int>(cell->GetAlignment()));
        TMarkdownAlertKind alert = TMarkdownAlertKind::Note;
        if (TryGetAlertKind(node, alert))
            out += QStringLiteral(" alert=%1").arg(static_cast<int>(alert));
        if (node->GetChildCount() == 0)
            continue;
        out += QLatin1String("(");
        // The closing entry goes below the children, so it is popped after all their descendants;
        // the children are pushed in reverse to come out in order.
        stack.push_back({node, true});
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({node->GetChild(i), false});
    }
    return out;
}

} // namespace Lumora::Testing
