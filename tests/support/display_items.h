#pragma once

// Finders over display lists, for the tests of binaries that link the layout library.
#include "lumora/layout/display/display_list.h"

#include <QString>
#include <memory>
#include <vector>

namespace Lumora::Testing {

// The items of a display list that provide view T, in list order.
template <class T> std::vector<std::shared_ptr<T>> ItemsOf(const IMarkdownDisplayList& list) {
    std::vector<std::shared_ptr<T>> items;
    for (int i = 0; i < list.ItemCount(); ++i)
        if (auto item = std::dynamic_pointer_cast<T>(list.Item(i)))
            items.push_back(item);
    return items;
}

inline std::vector<IDisplayTextRunPtr> TextRuns(const IMarkdownDisplayList& list) {
    return ItemsOf<IDisplayTextRun>(list);
}

// The first item that provides view T; null when there is none.
template <class T> std::shared_ptr<T> FirstItemOf(const IMarkdownDisplayList& list) {
    for (int i = 0; i < list.ItemCount(); ++i)
        if (auto item = std::dynamic_pointer_cast<T>(list.Item(i)))
            return item;
    return nullptr;
}

// The first text run of the Text role with exactly that text; null when there is none or no list.
inline IDisplayTextRunPtr FirstRunWithText(const IMarkdownDisplayListPtr& list, const QString& text) {
    for (int i = 0; list && i < list->ItemCount(); ++i) {
        auto run = std::dynamic_pointer_cast<IDisplayTextRun>(list->Item(i));
        if (run && run->Role() == TDisplayTextRunRole::Text && run->Text() == text)
            return run;
    }
    return nullptr;
}

} // namespace Lumora::Testing
