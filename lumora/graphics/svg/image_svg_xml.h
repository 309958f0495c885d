#pragma once

#include "lumora/core/base/defines.h"

#include <QString>
#include <QStringView>
#include <vector>

namespace Lumora {

// Content the SVG renderer cannot honour, or input it refuses; the whole picture fails with the message.
class ESvgUnsupported : public EMarkdownError {
public:
    explicit ESvgUnsupported(const QString& message) : EMarkdownError(message) {}
};

// True when the two names are equal ignoring ASCII letter case (and only that).
bool SameSvgName(QStringView a, QStringView b);
bool SameSvgName(QStringView a, QLatin1String b);

struct TSvgXmlAttribute {
    QString Name; // as written, prefix included ("xlink:href")
    QString Value;
};

// One tag of an SVG text.
struct TSvgXmlElement {
    QString Name; // as written, prefix included
    std::vector<TSvgXmlAttribute> Attributes;
    // Character data from just after a start tag that is not self-closing up to the next "<"; not trimmed.
    QString Text;
    qsizetype Start = 0; // index of the tag's "<" in the scanned text
    qsizetype Stop = 0;  // index just behind the tag's closing ">"
    bool IsClosing = false;
    bool IsSelfClosing = false;

    // The first attribute of that name, ignoring ASCII letter case.
    bool TryAttribute(QLatin1String name, QString& value) const;
    QString Attribute(QLatin1String name, const QString& defaultValue = QString()) const;
};

// A forgiving, non-validating walk over the tags of an SVG text: comments, CDATA sections, declarations and
// processing instructions are skipped, nothing is ever refused except a character reference to a surrogate.
// The scanner reads the text in place; the caller keeps it alive.
class TSvgXmlScanner {
public:
    explicit TSvgXmlScanner(QStringView text) : FText(text) {}

    // The next start or end tag; false at the end of the text.
    bool ReadElement(TSvgXmlElement& element);
    // Index of the next character to read.
    qsizetype Position() const { return FIndex; }

private:
    QStringView FText;
    qsizetype FIndex = 0;
};

// Decodes the references "&#...;", "&#x...;" and the five XML names in one pass; a reference that does not
// decode stays as written. Throws ESvgUnsupported for a reference to a surrogate code point.
QString DecodeSvgEntities(QStringView text);

} // namespace Lumora
