#pragma once

#include <QString>
#include <functional>

namespace Lumora {

// Which redirects a GET follows: at most MaxRedirects, each to a target Allows agrees to. Each caller has its
// own (the viewer's images, the export's images, the update checker).
struct THttpRedirectPolicy {
    // 0: a redirect fails the GET (its status and Location stay in the result).
    int MaxRedirects = 0;
    // Asked once the limit lets a hop go on, with the address that answered and the target (its Location
    // resolved against it); unset: every target.
    std::function<bool(const QString& from, const QString& to)> Allows;
};

enum class THttpRedirectOutcome { Followed, TooManyRedirects, Refused };

// The hop a policy makes of a Location answered by from, after followed redirects: the limit first, then the
// target, which is set whatever the outcome. An empty target (from is not absolute) is refused.
THttpRedirectOutcome NextRedirect(const THttpRedirectPolicy& policy, int followed, const QString& from,
                                  const QString& location, QString& target);

// The absolute address of a Location header: absolute ones unchanged, "//host" with the base's scheme,
// "/path" on the base's origin, anything else in place of the base's last path segment. '' when the base is
// not absolute.
QString ResolveRedirectUrl(const QString& base, const QString& location);

// 301, 302, 303, 307 or 308.
bool IsHttpRedirect(long status);

} // namespace Lumora
