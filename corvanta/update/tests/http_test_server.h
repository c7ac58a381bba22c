// A minimal HTTP/1.1 server on loopback for the update tests: serves fixed
// bodies by path, 404 for anything else, and can stall on a path.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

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

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()); }
    void setBody(const QString& path, const QByteArray& body) { bodies.insert(path, body); }
    void remove(const QString& path) { bodies.remove(path); }
    void stallOn(const QString& path) { stalled.insert(path); }
    QStringList requested;

private:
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
        QByteArray response;
        if (bodies.contains(path)) {
            const QByteArray& body = bodies[path];
            response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found";
        }
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QString, QByteArray> bodies;
    QSet<QString> stalled;
    QHash<QTcpSocket*, QByteArray> buffers;
};
