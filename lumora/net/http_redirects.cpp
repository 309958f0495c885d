/*
 * Decides whether a redirect is followed and turns its Location into an absolute address.
 * NextRedirect resolves the target first and judges it afterwards, so a refusal still leaves the
 * target for the caller. Addresses are joined as text without being normalised: a "../" in a
 * relative Location stays in the result.
 */
#include "lumora/net/http_redirects.h"

namespace Lumora {

namespace {

// Finds where the path stops: at the first "?" or "#" from the given position on, otherwise at the
// end of the text.
qsizetype PathEnd(const QString& url, qsizetype from) {
    qsizetype end = url.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = url.indexOf(stop, from);
        if (at >= 0 && at < end)
            end = at;
    }
    return end;
}

} // namespace

THttpRedirectOutcome NextRedirect(const THttpRedirectPolicy& policy, int followed, const QString& from,
                                  const QString& location, QString& target) {
    target = ResolveRedirectUrl(from, location);
    // With MaxRedirects 2, followed counts 0 and 1 pass and 2 fails.
    if (followed >= policy.MaxRedirects)
        return THttpRedirectOutcome::TooManyRedirects;
    if (target.isEmpty() || (policy.Allows && !policy.Allows(from, target)))
        return THttpRedirectOutcome::Refused;
    return THttpRedirectOutcome::Followed;
}

QString ResolveRedirectUrl(const QString& base, const QString& location) {
    if (location.contains(QLatin1String("://")))
        return location;
    const qsizetype schemeEnd = base.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return QString();
    if (location.startsWith(QLatin1String("//")))
        return base.left(schemeEnd + 1) + location;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = PathEnd(base, authorityStart);
    const qsizetype slash = base.indexOf(QLatin1Char('/'), authorityStart);
    const bool hasPath = slash >= 0 && slash < authorityEnd;
    if (hasPath)
        authorityEnd = slash;
    const QString origin = base.left(authorityEnd);
    if (location.startsWith(QLatin1Char('/')))
        return origin + location;
    if (!hasPath)
        return origin + QLatin1Char('/') + location;
    const qsizetype pathStart = slash;
    // The last segment of the path, not a "/" inside the query or fragment.
    const qsizetype lastSlash = base.lastIndexOf(QLatin1Char('/'), PathEnd(base, pathStart) - 1);
    return base.left(lastSlash + 1) + location;
}

bool IsHttpRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace Lumora
