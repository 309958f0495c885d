/*
 * Fetches data for the update checker over HTTPS and turns the failures it finds into one
 * exception type with a German message. UpdateHttpGet checks the address, translates the options
 * for Lumora's HTTP client, has the body streamed to the receiver and then examines the result.
 * UpdateHttpGetBytes builds on it with a receiver that gathers the body in memory up to a limit.
 * No state is kept between calls.
 */
#include "app/common/update/update_http.h"

#include "lumora/core/base/format.h"
#include "lumora/net/http_get.h"

#include <QUrl>
#include <algorithm>

namespace Quorvel {

bool IsHttpsUrl(const QString& url) {
    // Strict parsing makes a malformed address invalid, where the tolerant mode would try to
    // repair it.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

int64_t UpdateHttpGet(const QString& url, const TUpdateHttpOptions& options, const TUpdateHttpReceiver& receive,
                      const TUpdateHttpContinue& proceed) {
    const QString start = url.trimmed();
    if (!IsHttpsUrl(start))
        throw EUpdateHttpError(Lumora::FormatText(QStringLiteral("Nur HTTPS-Adressen werden abgerufen: %s"), {start}));
    Lumora::THttpGetOptions http;
    http.Protocols = QStringLiteral("https");
    http.ConnectTimeoutMilliseconds = options.ConnectTimeoutMilliseconds;
    // No limit on the whole exchange, a setup program may take long on a slow line; a server that sends
    // less than the minimal rate (nothing included) for the response time is dropped.
    http.MinimumBytesPerSecond = std::max<int64_t>(1, options.MinimumBytesPerSecond);
    // Whole seconds, rounded down: 60000 ms gives 60, while 999 ms would give 0 and is raised to
    // 1.
    http.LowSpeedSeconds = std::max(1, options.ResponseTimeoutMilliseconds / 1000);
    // The deadline spans the whole exchange, redirects included.
    http.TotalTimeoutMilliseconds = std::max(0, options.DeadlineMilliseconds);
    http.UserAgent = options.UserAgent;
    http.CaFile = options.CaFile;
    Lumora::THttpRedirectPolicy redirects;
    redirects.MaxRedirects = options.MaxRedirects;
    // Redirect targets pass the same test as the start address, so an https address cannot lead on
    // to plain http.
    redirects.Allows = [](const QString&, const QString& to) { return IsHttpsUrl(to); };
    const Lumora::THttpGetResult got = Lumora::HttpGet(start, http, receive, proceed, redirects);
    const auto statusError = [&] {
        return EUpdateHttpError(
            Lumora::FormatText(QStringLiteral("Der Server antwortete mit HTTP-Status %d."), {int64_t(got.Status)}));
    };
    // The specific causes are tested before the status; otherwise a 3xx status could be reported
    // in place of a refused redirect.
    if (got.Stopped)
        throw EUpdateHttpError(QStringLiteral("Die Übertragung wurde beendet."));
    if (got.TimedOut)
        throw EUpdateHttpError(
            Lumora::FormatText(QStringLiteral("Die Übertragung hat ihre Frist von %d ms überschritten."),
                               {int64_t(options.DeadlineMilliseconds)}));
    if (got.Failure == Lumora::THttpFailure::TooManyRedirects)
        throw EUpdateHttpError(QStringLiteral("Zu viele Weiterleitungen."));
    if (got.Failure == Lumora::THttpFailure::RedirectRefused)
        throw EUpdateHttpError(Lumora::FormatText(
            QStringLiteral("Weiterleitung auf eine Adresse ohne HTTPS abgelehnt: %s"), {got.RedirectTarget}));
    // Status 0 is left to the error text below, so no message names an HTTP status 0.
    if (got.Status != 0 && (got.Status < 200 || got.Status >= 300))
        throw statusError();
    if (!got.Error.isEmpty())
        throw EUpdateHttpError(got.Error);
    return got.Received;
}

QByteArray UpdateHttpGetBytes(const QString& url, const TUpdateHttpOptions& options, int64_t maxBytes,
                              const TUpdateHttpContinue& proceed) {
    QByteArray body;
    bool tooLarge = false;
    try {
        UpdateHttpGet(
            url, options,
            [&](int64_t announced, const char* data, size_t size) {
                // Tested before appending, so the body never exceeds maxBytes. With a limit of
                // 1000, an announced 5000 stops at the first piece; with no announced length, 900
                // bytes held plus 200 new ones stop it, while exactly 1000 pass.
                tooLarge = announced > maxBytes || int64_t(body.size()) + int64_t(size) > maxBytes;
                if (tooLarge)
                    return false;
                body.append(data, qsizetype(size));
                return true;
            },
            proceed);
    } catch (const EUpdateHttpError&) {
        // A receiver that answers false surfaces as a stopped transfer; the flag tells the size
        // limit from other failures, which pass on unchanged.
        if (!tooLarge)
            throw;
        throw EUpdateHttpError(
            Lumora::FormatText(QStringLiteral("Die Antwort ist größer als %d Bytes."), {int64_t(maxBytes)}));
    }
    return body;
}

} // namespace Quorvel
