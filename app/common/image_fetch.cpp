/*
 * Downloads one http or https address into memory with libcurl, blocking the calling thread until
 * it ends. FetchUrl runs one transfer per hop: each gets a fresh handle and a fresh TTransfer,
 * which WriteBody fills and bounds. A redirect goes back to the top of the loop with the new
 * address, after the checks on hop count and target.
 */
#include "app/common/image_fetch.h"

#include "lumora/viewer/viewer_functions.h"

#include <QUrl>
#include <curl/curl.h>
#include <memory>

namespace Vesk {

namespace {

struct TTransfer {
    QByteArray Body;
    int64_t MaxBytes = 0;
    bool TooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<TTransfer*>(context);
    const size_t bytes = size * count;
    // The check comes before the append, so Body never grows past MaxBytes; a body of exactly
    // MaxBytes still passes.
    if (static_cast<int64_t>(transfer->Body.size()) + static_cast<int64_t>(bytes) > transfer->MaxBytes) {
        transfer->TooLarge = true;
        return 0; // aborts the transfer
    }
    transfer->Body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

void EnsureCurlInitialized() {
    // The static makes curl_global_init run once, even when several threads fetch for the first
    // time together.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialized;
}

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

} // namespace

TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits) {
    TVeskFetchResult result;
    QString current = url;
    if (!Lumora::TMarkdownViewerShared::IsHttpUrl(current)) {
        result.Error = QStringLiteral("unsupported address");
        return result;
    }
    EnsureCurlInitialized();
    // With MaxRedirects 5 the loop sends at most six requests: redirects 0 to 4 are followed, and
    // a sixth redirect answer finds the counter at 5 and fails.
    for (int redirects = 0;; ++redirects) {
        std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
        if (!handle) {
            result.Error = QStringLiteral("cannot start a transfer");
            return result;
        }
        TTransfer transfer;
        transfer.MaxBytes = limits.MaxBytes;
        // Spaces and other letters that a Markdown source may hold are sent percent-encoded.
        const QByteArray address = QUrl(current).toEncoded();
        CURL* curl = handle.get();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which would disturb a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeoutMilliseconds));
        // This limit covers the whole transfer including the connection, hence the sum: 10000 +
        // 15000 gives 25000 ms by default, counted anew for each hop.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(limits.ConnectTimeoutMilliseconds + limits.ResponseTimeoutMilliseconds));
        // Refuses early when the server announces a larger size; WriteBody catches a body whose
        // size was not announced.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        const CURLcode code = curl_easy_perform(curl);
        // Tested before the general error, because an abort by WriteBody reaches here as a mere
        // write error.
        if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.Error = QStringLiteral("image larger than %1 bytes").arg(limits.MaxBytes);
            return result;
        }
        if (code != CURLE_OK) {
            result.Error = QString::fromUtf8(curl_easy_strerror(code));
            return result;
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.Status = status;
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            // The string belongs to the handle, so it is copied into a QString before this pass of
            // the loop ends.
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
            if (location != nullptr && *location != '\0') {
                if (redirects >= limits.MaxRedirects) {
                    result.Error = QStringLiteral("too many redirects");
                    return result;
                }
                using Lumora::TMarkdownImageDownloader;
                const QString next = TMarkdownImageDownloader::ResolveRedirectUrl(current, QString::fromUtf8(location));
                if (!TMarkdownImageDownloader::IsRedirectAllowed(current, next)) {
                    result.Error = QStringLiteral("redirect to an unsafe address refused");
                    return result;
                }
                current = next;
                continue;
            }
        }
        result.Ok = status == 200;
        if (result.Ok)
            result.Body = std::move(transfer.Body);
        return result;
    }
}

} // namespace Vesk
