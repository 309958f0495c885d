#pragma once

#include <QString>
#include <QStringView>

namespace Lumora {

// HTML character references: named ones from the HTML5 table, numeric ones with the Markdown rules for
// code points that cannot be represented.
class THtmlEntities {
public:
    // name is given without "&" and ";" and matched case-sensitively ("amp" and "AMP" are both entries).
    static bool TryDecode(const QString& name, QString& text);

    // reference is "#" and 1-7 decimal digits, or "#x"/"#X" and 1-6 hexadecimal digits; the "#" may be
    // missing. 0, surrogates and values above U+10FFFF give U+FFFD.
    static bool TryDecodeNumeric(const QString& reference, QString& text);

    // The shortest name of ASCII letters only whose replacement is text (1 or 2 UTF-16 units).
    static bool TryEncode(QStringView text, QString& name);
};

} // namespace Lumora
