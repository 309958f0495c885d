/*
 * Judges link and image addresses by their scheme. Two separate readings of the address are used:
 * IsDangerous compares a short, compacted prefix with fixed lists, while IsAllowed runs that check
 * first and then extracts the scheme name to look it up in the caller's list. Both skip blanks and
 * control characters, so a scheme split by a tab is still recognised. NormalizeSchemeName brings
 * list entries and configured names to the same form as an extracted scheme.
 */
#include "lumora/core/text/url_safety.h"

#include "lumora/core/base/char_classes.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

namespace Lumora {

namespace {

// Must not be less than the longest prefix IsDangerous compares, at present the 15 characters of
// "data:image/jpeg"; a longer entry than this could not match in full.
constexpr int CompactPrefixLength = 24;

bool IsSchemeCharacter(QChar c) {
    return IsAsciiAlphanumeric(c) || c == u'+' || c == u'-' || c == u'.';
}

bool IsSlash(QChar c) {
    return c == u'/' || c == u'\\';
}

bool IsSchemeStop(QChar c) {
    return c == u':' || IsSlash(c) || c == u'?' || c == u'#';
}

// The first non-blank characters of a URL, lower-cased in ASCII; built in place, since every link and
// image of a rendering is checked.
struct TCompactPrefix {
    char16_t Data[CompactPrefixLength];
    qsizetype Size = 0;

    explicit TCompactPrefix(const QString& url) {
        for (QChar c : url) {
            if (IsBlankOrControl(c))
                continue;
            char16_t u = c.unicode();
            if (u >= 'A' && u <= 'Z')
                u = static_cast<char16_t>(u + 32);
            Data[Size++] = u;
            if (Size >= CompactPrefixLength)
                break;
        }
    }
    // Points into Data, so the view is valid only as long as this object.
    QStringView View() const { return QStringView(Data, Size); }
};

bool IsValidSchemeName(const QString& name) {
    if (name.isEmpty() || !IsAsciiLetter(name[0]))
        return false;
    for (QChar c : name)
        if (!IsSchemeCharacter(c))
            return false;
    return true;
}

// Trims first, since the colons can only be found at the end once blanks after them are gone:
// "HTTP:: " becomes "http".
QString NormalizeSchemeName(const QString& scheme) {
    const QString trimmed = TrimBlanksAndControls(scheme);
    qsizetype end = trimmed.size();
    while (end > 0 && trimmed[end - 1] == u':')
        --end;
    // ASCII-only lower-casing, so that no character outside ASCII turns into one inside it.
    return AsciiLowerCase(QStringView(trimmed).left(end));
}

// Collects up to and including the first character that cannot belong to a scheme, so a long
// address is not copied whole. A slash in first place does not end the scan, which lets "//host"
// yield "//" for the caller to recognise.
QString SchemeCandidate(const QString& url) {
    QString out;
    for (QChar c : url) {
        if (IsBlankOrControl(c))
            continue;
        out += c;
        if (!IsSchemeCharacter(c) && !(out.size() == 1 && IsSlash(c)))
            break;
    }
    return out;
}

// Returns the lower-case scheme, or nothing when "/", "\", "?" or "#" comes before a colon or the
// name is invalid. "//host" has no scheme of its own and counts as https.
QString ExtractUrlScheme(const QString& url) {
    const QString candidate = SchemeCandidate(url);
    if (candidate.size() >= 2 && IsSlash(candidate[0]) && IsSlash(candidate[1]))
        return QStringLiteral("https");
    for (qsizetype i = 0; i < candidate.size(); ++i) {
        if (!IsSchemeStop(candidate[i]))
            continue;
        if (candidate[i] != u':')
            return {};
        const QString scheme = candidate.left(i);
        return IsValidSchemeName(scheme) ? AsciiLowerCase(scheme) : QString();
    }
    return {};
}

} // namespace

bool TMarkdownUrlSafety::IsDangerous(const QString& url) {
    // Compared in place: every link and image of a rendering comes here.
    static constexpr std::u16string_view dangerous[] = {u"javascript:", u"vbscript:", u"file:"};
    static constexpr std::u16string_view allowedData[] = {u"data:image/png", u"data:image/gif", u"data:image/jpeg",
                                                          u"data:image/webp"};
    const TCompactPrefix compact(url);
    const QStringView prefix = compact.View();
    for (const std::u16string_view p : dangerous)
        if (StartsWithText(prefix, p))
            return true;
    if (!StartsWithText(prefix, u"data:"))
        return false;
    // The data: types are an allow list: what is not named here falls through to true.
    for (const std::u16string_view p : allowedData)
        if (StartsWithText(prefix, p))
            return false;
    return true;
}

QString TMarkdownUrlSafety::Sanitized(const QString& url) {
    return IsDangerous(url) ? QString() : url;
}

bool TMarkdownUrlSafety::IsAllowed(const QString& url, const QStringList& allowedSchemes) {
    if (IsDangerous(url))
        return false;
    // Without a scheme, as in "page.html", the address is accepted whatever the list holds.
    const QString scheme = ExtractUrlScheme(url);
    if (scheme.isEmpty())
        return true;
    for (const QString& allowed : allowedSchemes)
        if (scheme.compare(NormalizeSchemeName(allowed), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TMarkdownUrlSafety::NormalizedScheme(const QString& scheme) {
    const QString normalized = NormalizeSchemeName(scheme);
    if (!IsValidSchemeName(normalized))
        throw EMarkdownError(FormatText("Invalid URL scheme name: \"%s\"", {scheme}));
    return normalized;
}

} // namespace Lumora
