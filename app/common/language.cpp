/*
 * Serves interface texts from the defaults that callers pass in, with German as the fixed language
 * code. LanguageText goes through the one shared TVeskLanguage, whose Text returns the default
 * unchanged. The dialog functions show nothing and report that no button was chosen or no input
 * given.
 */
#include "app/common/language.h"

#include <QDialog>
#include <QMessageBox>

namespace Vesk {

QString UserSettingsFolder() {
    return {};
}
QString NormalizeLanguageCode(const QString& code) {
    return code;
}
QString SystemLanguageCode() {
    return QStringLiteral("de");
}
QString UnescapeLanguageText(const QString& text) {
    return text;
}
QString FormatSignature(const QString&) {
    return {};
}

TVeskLanguage::TVeskLanguage() : FCode(QStringLiteral("de")) {}
TVeskLanguage::~TVeskLanguage() = default;
void TVeskLanguage::Initialize(const QString& programFolder, const QString& userFolder) {
    FProgramFolder = programFolder;
    FUserFolder = userFolder;
}
std::vector<TVeskLanguageInfo> TVeskLanguage::AvailableLanguages() const {
    return {};
}
void TVeskLanguage::SelectLanguage(const QString&) {}
QString TVeskLanguage::Text(const QString&, const QString&, const QString& d) const {
    return d;
}
QString TVeskLanguage::ResolveCode(const QString&) const {
    return {};
}
void TVeskLanguage::LoadFile(const QString&) {}

TVeskLanguage& LanguageInstance() {
    // Built on the first call and shared by all later ones; C++ guarantees that this happens once
    // even with several threads.
    static TVeskLanguage instance;
    return instance;
}
QString LanguageText(const QString& s, const QString& k, const QString& d) {
    return LanguageInstance().Text(s, k, d);
}
// The arguments are not inserted, so placeholders in the default text stay visible in the result.
QString LanguageFormat(const QString&, const QString&, const QString& d, const std::vector<Lumora::TFormatArg>&) {
    return d;
}
int LanguageMessageDlg(const QString&, TMsgDlgType, const TMsgDlgButtons&, int) {
    return mrNone;
}
std::unique_ptr<QMessageBox> CreateLanguageMessageDialog(const QString&, TMsgDlgType, const TMsgDlgButtons&, int) {
    return std::make_unique<QMessageBox>();
}
int LanguageMessageDialogResult(const QMessageBox&, int) {
    return mrNone;
}
// False leaves the caller's string as it was.
bool LanguageInputQuery(const QString&, const QString&, QString&) {
    return false;
}
std::unique_ptr<QDialog> CreateLanguageInputDialog(const QString&, const QString&, const QString&) {
    return std::make_unique<QDialog>();
}

} // namespace Vesk
