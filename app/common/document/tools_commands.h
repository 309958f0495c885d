#pragma once

#include <functional>

class QWidget;

namespace Vesk {

class IVeskPrompts;

// The Tools commands of both windows: the update check (update) or the donation page, the window busy
// meanwhile (busy and busyChanged as TVeskBusyGuard takes them); a failure is told in an error message.
void RunToolsCommand(bool update, QWidget* owner, IVeskPrompts& prompts, bool& busy,
                     const std::function<void()>& busyChanged);

// The language command of both windows: the user chooses one of the available languages in the window's
// dialog, and the language service selects it. True when one was chosen; the window then shows its texts in
// that language and saves its settings.
bool RunLanguageCommand(IVeskPrompts& prompts);

} // namespace Vesk
