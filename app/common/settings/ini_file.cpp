/*
 * Parses INI text into an ordered list of sections, each with an ordered list of lines, answers
 * reads and writes by name, and turns the lists back into text. Hash indexes of case-folded names
 * hold positions in those lists, so code that removes elements has to rebuild the index. The typed
 * reads go through ReadString and the typed writes through WriteString, so lookup and name checks
 * sit in one place each. Changes stay in memory until UpdateFile is called.
 */
#include "app/common/settings/ini_file.h"

#include "app/common/files/atomic_write.h"
#include "app/common/files/errors.h"
#include "app/common/files/file_read.h"
#include "lumora/core/base/format.h"

#include <QHash>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <vector>

namespace Vesk {

namespace {

// A line of a section: an entry (Key not empty) or any other line kept as it stood (Raw).
struct TIniLine {
    QString Key;
    QString Value;
    QString Raw;
};

// Index holds positions, not pointers, so it survives growth of Lines; a removal shifts them and
// calls for RebuildKeys.
struct TIniSection {
    QString Name;
    std::vector<TIniLine> Lines;
    QHash<QString, size_t> Index; // case-folded key -> line of its first entry
};

// The form in which names are hashed: " Foo " and "FOO" both give "foo". A lookup or insertion in
// an Index that skips it would miss entries.
QString Fold(const QString& name) {
    return name.trimmed().toCaseFolded();
}

// Takes off one matching pair of outer quotes. A lone quote character is too short to be a pair
// and stays as it is.
QString Unquote(const QString& value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Values that reading would change (outer blanks, outer quotes) go out in double quotes, so that they
// come back as written. Line breaks cannot be stored in an INI line and become blanks.
QString QuoteForWrite(QString value) {
    // Done before the checks below, so that a line break at the end, now a blank, gets the value
    // quoted.
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    if (value.isEmpty())
        return value;
    // A value that has its own quotes, "x", goes out as ""x"", and Unquote removes just the outer
    // pair again.
    const bool blanks = value.front().isSpace() || value.back().isSpace();
    const bool quotes =
        value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front();
    return blanks || quotes ? u'"' + value + u'"' : value;
}

} // namespace

// Sections keeps the file order for writing, Index serves the lookup. Key lookup does not reach
// the lines in Preamble.
struct TIniFile::TData {
    QString FileName;
    std::vector<QString> Preamble; // lines before the first section
    std::vector<TIniSection> Sections;
    QHash<QString, size_t> Index; // case-folded section name -> position

    const TIniSection* Find(const QString& section) const {
        const auto it = Index.constFind(Fold(section));
        return it == Index.constEnd() ? nullptr : &Sections[it.value()];
    }

    TIniSection* Find(const QString& section) {
        const auto it = Index.constFind(Fold(section));
        return it == Index.constEnd() ? nullptr : &Sections[it.value()];
    }

    // Appends an empty section when there is none of that name; Sections.size() before the push is
    // its position. The reference holds until another section is added or erased.
    TIniSection& Obtain(const QString& section) {
        if (TIniSection* found = Find(section))
            return *found;
        Index.insert(Fold(section), Sections.size());
        Sections.push_back(TIniSection{section.trimmed(), {}, {}});
        return Sections.back();
    }

    const TIniLine* FindLine(const QString& section, const QString& key) const {
        const TIniSection* found = Find(section);
        if (!found)
            return nullptr;
        const auto it = found->Index.constFind(Fold(key));
        return it == found->Index.constEnd() ? nullptr : &found->Lines[it.value()];
    }

    void RebuildIndex() {
        Index.clear();
        for (size_t i = 0; i < Sections.size(); ++i)
            Index.insert(Fold(Sections[i].Name), i);
    }

