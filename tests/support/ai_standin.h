#pragma once

// One AI stand-in (tests/support/ai_standin.py) per test, on its own loopback port: scripted
// answers go in with queue() (or keep() for every request), live answers are fed piece by piece
// with send() and finish(), what came is read back with requests().

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace skerrow::test {

class AiStandIn {
public:
    struct Request {
        QString method;
        QString path;
        QJsonObject headers;
        QByteArray body;
        QString header(const QString& name) const {
            for (auto it = headers.begin(); it != headers.end(); ++it)
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value().toString();
            return {};
        }
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
        // A chat body's message of that role (the last one), its text parts joined.
        QString message(const QString& role) const {
            QString found;
            for (const QJsonValue& m : json().value(QLatin1String("messages")).toArray())
                if (m.toObject().value(QLatin1String("role")).toString() == role) found = m.toObject().value(QLatin1String("content")).toString();
            return found;
        }
        QString userPrompt() const { return message(QStringLiteral("user")); }
        QString systemPrompt() const { return message(QStringLiteral("system")); }
        // The client closed a live answer before its end (a cancel).
        bool dropped = false;
    };

    explicit AiStandIn(const QStringList& extraArgs = {}) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        process_.setProgram(python);
        process_.setArguments(QStringList{QStringLiteral(SKERROW_TEST_SOURCE_DIR "/support/ai_standin.py"),
                                          QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--delay"),
                                          QStringLiteral("0")} +
                              extraArgs);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Ends with the test program, even one that crashed: left over, it held the test's
        // output open and the test runner waited out its whole time limit.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start();
        // Bounds only a hang: the stand-in prints its address as it starts.
        if (!process_.waitForStarted(60000)) {
            ADD_FAILURE() << "the AI stand-in did not start";
            return;
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(60000)) {
        }
        base_ = QString::fromUtf8(process_.readLine()).trimmed();
        if (base_.endsWith(QLatin1Char('/'))) base_.chop(1);
        EXPECT_TRUE(base_.startsWith(QLatin1String("http://127.0.0.1:"))) << base_.toStdString();
    }
    ~AiStandIn() {
        process_.kill();
        process_.waitForFinished(60000);
    }
    AiStandIn(const AiStandIn&) = delete;
    AiStandIn& operator=(const AiStandIn&) = delete;

    // "http://127.0.0.1:PORT"; the OpenAI-compatible routes are under url() + "/v1".
    QString url() const { return base_; }
    QString v1() const { return base_ + QStringLiteral("/v1"); }

    // The next requests get these answers in turn (see ai_standin.py for the fields).
    void queue(const QJsonObject& answer) { call("POST", "/__queue", QJsonDocument(answer).toJson(QJsonDocument::Compact)); }
    static QJsonObject answer(int status, const QByteArray& body, const QJsonObject& headers = {}) {
        return QJsonObject{{"status", status}, {"body", QString::fromUtf8(body)}, {"headers", headers}};
    }
    // Chunks of raw bytes sent one after another (each may split a character or a line ending).
    static QJsonObject chunked(int status, const QList<QByteArray>& chunks, const QJsonObject& headers = {}) {
        QJsonArray list;
        for (const QByteArray& c : chunks) list.append(QJsonObject{{"b64", QString::fromLatin1(c.toBase64())}});
        return QJsonObject{{"status", status}, {"chunks", list}, {"headers", headers}};
    }

    // The answer's text piece by piece, in the form the request asks for (JSON, SSE, NDJSON or
    // the Messages events, by its route and "stream").
    static QJsonObject pieces(const QStringList& pieces) {
        return QJsonObject{{"pieces", QJsonArray::fromStringList(pieces)}};
    }
    // An embeddings answer: each text gets the vector of the longest start of it named ("" for any).
    static QJsonObject vectors(const QJsonObject& byStart) { return QJsonObject{{"vectors", byStart}}; }
    // The answer only for requests whose path ends with pathEnd and whose raw body holds when.
    static QJsonObject on(QJsonObject answer, const QString& pathEnd, const QString& when = {}) {
        answer.insert("path", pathEnd);
        answer.insert("when", when);
        return answer;
    }
    // The head at once, then what send() and finish() give, in the request's form.
    static QJsonObject live() { return QJsonObject{{"live", true}}; }
    // Every request the queue leaves unanswered gets this answer (the latest kept that fits, see on()).
    void keep(QJsonObject answer) {
        answer.insert("keep", true);
        queue(answer);
    }
    // For a live answer: request i (its place in requests()).
    void send(int i, const QString& piece) { call("POST", "/__send", compact({{"request", i}, {"piece", piece}})); }
    // Comes back once the stand-in wrote the answer whole.
    void finish(int i) { call("POST", "/__send", compact({{"request", i}, {"end", true}})); }
    // True once the client closed request i's live answer; waits for it (a bound on a hang only).
    bool droppedByClient(int i) {
        return waitFor([&] {
            const QList<Request> seen = requests();
            return i < seen.size() && seen[i].dropped;
        });
    }
    // The requests whose path ends with pathEnd (all when empty).
    int count(const QString& pathEnd = {}) { return int(requestsTo(pathEnd).size()); }
    // Turns the event loop until n requests came; false after limitMs.
    bool waitForRequests(int n, int limitMs = 60000) { return waitFor([&] { return count() >= n; }, limitMs); }

    // Turns the event loop until done holds; false after limitMs (60 s: a bound on a hang only).
    static bool waitFor(const std::function<bool()>& done, int limitMs = 60000) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > limitMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

    // The requests whose path ends with pathEnd, in the order they came.
    QList<Request> requestsTo(const QString& pathEnd) {
        QList<Request> out;
        for (const Request& r : requests())
            if (r.path.endsWith(pathEnd)) out << r;
        return out;
    }
    QList<Request> requests() {
        QList<Request> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(call("GET", "/__requests", {})).array()) {
            const QJsonObject o = v.toObject();
            out << Request{o.value("method").toString(), o.value("path").toString(), o.value("headers").toObject(),
                           o.value("body").toString().toUtf8(), o.value("dropped").toBool()};
        }
        return out;
    }

private:
    static QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
    QByteArray call(const QByteArray& verb, const char* path, const QByteArray& body) {
        QNetworkAccessManager network;
        QNetworkRequest r(QUrl(base_ + QLatin1String(path)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = network.sendCustomRequest(r, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);  // a hang only
        if (!reply->isFinished()) loop.exec();
        EXPECT_TRUE(reply->isFinished() && reply->error() == QNetworkReply::NoError) << path;
        const QByteArray answer = reply->readAll();
        delete reply;
        return answer;
    }

    QProcess process_;
    QString base_;
};

}  // namespace skerrow::test
