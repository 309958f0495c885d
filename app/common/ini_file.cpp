/*
 * Keeps a file name and answers each read without opening that file. Reads of single values return
 * the caller's default, lists and text come back empty, and sections and values are reported as
 * absent. Writing, erasing, SetText and UpdateFile have no effect, so a read after a write still
 * yields the default passed to it.
 */
#include "app/common/ini_file.h"

namespace Vesk {

struct TIniFile::TData {
    QString FileName;
};

TIniFile::TIniFile() : FData(std::make_unique<TData>()) {}
TIniFile::TIniFile(const QString& fileName) : FData(std::make_unique<TData>()) {
    FData->FileName = fileName;
}
// Defaulted here rather than in the class, because unique_ptr needs the complete TData to delete
// it.
TIniFile::~TIniFile() = default;
// The reference points into FData and is valid only as long as this object lives.
const QString& TIniFile::FileName() const {
    return FData->FileName;
}
void TIniFile::SetText(const QString&) {}
void TIniFile::SetText(const QByteArray&) {}
QString TIniFile::Text() const {
    return {};
}
bool TIniFile::SectionExists(const QString&) const {
    return false;
}
bool TIniFile::ValueExists(const QString&, const QString&) const {
    return false;
}
QString TIniFile::ReadString(const QString&, const QString&, const QString& d) const {
    return d;
}
int TIniFile::ReadInteger(const QString&, const QString&, int d) const {
    return d;
}
bool TIniFile::ReadBool(const QString&, const QString&, bool d) const {
    return d;
}
double TIniFile::ReadFloat(const QString&, const QString&, double d) const {
    return d;
}
void TIniFile::WriteString(const QString&, const QString&, const QString&) {}
void TIniFile::WriteInteger(const QString&, const QString&, int) {}
void TIniFile::WriteBool(const QString&, const QString&, bool) {}
void TIniFile::WriteFloat(const QString&, const QString&, double) {}
QStringList TIniFile::ReadSections() const {
    return {};
}
QStringList TIniFile::ReadSection(const QString&) const {
    return {};
}
QList<TIniValue> TIniFile::ReadSectionValues(const QString&) const {
    return {};
}
void TIniFile::EraseSection(const QString&) {}
void TIniFile::DeleteKey(const QString&, const QString&) {}
void TIniFile::Clear() {}
void TIniFile::UpdateFile() const {}

} // namespace Vesk
