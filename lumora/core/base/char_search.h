#pragma once

#include <QStringView>

namespace Lumora {

// The 0-based index of the first character at or after from that is first or second, or text's length when
// there is none. For the searches made on every line or tag of a document: most are over a few dozen
// characters, and this looks at several at a time without the set-up of a general search.
qsizetype FindEitherChar(QStringView text, qsizetype from, char16_t first, char16_t second);
// Whether wanted occurs anywhere in text: for a look through a whole document.
bool ContainsChar(QStringView text, char16_t wanted);
inline qsizetype FindChar(QStringView text, qsizetype from, char16_t wanted) {
    return FindEitherChar(text, from, wanted, wanted);
}

} // namespace Lumora
