#pragma once

#include "app/common/export/pdf_export.h"
#include "app/common/settings/language.h"
#include "lumora/layout/theme/theme.h"

#include <QDialog>
#include <QLocale>
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Vesk {

// Checks the appearance dialog's entries, read with Locale; answers the message to show, empty when both
// are valid (then SpacingPoints and MarginMM hold them).
QString ValidateAppearanceValues(const QString& spacingText, const QString& marginText, const QLocale& locale,
                                 double& spacingPoints, double& marginMM);

// The caption of a font button: family, size in points and " pt".
QString FontButtonCaption(const Lumora::TMarkdownFontStyle& font, const QLocale& locale);

// Fonts, paragraph spacing and the print page, edited on a working copy of the theme.
class TVeskAppearanceDialog : public QDialog {
public:
    TVeskAppearanceDialog(QWidget* owner, Lumora::TMarkdownTheme& theme, const TVeskPageSettings& page);

    QLineEdit* SpacingEdit() const { return FSpacingEdit; }
    QLineEdit* MarginEdit() const { return FMarginEdit; }
    QCheckBox* LandscapeBox() const { return FLandscapeBox; }
    QPushButton* FontButton(int index) const { return FFontButtons[index]; }

    // Shows the dialog until it is cancelled or its values are valid; true when accepted, with the spacing
    // stored into the theme and the page settings in Page.
    bool Execute(TVeskPageSettings& page);
    // The values as entered; an error message when they are not valid (shown by Execute).
    QString Validate(double& spacingPoints, double& marginMM) const;

protected:
    // Asks for a font; the tests answer it themselves.
    virtual bool ChooseFont(Lumora::TMarkdownFontStyle& font);
    virtual void ShowError(const QString& message);

private:
    void FontButtonClick(int index);
    Lumora::TMarkdownFontStyle FontOf(int index) const;

    Lumora::TMarkdownTheme& FTheme;
    std::array<QPushButton*, 8> FFontButtons{};
    QLineEdit* FSpacingEdit;
    QLineEdit* FMarginEdit;
    QCheckBox* FLandscapeBox;
};

// The list of available languages; the current code is preselected, else the first.
class TVeskLanguageDialog : public QDialog {
public:
    TVeskLanguageDialog(QWidget* owner, const std::vector<TVeskLanguageInfo>& languages, const QString& currentCode,
                        const QString& languageFolder);
    QComboBox* LanguageList() const { return FList; }
    // The chosen code; empty when none.
    QString SelectedCode() const;

private:
    std::vector<TVeskLanguageInfo> FLanguages;
    QComboBox* FList;
};

} // namespace Vesk
