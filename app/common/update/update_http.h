#pragma once

#include "app/common/files/errors.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace Quorvel {

// A transfer of the update checker that failed: no connection, a refused address or redirect, an answer
// other than 2xx, a limit exceeded, or a receiver that stopped it.
class EUpdateHttpError : public Vesk::EVeskError {
public:
    using Vesk::EVeskError::EVeskError;
};

// How the update checker talks to its server.
struct TUpdateHttpOptions {
    static constexpr int DefaultMaxRedirects = 5;

    int ConnectTimeoutMilliseconds = 15000;
    // A transfer that stays below MinimumBytesPerSecond this long fails, one that sends nothing as well.
    int ResponseTimeoutMilliseconds = 60000;
    // 1 KiB/s: a setup program of 50 MB would take 14 hours; a server this slow is as good as gone.
    int64_t MinimumBytesPerSecond = 1024;
    // The whole exchange, redirects included, fails after this long however fast data comes; 0: no deadline.
    int DeadlineMilliseconds = 0;
    int MaxRedirects = DefaultMaxRedirects;
    QString UserAgent;
    // A PEM file of the certificates to trust instead of the system's; empty: the system's.
    QString CaFile;
};

// Receives the body of the final 2xx answer as it streams, with its announced length (0 when unknown).
// Answering false stops the transfer, which then raises EUpdateHttpError.
using TUpdateHttpReceiver = std::function<bool(int64_t contentLength, const char* data, size_t size)>;
// Asked while the transfer runs, also when nothing arrives (about once a second); false stops it.
using TUpdateHttpContinue = std::function<bool()>;

// One GET on the calling thread, over HTTPS only. Redirects are followed at most MaxRedirects times and only
// to https addresses; certificates and host names are checked. The bodies of redirects and of
// failed answers never reach the receiver; an answer outside 2xx raises EUpdateHttpError with its status.
// Answers the number of body bytes received.
int64_t UpdateHttpGet(const QString& url, const TUpdateHttpOptions& options, const TUpdateHttpReceiver& receive,
                      const TUpdateHttpContinue& proceed = {});

// UpdateHttpGet into memory; more than maxBytes raises EUpdateHttpError.
QByteArray UpdateHttpGetBytes(const QString& url, const TUpdateHttpOptions& options, int64_t maxBytes,
                              const TUpdateHttpContinue& proceed = {});

// An absolute https address.
bool IsHttpsUrl(const QString& url);

} // namespace Quorvel
