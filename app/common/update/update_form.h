#pragma once

#include "app/common/update/update.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QAction;
class QCheckBox;
class QMenu;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Quorvel {

// The dialog that offers a newer version: installed and new version, release date, release notes, the
// download with progress, size and speed texts and cancel, and the start of the verified setup program.
// Its texts are fixed German texts.
class TUpdateForm : public QDialog {
public:
    // Shows the dialog modally; true when the installer was started. Pause is true when it was not and the
    // user ticked the pause option.
    static bool Execute(TQuorvelUpdater* updater, const TUpdateInfo& info, bool& pauseAutomaticChecks);

    TUpdateForm(TQuorvelUpdater* updater, const TUpdateInfo& info, QWidget* parent = nullptr);
    ~TUpdateForm() override;

    // The texts of sizes and rates in the user's locale.
    static QString FormatByteSize(int64_t bytes);
    static QString FormatSpeed(int64_t bytesPerSecond);
    static QString NewVersionText(const TUpdateInfo& info);

    bool Busy() const { return FBusy; }
    bool InstallerStarted() const { return FInstallerStarted; }

    QLabel* lblTitle;
    QLabel* lblStatus;
    QLabel* lblCurrentCaption;
    QLabel* lblCurrentVersion;
    QLabel* lblNewCaption;
    QLabel* lblNewVersion;
    QLabel* lblReleaseCaption;
    QLabel* lblReleaseDate;
    QProgressBar* pbDownload;
    QLabel* lblProgress;
    QLabel* lblSpeed;
    QCheckBox* cbPauseAutoCheck;
    QPushButton* btnNews;
    QPushButton* btnDownload;
    QPushButton* btnClose;

    void btnNewsClick();
    void btnDownloadClick();
    void btnCloseClick();
    void FormatProgressText(const TUpdateProgress& progress);
    // The end of a download, on the UI thread.
    void DownloadFinished(TUpdateDownloadResult result, const QString& localFileName, const QString& errorText);

protected:
    // Esc and the close box: while a download runs they start the cancel instead of closing.
    void reject() override;

private:
    void AdjustLabelColors();
    void SetBusy(bool busy);

    TQuorvelUpdater* FUpdater;
    TUpdateInfo FInfo;
    bool FBusy = false;
    bool FCancelPending = false;
    bool FInstallerStarted = false;
};

// The Tools commands both programs offer, one entry point each.

// Where the update server and the donation page are: keys of the [Update] section of the shared settings
// file, each with its default when missing or empty. Host may carry a port ("host:8443").
struct TUpdateServerSettings {
    QString Host = QStringLiteral("update.quorvel.example");
    QString InformationPath = QStringLiteral("/updateinfo/Vesk.info");
    QString DonationUrl = QStringLiteral("https://donate.quorvel.example/vesk");
    // A PEM file of the certificates to trust for the update server; empty: the system's.
    QString CaFile;

    QString InformationUrl() const;
};
TUpdateServerSettings ReadUpdateServerSettings();

// The application id and product name of both programs on the update server.
inline const QString UpdateAppId = QStringLiteral("Quorvel.Vesk");

// Checks for a newer version on the user's command: tells when the program is up to date, opens published
// release notes, offers the update dialog and reports a failure in a message. Returns at once; the check
// runs in the background.
void RunManualUpdateCheck();

// Opens the donation page through the desktop; raises Vesk::EVeskError with the localized
// "Messages"/"DonateOpenFailed" text and an error code when that fails or the address is not http or https.
void OpenDonationPage(QWidget* ownerWindow);

// Captions of the two Tools actions; each hint becomes its caption.
void LocalizeToolsActions(QAction* updateAction, QAction* donateAction);

// The two Tools commands as actions of a program window, for a program that has none of its own yet.
struct TToolsActions {
    QAction* Update = nullptr;
    QAction* Donate = nullptr;
};
// Adds "Nach Updates suchen…" and "Spenden" to the menu (when given), owned by the window, with their
// captions set and their commands bound; a failed command is shown to the user in an error message. Call
// LocalizeToolsActions again when the language changes.
TToolsActions AddToolsCommands(QWidget* window, QMenu* menu);

} // namespace Quorvel
