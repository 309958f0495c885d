// The update dialog's texts and states, in German with a pinned locale, and its look in light and dark.
#include "app/common/update/update_form.h"
#include "update_test_support.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace Quorvel;
using namespace Quorvel::Testing;

namespace {

// Drives the update dialog without a network or a user and checks its texts, widget states and
// rendered pixels. The dialog tests build a TUpdateForm over a TQuorvelUpdater and call the form's
// handlers directly. The fixture replaces the process-wide default locale with German, since the
// expected texts use a decimal comma, and puts the former one back after each test. Where a
// download is started, its file name is one that gets refused, so its end still arrives through
// the event loop. Message boxes are answered by a watcher, and calls to the desktop land in a
// recorder.
class UpdateFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lumora::Testing::EnsureApplication();
        FLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(FLocale); }

    static TUpdateConfig Config() {
        TUpdateConfig config;
        config.AppId = QStringLiteral("Quorvel.Vesk");
        config.ProductName = QStringLiteral("Quorvel.Vesk");
        config.CurrentVersion = QStringLiteral("2.3.0.0");
        return config;
    }
    // The blanks around the version must be trimmed for lblNewVersion to read 2.4.0.0. No product
    // name is set, so the title falls back to the one in Config.
    static TUpdateInfo Info() {
        TUpdateInfo info;
        info.Build = 2400;
        info.Version = QStringLiteral(" 2.4.0.0 ");
        info.ReleaseDate = QStringLiteral("01.05.2024");
        info.NewsUrl = QStringLiteral("https://news.example/2.4");
        return info;
    }

    QLocale FLocale;
};

