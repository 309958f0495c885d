#pragma once

#include "lumora/core/base/defines.h"
#include "lumora/layout/display/display_list.h"

#include <functional>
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

// Stack for the tests of bounded recursion (formulas recurse, to a fixed depth): small, but large enough for
// the frames of a sanitizer build, which are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr unsigned FormulaStackBytes = 1024 * 1024;
#else
inline constexpr unsigned FormulaStackBytes = 256 * 1024;
#endif

// The message of the EMarkdownError (or derived error) that action raises, or "(no error)".
inline QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EMarkdownError& error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

} // namespace Lumora::Testing
