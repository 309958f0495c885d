/*
 * Checks the download of images over HTTP against a small server that runs on its own thread in
 * the same process. Each test starts a server, builds addresses with Url and fetches them directly
 * or through TVeskImages; the path picks the answer, such as a redirect chain, an endless wait or
 * a large body. The request counter and the stop flag are shared between the two threads and are
 * therefore atomic. Tests of TVeskImages also look at its warnings, which pair an address with a
 * German message or an HTTP status.
 */
#include "app/common/export/document_images.h"
#include "app/common/export/image_fetch.h"
#include "tests/support/qt_printers.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Vesk;

namespace {

// A plain HTTP/1.0 server on the loopback interface answering a few fixed paths, one connection at a time.
class TLocalServer {
public:
    TLocalServer() {
        // A proxy configured on the machine must not stand between the test and its own server.
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below for use in
        // Url.
        address.sin_port = 0;
        bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FSocket, 8);
        socklen_t length = sizeof address;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // Started last, as the thread accepts on the listening socket at once.
        FThread = std::thread([this] { Serve(); });
    }
    ~TLocalServer() {
        // Raised first so that the /stall and /big loops end early. The shutdown then wakes a
        // waiting accept, which fails and lets Serve return. The thread uses the members, so it
        // must be joined before they go.
        FStopping = true;
        shutdown(FSocket, SHUT_RDWR);
        close(FSocket);
        FThread.join();
    }

    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path); }
    int Requests() const { return FRequests; }

