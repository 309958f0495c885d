#pragma once

#include "lumora/net/http_redirects.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace Lumora {

// The rules one GET keeps; each caller sets its own.
struct THttpGetOptions {
    // The schemes the transfer may use, as libcurl lists them.
    QString Protocols = QStringLiteral("http,https");
    int ConnectTimeoutMilliseconds = 10000;
    // No data, head or body, for this long ends the transfer (the first data may also take the connect
    // time-out); 0: no such limit.
    int IdleTimeoutMilliseconds = 0;
    // A transfer below MinimumBytesPerSecond for LowSpeedSeconds ends, one that sends nothing as well; 0: no
    // minimal rate.
    int64_t MinimumBytesPerSecond = 0;
    int LowSpeedSeconds = 0;
    // The whole exchange, from the first connect on and redirects included, ends after this long whatever
    // still comes (looked at with each piece of data, and about once a second while nothing comes); 0: no such
    // limit. The idle and connect time-outs count for each hop.
    int TotalTimeoutMilliseconds = 0;
    // An announced Content-Length or a body of any answer over this ends the transfer; 0: no limit.
    int64_t MaxBytes = 0;
    QString UserAgent;
    // A PEM file of the certificates to trust instead of the system's; empty: the system's.
    QString CaFile;
};

// Receives the body of a 2xx answer as it streams, with its announced length (0 when unknown); false stops
// the transfer.
using THttpBodyReceiver = std::function<bool(int64_t contentLength, const char* data, size_t size)>;
// Asked at each piece of head or body and about once a second while nothing arrives; false stops the
// transfer.
using THttpContinue = std::function<bool()>;

// What kept an exchange from completing, for the callers to say in their own words.
enum class THttpFailure {
    None,
    HostNotFound,
    ConnectFailed,
    TimedOut,
    // The secure connection failed: a certificate that is not trusted or does not fit the host, or the
    // encryption could not be agreed.
    SecureChannel,
    TooLarge,
    // A redirect past the policy's limit, or to a target it refuses.
    TooManyRedirects,
    RedirectRefused,
    // The receiver or the continue check stopped it.
    Stopped,
    // Anything else: the connection broke, the answer was malformed, the address was not usable.
    Transfer
};

struct THttpGetResult {
    // The address of the last answer (the last redirect's target), and the redirects followed to it.
    QString Url;
    int Redirects = 0;
    // The last answer's status; 0 when none arrived.
    long Status = 0;
    // The Location of the last answer's head, and for a redirect not followed its target, resolved.
    QString Location;
    QString RedirectTarget;
    // Body bytes of a 2xx answer handed to the receiver.
    int64_t Received = 0;
    // The receiver or the continue check stopped it.
    bool Stopped = false;
    bool TooLarge = false;
    // The idle or the total time-out ended it.
    bool TimedOut = false;
    // Why the exchange did not complete (the transfer's own text, a time-out's too); empty when it did. A failed answer
    // (outside 2xx and 3xx) completes without its body being read.
    QString Error;
    // The kind of that failure; None when the exchange completed.
    THttpFailure Failure = THttpFailure::None;
};

// One GET on the calling thread, following redirects as the caller's policy says, each hop a new request with
// the same options (the transfer itself never follows one). A redirect without a Location completes the
// exchange as any other answer; the bodies of redirects never reach the receiver. Certificates and host
// names are checked.
THttpGetResult HttpGet(const QString& url, const THttpGetOptions& options, const THttpBodyReceiver& receive,
                       const THttpContinue& proceed = {}, const THttpRedirectPolicy& redirects = {});

} // namespace Lumora
