#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Lets test failures show texts and bytes instead of raw objects.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '[' << bytes.toHex(' ').constData() << ']';
}

#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs a job on a thread with a small stack, where a recursive walk of a deep tree would overflow it.
inline void OnSmallStack(const std::function<void()>& job, unsigned stackBytes = 256 * 1024) {
    std::unique_ptr<QThread> thread(QThread::create(job));
    thread->setStackSize(stackBytes);
    thread->start();
    ASSERT_TRUE(thread->wait(120000));
}

#include "lumora/core/ast/ast_interfaces.h"

#include <utility>
#include <vector>

// A compact picture of a subtree, e.g. "P[T:a|Hard|T:b]": kinds by short names, Text by its literal (after
// "T:" unless bareText), CustomInline with its name; walked without recursion.
inline QString DumpTree(const Lumora::IMarkdownNodePtr& root, bool bareText = false) {
    using namespace Lumora;
    static const char* const names[] = {"Doc",  "P",    "H",   "Hr",     "Code",     "Q",  "L",   "Li",
                                        "Html", "T",    "Em",  "Strong", "CodeSpan", "A",  "Img", "Auto",
                                        "Soft", "Hard", "Raw", "Custom", "Table",    "Tr", "Td",  "Math"};
    QString out;
    // Pairs of node and whether its closing bracket is due.
    std::vector<std::pair<IMarkdownNodePtr, bool>> stack = {{root, false}};
    bool needsSeparator = false;
    while (!stack.empty()) {
        auto [node, closing] = stack.back();
        stack.pop_back();
        if (closing) {
            out += ']';
            needsSeparator = true;
            continue;
        }
        if (needsSeparator)
            out += '|';
        const auto kind = static_cast<int>(node->GetKind());
        if (node->GetKind() == TMarkdownNodeKind::Text) {
            if (!bareText)
                out += "T:";
            out += std::dynamic_pointer_cast<IMarkdownText>(node)->GetLiteral();
        } else {
            out += kind >= 0 && kind < MarkdownNodeKindCount ? names[kind] : "?";
        }
        if (auto custom = std::dynamic_pointer_cast<IMarkdownCustomInline>(node))
            out += ':' + custom->GetNodeName();
        needsSeparator = true;
        if (node->GetChildCount() == 0)
            continue;
        out += '[';
        needsSeparator = false;
        stack.push_back({node, true});
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({node->GetChild(i), false});
    }
    return out;
}
