#include "app/common/update/update_http.h"

#include "lumora/core/base/format.h"
#include "lumora/viewer/http/http_get.h"
#include "lumora/viewer/images/viewer_image_downloader.h"

#include <QUrl>
#include <algorithm>
#include <chrono>

namespace Quorvel {

bool IsHttpsUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

int64_t UpdateHttpGet(const QString& url, const TUpdateHttpOptions& options, const TUpdateHttpReceiver& receive,
                      const TUpdateHttpContinue& proceed) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(options.DeadlineMilliseconds);
    const auto overdueError = [&] {
        return EUpdateHttpError(
            Lumora::FormatText(QStringLiteral("Die Übertragung hat ihre Frist von %d ms überschritten."),
                               {int64_t(options.DeadlineMilliseconds)}));
    };
    const auto statusError = [](long status) {
        return EUpdateHttpError(
            Lumora::FormatText(QStringLiteral("Der Server antwortete mit HTTP-Status %d."), {int64_t(status)}));
    };
    QString current = url.trimmed();
    for (int redirects = 0;; ++redirects) {
        if (!IsHttpsUrl(current))
            throw EUpdateHttpError(
                Lumora::FormatText(QStringLiteral("Nur HTTPS-Adressen werden abgerufen: %s"), {current}));
        Lumora::THttpGetOptions http;
        http.Protocols = QStringLiteral("https");
        http.ConnectTimeoutMilliseconds = options.ConnectTimeoutMilliseconds;
        // No limit on the whole exchange, a setup program may take long on a slow line; a server that sends
        // less than the minimal rate (nothing included) for the response time is dropped.
        http.MinimumBytesPerSecond = std::max<int64_t>(1, options.MinimumBytesPerSecond);
        http.LowSpeedSeconds = std::max(1, options.ResponseTimeoutMilliseconds / 1000);
        http.UserAgent = options.UserAgent;
        http.CaFile = options.CaFile;
        if (options.DeadlineMilliseconds > 0) {
            // Each hop has what is left of the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now()).count();
            if (left <= 0)
                throw overdueError();
            http.TotalTimeoutMilliseconds = int(left);
        }
        const Lumora::THttpGetResult hop = Lumora::HttpGet(current, http, receive, proceed);
        const long status = hop.Status;
        if (hop.Stopped)
            throw EUpdateHttpError(QStringLiteral("Die Übertragung wurde beendet."));
        if (hop.TimedOut)
            throw overdueError();
        if (status != 0 && (status < 200 || status >= 300) && !Lumora::IsHttpRedirect(status))
            throw statusError(status);
        if (!hop.Error.isEmpty())
            throw EUpdateHttpError(hop.Error);
        if (!Lumora::IsHttpRedirect(status))
            return hop.Received;
        if (hop.Location.isEmpty())
            throw statusError(status);
        if (redirects >= options.MaxRedirects)
            throw EUpdateHttpError(QStringLiteral("Zu viele Weiterleitungen."));
        const QString next = Lumora::TMarkdownImageDownloader::ResolveRedirectUrl(current, hop.Location);
        if (!IsHttpsUrl(next))
            throw EUpdateHttpError(
                Lumora::FormatText(QStringLiteral("Weiterleitung auf eine Adresse ohne HTTPS abgelehnt: %s"), {next}));
        current = next;
    }
}

QByteArray UpdateHttpGetBytes(const QString& url, const TUpdateHttpOptions& options, int64_t maxBytes,
                              const TUpdateHttpContinue& proceed) {
    QByteArray body;
    bool tooLarge = false;
    try {
        UpdateHttpGet(
            url, options,
            [&](int64_t announced, const char* data, size_t size) {
                tooLarge = announced > maxBytes || int64_t(body.size()) + int64_t(size) > maxBytes;
                if (tooLarge)
                    return false;
                body.append(data, qsizetype(size));
                return true;
            },
            proceed);
    } catch (const EUpdateHttpError&) {
        if (!tooLarge)
            throw;
        throw EUpdateHttpError(Lumora::FormatText(QStringLiteral("Die Antwort ist größer als %d Bytes."), {maxBytes}));
    }
    return body;
}

} // namespace Quorvel
