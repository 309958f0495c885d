/*
 * Splits SVG text into start and end tags with their attributes and following text, without
 * building a tree. The scanner looks for the next "<", skips comments and declarations, and lets a
 * short-lived cursor read the tag; the cursor's index is then copied back, so the next call
 * resumes behind it. Attribute values and text pass through the entity decoder once each.
 * Malformed input is read as far as it goes, and each round moves the index forward, so scanning
 * ends.
 */
#include "lumora/graphics/svg/image_svg_xml.h"

#include "lumora/core/base/char_classes.h"

#include <cstdint>

namespace Lumora {

namespace {

// A reference's name runs at most this far: "&" plus 11 characters up to the ";".
constexpr qsizetype MaxReferenceReach = 12;

// Upper and lower case ASCII letters lie 32 apart; everything else is returned unchanged.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Counts the control characters below the space as white space too.
bool IsSpace(QChar c) {
    return c.unicode() <= 0x20;
}

bool EndsName(QChar c) {
    return IsSpace(c) || c == u'/' || c == u'=' || c == u'>';
}

// The code point of "#x..." or "#..." (without "&" and ";"), or -1. At most 10 digits fit the name, so the
// value is accumulated in 64 bits and cannot overflow.
int64_t NumericReference(QStringView name) {
    // The shortest form is "#" and one digit. For "#x41" the digits are "41" and the value goes
    // from 4 to 4 * 16 + 1 = 65, the letter A.
    if (name.size() < 2 || name[0] != u'#')
        return -1;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (digits.isEmpty())
        return -1;
    int64_t value = 0;
    for (const QChar c : digits) {
        const int digit = hex ? AsciiHexDigitValue(c) : (c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1);
        if (digit < 0)
            return -1;
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

// A cursor over the text. Current() does no bounds check, so AtEnd() must be tested before it.
class TReader {
public:
    explicit TReader(QStringView text, qsizetype index) : FText(text), FIndex(index) {}

    bool AtEnd() const { return FIndex >= FText.size(); }
    QChar Current() const { return FText[FIndex]; }
    qsizetype Index() const { return FIndex; }
    void Step() { ++FIndex; }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(Current()))
            ++FIndex;
    }

    // Returns an empty view, without moving, when the cursor already stands on a character that
    // ends a name; callers must then advance themselves.
    QStringView ReadName() {
        const qsizetype start = FIndex;
        while (!AtEnd() && !EndsName(Current()))
            ++FIndex;
        return FText.mid(start, FIndex - start);
    }

    QString ReadValue() {
        SkipSpace();
        if (AtEnd())
            return {};
        const QChar quote = Current();
        if (quote == u'"' || quote == u'\'') {
            const qsizetype start = ++FIndex;
            qsizetype end = FText.indexOf(quote, start);
            // A missing closing quote makes the rest of the text the value, and the index stops at
            // the end instead of one behind it.
            if (end < 0)
                end = FText.size();
            FIndex = end < FText.size() ? end + 1 : end;
            return DecodeSvgEntities(FText.mid(start, end - start));
        }
        return DecodeSvgEntities(ReadName());
    }

    // Leaves the cursor on the "/" or ">" that ends the tag, or at the end of the text, for the
    // caller to examine. An attribute without "=" is kept with an empty value, and duplicates are
    // all kept in order.
    void ReadAttributes(std::vector<TSvgXmlAttribute>& attributes) {
        for (;;) {
            SkipSpace();
            if (AtEnd() || Current() == u'>' || Current() == u'/')
                return;
            const QStringView name = ReadName();
            // White space, "/" and ">" were dealt with above, so this is an "=" without a name.
            // Without the step the loop would stay on it forever.
            if (name.isEmpty()) {
                ++FIndex; // a stray "=" or similar
                continue;
            }
            TSvgXmlAttribute attribute{name.toString(), QString()};
            SkipSpace();
            if (!AtEnd() && Current() == u'=') {
                ++FIndex;
                attribute.Value = ReadValue();
            }
            attributes.push_back(std::move(attribute));
        }
    }

    // Moves past the next occurrence of the marker, or to the end.
    void SkipPast(QStringView marker) {
        const qsizetype at = FText.indexOf(marker, FIndex);
        FIndex = at < 0 ? FText.size() : at + marker.size();
    }

private:
    QStringView FText;
    qsizetype FIndex;
};

} // namespace

bool SameSvgName(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i].unicode()) != LowerAscii(b[i].unicode()))
            return false;
    return true;
}

bool SameSvgName(QStringView a, QLatin1String b) {
    if (a.size() != b.size())
        return false;
    // The cast through uint8_t keeps characters from 0x80 up from being sign-extended, which would
    // make them differ from their UTF-16 form.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i].unicode()) != LowerAscii(char16_t(uint8_t(b[i].toLatin1()))))
            return false;
    return true;
}

// On a miss the value is left untouched, so a caller can preset it; among duplicates the first one
// wins.
bool TSvgXmlElement::TryAttribute(QLatin1String name, QString& value) const {
    for (const TSvgXmlAttribute& attribute : Attributes) {
        if (SameSvgName(attribute.Name, name)) {
            value = attribute.Value;
            return true;
        }
    }
    return false;
}

