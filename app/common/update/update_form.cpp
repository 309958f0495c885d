/*
 * Shows the dialog for an available update, runs the download behind it, and adds the manual check
 * and the donation command to a window. The download runs on a thread of UpdateThreadPool; its
 * progress and its result come back as queued calls on the dialog, so widgets are touched only on
 * the dialog's own thread. FBusy holds from the click on download until DownloadFinished and
 * decides whether closing ends the dialog or cancels the download. The updater belongs to the
 * caller and must outlive the dialog, which sets the progress callback before a download and
 * clears it afterwards.
 */
#include "app/common/update/update_form.h"

#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "app/common/settings/settings_store.h"
#include "lumora/core/base/format.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <algorithm>
#include <functional>

namespace Quorvel {

namespace {

// The shell's codes for "file not found", "access denied" and "no program for this address".
constexpr int OpenErrorFileNotFound = 2;
constexpr int OpenErrorAccessDenied = 5;
constexpr int OpenErrorNoAssociation = 31;

// Weighted brightness in whole numbers: the weights add up to 1000, so black gives 0 and white
// 255000. The callers split at 128000, a grey of 128. Pure green gives 149685 and counts as light,
// pure blue gives 29070 and counts as dark.
int Luma(const QColor& color) {
    return color.red() * 299 + color.green() * 587 + color.blue() * 114;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

} // namespace

// Builds all controls at fixed positions with placeholder texts, then fills them from the
// information. FInfo is a copy, so changes here do not reach the caller. The updater may be null:
// the installed version then stays empty and a click on download does nothing.
TUpdateForm::TUpdateForm(TQuorvelUpdater* updater, const TUpdateInfo& info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FUpdater(updater), FInfo(info) {
    setWindowTitle(QStringLiteral("Update"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    // Set before the children are created: they inherit this font, and MakeLabel measures its
    // labels with it.
    setFont(font);
    setFixedSize(560, 338);

    lblTitle = MakeLabel(this, QStringLiteral("Neue Version ist verfügbar"), 24, 20);
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPointSize(12);
    titleFont.setWeight(QFont::DemiBold);
    lblTitle->setFont(titleFont);
    lblTitle->adjustSize();
    lblStatus = new QLabel(QStringLiteral("Eine neue Version ist verfügbar."), this);
    lblStatus->setGeometry(24, 52, 512, 34);
    lblStatus->setWordWrap(true);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblCurrentCaption = MakeLabel(this, QStringLiteral("Installierte Version:"), 24, 102);
    lblCurrentVersion = MakeLabel(this, QStringLiteral("0.0.0.0"), 160, 102);
    lblNewCaption = MakeLabel(this, QStringLiteral("Neue Version:"), 24, 124);
    lblNewVersion = MakeLabel(this, QStringLiteral("0.0.0.0"), 160, 124);
    QFont semibold = font;
    semibold.setWeight(QFont::DemiBold);
    lblNewVersion->setFont(semibold);
    lblReleaseCaption = MakeLabel(this, QStringLiteral("Veröffentlicht:"), 24, 146);
    lblReleaseDate = MakeLabel(this, QStringLiteral("01.01.2000"), 160, 146);
    pbDownload = new QProgressBar(this);
    pbDownload->setGeometry(24, 180, 512, 18);
    pbDownload->setRange(0, 100);
    pbDownload->setTextVisible(false);
    lblProgress = new QLabel(QStringLiteral("0 MB von 0 MB"), this);
    lblProgress->setGeometry(24, 204, 360, 15);
    lblSpeed = new QLabel(this);
    lblSpeed->setGeometry(392, 204, 144, 15);
    lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The width below stays between 300 and 512, which is the dialog's 560 less 24 on each side: a
    // size hint of 420 gives 420, one of 250 gives 300, one of 600 gives 512.
    cbPauseAutoCheck = new QCheckBox(QStringLiteral("Automatische Updateprüfung für 14 Tage aussetzen"), this);
    // Wider than designed where the font is, so that the whole text shows.
    cbPauseAutoCheck->setGeometry(24, 238, std::min(512, std::max(300, cbPauseAutoCheck->sizeHint().width())),
                                  std::max(17, cbPauseAutoCheck->sizeHint().height()));
    btnNews = new QPushButton(QStringLiteral("Was ist neu?"), this);
    btnNews->setGeometry(24, 284, 112, 30);
    btnDownload = new QPushButton(QStringLiteral("Herunterladen und installieren"), this);
    btnDownload->setGeometry(242, 284, 190, 30);
    btnDownload->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Später"), this);
    btnClose->setGeometry(440, 284, 96, 30);
    connect(btnNews, &QPushButton::clicked, this, [this] { btnNewsClick(); });
    connect(btnDownload, &QPushButton::clicked, this, [this] { btnDownloadClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });

    // Has to come after the last label is created, since it goes through all ten of them without a
    // null check.
    AdjustLabelColors();
    // The information may lack a product name; the configured one replaces it before the window
    // title and the heading are composed.
    if (FInfo.ProductName.isEmpty() && FUpdater)
        FInfo.ProductName = FUpdater->Config().ProductName;
    setWindowTitle(QStringLiteral("Update - ") + FInfo.ProductName);
    SetLabelText(lblTitle, QStringLiteral("Neue Version von ") + FInfo.ProductName);
    SetLabelText(lblCurrentVersion, FUpdater ? FUpdater->Config().CurrentVersion : QString());
    SetLabelText(lblNewVersion, NewVersionText(FInfo));
    const bool hasDate = !FInfo.ReleaseDate.isEmpty();
    SetLabelText(lblReleaseDate, FInfo.ReleaseDate);
    lblReleaseCaption->setVisible(hasDate);
    lblReleaseDate->setVisible(hasDate);
    btnNews->setVisible(!FInfo.NewsUrl.isEmpty());
    pbDownload->setVisible(false);
    lblProgress->setVisible(false);
    lblSpeed->setVisible(false);
    lblStatus->setText(QStringLiteral("Eine neue Version ist verfügbar."));
    btnDownload->setText(QStringLiteral("Herunterladen und installieren"));
}

// The callback captures this dialog, while the updater lives on; it must not keep a pointer to a
// destroyed window.
TUpdateForm::~TUpdateForm() {
    if (FUpdater)
        FUpdater->SetOnProgress(nullptr);
}

// Runs the dialog modally and returns true only when the setup program was started. In that case
// pauseAutomaticChecks is false even if the box is ticked, so the pause applies only when the user
// leaves without installing.
bool TUpdateForm::Execute(TQuorvelUpdater* updater, const TUpdateInfo& info, bool& pauseAutomaticChecks) {
    TUpdateForm form(updater, info);
    form.exec();
    pauseAutomaticChecks = !form.FInstallerStarted && form.cbPauseAutoCheck->isChecked();
    return form.FInstallerStarted;
}

// Changes nothing on a light theme, judged by the button colour. On a dark one the labels take the
// palette's text colour if that is light, else white: buttons at grey 45 give 45000, and black
// text at 0 is then replaced by white.
void TUpdateForm::AdjustLabelColors() {
    const QPalette colors = palette();
    if (Luma(colors.color(QPalette::Button)) >= 128000)
        return;
    QColor text = colors.color(QPalette::WindowText);
    if (Luma(text) < 128000)
        text = Qt::white;
    for (QLabel* label : {lblTitle, lblStatus, lblCurrentCaption, lblCurrentVersion, lblNewCaption, lblNewVersion,
                          lblReleaseCaption, lblReleaseDate, lblProgress, lblSpeed}) {
        QPalette own = label->palette();
        own.setColor(QPalette::WindowText, text);
        label->setPalette(own);
    }
}

// A version of blanks counts as missing; with build 1234 the text is then "Build 1234".
QString TUpdateForm::NewVersionText(const TUpdateInfo& info) {
    const QString version = info.Version.trimmed();
    return version.isEmpty() ? QStringLiteral("Build ") + QString::number(info.Build) : version;
}

// Units change at powers of 1024, with one decimal up to MB and two for GB. With a decimal comma,
// 1536 gives "1,5 KB". 1048575 is still below the MB limit and rounds to "1024,0 KB", the case in
// which a group separator would otherwise appear.
QString TUpdateForm::FormatByteSize(int64_t bytes) {
    // The locale's decimal separator, without grouping ("1024,0 KB").
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return locale.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return locale.toString(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

QString TUpdateForm::FormatSpeed(int64_t bytesPerSecond) {
    return bytesPerSecond > 0 ? FormatByteSize(bytesPerSecond) + QStringLiteral("/s") : QString();
}

// The close button doubles as the cancel button while busy. btnCloseClick disables it once a
// cancel is requested, so leaving the busy state has to enable it again; entering it leaves the
// button as it is.
void TUpdateForm::SetBusy(bool busy) {
    FBusy = busy;
    btnDownload->setEnabled(!busy);
    btnNews->setEnabled(!busy);
    cbPauseAutoCheck->setEnabled(!busy);
    btnClose->setText(busy ? QStringLiteral("Abbrechen") : QStringLiteral("Später"));
    if (!busy)
        btnClose->setEnabled(true);
}

void TUpdateForm::btnNewsClick() {
    OpenUrl(FInfo.NewsUrl);
}

void TUpdateForm::btnDownloadClick() {
    if (FBusy || !FUpdater)
        return;
    FCancelPending = false;
    pbDownload->setRange(0, 100);
    pbDownload->setValue(0);
    pbDownload->setVisible(true);
    lblProgress->setText(QStringLiteral("0 B"));
    lblProgress->setVisible(true);
    lblSpeed->clear();
    lblSpeed->setVisible(true);
    lblStatus->setText(QStringLiteral("Update wird heruntergeladen..."));
    SetBusy(true);
    // Runs on the download's thread, so it only queues a copy of the progress for the dialog's
    // thread.
    FUpdater->SetOnProgress([this](const TUpdateProgress& progress) {
        QMetaObject::invokeMethod(
            this, [this, progress] { FormatProgressText(progress); }, Qt::QueuedConnection);
    });
    // Taken on the dialog's thread, so that the worker reads no member of the dialog and uses its
    // pointer only as the target of the queued calls.
    TQuorvelUpdater* updater = FUpdater;
    const TUpdateInfo info = FInfo;
    const QString folder = DefaultUpdateFolder(updater->Config().AppId);
    // The dialog cannot close while the download runs, so it is there for the result.
    UpdateThreadPool().start([this, updater, info, folder] {
        QString localFileName;
        QString errorText;
        // Blocks the pool's thread until the download succeeds, fails or is cancelled.
        const TUpdateDownloadResult result = updater->DownloadUpdate(info, folder, localFileName, errorText);
        // Queued from the thread that also queues the progress reports, so those sent earlier are
        // handled before the result.
        QMetaObject::invokeMethod(
            this, [this, result, localFileName, errorText] { DownloadFinished(result, localFileName, errorText); },
            Qt::QueuedConnection);
    });
}

void TUpdateForm::FormatProgressText(const TUpdateProgress& progress) {
    // A report that arrives outside a download must not overwrite the final status or turn the bar
    // into a marquee again.
    if (!FBusy)
        return;
    if (progress.Percent < 0) {
        pbDownload->setRange(0, 0); // runs as a marquee
        lblProgress->setText(FormatByteSize(progress.BytesDownloaded) + QStringLiteral(" heruntergeladen"));
    } else {
        // An earlier report without a total may have left the range at 0 to 0, so it is set again
        // before the value.
        pbDownload->setRange(0, 100);
        // QProgressBar ignores a value outside its range; clamping moves the bar to its end
        // instead of leaving it where it was.
        pbDownload->setValue(std::clamp(progress.Percent, 0, 100));
        lblProgress->setText(Lumora::FormatText(QStringLiteral("%s von %s  (%d %%)"),
                                                {FormatByteSize(progress.BytesDownloaded),
                                                 FormatByteSize(progress.TotalBytes), int64_t(progress.Percent)}));
    }
    lblSpeed->setText(FormatSpeed(progress.BytesPerSecond));
}

void TUpdateForm::DownloadFinished(TUpdateDownloadResult result, const QString& localFileName,
                                   const QString& errorText) {
    // The download has ended, so no other thread is using the callback while it is replaced.
    FUpdater->SetOnProgress(nullptr);
    FCancelPending = false;
    SetBusy(false);
    // Ends a marquee left by a download of unknown size; the values set below need the range 0 to
    // 100.
    pbDownload->setRange(0, 100);
    switch (result) {
    case TUpdateDownloadResult::udrSuccess: {
        pbDownload->setValue(100);
        lblStatus->setText(QStringLiteral("Download abgeschlossen. Das Setup wird gestartet..."));
        QString startError;
        if (FUpdater->StartInstaller(localFileName, FInfo.SetupParameters, startError)) {
            // Set before accept ends the modal loop, because Execute reads it right after exec
            // returns.
            FInstallerStarted = true;
            accept();
            return;
        }
        // The dialog stays open with its buttons enabled, so the user can try again or close it.
        lblStatus->setText(QStringLiteral("Das Setup konnte nicht gestartet werden."));
        Vesk::LanguageMessageDlg(QStringLiteral("Das Setup konnte nicht gestartet werden.\r\n\r\n") + startError,
                                 Vesk::TMsgDlgType::mtError, {Vesk::TMsgDlgBtn::mbOK});
        break;
    }
    // Shown in the status line only, without a message box, unlike a failure.
    case TUpdateDownloadResult::udrCancelled:
        pbDownload->setValue(0);
        lblStatus->setText(QStringLiteral("Der Download wurde abgebrochen."));
        lblProgress->clear();
        lblSpeed->clear();
        break;
    case TUpdateDownloadResult::udrError:
        pbDownload->setValue(0);
        lblStatus->setText(QStringLiteral("Der Download ist fehlgeschlagen."));
        Vesk::LanguageMessageDlg(QStringLiteral("Das Update konnte nicht heruntergeladen werden.\r\n\r\n") + errorText,
                                 Vesk::TMsgDlgType::mtError, {Vesk::TMsgDlgBtn::mbOK});
        break;
    }
}

void TUpdateForm::btnCloseClick() {
    if (!FBusy) {
        // Calls the base class directly: this class's own reject leads back here and would recurse
        // without end.
        QDialog::reject();
        return;
    }
    // Escape and the window's close box still arrive here through reject while the button is
    // disabled, so a repeated request is dropped here.
    if (FCancelPending)
        return;
    FCancelPending = true;
    lblStatus->setText(QStringLiteral("Download wird abgebrochen..."));
    btnClose->setEnabled(false);
    // Only requests the end. The dialog stays open until the worker returns and DownloadFinished
    // resets the state; closing it then takes another click.
    FUpdater->Cancel();
}

// Sends Escape and the window's close box through the same path as the button, so that neither can
// close the dialog while the worker still refers to it.
void TUpdateForm::reject() {
    btnCloseClick();
}

// Tools commands

QString TUpdateServerSettings::InformationUrl() const {
    // Accepts the path with or without its leading slash: "a/b" and "/a/b" give the same address.
    // The scheme is fixed to https and cannot be changed by the settings.
    const QString path = InformationPath.startsWith(QLatin1Char('/')) ? InformationPath : u'/' + InformationPath;
    return QStringLiteral("https://") + Host + path;
}

// Starts from the defaults of the structure and replaces only those for which the settings hold a
// value. A key that is missing, empty or blank keeps its default, so a default cannot be switched
// off by an empty entry.
TUpdateServerSettings ReadUpdateServerSettings() {
    TUpdateServerSettings settings;
    Vesk::TVeskSettingsStore store(Vesk::UserSettingsFolder(), Vesk::TVeskSettingsStore::TMode::Load);
    const Vesk::TIniFile& ini = store.Ini();
    const QString section = QStringLiteral("Update");
    const auto read = [&](const char* key, QString& value) {
        const QString stored = ini.ReadString(section, QLatin1String(key), QString()).trimmed();
        if (!stored.isEmpty())
            value = stored;
    };
    read("Host", settings.Host);
    read("InformationPath", settings.InformationPath);
    read("DonationUrl", settings.DonationUrl);
    read("CaFile", settings.CaFile);
    return settings;
}

// Not an automatic check, so the schedule does not hold it back, and it also reports errors and
// the absence of an update. UpdateAppId serves as the product name too.
void RunManualUpdateCheck() {
    const TUpdateServerSettings settings = ReadUpdateServerSettings();
    RunUpdateCheck(UpdateAppId, settings.InformationUrl(), ExeFileVersion(), UpdateAppId, true, true, true, false,
                   settings.CaFile);
}

void OpenDonationPage(QWidget* ownerWindow) {
    (void)ownerWindow; // the desktop opens the page in its own window
    const QString url = ReadUpdateServerSettings().DonationUrl;
    // The first failing test decides the code: 2 for no address, 5 for one that is not http or
    // https, 31 when the desktop refuses it. IsWebUrl is asked separately because OpenUrl returns
    // false in all three cases.
    int code = 0;
    if (url.isEmpty())
        code = OpenErrorFileNotFound;
    else if (!IsWebUrl(url))
        code = OpenErrorAccessDenied;
    else if (!OpenUrl(url))
        code = OpenErrorNoAssociation;
    if (code != 0)
        throw Vesk::EVeskError(
            Vesk::LanguageFormat(QStringLiteral("Messages"), QStringLiteral("DonateOpenFailed"),
                                 QStringLiteral("Der Spendenlink konnte nicht geöffnet werden (Fehler %0:d)."),
                                 {Lumora::TFormatArg(int64_t(code))}));
}

// Either action may be null. Each call replaces the texts, so it can be repeated for existing
// actions after a change of language.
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

// The window owns both actions, and they work without a menu: with a null menu the caller places
// them from the returned structure.
TToolsActions AddToolsCommands(QWidget* window, QMenu* menu) {
    TToolsActions actions;
    actions.Update = new QAction(window);
    actions.Donate = new QAction(window);
    LocalizeToolsActions(actions.Update, actions.Donate);
    // Exceptions must not pass from a slot into Qt's event loop, so a command's failure ends here
    // as a message box. OpenDonationPage relies on this, as it reports its errors by throwing.
    const auto run = [](const std::function<void()>& command) {
        try {
            command();
        } catch (const std::exception& error) {
            Vesk::LanguageMessageDlg(Vesk::ExceptionMessage(error), Vesk::TMsgDlgType::mtError,
                                     {Vesk::TMsgDlgBtn::mbOK});
        }
    };
    QObject::connect(actions.Update, &QAction::triggered, window, [run] { run([] { RunManualUpdateCheck(); }); });
    QObject::connect(actions.Donate, &QAction::triggered, window,
                     [run, window] { run([window] { OpenDonationPage(window); }); });
    if (menu)
        menu->addActions({actions.Update, actions.Donate});
    return actions;
}

} // namespace Quorvel
