#include "app/common/update/update_http.h"

#include "lumora/viewer/images/viewer_image_downloader.h"

#include <QUrl>
#include <algorithm>
#include <curl/curl.h>
#include <memory>

namespace Quorvel {

namespace {

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// One hop of a GET: the answer's status and Location, the body passed on only for a 2xx answer.
struct THop {
    CURL* Curl = nullptr;
    const TUpdateHttpReceiver* Receive = nullptr;
    const TUpdateHttpContinue* Proceed = nullptr;
    QString Location;
    int64_t Received = 0;
    bool Stopped = false;
};

long ResponseCode(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<THop*>(user);
    const size_t length = size * count;
    const long status = ResponseCode(hop->Curl);
    // A redirect's body is dropped; a failed answer is not read further, its status says enough.
    if (status >= 300 && status < 400)
        return length;
    if (status < 200 || status >= 300)
        return 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(hop->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (!(*hop->Receive)(announced > 0 ? int64_t(announced) : 0, data, length)) {
        hop->Stopped = true;
        return 0;
    }
    hop->Received += int64_t(length);
    return length;
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<THop*>(user);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    // Each answer of the exchange (an interim 100 Continue as well) starts over.
    if (line.startsWith("HTTP/")) {
        hop->Location.clear();
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "location")
        hop->Location = QString::fromUtf8(line.mid(colon + 1).trimmed());
    return length;
}

int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<THop*>(user);
    if (*hop->Proceed && !(*hop->Proceed)()) {
        hop->Stopped = true;
        return 1;
    }
    return 0;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool IsHttpsUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !parsed.host().isEmpty();
}

int64_t UpdateHttpGet(const QString& url, const TUpdateHttpOptions& options, const TUpdateHttpReceiver& receive,
                      const TUpdateHttpContinue& proceed) {
    QString current = url.trimmed();
    for (int redirects = 0;; ++redirects) {
        if (!IsHttpsUrl(current))
            throw EUpdateHttpError(QStringLiteral("Nur HTTPS-Adressen werden abgerufen: %1").arg(current));
        std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
        if (!handle)
            throw EUpdateHttpError(QStringLiteral("Die Übertragung konnte nicht begonnen werden."));
        CURL* curl = handle.get();
        THop hop;
        hop.Curl = curl;
        hop.Receive = &receive;
        hop.Proceed = &proceed;
        const QByteArray address = QUrl(current).toEncoded();
        const QByteArray agent = options.UserAgent.toUtf8();
        const QByteArray caFile = options.CaFile.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (!agent.isEmpty())
            curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.ConnectTimeoutMilliseconds));
        // No limit on the whole exchange, a setup program may take long on a slow line; a server that sends
        // less than the minimal rate (nothing included) for the response time is dropped.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(std::max<int64_t>(1, options.MinimumBytesPerSecond)));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, options.ResponseTimeoutMilliseconds / 1000)));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        const CURLcode code = curl_easy_perform(curl);
        const long status = ResponseCode(curl);
        if (hop.Stopped)
            throw EUpdateHttpError(QStringLiteral("Die Übertragung wurde beendet."));
        if (status != 0 && (status < 200 || status >= 300) && !IsRedirect(status))
            throw EUpdateHttpError(QStringLiteral("Der Server antwortete mit HTTP-Status %1.").arg(status));
        if (code != CURLE_OK)
            throw EUpdateHttpError(QString::fromUtf8(curl_easy_strerror(code)));
        if (!IsRedirect(status))
            return hop.Received;
        if (hop.Location.isEmpty())
            throw EUpdateHttpError(QStringLiteral("Der Server antwortete mit HTTP-Status %1.").arg(status));
        if (redirects >= options.MaxRedirects)
            throw EUpdateHttpError(QStringLiteral("Zu viele Weiterleitungen."));
        const QString next = Lumora::TMarkdownImageDownloader::ResolveRedirectUrl(current, hop.Location);
        if (!IsHttpsUrl(next))
            throw EUpdateHttpError(QStringLiteral("Weiterleitung auf eine Adresse ohne HTTPS abgelehnt: %1").arg(next));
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
        throw EUpdateHttpError(QStringLiteral("Die Antwort ist größer als %1 Bytes.").arg(maxBytes));
    }
    return body;
}

} // namespace Quorvel
