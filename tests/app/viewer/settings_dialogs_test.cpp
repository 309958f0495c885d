/*
 * Drives the appearance and language dialogs without a person at the screen. A subclass answers
 * the font choice and records error messages, while the tests queue their input on zero timers
 * that run once the modal dialog has its event loop. Font choices reach the caller's theme as soon
 * as they are made; spacing and page values are checked after the dialog has ended.
 */
#include "app/viewer/settings_dialogs.h"

#include "vesk_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

using Lumora::TMarkdownFontStyle;
using Lumora::TMarkdownTheme;

// The appearance dialog with its font dialog and error messages answered by the test.
class TTestAppearanceDialog : public TVeskAppearanceDialog {
public:
    using TVeskAppearanceDialog::TVeskAppearanceDialog;

    std::vector<QString> Errors;
    std::function<void()> AfterError;
    // Handed out at each font button click, so a test sets it before clicking.
    TMarkdownFontStyle FontAnswer;

protected:
    bool ChooseFont(TMarkdownFontStyle& font) override {
        font = FontAnswer;
        return true;
    }
    void ShowError(const QString& message) override {
        Errors.push_back(message);
        // Running the callback here directly would come before the dialog is shown again. The zero
        // timer defers it until this call has returned and an event loop runs.
        if (AfterError)
            QTimer::singleShot(0, this, AfterError);
    }
};

class AppearanceDialogTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made.
    void SetUp() override { EnsureApplication(); }
};

TEST_F(AppearanceDialogTest, InvalidSpacingShowsTheMessageAndTheDialogAgainUntilCancelled) {
    TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    const TMarkdownTheme original = theme;
    TTestAppearanceDialog dialog(nullptr, theme, DefaultPageSettings());
    dialog.FontAnswer = TMarkdownFontStyle::Create(QStringLiteral("DejaVu Serif"), 32, true, false);
    // Execute blocks until the dialog ends, so the input has to be queued before it is called.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.FontButton(0)->click();
        dialog.SpacingEdit()->setText(QStringLiteral("abc"));
        dialog.accept();
    });
    // The rejected spacing keeps Execute waiting, so this cancel is what ends the test.
    dialog.AfterError = [&] {
        EXPECT_TRUE(dialog.isVisible()) << "the dialog is shown again after the message";
        dialog.reject();
    };
    TVeskPageSettings page = DefaultPageSettings();
    // The working theme is the caller's copy: a cancelled dialog's font change is the caller's to drop.
    EXPECT_FALSE(dialog.Execute(page));
    ASSERT_EQ(dialog.Errors.size(), 1u);
    EXPECT_EQ(dialog.Errors[0], QStringLiteral("Bitte einen Absatzabstand zwischen 0 und 100 pt eingeben."));
    EXPECT_EQ(page.MarginMM, 20.0);
    // The text "abc" is no number, so the theme's spacing stays what it was; the font clicked
    // earlier is not compared.
    EXPECT_EQ(theme.BlockSpacing(), original.BlockSpacing());
}

TEST_F(AppearanceDialogTest, AcceptedValuesGoToTheThemeAndThePage) {
    TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    TTestAppearanceDialog dialog(nullptr, theme, DefaultPageSettings());
    EXPECT_EQ(dialog.FontButton(7)->text(), FontButtonCaption(theme.CodeFont(), QLocale()));
    dialog.FontAnswer = TMarkdownFontStyle::Create(QStringLiteral("DejaVu Serif"), 32, true, true);
    // This click comes before Execute and already changes the theme the dialog was given.
    dialog.FontButton(2)->click();
    EXPECT_EQ(theme.GetHeadingFont(2), dialog.FontAnswer);
    // The caption counts in points, the theme in units of three quarters of a point: 32 * 0.75 =
    // 24.
    EXPECT_EQ(dialog.FontButton(2)->text(), QStringLiteral("DejaVu Serif 24 pt"));
    QTimer::singleShot(0, &dialog, [&] {
        // Numbers are typed in the format of the default locale, so the test does not depend on
        // its decimal sign.
        dialog.SpacingEdit()->setText(QLocale().toString(15.0));
        dialog.MarginEdit()->setText(QLocale().toString(30.0));
        dialog.LandscapeBox()->setChecked(true);
        dialog.accept();
    });
    TVeskPageSettings page = DefaultPageSettings();
    EXPECT_TRUE(dialog.Execute(page));
    EXPECT_TRUE(dialog.Errors.empty());
    // The 15 pt typed become 15 / 0.75 = 20 in the theme, while the margin of 30 is kept as typed.
    EXPECT_FLOAT_EQ(theme.BlockSpacing(), 20.0f);
    EXPECT_EQ(page.MarginMM, 30.0);
    EXPECT_TRUE(page.Landscape);
}

TEST_F(AppearanceDialogTest, LanguageListPreselectsTheCurrentCodeElseTheFirst) {
    const std::vector<TVeskLanguageInfo> languages = {{QStringLiteral("de"), QStringLiteral("Deutsch"), QString()},
                                                      {QStringLiteral("en"), QStringLiteral("English"), QString()}};
    TVeskLanguageDialog current(nullptr, languages, QStringLiteral("en"), QStringLiteral("/x/lang"));
    EXPECT_EQ(current.LanguageList()->currentText(), QStringLiteral("English (en)"));
    EXPECT_EQ(current.SelectedCode(), QStringLiteral("en"));
    // No entry has the code "fr", so the selection falls to the first one, "de".
    TVeskLanguageDialog unknown(nullptr, languages, QStringLiteral("fr"), QStringLiteral("/x/lang"));
    EXPECT_EQ(unknown.SelectedCode(), QStringLiteral("de"));
}

} // namespace
} // namespace Vesk::Testing
