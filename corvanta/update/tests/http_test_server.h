// A minimal HTTP/1.1 server on loopback for the update tests: serves fixed
// answers by path (any status, a Location, a Content-Length that lies),
// bodies generated as the socket drains (so a large download costs the test
// process no memory of its own), 404 for anything else, and can stall on a path.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

struct HttpAnswer {
    HttpAnswer(int status = 200, QByteArray body = {}, QByteArray location = {}, qint64 announcedLength = -1,
        QByteArray reason = "OK")
        : status(status)
        , body(std::move(body))
        , location(std::move(location))
        , announcedLength(announcedLength)
        , reason(std::move(reason))
    {
    }

    int status;
    QByteArray body;
    QByteArray location; // sent as Location when not empty
    qint64 announcedLength; // Content-Length; -1: the body's own length; noLength: none, the close ends it
    QByteArray reason;

    static constexpr qint64 noLength = -2;
};

class HttpTestServer : public QObject {
public:
    HttpTestServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }

    quint16 port() const { return server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
    void setBody(const QString& path, const QByteArray& body)
    {
        answers.insert(path, HttpAnswer { 200, body });
    }
    void setAnswer(const QString& path, const HttpAnswer& answer) { answers.insert(path, answer); }
    // `size` bytes of `block` repeated, written only as fast as the client takes them.
    void streamBody(const QString& path, const QByteArray& block, qint64 size)
    {
        streamed.insert(path, { block, size });
    }
    void remove(const QString& path) { answers.remove(path); }
    void stallOn(const QString& path) { stalled.insert(path); }
    QStringList requested;

private:
    struct Stream {
        QByteArray block;
        qint64 size = 0;
    };

    void serve(QTcpSocket* socket)
    {
        QByteArray& pending = buffers[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        pending.clear();
        const QString path
            = requestLine.value(1).isEmpty() ? QString() : QString::fromUtf8(requestLine.value(1)).mid(1);
        requested << path;
        if (stalled.contains(path))
            return; // keep the connection open and say nothing
        if (streamed.contains(path)) {
            stream(socket, streamed.value(path));
            return;
        }
        const HttpAnswer answer
            = answers.value(path, HttpAnswer { 404, "Not Found", QByteArray(), -1, "Not Found" });
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason
            + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        if (answer.announcedLength != HttpAnswer::noLength)
            response += "Content-Length: "
                + QByteArray::number(
                    answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size())
                + "\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        socket->write(response + "\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket* socket, const Stream& body)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(body.size) + "\r\nConnection: close\r\n\r\n");
        auto left = std::make_shared<qint64>(body.size);
        const auto refill = [socket, body, left] {
            while (*left > 0 && socket->bytesToWrite() < 4 * body.block.size()) {
                const qint64 n = std::min<qint64>(*left, body.block.size());
                socket->write(body.block.constData(), n);
                *left -= n;
                if (*left == 0)
                    socket->disconnectFromHost(); // after what is still queued
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
    }

    QTcpServer server;
    QHash<QString, HttpAnswer> answers;
    QHash<QString, Stream> streamed;
    QSet<QString> stalled;
    QHash<QTcpSocket*, QByteArray> buffers;
};
