#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace Lumora::Testing {

// A small HTTP/1.1 server on 127.0.0.1 that runs on the test's event loop: each request's path goes to the
// handler, whose answer is sent at once or, when held, on ReleaseHeld.
class THttpTestServer {
public:
    struct TResponse {
        int Status = 200;
        QByteArray Body;
        QList<std::pair<QByteArray, QByteArray>> Headers;
        // Without Content-Length the body ends when the connection closes.
        bool AnnounceLength = true;
        bool Hold = false;
        // The body in this many pieces, the first with the head and each further one this much later; a
        // negative interval sends only the first piece and then nothing until the client gives up.
        int Pieces = 1;
        int PieceIntervalMilliseconds = 0;
    };
    using THandler = std::function<TResponse(const QByteArray& path)>;

    explicit THttpTestServer(THandler handler) : FHandler(std::move(handler)) {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] { Accept(); });
    }

    // The server deletes its sockets with it, and a socket being destroyed still says it disconnected: by
    // then it is no longer a QTcpSocket, so its signals must not reach this server any more.
    ~THttpTestServer() {
        for (QTcpSocket* socket : FServer.findChildren<QTcpSocket*>())
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    bool IsListening() const { return FServer.isListening(); }
    quint16 Port() const { return FServer.serverPort(); }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path);
    }
    // Paths in the order the requests came in.
    const QList<QByteArray>& Requests() const { return FRequests; }
    int HeldCount() const { return int(FHeld.size()); }
    // Held requests whose client gave up before an answer came.
    int AbandonedCount() const { return FAbandoned; }

    void ReleaseHeld(int count = -1) {
        while (!FHeld.isEmpty() && count-- != 0) {
            auto [socket, response] = FHeld.takeFirst();
            if (socket)
                Send(socket, response);
        }
    }

private:
    void Accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                for (const auto& held : FHeld)
                    if (held.first == socket)
                        ++FAbandoned;
                socket->deleteLater();
            });
        }
    }

    void Read(QTcpSocket* socket) {
        QByteArray& buffer = FBuffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        FBuffers.remove(socket);
        const QByteArray path = requestLine.size() > 1 ? requestLine[1] : QByteArray("/");
        FRequests << path;
        const TResponse response = FHandler(path);
        if (response.Hold)
            FHeld.append({QPointer<QTcpSocket>(socket), response});
        else
            Send(socket, response);
    }

    static void Send(QTcpSocket* socket, const TResponse& response) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.Status) + " Test\r\n";
        for (const auto& [name, value] : response.Headers)
            head += name + ": " + value + "\r\n";
        if (response.AnnounceLength)
            head += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        const qsizetype piece =
            (response.Body.size() + std::max(1, response.Pieces) - 1) / std::max(1, response.Pieces);
        socket->write(head + response.Body.left(piece));
        SendRest(QPointer<QTcpSocket>(socket), response, piece);
    }

    static void SendRest(const QPointer<QTcpSocket>& socket, const TResponse& response, qsizetype sent) {
        if (!socket || response.PieceIntervalMilliseconds < 0)
            return;
        if (sent >= response.Body.size()) {
            socket->disconnectFromHost();
            return;
        }
        QTimer::singleShot(response.PieceIntervalMilliseconds, socket, [socket, response, sent] {
            const qsizetype piece = (response.Body.size() + response.Pieces - 1) / response.Pieces;
            if (socket)
                socket->write(response.Body.mid(sent, piece));
            SendRest(socket, response, sent + piece);
        });
    }

    THandler FHandler;
    QList<QByteArray> FRequests;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    QList<std::pair<QPointer<QTcpSocket>, TResponse>> FHeld;
    int FAbandoned = 0;
    // Last, so that it goes first: the sockets it deletes with it report their end to the members above.
    QTcpServer FServer;
};

} // namespace Lumora::Testing