    static void RebuildKeys(TIniSection& section) {
        section.Index.clear();
        for (size_t i = 0; i < section.Lines.size(); ++i) {
            const TIniLine& line = section.Lines[i];
            if (!line.Key.isEmpty() && !section.Index.contains(Fold(line.Key)))
                section.Index.insert(Fold(line.Key), i);
        }
    }
};

TIniFile::TIniFile() : FData(std::make_unique<TData>()) {}

// A missing file leaves the content empty but keeps the name, so that UpdateFile has a target.
TIniFile::TIniFile(const QString& fileName) : FData(std::make_unique<TData>()) {
    FData->FileName = fileName;
    // Through the bounded reader: a FIFO in its place would keep the program from ever starting, a link to a
    // device would be read until the memory runs out.
    QByteArray bytes;
    try {
        if (!ReadBoundedFile(fileName, MaxSettingsFileBytes, bytes))
            return;
    } catch (const EInOutError& error) {
        throw EInOutError(fileName + QStringLiteral(": ") + error.Message());
    }
    SetText(bytes);
}

TIniFile::~TIniFile() = default;

const QString& TIniFile::FileName() const {
    return FData->FileName;
}

void TIniFile::SetText(const QByteArray& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    SetText(QString(decoder(utf8)));
}

void TIniFile::SetText(const QString& text) {
    const QString fileName = FData->FileName;
    FData = std::make_unique<TData>();
    FData->FileName = fileName;
    QStringView rest(text);
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.mid(1);
    // Points into Sections, whose growth can move the elements. Obtain is the one call in this
    // loop that adds a section, and its result replaces the pointer at once.
    TIniSection* current = nullptr;
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'\r')
            ++end;
        const QString raw = rest.left(end).toString();
        // CR LF counts as one break; a lone CR or LF ends a line as well.
        if (end < rest.size() && rest[end] == u'\r' && end + 1 < rest.size() && rest[end + 1] == u'\n')
            ++end;
        rest = rest.mid(std::min(end + 1, rest.size()));

        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A repeated section continues the first one of that name.
            current = &FData->Obtain(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const bool comment = line.startsWith(u';') || line.startsWith(u'#');
        // Even a "Key=Value" line before the first section goes to the preamble and cannot be read
        // by key.
        if (!current) {
            if (!line.isEmpty())
                FData->Preamble.push_back(raw);
            continue;
        }
        // Comments, lines without "=" and lines that start with "=" are kept raw, marked by an
        // empty Key. Blank lines are dropped, since Text puts its own between sections.
        if (comment || eq <= 0 || line.left(eq).trimmed().isEmpty()) {
            if (!line.isEmpty())
                current->Lines.push_back(TIniLine{QString(), QString(), raw});
            continue;
        }
        // The first "=" splits, so "a=b=c" is key "a" with value "b=c". Trimming comes before
        // Unquote, so blanks inside the quotes survive.
        const QString key = line.left(eq).trimmed();
        current->Lines.push_back(TIniLine{key, Unquote(line.mid(eq + 1).trimmed()), QString()});
        // A later duplicate stays in Lines, and so in the written text, but is not indexed.
        if (!current->Index.contains(Fold(key)))
            current->Index.insert(Fold(key), current->Lines.size() - 1);
    }
}

// Entries are rebuilt from key and value, so "a = 1" comes out as "a=1"; raw lines keep their
// indentation.
QString TIniFile::Text() const {
    QString out;
    for (const QString& raw : FData->Preamble)
        out += raw + u'\n';
    bool first = true;
    for (const TIniSection& section : FData->Sections) {
        if (!first)
            out += u'\n';
        first = false;
        out += u'[' + section.Name + QStringLiteral("]\n");
        for (const TIniLine& line : section.Lines)
            out += (line.Key.isEmpty() ? line.Raw : line.Key + u'=' + QuoteForWrite(line.Value)) + u'\n';
    }
    return out;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FData->Find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return FData->FindLine(section, key) != nullptr;
}

// An entry with nothing after the "=" gives an empty string, not the default.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const TIniLine* line = FData->FindLine(section, key);
    return line ? line->Value : defaultValue;
}

// Parsed with 64 bits, so that the range can be tested before narrowing: "$1F" gives 31, while
// "$FFFFFFFF" is 4294967295, too large for int, and gives the default.
int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(u'$'))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return int(value);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString text = ReadString(section, key, QString()).trimmed();
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? value != 0 : defaultValue;
}

double TIniFile::ReadFloat(const QString& section, const QString& key, double defaultValue) const {
    bool ok = false;
    const double value = ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Names that would read back as something else (a section, a comment, another key) are refused.
    const QString name = key.trimmed();
    if (name.isEmpty() || name.contains(u'=') || name.contains(u'\n') || name.contains(u'\r') ||
        name.startsWith(u'[') || name.startsWith(u';') || name.startsWith(u'#'))
        throw EInOutError(Lumora::FormatText(QStringLiteral("Invalid INI key name: \"%s\""), {key}));
    if (section.contains(u']') || section.contains(u'\n') || section.contains(u'\r'))
        throw EInOutError(Lumora::FormatText(QStringLiteral("Invalid INI section name: \"%s\""), {section}));
    // Comes after the checks, so that a refused name does not leave a new empty section behind.
    TIniSection& target = FData->Obtain(section);
    const auto it = target.Index.constFind(Fold(name));
    if (it != target.Index.constEnd()) {
        target.Lines[it.value()].Value = value;
        return;
    }
    target.Lines.push_back(TIniLine{name, value, QString()});
    target.Index.insert(Fold(name), target.Lines.size() - 1);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& key, double value) {
    // 17 significant digits are enough for a finite double to read back as the same number; 0.1 is
    // written as 0.10000000000000001.
    WriteString(section, key, QString::number(value, 'g', 17));
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const TIniSection& section : FData->Sections)
        names << section.Name;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const TIniValue& value : ReadSectionValues(section))
        keys << value.first;
    return keys;
}

QList<TIniValue> TIniFile::ReadSectionValues(const QString& section) const {
    QList<TIniValue> values;
    const TIniSection* found = FData->Find(section);
    if (!found)
        return values;
    // Only the first of duplicate keys counts, as for ReadString.
    for (size_t i = 0; i < found->Lines.size(); ++i) {
        const TIniLine& line = found->Lines[i];
        // The index names the line of the first entry with this key, so a later duplicate has a
        // different i and is passed over.
        if (!line.Key.isEmpty() && found->Index.value(Fold(line.Key)) == i)
            values.append({line.Key, line.Value});
    }
    return values;
}

// Comment lines inside the section go with it. An unknown name changes nothing.
void TIniFile::EraseSection(const QString& section) {
    const auto it = FData->Index.constFind(Fold(section));
    if (it == FData->Index.constEnd())
        return;
    FData->Sections.erase(FData->Sections.begin() + qsizetype(it.value()));
    FData->RebuildIndex();
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    TIniSection* found = FData->Find(section);
    if (!found)
        return;
    const QString folded = Fold(key);
    // Duplicates go as well: if just the first were removed, the next would take its place and the
    // key would still exist.
    std::erase_if(found->Lines, [&](const TIniLine& line) { return !line.Key.isEmpty() && Fold(line.Key) == folded; });
    TData::RebuildKeys(*found);
}

void TIniFile::Clear() {
    SetText(QString());
}

void TIniFile::UpdateFile() const {
    if (FData->FileName.isEmpty())
        throw EInOutError(QStringLiteral("The INI content has no file name"));
    WriteFileAtomically(FData->FileName, Text().toUtf8());
}

} // namespace Vesk