TEST_F(UpdateFormTest, SizesAndRatesReadInTheUsersLocale) {
    // The unit is chosen before rounding: 1048575 is still below one MB, so it is divided by 1024
    // and rounds up to 1024,0 KB. GB carries two decimals, the smaller units one. The cast keeps 3
    // * 1073741824 in 64 bits, as the product does not fit an int.
    const struct {
        int64_t Bytes;
        const char* Text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1,0 KB"},
        {1536, "1,5 KB"},
        {1048575, "1024,0 KB"},
        {5 * 1048576, "5,0 MB"},
        {int64_t(3) * 1073741824, "3,00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUpdateForm::FormatByteSize(c.Bytes), QString::fromUtf8(c.Text)) << c.Bytes;
    EXPECT_EQ(TUpdateForm::FormatSpeed(2048), QStringLiteral("2,0 KB/s"));
    EXPECT_EQ(TUpdateForm::FormatSpeed(0), QString());
}

TEST_F(UpdateFormTest, TheDialogShowsWhatTheInformationHolds) {
    TQuorvelUpdater updater(Config());
    {
        TUpdateForm form(&updater, Info());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Update - Quorvel.Vesk"));
        EXPECT_EQ(form.lblTitle->text(), QStringLiteral("Neue Version von Quorvel.Vesk"));
        EXPECT_EQ(form.lblCurrentVersion->text(), QStringLiteral("2.3.0.0"));
        EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("2.4.0.0"));
        EXPECT_EQ(form.lblReleaseDate->text(), QStringLiteral("01.05.2024"));
        // The form is not shown here, so isVisible would be false for every widget; isHidden tells
        // only what was hidden explicitly.
        EXPECT_FALSE(form.lblReleaseDate->isHidden());
        EXPECT_FALSE(form.btnNews->isHidden());
        EXPECT_TRUE(form.pbDownload->isHidden());
        EXPECT_TRUE(form.btnDownload->isDefault());
        EXPECT_EQ(form.btnClose->text(), QStringLiteral("Später"));
        EXPECT_EQ(form.size(), QSize(560, 338));
        EXPECT_GE(form.cbPauseAutoCheck->width(), form.cbPauseAutoCheck->sizeHint().width()) << "its whole text";
    }
    // With no version, date or news address, the dialog falls back to the build number and hides
    // the matching widgets. The server's product name goes before the configured one in the title.
    TUpdateInfo bare;
    bare.Build = 2417;
    bare.ProductName = QStringLiteral("From The Server");
    TUpdateForm form(&updater, bare);
    EXPECT_EQ(form.lblNewVersion->text(), QStringLiteral("Build 2417"));
    EXPECT_TRUE(form.lblReleaseCaption->isHidden());
    EXPECT_TRUE(form.lblReleaseDate->isHidden());
    EXPECT_TRUE(form.btnNews->isHidden());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Update - From The Server"));
}

TEST_F(UpdateFormTest, ProgressAndEndTextsFollowTheDownload) {
    const TShellScope shell;
    TQuorvelUpdater updater(Config());
    TUpdateInfo info = Info();
    info.FileName = QStringLiteral(".."); // refused at once, so the download ends without the network
    TUpdateForm form(&updater, info);
    QStringList messages;
    // Accepting the box lets the dialog go on without a user. The watcher is declared after
    // messages, so it is destroyed first and its callback cannot touch a dead list.
    const TModalWatcher watcher([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
        }
    });

    form.btnDownloadClick();
    // Busy until the end arrives through the event loop.
    EXPECT_TRUE(form.Busy());
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Update wird heruntergeladen..."));
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("0 B"));
    EXPECT_EQ(form.btnClose->text(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(form.btnDownload->isEnabled());
    EXPECT_FALSE(form.btnNews->isEnabled());
    EXPECT_FALSE(form.cbPauseAutoCheck->isEnabled());
    // The values are bytes so far, total, percent and bytes per second: 524288 / 1024 gives 512,0
    // KB, and 2048 / 1024 gives 2,0 KB/s.
    form.FormatProgressText({524288, 1048576, 50, 2048});
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("512,0 KB von 1,0 MB  (50 %)"));
    EXPECT_EQ(form.lblSpeed->text(), QStringLiteral("2,0 KB/s"));
    EXPECT_EQ(form.pbDownload->value(), 50);
    // A total of 0 and a percentage of -1 mean the size is unknown. A QProgressBar whose minimum
    // and maximum are both 0 shows a busy indicator.
    form.FormatProgressText({1536, 0, -1, 0});
    EXPECT_EQ(form.lblProgress->text(), QStringLiteral("1,5 KB heruntergeladen"));
    EXPECT_EQ(form.pbDownload->maximum(), 0) << "a marquee without a total";
    EXPECT_TRUE(form.lblSpeed->text().isEmpty());

    ASSERT_TRUE(Lumora::Testing::ProcessEventsUntil([&] { return !form.Busy(); }));
    // The text is collected by the watcher's timer, so it is awaited separately from the end of
    // the busy state.
    ASSERT_TRUE(Lumora::Testing::ProcessEventsUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(
        messages.value(0),
        QStringLiteral("Das Update konnte nicht heruntergeladen werden.\r\n\r\nUngültiger Dateiname für das Update."));
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Der Download ist fehlgeschlagen."));
    EXPECT_EQ(form.pbDownload->value(), 0);
    EXPECT_EQ(form.btnClose->text(), QStringLiteral("Später"));
    EXPECT_TRUE(form.btnDownload->isEnabled());
    form.FormatProgressText({99, 100, 99, 0});
    EXPECT_EQ(form.pbDownload->value(), 0) << "no progress shown while idle";

    // Cancelling must raise no message box: the checks below expect the setup failure to be the
    // second message, at index 1.
    form.DownloadFinished(TUpdateDownloadResult::udrCancelled, {}, QStringLiteral("Der Download wurde abgebrochen."));
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Der Download wurde abgebrochen."));
    EXPECT_TRUE(form.lblProgress->text().isEmpty());
    EXPECT_TRUE(form.lblSpeed->text().isEmpty());

    // The missing file is noticed before any process is started, so the recorder stays empty and
    // the form does not claim a running installer.
    form.DownloadFinished(TUpdateDownloadResult::udrSuccess, QStringLiteral("/nonexistent/setup.run"), {});
    ASSERT_TRUE(Lumora::Testing::ProcessEventsUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Das Setup konnte nicht gestartet werden."));
    EXPECT_EQ(messages.value(1), QStringLiteral("Das Setup konnte nicht gestartet werden.\r\n\r\nDie heruntergeladene "
                                                "Setupdatei wurde nicht gefunden."));
    EXPECT_TRUE(shell.Started.isEmpty());
    EXPECT_FALSE(form.InstallerStarted());

    form.btnNewsClick();
    EXPECT_EQ(shell.Opened, QStringList{QStringLiteral("https://news.example/2.4")});
}

// Renders the dialog as the user sees it; the pictures land beside the test binary for looking at.
// Without Settle nothing queued runs before the picture, so that a download's end cannot overtake it.
QImage Screenshot(TUpdateForm& form, const QString& name, bool settle = true) {
    form.show();
    if (settle)
        QCoreApplication::processEvents();
    // The checks use this returned image; the saved file is only for viewing.
    const QImage picture = form.grab().toImage();
    picture.save(QCoreApplication::applicationDirPath() + QStringLiteral("/update_form_") + name +
                 QStringLiteral(".png"));
    form.hide();
    return picture;
}

// The weights add up to 1000, so the result runs from 0 to 255000 and the limit of 128000 stands
// for a brightness of 128. The dark window colour (45, 45, 48) gives 45342.
int Luma(QRgb color) {
    return qRed(color) * 299 + qGreen(color) * 587 + qBlue(color) * 114;
}

TEST_F(UpdateFormTest, TheDialogLooksRightInLightAndDark) {
    TQuorvelUpdater updater(Config());
    {
        TUpdateForm form(&updater, Info());
        const QImage light = Screenshot(form, QStringLiteral("light"));
        ASSERT_FALSE(light.isNull());
        EXPECT_GE(Luma(light.pixel(550, 5)), 128000) << "a light face";
    }
    // The palette belongs to the whole application, so a copy is kept to put back once the dark
    // dialog is gone.
    const QPalette saved = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Button, QColor(55, 55, 58));
    dark.setColor(QPalette::WindowText, QColor(40, 40, 40)); // dark too: the labels turn white
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0, 120, 215));
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the general ones or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    QApplication::setPalette(dark);
    {
        TUpdateInfo info = Info();
        info.FileName = QStringLiteral("/"); // the download ends at once, without the network
        TUpdateForm form(&updater, info);
        EXPECT_EQ(form.lblTitle->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(form.lblProgress->palette().color(QPalette::WindowText), QColor(Qt::white));
        form.btnDownloadClick();
        // Gives the picture a half-full bar: 3,5 MB of 7,0 MB at about 1,2 MB/s.
        form.FormatProgressText({3 * 1048576 + 524288, 7 * 1048576, 50, 1258291});
        const QImage picture = Screenshot(form, QStringLiteral("dark"), false);
        ASSERT_FALSE(picture.isNull());
        EXPECT_LT(Luma(picture.pixel(550, 5)), 128000) << "a dark face";
        // The refused download ends before the dialog goes; its queued end goes with the dialog.
        QThreadPool::globalInstance()->waitForDone();
    }
    QApplication::setPalette(saved);
}

} // namespace
