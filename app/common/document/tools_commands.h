#pragma once

#include <functional>

class QWidget;

namespace Vesk {

class IVeskPrompts;

// The Tools commands of both windows: the update check (update) or the donation page, the window busy
// meanwhile (busy and busyChanged as TVeskBusyGuard takes them); a failure is told in an error message.
void RunToolsCommand(bool update, QWidget* owner, IVeskPrompts& prompts, bool& busy,
                     const std::function<void()>& busyChanged);

} // namespace Vesk
