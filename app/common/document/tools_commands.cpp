/*
 * Runs the update check or the donation page under a busy guard, and the language choice without
 * one.
 */
#include "app/common/document/tools_commands.h"

#include "app/common/document/busy_guard.h"
#include "app/common/document/window_prompts.h"
#include "app/common/settings/language.h"
#include "app/common/update/update_form.h"

namespace Vesk {

void RunToolsCommand(bool update, QWidget* owner, IVeskPrompts& prompts, bool& busy,
                     const std::function<void()>& busyChanged) {
    // Stands outside RunGuarded, so the window stays busy while an error message is open and is
    // released after it closes.
    const TVeskBusyGuard guard(busy, busyChanged);
    RunGuarded(prompts, [update, owner] {
        if (update)
            Quorvel::RunManualUpdateCheck();
        else
            Quorvel::OpenDonationPage(owner);
    });
}

bool RunLanguageCommand(IVeskPrompts& prompts) {
    TVeskLanguage& language = LanguageInstance();
    QString code;
    if (!prompts.ChooseLanguage(language.AvailableLanguages(), language.Code(), code))
        return false;
    language.SelectLanguage(code);
    return true;
}

} // namespace Vesk
