#pragma once

// A loopback stand-in that speaks the OpenAI-compatible protocol: POST "/chat/completions"
// and "/embeddings". Each request is recorded (path, body) and answered by the test's
// responder, or by default with an empty chat answer and no vectors.

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>

namespace skerrow::test {

class OpenAiStubServer {
public:
    struct Request {
        QByteArray path;
        QJsonObject body;
        // The chat request's user message; empty for embeddings.
        QString userPrompt() const { return message("user"); }
        QString systemPrompt() const { return message("system"); }
        QString message(const char* role) const {
            for (const QJsonValue& m : body.value("messages").toArray())
                if (m.toObject().value("role").toString() == QLatin1String(role)) return m.toObject().value("content").toString();
            return {};
        }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    using Responder = std::function<Answer(const Request&)>;

    static Answer chat(const QString& content) {
        const QJsonObject message{{"role", "assistant"}, {"content", content}};
        const QJsonObject choice{{"index", 0}, {"message", message}};
        return {200, QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact)};
    }
    static Answer vectors(const std::vector<std::vector<double>>& rows) {
        QJsonArray data;
        int i = 0;
        for (const auto& row : rows) {
            QJsonArray v;
            for (double x : row) v.append(x);
            data.append(QJsonObject{{"index", i++}, {"embedding", v}, {"object", "embedding"}});
        }
        return {200, QJsonDocument(QJsonObject{{"data", data}, {"object", "list"}}).toJson(QJsonDocument::Compact)};
    }

    OpenAiStubServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            }
        });
    }
    ~OpenAiStubServer() {
        for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) QObject::disconnect(s, nullptr, nullptr, nullptr);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(server_.serverPort()); }
    void setResponder(Responder r) { responder_ = std::move(r); }
    int count(const QByteArray& pathEnd = {}) const {
        int n = 0;
        for (const Request& r : received)
            if (pathEnd.isEmpty() || r.path.endsWith(pathEnd)) ++n;
        return n;
    }
    std::vector<Request> received;

private:
    void read(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buf.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (buf.size() < end + 4 + length) return;
        Request r;
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        r.path = first.size() > 1 ? first[1] : QByteArray();
        r.body = QJsonDocument::fromJson(buf.mid(end + 4, length)).object();
        buf.clear();
        received.push_back(r);
        Answer a = responder_ ? responder_(r) : (r.path.endsWith("/embeddings") ? vectors({}) : chat(QString()));
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    Responder responder_;
};

}  // namespace skerrow::test
