#include "app/common/document/tools_commands.h"

#include "app/common/document/busy_guard.h"
#include "app/common/document/window_prompts.h"
#include "app/common/settings/errors.h"
#include "app/common/update/update_form.h"

namespace Vesk {

void RunToolsCommand(bool update, QWidget* owner, IVeskPrompts& prompts, bool& busy,
                     const std::function<void()>& busyChanged) {
    const TVeskBusyGuard guard(busy, busyChanged);
    try {
        if (update)
            Quorvel::RunManualUpdateCheck();
        else
            Quorvel::OpenDonationPage(owner);
    } catch (const std::exception& error) {
        prompts.MessageDlg(ExceptionMessage(error), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, mrNone);
    }
}

} // namespace Vesk
