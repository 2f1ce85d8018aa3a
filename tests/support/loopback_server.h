#pragma once

// A loopback HTTP/1.1 server with canned answers per path, for clients that must
// meet real status codes, slow bodies and silent peers.

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace skerrow::test {

// A loopback HTTP/1.1 server with canned answers per path.
class LoopbackServer {
public:
    struct Answer {
        int status = 200;
        QByteArray headers;  // extra header lines, each ending in "\r\n"
        QByteArray body;
        bool silent = false;     // accept and never answer
        int dripEveryMs = 0;     // send the body one byte at a time
        bool held = false;       // answered only when release() is called
    };

    // On 127.0.0.1, or another loopback address (127.0.0.2 stands in for a public host).
    explicit LoopbackServer(const QHostAddress& at = QHostAddress(QHostAddress::LocalHost)) {
        EXPECT_TRUE(server_.listen(at));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { handle(socket); });
            }
        });
    }

    QString base() const {
        return QStringLiteral("http://%1:%2").arg(server_.serverAddress().toString()).arg(server_.serverPort());
    }
    quint16 port() const { return server_.serverPort(); }
    void set(const QString& path, Answer answer) { answers_[path] = std::move(answer); }
    // Answers the requests held so far with their answers, as if just arrived.
    void release() {
        const auto held = std::move(held_);
        held_.clear();
        for (const auto& [socket, path] : held)
            if (socket) answer(socket, answers_.value(path, Answer{404, {}, "missing"}));
    }
    QStringList requests;
    QList<QByteArray> userAgents;
    QList<QByteArray> hosts;  // the Host header of each request

private:
    void handle(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QString path = QString::fromLatin1(lines.first().split(' ').value(1));
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("user-agent:")) userAgents.push_back(line.mid(11).trimmed());
            else if (line.toLower().startsWith("host:")) hosts.push_back(line.mid(5).trimmed());
        buffer.clear();
        requests.push_back(path);
        const Answer a = answers_.value(path, Answer{404, {}, "missing"});
        if (a.silent) return;
        if (a.held) {
            held_.push_back({QPointer<QTcpSocket>(socket), path});
            return;
        }
        answer(socket, a);
    }

    void answer(QTcpSocket* socket, const Answer& a) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                          QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n" + a.headers + "\r\n";
        socket->write(head);
        if (a.dripEveryMs > 0) {
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, body = a.body, sent, timer] {
                if (*sent >= body.size()) {
                    timer->stop();
                    return;
                }
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(a.dripEveryMs);
            return;
        }
        socket->write(a.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, Answer> answers_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> held_;
};

}  // namespace skerrow::test
