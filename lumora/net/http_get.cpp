/*
 * Fetches an address with libcurl and holds the whole chain of redirects to the caller's limits.
 * HttpGet loops over the hops: GetOnce runs one request, then IsHttpRedirect and NextRedirect
 * decide whether another follows. During a request libcurl calls ReceiveHeader, ReceiveBody and
 * ReportProgress on the calling thread with the same TTransfer, whose flags record why a callback
 * aborted. GetOnce reads those flags after EasyPerform, because libcurl's own code for an aborted
 * callback does not tell a stop from a time-out or a size limit. The total deadline is fixed
 * before the first hop and shared by the later ones.
 */
#include "lumora/net/http_get.h"

#include "lumora/net/curl_library.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace Lumora {

namespace {

struct TCurlDeleter {
    void operator()(CURL* handle) const { TCurlLibrary::Instance().EasyCleanup(handle); }
};

// The state of one request, which the callbacks reach through their user pointer. Its pointers
// refer to GetOnce's arguments and stay valid because EasyPerform returns before GetOnce does. The
// three checks below latch: once Stopped, TooLarge or TimedOut is set it stays set, so the reason
// for an abort is still there when GetOnce looks.
struct TTransfer {
    using TClock = std::chrono::steady_clock;

    CURL* Curl = nullptr;
    const THttpGetOptions* Options = nullptr;
    const THttpBodyReceiver* Receive = nullptr;
    const THttpContinue* Proceed = nullptr;
    THttpGetResult Result;
    int64_t BodyBytes = 0;
    // Set when ReceiveBody cuts off an answer outside 2xx and 3xx on purpose, so that GetOnce does
    // not report the write error this causes in libcurl as a failure.
    bool FailedAnswer = false;
    // The idle time-out counts from the last data that came, not from the start: a large body on a slow
    // link arrives however long it takes while it keeps coming.
    TClock::time_point Deadline = TClock::time_point::max();
    TClock::time_point TotalDeadline = TClock::time_point::max();

    bool Continues() {
        Result.Stopped = Result.Stopped || (*Proceed && !(*Proceed)());
        return !Result.Stopped;
    }
    bool Exceeds(int64_t bytes) {
        // The limit itself is allowed: with MaxBytes 1000 a total of 1000 passes and 1001 sets
        // TooLarge.
        Result.TooLarge = Result.TooLarge || (Options->MaxBytes > 0 && bytes > Options->MaxBytes);
        return Result.TooLarge;
    }
    // Checked here rather than left to the transfer's own time-out, so that the result tells this end from
    // the end the minimal rate makes.
    bool Overdue() {
        const TClock::time_point now = TClock::now();
        Result.TimedOut = Result.TimedOut || now > Deadline || now > TotalDeadline;
        return Result.TimedOut;
    }
    void DataCame() {
        if (Options->IdleTimeoutMilliseconds > 0)
            Deadline = TClock::now() + std::chrono::milliseconds(Options->IdleTimeoutMilliseconds);
    }
};

long ResponseCode(CURL* curl) {
    long status = 0;
    TCurlLibrary::Instance().EasyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Returning less than the length aborts the transfer.
size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t length = size * count;
    if (!transfer->Continues() || transfer->Overdue())
        return 0;
    // Counts the bodies of redirects and failed answers too, so MaxBytes holds for them;
    // Result.Received grows just with what the receiver accepted.
    transfer->BodyBytes += int64_t(length);
    if (transfer->Exceeds(transfer->BodyBytes))
        return 0;
    transfer->DataCame();
    const long status = ResponseCode(transfer->Curl);
    // A redirect's body is dropped; a failed answer is not read further, its status says enough.
    if (status >= 300 && status < 400)
        return length;
    if (status < 200 || status >= 300) {
        transfer->FailedAnswer = true;
        return 0;
    }
    curl_off_t announced = -1;
    TCurlLibrary::Instance().EasyGetinfo(transfer->Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // libcurl gives -1 for an unknown length, which reaches the receiver as 0.
    if (!(*transfer->Receive)(announced > 0 ? int64_t(announced) : 0, data, length)) {
        transfer->Result.Stopped = true;
        return 0;
    }
    transfer->Result.Received += int64_t(length);
    return length;
}

size_t ReceiveHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t length = size * count;
    if (!transfer->Continues())
        return 0;
    transfer->DataCame();
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    // Each answer of the exchange (an interim 100 Continue as well) starts over.
    if (line.startsWith("HTTP/")) {
        transfer->Result.Location.clear();
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    // A line with no name before a colon, such as the blank one that ends the head, is accepted
    // and ignored.
    if (colon <= 0)
        return length;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "location") {
        transfer->Result.Location = QString::fromUtf8(value);
    } else if (name == "content-length") {
        // An announced size over the limit ends the transfer before its body is read. A value that
        // is not a number is ignored; the count in ReceiveBody still applies then.
        bool ok = false;
        const qlonglong announced = value.toLongLong(&ok);
        if (ok && transfer->Exceeds(announced))
            return 0;
    }
    return length;
}

// Called about once a second even while nothing arrives, so a transfer that is no longer wanted ends, and
// one whose server has gone quiet.
int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (!transfer->Continues())
        return 1;
    return transfer->Overdue() ? 1 : 0;
}

