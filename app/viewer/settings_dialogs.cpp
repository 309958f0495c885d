/*
 * Builds the viewer's two modal settings dialogs, one for typography and the print page, one for
 * the interface language. The appearance dialog writes a picked font into the caller's theme at
 * once, while paragraph spacing, margin and orientation are stored only after OK and a successful
 * range check. Theme sizes are in pixels at 96 dpi and shown in points, so values are multiplied
 * by 0.75 on the way in and divided by it on the way out. The language dialog changes nothing
 * itself; the caller reads the chosen code from it.
 */
#include "app/viewer/settings_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace Vesk {

using namespace Lumora;

namespace {

// Section and key are converted as Latin-1, so keep them ASCII; the default is a QString because
// many texts hold umlauts.
QString Text(const char* section, const char* key, const QString& defaultValue) {
    return LanguageText(QLatin1String(section), QLatin1String(key), defaultValue);
}

// Both dialogs place their controls at fixed pixel positions, so a larger font here could clip
// captions.
QFont DialogFont() {
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(9);
    return font;
}

// Needs the dialog's final size, so call it after setFixedSize. With the owner's centre at (500,
// 400), a 440 x 455 dialog has its own centre at (219, 227) and moves to (281, 173). Without an
// owner the position is left alone.
void CentreOn(QDialog& dialog, const QWidget* owner) {
    if (owner)
        dialog.move(owner->geometry().center() - dialog.rect().center());
}

} // namespace

// Spacing is checked first, so only one message is returned even if both entries are bad. The
// output values are written only when both pass. Under a German locale "7,5" reads as 7.5; an
// empty entry fails the conversion.
QString ValidateAppearanceValues(const QString& spacingText, const QString& marginText, const QLocale& locale,
                                 double& spacingPoints, double& marginMM) {
    bool ok = false;
    const double spacing = locale.toDouble(spacingText.trimmed(), &ok);
    // The negated range test also rejects NaN, which would slip through a test for below 0 or
    // above 100.
    if (!ok || !(spacing >= 0 && spacing <= 100))
        return Text("Messages", "SpacingRange",
                    QStringLiteral("Bitte einen Absatzabstand zwischen 0 und 100 pt eingeben."));
    const double margin = locale.toDouble(marginText.trimmed(), &ok);
    if (!ok || !(margin >= 5 && margin <= 50))
        return Text("Messages", "MarginRange", QStringLiteral("Bitte Seitenränder zwischen 5 und 50 mm eingeben."));
    spacingPoints = spacing;
    marginMM = margin;
    return QString();
}

// A size of 16 pixels gives "12 pt", and 15 gives "11.25 pt" with the decimal sign of the locale;
// the 'g' format drops trailing zeros.
QString FontButtonCaption(const TMarkdownFontStyle& font, const QLocale& locale) {
    return font.FamilyName + QLatin1Char(' ') + locale.toString(font.Size * 0.75, 'g', 6) + QStringLiteral(" pt");
}

TVeskAppearanceDialog::TVeskAppearanceDialog(QWidget* owner, TMarkdownTheme& theme, const TVeskPageSettings& page)
    : QDialog(owner), FTheme(theme) {
    setWindowTitle(Text("Dialogs", "Appearance", QStringLiteral("Darstellung und Druckseite")));
    setFont(DialogFont());
    setFixedSize(440, 455);
    const QLocale locale;
    // The index is the font's slot throughout this class: 0 is body text, 1 to 6 are headings H1
    // to H6, 7 is code. FontOf and FontButtonClick must keep the same mapping.
    for (int i = 0; i < 8; ++i) {
        QString caption;
        if (i == 0)
            caption = Text("Dialogs", "BodyText", QStringLiteral("Fließtext"));
        else if (i == 7)
            caption = Text("Dialogs", "Code", QStringLiteral("Code"));
        else
            caption = LanguageFormat(QStringLiteral("Dialogs"), QStringLiteral("Heading"),
                                     QStringLiteral("Überschrift H%0:d"), {TFormatArg(int64_t(i))});
        auto* label = new QLabel(caption, this);
        label->setGeometry(20, 20 + 36 * i, 120, 24);
        auto* button = new QPushButton(FontButtonCaption(FontOf(i), locale), this);
        button->setGeometry(160, 14 + 36 * i, 260, 28);
        connect(button, &QPushButton::clicked, this, [this, i] { FontButtonClick(i); });
        FFontButtons[i] = button;
    }
    (new QLabel(Text("Dialogs", "ParagraphSpacing", QStringLiteral("Absatzabstand (pt)")), this))
        ->setGeometry(20, 314, 230, 24);
    // Written with the default locale, the same one Validate reads with, so an untouched entry
    // parses again.
    FSpacingEdit = new QLineEdit(locale.toString(theme.BlockSpacing() * 0.75, 'g', 6), this);
    FSpacingEdit->setGeometry(260, 309, 160, 24);
    (new QLabel(Text("Dialogs", "PageMargins", QStringLiteral("Seitenränder A4 (mm, alle Seiten)")), this))
        ->setGeometry(20, 350, 230, 24);
    FMarginEdit = new QLineEdit(locale.toString(page.MarginMM, 'g', 6), this);
    FMarginEdit->setGeometry(260, 345, 160, 24);
    FLandscapeBox =
        new QCheckBox(Text("Dialogs", "Landscape", QStringLiteral("A4 im Querformat drucken / exportieren")), this);
    FLandscapeBox->setGeometry(20, 382, 300, 24);
    FLandscapeBox->setChecked(page.Landscape);
    auto* ok = new QPushButton(Text("Buttons", "OK", QStringLiteral("OK")), this);
    ok->setGeometry(240, 416, 85, 28);
    ok->setDefault(true);
    // OK closes the dialog without checking anything; Execute validates afterwards.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(Text("Buttons", "Cancel", QStringLiteral("Abbrechen")), this);
    cancel->setGeometry(335, 416, 85, 28);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    CentreOn(*this, owner);
}

