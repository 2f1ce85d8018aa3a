#include "core/ai/openai_compatible_provider.h"

#include "settle.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

// A loopback server that speaks the chat completions protocol with one scripted answer and
// records each request's headers and body.
class ChatServer {
public:
    struct Request {
        QByteArray line;
        QByteArray headers;
        QJsonObject body;
    };
    int status = 200;
    QByteArray answer = R"({"choices":[{"index":0,"message":{"role":"assistant","content":"Hello back"}}]})";
    QList<Request> received;

    ChatServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(&server_);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(server_.serverPort()); }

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
        r.line = head.left(head.indexOf("\r\n"));
        r.headers = head;
        r.body = QJsonDocument::fromJson(buf.mid(end + 4, length)).object();
        received << r;
        buf.clear();
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace

TEST(OpenAiCompatibleProvider, AsksTheChatCompletionsEndpointWithTheKeyAsBearer) {
    ChatServer server;
    auto provider = OpenAiCompatibleProvider::create({server.base() + QStringLiteral("/"), QStringLiteral("sk-test-key-123"),
                                                      QStringLiteral("model-x"), 0.2, 300});
    AiRequest request;
    request.systemPrompt = QStringLiteral("Be brief");
    request.userPrompt = QStringLiteral("Hello");
    EXPECT_EQ(run(provider->complete(request)).content, QStringLiteral("Hello back"));
    ASSERT_EQ(server.received.size(), 1);
    const ChatServer::Request& r = server.received[0];
    EXPECT_TRUE(r.line.startsWith("POST /v1/chat/completions ")) << r.line.toStdString();
    EXPECT_TRUE(r.headers.contains("Authorization: Bearer sk-test-key-123"));
    EXPECT_EQ(r.body.value("model").toString(), QStringLiteral("model-x"));
    EXPECT_DOUBLE_EQ(r.body.value("temperature").toDouble(), 0.2);
    EXPECT_EQ(r.body.value("max_tokens").toInt(), 300);
    const QJsonArray messages = r.body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value("role").toString(), QStringLiteral("system"));
    EXPECT_EQ(messages[1].toObject().value("content").toString(), QStringLiteral("Hello"));

    // The stream hands the whole answer over as one piece.
    auto stream = std::make_shared<AiTextStream>();
    provider->stream(request, stream);
    ASSERT_TRUE(test::settle([&] { return stream->isDone(); }));
    EXPECT_EQ(stream->text(), QStringLiteral("Hello back"));
}

TEST(OpenAiCompatibleProvider, FailuresAreReportedWithoutTheKey) {
    ChatServer server;
    server.status = 401;
    server.answer = R"({"error":{"message":"Incorrect API key provided: sk-test-key-123"}})";
    auto provider = OpenAiCompatibleProvider::create({server.base(), QStringLiteral("sk-test-key-123"), QStringLiteral("m")});
    AiRequest request;
    request.userPrompt = QStringLiteral("Hello");
    try {
        run(provider->complete(request));
        ADD_FAILURE() << "no error";
    } catch (const AiProviderException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("HTTP 401"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("sk-test-key-123"))) << e.message().toStdString();
    }
    server.status = 200;
    server.answer = R"({"choices":[]})";
    EXPECT_THROW(run(provider->complete(request)), AiProviderException);
    server.answer = "not json";
    EXPECT_THROW(run(provider->complete(request)), AiProviderException);
}

TEST(OpenAiCompatibleProvider, AKeyNeverTravelsOverPlainHttpToAnotherComputer) {
    const struct {
        QString url;
        QString key;
        bool made;
    } cases[] = {
        {QStringLiteral("https://api.example.com/v1"), QStringLiteral("k"), true},
        {QStringLiteral("http://127.0.0.1:8080/v1"), QStringLiteral("k"), true},
        {QStringLiteral("http://localhost:11434/v1"), QStringLiteral("k"), true},
        {QStringLiteral("http://192.168.1.10:8080/v1"), QString(), true},
        {QStringLiteral("http://192.168.1.10:8080/v1"), QStringLiteral("k"), false},
        {QStringLiteral("ftp://example.com"), QString(), false},
        {QStringLiteral("not an address"), QString(), false},
    };
    for (const auto& c : cases) {
        bool made = true;
        try {
            OpenAiCompatibleProvider::create({c.url, c.key, QStringLiteral("m")});
        } catch (const AiProviderException&) {
            made = false;
        }
        EXPECT_EQ(made, c.made) << c.url.toStdString();
    }
    EXPECT_EQ(sanitizeAiError(QStringLiteral("Authorization: Bearer abc.def failed for sk-abcdefgh12 at /x?key=zz")),
              QStringLiteral("Authorization: Bearer *** failed for sk-*** at /x?***"));
}