// Sorts the failures libcurl found itself. Ends made by the callbacks are told apart earlier, from
// the flags in TTransfer.
THttpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return THttpFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return THttpFailure::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return THttpFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return THttpFailure::SecureChannel;
    case CURLE_FILESIZE_EXCEEDED:
        return THttpFailure::TooLarge;
    default:
        return THttpFailure::Transfer;
    }
}

// One request of the exchange, ended by the whole exchange's deadline at the latest.
THttpGetResult GetOnce(const QString& url, const THttpGetOptions& options, const THttpBodyReceiver& receive,
                       const THttpContinue& proceed, TTransfer::TClock::time_point totalDeadline) {
    // Declared before the handle and so destroyed after it: the handle keeps this address as the
    // data of its callbacks.
    TTransfer transfer;
    const TCurlLibrary& library = TCurlLibrary::Instance();
    if (!library.Error.isEmpty()) {
        transfer.Result.Error = library.Error;
        transfer.Result.Failure = THttpFailure::Transfer;
        return transfer.Result;
    }
    std::unique_ptr<CURL, TCurlDeleter> handle(library.EasyInit());
    if (!handle) {
        transfer.Result.Error = QStringLiteral("cannot start a transfer");
        transfer.Result.Failure = THttpFailure::Transfer;
        return transfer.Result;
    }
    CURL* curl = handle.get();
    transfer.Curl = curl;
    transfer.Options = &options;
    transfer.Receive = &receive;
    transfer.Proceed = &proceed;
    // Until the first data comes the connect time-out is added: with 10000 and 5000 that may take
    // 15 seconds, after which DataCame grants 5 seconds at a time.
    if (options.IdleTimeoutMilliseconds > 0)
        transfer.Deadline = TTransfer::TClock::now() + std::chrono::milliseconds(options.ConnectTimeoutMilliseconds) +
                            std::chrono::milliseconds(options.IdleTimeoutMilliseconds);
    transfer.TotalDeadline = totalDeadline;
    // An address may hold spaces or other characters the request line cannot carry as they are.
    const QByteArray address = QUrl(url).toEncoded();
    const QByteArray protocols = options.Protocols.toLatin1();
    const QByteArray agent = options.UserAgent.toUtf8();
    const QByteArray caFile = options.CaFile.toLocal8Bit();
    library.EasySetopt(curl, CURLOPT_URL, address.constData());
    library.EasySetopt(curl, CURLOPT_PROTOCOLS_STR, protocols.constData());
    library.EasySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals, which act on the whole process, so that requests can run
    // on several threads.
    library.EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    library.EasySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate is made out to the host asked for.
    library.EasySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        library.EasySetopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!agent.isEmpty())
        library.EasySetopt(curl, CURLOPT_USERAGENT, agent.constData());
    // EasySetopt is variadic, so nothing converts the argument: a numeric option must be passed as
    // long, the type libcurl reads.
    library.EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.ConnectTimeoutMilliseconds));
    if (options.MinimumBytesPerSecond > 0) {
        library.EasySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(options.MinimumBytesPerSecond));
        // A time of 0 would switch the rate check off, so a minimal rate set without a time is
        // measured over one second.
        library.EasySetopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, options.LowSpeedSeconds)));
    }
    library.EasySetopt(curl, CURLOPT_WRITEFUNCTION, &ReceiveBody);
    library.EasySetopt(curl, CURLOPT_WRITEDATA, &transfer);
    library.EasySetopt(curl, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
    library.EasySetopt(curl, CURLOPT_HEADERDATA, &transfer);
    library.EasySetopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    library.EasySetopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this line ReportProgress would not run, and a
    // passed deadline would go unnoticed while nothing arrives.
    library.EasySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = library.EasyPerform(curl);
    transfer.Result.Status = ResponseCode(curl);
    // The flags are asked before the code, which for an end made by a callback names just an
    // aborted write or callback. A failed answer skips both branches and keeps an empty Error, so
    // its status alone tells the caller.
    if (transfer.Result.TimedOut) {
        transfer.Result.Error = QString::fromUtf8(library.EasyStrerror(CURLE_OPERATION_TIMEDOUT));
        transfer.Result.Failure = THttpFailure::TimedOut;
    } else if (code != CURLE_OK && !transfer.FailedAnswer) {
        transfer.Result.Error = QString::fromUtf8(library.EasyStrerror(code));
        transfer.Result.Failure = transfer.Result.TooLarge  ? THttpFailure::TooLarge
                                  : transfer.Result.Stopped ? THttpFailure::Stopped
                                                            : FailureOf(code);
    }
    return transfer.Result;
}

} // namespace

