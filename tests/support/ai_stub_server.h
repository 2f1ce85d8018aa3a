#pragma once

// A loopback server that speaks the AI stand-in protocol (docs/ai_stub_protocol.md):
// it records every request and answers with scripted JSON lines, at once or, held, piece
// by piece as the test sends them. Its OpenAI-compatible chat route ("<chatBase>/chat/
// completions") answers one chat completion whose content is the scripted chat answer, by
// default a small board of cards and edges for the whiteboard's AI generation.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include "settle.h"

#include <QHash>
#include <gtest/gtest.h>

#include <vector>

namespace skerrow::test {

class AiStubServer {
public:
    struct Script {
        QStringList pieces;
        bool done = true;       // ends with {"done": true}
        QString error;          // ends with {"error": ...} instead
        int status = 200;
        bool hold = false;      // nothing is sent until the test says so
    };
    struct Received {
        QJsonObject body;
        QString kind() const { return body.value("kind").toString(); }
        QString prompt() const { return body.value("prompt").toString(); }
        QString system() const { return body.value("system").toString(); }
        bool chat = false;  // came by the chat route
        QString chatMessage(const char* role) const {
            for (const QJsonValue& m : body.value("messages").toArray())
                if (m.toObject().value("role").toString() == QLatin1String(role)) return m.toObject().value("content").toString();
            return {};
        }
    };

    AiStubServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    for (Conn& c : conns_)
                        if (c.socket == s) c.closedByClient = !c.closedByUs;
                });
            }
        });
    }

    ~AiStubServer() {
        // The sockets go with the server, after the members their slots read.
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) QObject::disconnect(s, nullptr, nullptr, nullptr);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1/stream").arg(server_.serverPort()); }
    // The base address an OpenAI-compatible provider is given.
    QString chatBase() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(server_.serverPort()); }
    static QString scriptedBoard() {
        return QStringLiteral(R"({"nodes":[{"id":"1","label":"Harbour"},{"id":"2","label":"Boats"},{"id":"3","label":"Tides"},)"
                              R"({"id":"4","label":"Lighthouse"}],"edges":[{"from":"1","to":"2","label":"shelters"},)"
                              R"({"from":"1","to":"3","label":"follows"},{"from":"4","to":"1","label":"guards"}]})");
    }
    // The content of every chat completion (status 200), or a status of its own.
    void setChatAnswer(QString content, int status = 200) {
        chatContent_ = std::move(content);
        chatStatus_ = status;
    }
    int chatCount() const {
        int n = 0;
        for (const Received& r : received) n += r.chat ? 1 : 0;
        return n;
    }
    void setScript(Script s) { script_ = std::move(s); }
    int count() const { return int(received.size()); }
    // Waits (the event loop turning) until n requests came.
    bool waitForRequests(int n, int ms = 5000) { return settle([&] { return count() >= n; }, ms); }

    // For held answers: request i (0-based).
    void send(int i, const QString& piece) { line(i, QJsonObject{{"text", piece}}); }
    void finish(int i) {
        line(i, QJsonObject{{"done", true}});
        close(i);
    }
    void fail(int i, const QString& message) {
        line(i, QJsonObject{{"error", message}});
        close(i);
    }
    // True when the client dropped request i's connection (a cancel).
    bool droppedByClient(int i) {
        settle([&] { return conns_[std::size_t(i)].closedByClient; }, 2000);
        return conns_[std::size_t(i)].closedByClient;
    }
    std::vector<Received> received;

private:
    struct Conn {
        QPointer<QTcpSocket> socket;
        bool closedByClient = false;
        bool closedByUs = false;
    };

    void line(int i, const QJsonObject& o) {
        QTcpSocket* s = conns_[std::size_t(i)].socket;
        if (!s) return;
        s->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
        s->flush();
    }
    void close(int i) {
        Conn& c = conns_[std::size_t(i)];
        c.closedByUs = true;
        if (c.socket) c.socket->disconnectFromHost();
    }

    void read(QTcpSocket* s) {
        QByteArray& b = buffers_[s];
        b += s->readAll();
        const qsizetype head = b.indexOf("\r\n\r\n");
        if (head < 0) return;
        qsizetype length = 0;
        for (const QByteArray& h : b.left(head).split('\n'))
            if (h.toLower().startsWith("content-length:")) length = h.mid(15).trimmed().toLongLong();
        if (b.size() < head + 4 + length) return;
        const QByteArray body = b.mid(head + 4, length);
        const QByteArray requestLine = b.left(b.indexOf("\r\n"));
        b.clear();
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() > 1 && parts[1].endsWith("/chat/completions")) {
            Received r{QJsonDocument::fromJson(body).object()};
            r.chat = true;
            received.push_back(r);
            const QJsonObject message{{"role", "assistant"}, {"content", chatContent_}};
            const QByteArray answer = QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}})
                                          .toJson(QJsonDocument::Compact);
            s->write("HTTP/1.1 " + QByteArray::number(chatStatus_) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
            s->disconnectFromHost();
            return;
        }
        received.push_back({QJsonDocument::fromJson(body).object()});
        conns_.push_back({s});
        const int i = int(conns_.size()) - 1;
        s->write("HTTP/1.1 " + QByteArray::number(script_.status) +
                 " X\r\nContent-Type: application/x-ndjson\r\nConnection: close\r\n\r\n");
        if (script_.hold) return;
        for (const QString& p : script_.pieces) send(i, p);
        if (!script_.error.isEmpty()) fail(i, script_.error);
        else if (script_.done) finish(i);
        else close(i);
    }

    QTcpServer server_;
    QString chatContent_ = scriptedBoard();
    int chatStatus_ = 200;
    Script script_;
    std::vector<Conn> conns_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace skerrow::test