QString TSvgXmlElement::Attribute(QLatin1String name, const QString& defaultValue) const {
    QString value;
    return TryAttribute(name, value) ? value : defaultValue;
}

bool TSvgXmlScanner::ReadElement(TSvgXmlElement& element) {
    // Clears what the previous call left, since callers may reuse one element and attributes are
    // appended.
    element = TSvgXmlElement{};
    for (;;) {
        const qsizetype open = FText.indexOf(u'<', FIndex);
        if (open < 0) {
            FIndex = FText.size();
            return false;
        }
        TReader reader(FText, open + 1);
        // Stepping behind the "<" right away means that a lone "<" at the end is not found again
        // by the next call.
        FIndex = open + 1;
        if (reader.AtEnd())
            return false;
        const QStringView rest = FText.mid(open + 1);
        // Comments and CDATA must be recognised before the general "!" case: they may contain ">",
        // which would end the skip too early and expose tags inside them.
        if (rest.startsWith(u"!--")) {
            reader.SkipPast(u"-->");
            FIndex = reader.Index();
            continue;
        }
        if (rest.startsWith(u"![CDATA[")) {
            reader.SkipPast(u"]]>");
            FIndex = reader.Index();
            continue;
        }
        if (reader.Current() == u'!' || reader.Current() == u'?') {
            reader.SkipPast(u">");
            FIndex = reader.Index();
            continue;
        }
        element.Start = open;
        if (reader.Current() == u'/') {
            reader.Step();
            element.Name = reader.ReadName().toString();
            element.IsClosing = true;
            reader.SkipPast(u">");
            FIndex = element.Stop = reader.Index();
            return true;
        }
        const QStringView name = reader.ReadName();
        // A "<" followed by white space, "=" or ">" opens no tag; the search goes on behind it.
        if (name.isEmpty()) {
            FIndex = reader.Index();
            continue;
        }
        element.Name = name.toString();
        reader.ReadAttributes(element.Attributes);
        reader.SkipSpace();
        // Attribute reading stopped at "/", ">" or the end of the text, so these two tests consume
        // the tag's ending.
        if (!reader.AtEnd() && reader.Current() == u'/') {
            element.IsSelfClosing = true;
            reader.Step();
        }
        if (!reader.AtEnd() && reader.Current() == u'>')
            reader.Step();
        FIndex = element.Stop = reader.Index();
        if (!element.IsSelfClosing) {
            // The text is only looked at, not consumed: the index stays at Stop, and the next call
            // finds the same "<" itself.
            qsizetype end = FText.indexOf(u'<', FIndex);
            if (end < 0)
                end = FText.size();
            element.Text = DecodeSvgEntities(FText.mid(FIndex, end - FIndex));
        }
        return true;
    }
}

QString DecodeSvgEntities(QStringView text) {
    // Text without "&" skips the decoding loop.
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString result;
    result.reserve(text.size());
    // Everything before this index is already in the result; text is copied only when a reference
    // has been decoded.
    qsizetype done = 0;
    while (amp >= 0) {
        // Looking only as far as a name may reach keeps text full of "&" linear.
        const qsizetype found = text.mid(amp + 1, MaxReferenceReach).indexOf(u';');
        const qsizetype semicolon = found < 0 ? -1 : amp + 1 + found;
        // By default the search resumes just behind the "&", with nothing copied, so an
        // undecodable reference stays as written.
        qsizetype next = amp + 1;
        if (semicolon > amp) {
            const QStringView name = text.mid(amp + 1, semicolon - amp - 1);
            QString replacement;
            const int64_t code = NumericReference(name);
            if (code >= 0xD800 && code <= 0xDFFF)
                throw ESvgUnsupported(QStringLiteral("character reference to a surrogate"));
            // Zero, values beyond the Unicode range and the -1 of a non-numeric name fail this
            // test and are tried as names, which a "#" form never matches.
            if (code >= 1 && code <= 0x10FFFF) {
                const char32_t point = char32_t(code);
                replacement = QString::fromUcs4(&point, 1);
            } else if (SameSvgName(name, QLatin1String("amp"))) {
                replacement = QStringLiteral("&");
            } else if (SameSvgName(name, QLatin1String("lt"))) {
                replacement = QStringLiteral("<");
            } else if (SameSvgName(name, QLatin1String("gt"))) {
                replacement = QStringLiteral(">");
            } else if (SameSvgName(name, QLatin1String("quot"))) {
                replacement = QStringLiteral("\"");
            } else if (SameSvgName(name, QLatin1String("apos"))) {
                replacement = QStringLiteral("'");
            }
            if (!replacement.isEmpty()) {
                result += text.mid(done, amp - done);
                result += replacement;
                // Resuming behind the reference keeps the output from being decoded again:
                // "&amp;lt;" gives "&lt;", not "<".
                done = next = semicolon + 1;
            }
        }
        amp = text.indexOf(u'&', next);
    }
    result += text.mid(done);
    return result;
}

} // namespace Lumora