THttpGetResult HttpGet(const QString& url, const THttpGetOptions& options, const THttpBodyReceiver& receive,
                       const THttpContinue& proceed, const THttpRedirectPolicy& redirects) {
    using TClock = TTransfer::TClock;
    // The largest time point stands for no limit, so the later comparisons need no special case.
    const TClock::time_point deadline =
        options.TotalTimeoutMilliseconds > 0
            ? TClock::now() + std::chrono::milliseconds(options.TotalTimeoutMilliseconds)
            : TClock::time_point::max();
    QString current = url;
    for (int followed = 0;; ++followed) {
        THttpGetResult result = GetOnce(current, options, receive, proceed, deadline);
        result.Url = current;
        result.Redirects = followed;
        // An error, a status that is no redirect, or a redirect without a Location ends the loop;
        // a 404 leaves here with an empty Error.
        if (!result.Error.isEmpty() || !IsHttpRedirect(result.Status) || result.Location.isEmpty())
            return result;
        switch (NextRedirect(redirects, followed, current, result.Location, result.RedirectTarget)) {
        case THttpRedirectOutcome::Followed:
            break;
        case THttpRedirectOutcome::TooManyRedirects:
            result.Error = QStringLiteral("too many redirects");
            result.Failure = THttpFailure::TooManyRedirects;
            return result;
        case THttpRedirectOutcome::Refused:
            result.Error = QStringLiteral("redirect refused");
            result.Failure = THttpFailure::RedirectRefused;
            return result;
        }
        // The next hop starts only while the exchange is still wanted and within its deadline.
        if (proceed && !proceed()) {
            result.Stopped = true;
            result.Error = QStringLiteral("stopped");
            result.Failure = THttpFailure::Stopped;
            return result;
        }
        if (TClock::now() > deadline) {
            result.TimedOut = true;
            result.Error = QString::fromUtf8(TCurlLibrary::Instance().EasyStrerror(CURLE_OPERATION_TIMEDOUT));
            result.Failure = THttpFailure::TimedOut;
            return result;
        }
        // The next hop starts with a fresh result, so byte counts and flags do not add up over the
        // chain.
        current = result.RedirectTarget;
    }
}

} // namespace Lumora
