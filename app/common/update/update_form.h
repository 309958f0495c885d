#pragma once

#include <QString>
#include <functional>

class QAction;
class QWidget;

namespace Quorvel {

// The Tools commands both programs offer.

// The update-information address and the donation page; the maker's servers are settings of the build.
QString UpdateInformationUrl();
QString DonationPageUrl();

// Checks for a newer version on the user's command, telling the user when the program is up to date and
// staying silent on failures. The check itself is ManualUpdateCheckHandler; until the update checker is
// part of the program it is empty and the command does nothing.
void RunManualUpdateCheck();
std::function<void()>& ManualUpdateCheckHandler();

// Opens the donation page through the desktop; raises Vesk::EVeskError with the localized
// "Messages"/"DonateOpenFailed" text and an error code when that fails.
void OpenDonationPage(QWidget* ownerWindow);

// Captions of the two Tools actions; each hint becomes its caption.
void LocalizeToolsActions(QAction* updateAction, QAction* donateAction);

} // namespace Quorvel