private:
    void Serve() {
        while (!FStopping) {
            const int client = accept(FSocket, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t received = recv(client, buffer, sizeof buffer, 0);
                if (received <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(received));
            }
            // Counted before the answer goes out, so a client that has its answer also finds its
            // request in Requests().
            ++FRequests;
            // The path lies between the first two spaces: GET /ok HTTP/1.1 gives /ok. For an empty
            // request npos + 1 wraps to 0, the path is empty and the answer is status 500.
            const size_t start = request.find(' ') + 1;
            Answer(client, request.substr(start, request.find(' ', start) - start));
            close(client);
        }
    }

    static void Send(int client, const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            // One send may take just part of the text, hence the loop. With MSG_NOSIGNAL a client
            // that has hung up, as after an oversized body, causes an error return instead of a
            // SIGPIPE that would end the test program.
            const ssize_t written = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (written <= 0)
                return;
            sent += static_cast<size_t>(written);
        }
    }

    void Answer(int client, const std::string& path) {
        if (path == "/ok") {
            Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nGIF89a");
        } else if (path == "/with%20space") {
            Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nsent");
        } else if (path == "/missing") {
            Send(client, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else if (path.rfind("/hop/", 0) == 0) {
            // The number counts the redirects still to come: /hop/2 leads to /hop/1 and then to
            // /hop/0, which answers with the body.
            const int left = std::stoi(path.substr(5));
            if (left == 0)
                Send(client, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ndone");
            else
                Send(client, "HTTP/1.0 302 Found\r\nLocation: /hop/" + std::to_string(left - 1) +
                                 "\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/to-ftp") {
            Send(client, "HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/x.png\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/stall") {
            // Nothing at all, for longer than the fetch waits.
            for (int i = 0; i < 300 && !FStopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (path == "/big") {
            // No length announced: the limit must be counted while the body streams.
            Send(client, "HTTP/1.0 200 OK\r\n\r\n");
            // 200 blocks of 64 KiB are 13107200 bytes, more than both the 1 MiB limit set in one
            // test and the 8388608 bytes named in another.
            const std::string block(64 * 1024, 'x');
            for (int i = 0; i < 200 && !FStopping; ++i)
                Send(client, block);
        } else {
            Send(client, "HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n");
        }
    }

    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<int> FRequests{0};
    std::thread FThread;
};

TEST(ImageFetch, FollowsUpToFiveRedirectsItself) {
    TLocalServer server;
    const TVeskFetchResult five = FetchUrl(server.Url(QStringLiteral("/hop/5")));
    EXPECT_TRUE(five.Ok) << five.Error.toStdString();
    EXPECT_EQ(five.Body, QByteArray("done"));
    const TVeskFetchResult six = FetchUrl(server.Url(QStringLiteral("/hop/6")));
    EXPECT_FALSE(six.Ok);
    EXPECT_TRUE(six.Body.isEmpty());
}

TEST(ImageFetch, AddressesAsWrittenInMarkdownAreSentEncoded) {
    TLocalServer server;
    // Sent with a raw space, the path would end at /with in Serve and get status 500. The encoded
    // form alone reaches the answer "sent".
    const TVeskFetchResult fetched = FetchUrl(server.Url(QStringLiteral("/with space")));
    EXPECT_TRUE(fetched.Ok) << fetched.Error.toStdString();
    EXPECT_EQ(fetched.Body, QByteArray("sent"));
}

TEST(ImageFetch, RefusesRedirectsAwayFromHttpAndOversizedBodies) {
    TLocalServer server;
    const TVeskFetchResult ftp = FetchUrl(server.Url(QStringLiteral("/to-ftp")));
    EXPECT_FALSE(ftp.Ok);
    EXPECT_FALSE(ftp.Error.isEmpty());
    TVeskFetchLimits limits;
    limits.MaxBytes = 1024 * 1024;
    const TVeskFetchResult big = FetchUrl(server.Url(QStringLiteral("/big")), limits);
    EXPECT_FALSE(big.Ok);
    // The part that arrived before the limit is dropped, not handed over as half a picture.
    EXPECT_TRUE(big.Body.isEmpty());
    EXPECT_FALSE(FetchUrl(QStringLiteral("file:///etc/passwd")).Ok);
    EXPECT_FALSE(FetchUrl(QStringLiteral("ftp://127.0.0.1/x")).Ok);
}

TEST(ImageFetch, RemoteImagesOfADocumentAreFetchedOnce) {
    TLocalServer server;
    TVeskImages images(QString(), true);
    const QString ok = server.Url(QStringLiteral("/ok"));
    const QString missing = server.Url(QStringLiteral("/missing"));
    EXPECT_EQ(images.DataUri(ok), QString()); // "GIF89a" is a signature, not a picture
    EXPECT_EQ(images.DataUri(missing), QString());
    EXPECT_EQ(images.DataUri(missing), QString());
    // Three calls make two requests: the failed address is remembered, which also keeps it from
    // being warned about twice.
    EXPECT_EQ(server.Requests(), 2);
    ASSERT_EQ(images.Warnings().size(), 2);
    EXPECT_EQ(images.Warnings()[1], missing + QStringLiteral(": HTTP 404"));
}

// A fetch that fails says why in the program's language, never in the transfer library's English.
TEST(ImageFetch, FailuresSayWhatHappenedInTheProgramsLanguage) {
    TLocalServer server;
    // Must come after the server's constructor, which limits both variables to local addresses.
    // The star exempts all hosts, so the unknown name fails in the lookup itself and not at a
    // proxy.
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    // A port that nothing listens on.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding without listening yields a free port number, and once the socket is closed a
    // connection to that port is refused.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const QString closed = QStringLiteral("http://127.0.0.1:%1/a.png").arg(ntohs(address.sin_port));
    close(probe);
    const struct {
        QString Url;
        QString Message;
    } cases[] = {
        {QStringLiteral("http://no-such-host.invalid/a.png"), QStringLiteral("Der Server wurde nicht gefunden.")},
        {closed, QStringLiteral("Keine Verbindung zum Server.")},
        {server.Url(QStringLiteral("/hop/6")), QStringLiteral("Zu viele Weiterleitungen.")},
        {server.Url(QStringLiteral("/to-ftp")), QStringLiteral("Weiterleitung an eine nicht erlaubte Adresse.")},
        {server.Url(QStringLiteral("/big")), QStringLiteral("Das Bild ist größer als 8388608 Bytes.")},
        {server.Url(QStringLiteral("/missing")), QStringLiteral("HTTP 404")},
    };
    for (const auto& c : cases) {
        // A new object for each case, so its warning list holds that case's entry and no other.
        TVeskImages images(QString(), true);
        EXPECT_EQ(images.Picture(c.Url), nullptr);
        EXPECT_EQ(images.Warnings(), QStringList{c.Url + QStringLiteral(": ") + c.Message});
    }
    TVeskFetchLimits limits;
    limits.ConnectTimeoutMilliseconds = 200;
    limits.ResponseTimeoutMilliseconds = 200;
    // The server stays silent for about 3 seconds, 300 steps of 10 ms, so the 200 ms limit runs
    // out first. The destructor's stop flag then cuts the rest of that wait short.
    EXPECT_EQ(FetchUrl(server.Url(QStringLiteral("/stall")), limits).Failure, TVeskFetchFailure::TimedOut);
}

} // namespace
