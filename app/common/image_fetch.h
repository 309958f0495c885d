#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>

namespace Vesk {

// Limits of a remote image fetch for export, printing and copies; the same bounds as the viewer's
// background downloader.
struct TVeskFetchLimits {
    int ConnectTimeoutMilliseconds = 10000;
    int ResponseTimeoutMilliseconds = 15000;
    int MaxRedirects = 5;
    int64_t MaxBytes = 8 * 1024 * 1024;
};

struct TVeskFetchResult {
    // True when a final response with status 200 arrived within the limits.
    bool Ok = false;
    // The final response's status; 0 when none arrived.
    long Status = 0;
    QByteArray Body;
    // Why the fetch failed when there is no status to report (transport error, limit exceeded).
    QString Error;
};

// A redirect may lead to http or https, but never from https down to http.
bool IsRedirectAllowed(const QUrl& from, const QUrl& to);

// Fetches one http or https address on the calling thread. Redirects are followed here, not by the
// transport: at most MaxRedirects, only to http or https, and never from https down to http. The body is
// counted while it streams and the transfer stops once it exceeds MaxBytes. Certificates are checked.
TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits = {});

} // namespace Vesk
