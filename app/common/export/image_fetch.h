#pragma once

#include "lumora/viewer/images/viewer_image_downloader.h"
#include "lumora/viewer/images/viewer_image_settings.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Vesk {

// Limits of a remote image fetch for export, printing and copies: the viewer's redirect and size bounds,
// with a shorter wait for the response because the user waits for the whole document.
struct TVeskFetchLimits {
    int ConnectTimeoutMilliseconds = 10000;
    int ResponseTimeoutMilliseconds = 15000;
    int MaxRedirects = Lumora::TMarkdownImageDownloader::MaxRedirects;
    int64_t MaxBytes = Lumora::TMarkdownViewerImageSettings::DefaultMaxBytes;
};

// Why a fetch failed, so that the warning can say it in the user's language.
enum class TVeskFetchFailure {
    None,
    // The answer's status was not 200.
    HttpStatus,
    HostNotFound,
    ConnectFailed,
    TimedOut,
    // The secure connection could not be made: a certificate or the encryption failed.
    SecureChannel,
    // The body exceeded the size limit.
    TooLarge,
    TooManyRedirects,
    // A redirect led away from http and https, or from https down to http.
    RedirectRefused,
    // Status 200 without a body.
    EmptyAnswer,
    // Any other failure of the transfer.
    Network
};

struct TVeskFetchResult {
    // True when a final response with status 200 arrived within the limits.
    bool Ok = false;
    // The final response's status; 0 when none arrived.
    long Status = 0;
    QByteArray Body;
    // Why the fetch failed when there is no status to report (transport error, limit exceeded), in the
    // transfer's own English words.
    QString Error;
    TVeskFetchFailure Failure = TVeskFetchFailure::None;
};

// Fetches one http or https address on the calling thread. Redirects are followed by the images' rule
// (TMarkdownImageDownloader::RedirectPolicy): at most MaxRedirects, only to http or https, and never from https
// down to http. The body is counted while it streams and the transfer stops once it exceeds MaxBytes.
// Certificates are checked.
TVeskFetchResult FetchUrl(const QString& url, const TVeskFetchLimits& limits = {});

} // namespace Vesk