TMarkdownFontStyle TVeskAppearanceDialog::FontOf(int index) const {
    if (index == 0)
        return FTheme.BaseFont();
    if (index == 7)
        return FTheme.CodeFont();
    return FTheme.GetHeadingFont(index);
}

QString TVeskAppearanceDialog::Validate(double& spacingPoints, double& marginMM) const {
    return ValidateAppearanceValues(FSpacingEdit->text(), FMarginEdit->text(), QLocale(), spacingPoints, marginMM);
}

// Cancelling leaves page and the block spacing unchanged, but fonts already picked stay in the
// theme.
bool TVeskAppearanceDialog::Execute(TVeskPageSettings& page) {
    // After an error the same dialog is shown again, so the rejected text is still there to
    // correct.
    for (;;) {
        if (exec() != QDialog::Accepted)
            return false;
        double spacing = 0;
        double margin = 0;
        const QString error = Validate(spacing, margin);
        if (error.isEmpty()) {
            // Back from points to theme pixels: 9 pt is stored as 12.
            FTheme.SetBlockSpacing(static_cast<float>(spacing / 0.75));
            page.MarginMM = margin;
            page.Landscape = FLandscapeBox->isChecked();
            return true;
        }
        ShowError(error);
    }
}

void TVeskAppearanceDialog::ShowError(const QString& message) {
    LanguageMessageDlg(message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

bool TVeskAppearanceDialog::ChooseFont(TMarkdownFontStyle& font) {
    QFont initial(font.FamilyName);
    // The picker gets whole points from 5 to 72: 20 pixels become 15 pt, while 4 pixels would be 3
    // pt and are raised to 5.
    initial.setPointSize(std::clamp(static_cast<int>(std::nearbyint(font.Size * 72 / 96)), 5, 72));
    initial.setBold(font.Bold);
    initial.setItalic(font.Italic);
    initial.setUnderline(font.Underline);
    initial.setStrikeOut(font.Strikeout);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, this);
    if (!ok)
        return false;
    // pointSize() is -1 for a font sized in pixels; 10 pt is used then.
    const int points = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, 5, 72);
    // The caller's font is replaced only here, after acceptance; 12 pt becomes 16 pixels.
    font = TMarkdownFontStyle{chosen.family(), points * 96.0f / 72.0f, chosen.bold(),
                              chosen.italic(), chosen.underline(),     chosen.strikeOut()};
    return true;
}

// Works on a copy, so a cancelled choice touches neither theme nor caption.
void TVeskAppearanceDialog::FontButtonClick(int index) {
    TMarkdownFontStyle font = FontOf(index);
    if (!ChooseFont(font))
        return;
    if (index == 0)
        FTheme.SetBaseFont(font);
    else if (index == 7)
        FTheme.SetCodeFont(font);
    else
        FTheme.SetHeadingFont(index, font);
    FFontButtons[index]->setText(FontButtonCaption(font, QLocale()));
}

// Keeps its own copy of the languages, in the order of the combo box entries, so a list index is
// also an index into FLanguages.
TVeskLanguageDialog::TVeskLanguageDialog(QWidget* owner, const std::vector<TVeskLanguageInfo>& languages,
                                         const QString& currentCode, const QString& languageFolder)
    : QDialog(owner), FLanguages(languages) {
    setWindowTitle(Text("Dialogs", "Language", QStringLiteral("Sprache")));
    setFont(DialogFont());
    setFixedSize(500, 206);
    (new QLabel(Text("Dialogs", "LanguageLabel", QStringLiteral("Sprache der Benutzeroberfläche:")), this))
        ->setGeometry(20, 16, 460, 24);
    FList = new QComboBox(this);
    FList->setGeometry(20, 44, 460, 28);
    // Stays 0 when no code equals currentCode, which preselects the first language; if a code
    // occurs twice, the last match wins.
    int current = 0;
    for (size_t i = 0; i < FLanguages.size(); ++i) {
        FList->addItem(FLanguages[i].Name + QStringLiteral(" (") + FLanguages[i].Code + QLatin1Char(')'));
        if (FLanguages[i].Code == currentCode)
            current = static_cast<int>(i);
    }
    if (!FLanguages.empty())
        FList->setCurrentIndex(current);
    auto* folder = new QLabel(LanguageFormat(QStringLiteral("Dialogs"), QStringLiteral("LanguageFolder"),
                                             QStringLiteral("Eigene Sprachdateien in:\\n%0:s"),
                                             {TFormatArg(QDir::toNativeSeparators(languageFolder))}),
                              this);
    folder->setWordWrap(true);
    folder->setGeometry(20, 88, 460, 62);
    auto* ok = new QPushButton(Text("Buttons", "OK", QStringLiteral("OK")), this);
    ok->setGeometry(270, 162, 96, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(Text("Buttons", "Cancel", QStringLiteral("Abbrechen")), this);
    cancel->setGeometry(380, 162, 100, 28);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    CentreOn(*this, owner);
}

// An empty list has the current index -1, which yields an empty string. The size is cast to int
// because comparing -1 with an unsigned size would turn it into a huge number.
QString TVeskLanguageDialog::SelectedCode() const {
    const int index = FList->currentIndex();
    return index >= 0 && index < static_cast<int>(FLanguages.size()) ? FLanguages[index].Code : QString();
}

} // namespace Vesk
