#pragma once

// A loopback HTTP/1.1 server answering by method and path from a script: each "METHOD path"
// has a queue of answers (the last one repeats), every request is recorded with its headers.
// For WebDAV answers a real server does not give on demand: 403 then a found collection, 5xx,
// a broken listing, a silent peer, a body cut short or stalled part-way.

#include <gtest/gtest.h>
#include "http_request_reader.h"
#include <QHash>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

namespace skerrow::test {

class DavScriptServer {
public:
    struct Answer {
        int status = 200;
        QByteArray headers;  // extra header lines, each ending in "\r\n"
        QByteArray body;
        bool silent = false;         // read the request and never answer
        qint64 declaredLength = -1;  // a Content-Length above the body's size: the body is cut short
        bool stall = false;          // with declaredLength: the connection stays open, nothing more comes
    };
    struct Request {
        QByteArray method;
        QString path;                          // as sent, escapes kept
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QString line() const { return QString::fromLatin1(method) + u' ' + path; }
    };

    DavScriptServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { handle(socket); });
            }
        });
    }

    // The base address, "http://127.0.0.1:PORT/dav".
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav").arg(server_.serverPort()); }
    void on(const QByteArray& method, const QString& path, QList<Answer> answers) {
        script_[method + ' ' + path.toUtf8()] = std::move(answers);
    }
    QList<Request> requests;
    QStringList lines() const {
        QStringList out;
        for (const auto& r : requests) out << r.line();
        return out;
    }

private:
    void handle(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        std::optional<ReceivedRequest> got = takeRequest(buffer);
        if (!got) return;  // the rest is still coming
        Request r{got->method, std::move(got->target), std::move(got->headers), std::move(got->body)};
        requests.push_back(r);
        const QByteArray key = r.method + ' ' + r.path.toUtf8();
        Answer a{404, {}, "missing"};
        if (auto it = script_.find(key); it != script_.end() && !it->isEmpty())
            a = it->size() > 1 ? it->takeFirst() : it->first();
        if (a.silent) return;
        const qint64 declared = a.declaredLength >= 0 ? a.declaredLength : a.body.size();
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                      QByteArray::number(declared) + "\r\nConnection: close\r\n" + a.headers + "\r\n");
        if (r.method != "HEAD") socket->write(a.body);
        if (!a.stall) socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QByteArray, QList<Answer>> script_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace skerrow::test
