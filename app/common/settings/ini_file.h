#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

namespace Vesk {

// One key and its value, as they stand in a section.
using TIniValue = QPair<QString, QString>;

// An INI file held in memory, with Windows semantics: section and key names compare without regard to
// letter case, the first of duplicate keys wins, names and values are trimmed, and a value in matching
// double or single quotes loses them. Read as UTF-8 with or without a byte order mark; written as UTF-8
// by UpdateFile through a temporary file that replaces the old one only once it is complete. Comments
// and other lines that are not entries are kept in place when the file is written back.
class TIniFile {
public:
    // An empty object bound to no file; UpdateFile then raises.
    TIniFile();
    // Reads FileName when it exists; a missing file gives an empty object. A file that exists but cannot
    // be read, is no regular file or has more than MaxSettingsFileBytes raises EInOutError naming the file
    // and the reason; such a file is never read.
    explicit TIniFile(const QString& fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const;

    // Replaces the content with the given INI text (a leading byte order mark is skipped).
    void SetText(const QString& text);
    void SetText(const QByteArray& utf8);
    // The content in INI form: "[Section]" lines, "Key=Value" lines, a blank line between sections.
    QString Text() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; Default when missing or not a number in range.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // "0" is false, any other number true, "true"/"false" in any case as such; else Default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    // A number with "." as the decimal point; Default when missing or not a number.
    double ReadFloat(const QString& section, const QString& key, double defaultValue) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteFloat(const QString& section, const QString& key, double value);

    // Section names in file order, as first spelled.
    QStringList ReadSections() const;
    // Key names of a section in file order.
    QStringList ReadSection(const QString& section) const;
    // Keys and values of a section in file order.
    QList<TIniValue> ReadSectionValues(const QString& section) const;

    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear();

    // Writes the content to FileName; raises EInOutError when that fails, leaving the old file as it was.
    void UpdateFile() const;

private:
    struct TData;
    std::unique_ptr<TData> FData;
};

} // namespace Vesk
