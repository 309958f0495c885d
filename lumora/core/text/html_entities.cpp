/*
 * Converts between character references and the text they stand for. Named references are found by
 * binary search in a static table, and encoding uses a reverse hash built from that same table on
 * first use. Numeric references are parsed digit by digit without the table. All three functions
 * report success by their result and leave the output empty on failure.
 */
#include "lumora/core/text/html_entities.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/text/html_entities_table.h"

#include <QHash>

#include <algorithm>

namespace Lumora {

namespace {

// Ordinal comparison of an ASCII table name with UTF-16 text: < 0, 0 or > 0.
int CompareName(const char* entry, QStringView name) {
    // A name that is a prefix of the other sorts first: "amp" comes before "ampx", giving -1 with
    // entry "amp" and 1 the other way round.
    qsizetype i = 0;
    for (; entry[i] != '\0' && i < name.size(); ++i) {
        const char16_t a = static_cast<unsigned char>(entry[i]);
        const char16_t b = name[i].unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (entry[i] != '\0')
        return 1;
    return i < name.size() ? -1 : 0;
}

} // namespace

bool THtmlEntities::TryDecode(const QString& name, QString& text) {
    const auto table = HtmlEntityTable();
    // The search relies on the table being sorted in the order of CompareName. It finds the first
    // entry not less than the name, which still has to be checked for equality.
    const auto it =
        std::lower_bound(table.begin(), table.end(), QStringView(name),
                         [](const THtmlEntityEntry& e, QStringView n) { return CompareName(e.Name, n) < 0; });
    if (it == table.end() || CompareName(it->Name, name) != 0) {
        text.clear();
        return false;
    }
    // The length is passed explicitly because a replacement may be more than one UTF-16 unit.
    text = QString(reinterpret_cast<const QChar*>(it->Text), it->Length);
    return true;
}

bool THtmlEntities::TryEncode(QStringView text, QString& name) {
    // Built once, on the first call; C++ makes the initialization of a local static thread-safe,
    // and later calls only read it.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> byText;
        for (const THtmlEntityEntry& entry : HtmlEntityTable()) {
            const QString entryName = QString::fromLatin1(entry.Name);
            // Names containing a digit, such as "frac12", are passed over, so a text with no other
            // name cannot be encoded.
            if (!std::all_of(entryName.begin(), entryName.end(), [](QChar c) { return IsAsciiLetter(c); }))
                continue;
            const QString replacement(reinterpret_cast<const QChar*>(entry.Text), entry.Length);
            const auto found = byText.constFind(replacement);
            // Of two as short, the later in the table: "amp" rather than "AMP".
            if (found == byText.constEnd() || found->size() >= entryName.size())
                byText.insert(replacement, entryName);
        }
        return byText;
    }();
    const auto found = names.constFind(text.toString());
    if (found == names.constEnd()) {
        name.clear();
        return false;
    }
    name = *found;
    return true;
}

bool THtmlEntities::TryDecodeNumeric(const QString& reference, QString& text) {
    text.clear();
    QStringView digits(reference);
    // Both prefixes are optional and are stripped in this order: "#x41", "x41" and "#65" all give
    // "A".
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    const bool hex = digits.startsWith(u'x') || digits.startsWith(u'X');
    if (hex)
        digits = digits.mid(1);
    // The digit limits also bound the value, so it cannot overflow: 9999999 and 0xFFFFFF both fit.
    const qsizetype maxDigits = hex ? 6 : 7;
    // Counts leading zeros too, so "#00000065" with its eight digits is rejected.
    if (digits.isEmpty() || digits.size() > maxDigits)
        return false;
    uint32_t value = 0;
    for (const QChar c : digits) {
        const int d = hex ? AsciiHexDigitValue(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0)
            return false;
        // For "#x41" the value goes from 4 to 4 * 16 + 1 = 65.
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    // These values still count as decoded: the result is true and the text is the replacement
    // character.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        value = 0xFFFD;
    const char32_t cp = value;
    // A code point above U+FFFF becomes a surrogate pair, so text may hold two UTF-16 units.
    text = QString::fromUcs4(&cp, 1);
    return true;
}

} // namespace Lumora
