#include "app/common/update/update_form.h"

#include "app/common/settings/errors.h"
#include "app/common/settings/language.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

namespace Quorvel {

namespace {

// The shell's codes for "file not found" and "no program for this address".
constexpr int OpenErrorFileNotFound = 2;
constexpr int OpenErrorNoAssociation = 31;

} // namespace

QString UpdateInformationUrl() {
    return QStringLiteral("https://update.quorvel.example/updateinfo/Vesk.info");
}

QString DonationPageUrl() {
    return QStringLiteral("https://donate.quorvel.example/vesk");
}

std::function<void()>& ManualUpdateCheckHandler() {
    static std::function<void()> handler;
    return handler;
}

void RunManualUpdateCheck() {
    if (ManualUpdateCheckHandler())
        ManualUpdateCheckHandler()();
}

void OpenDonationPage(QWidget* ownerWindow) {
    (void)ownerWindow; // the desktop opens the page in its own window
    const QString url = DonationPageUrl();
    int code = 0;
    if (url.isEmpty())
        code = OpenErrorFileNotFound;
    else if (!QDesktopServices::openUrl(QUrl(url)))
        code = OpenErrorNoAssociation;
    if (code != 0)
        throw Vesk::EVeskError(
            Vesk::LanguageFormat(QStringLiteral("Messages"), QStringLiteral("DonateOpenFailed"),
                                 QStringLiteral("Der Spendenlink konnte nicht geöffnet werden (Fehler %0:d)."),
                                 {Lumora::TFormatArg(int64_t(code))}));
}

void LocalizeToolsActions(QAction* updateAction, QAction* donateAction) {
    if (updateAction) {
        updateAction->setText(Vesk::LanguageText(QStringLiteral("Actions"), QStringLiteral("Update"),
                                                 QStringLiteral("Nach Updates suchen…")));
        updateAction->setToolTip(updateAction->text());
        updateAction->setStatusTip(updateAction->text());
    }
    if (donateAction) {
        donateAction->setText(
            Vesk::LanguageText(QStringLiteral("Actions"), QStringLiteral("Donate"), QStringLiteral("Spenden")));
        donateAction->setToolTip(donateAction->text());
        donateAction->setStatusTip(donateAction->text());
    }
}

} // namespace Quorvel
