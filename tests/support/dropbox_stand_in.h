#pragma once

// A loopback HTTP/1.1 server speaking the cloud drive's API v2 for the client's tests: the
// token form post, the RPC routes the store uses, the content routes (upload sessions too) with
// "Dropbox-API-Arg" and "dropbox-api-result". Files live in memory with a revision each and the content hash of the
// published rule (SHA-256 of each 4 MiB block, then of their concatenation). Listings come in
// small pages; tokens can be expired by the test; any route can be given scripted answers
// first (409 summaries, 429 with or without "retry-after", 401, silence). Every request is
// recorded.

#include "core/sync/dropbox_client.h"
#include "http_request_reader.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <optional>

namespace skerrow::test {

class DropboxStandIn {
public:
    static constexpr qint64 kBlockBytes = 4 * 1024 * 1024;

    struct Answer {
        int status = 200;
        QByteArray headers;  // extra header lines, each ending in "\r\n"
        QByteArray body;
        bool silent = false;  // read the request and never answer
    };
    struct Request {
        QByteArray method;
        QString route;                         // "/2/files/upload", "/oauth2/token"
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        // The token of "Authorization: Bearer <token>", empty without one.
        QString bearer() const {
            const QByteArray auth = headers.value("authorization");
            return auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
        }
        // The call's arguments as sent: the Dropbox-API-Arg header of a content call, else the body.
        QByteArray arguments() const {
            return headers.contains("dropbox-api-arg") ? headers.value("dropbox-api-arg") : body;
        }
        QJsonObject argumentObject() const { return QJsonDocument::fromJson(arguments()).object(); }
    };

    // The published rule: the SHA-256 of each 4 MiB block, then the SHA-256 of those digests.
    static QString contentHash(const QByteArray& bytes) {
        QByteArray digests;
        for (qint64 at = 0; at < bytes.size(); at += kBlockBytes)
            digests += QCryptographicHash::hash(bytes.mid(at, kBlockBytes), QCryptographicHash::Sha256);
        return QString::fromLatin1(QCryptographicHash::hash(digests, QCryptographicHash::Sha256).toHex());
    }

    explicit DropboxStandIn(QString appKey = QStringLiteral("standinkey"),
                            QString refreshToken = QStringLiteral("refresh-standin"))
        : appKey_(std::move(appKey)), refreshToken_(std::move(refreshToken)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(&server_);
                if (readChunk_ > 0) {
                    // Slow reading: the client's upload meets back-pressure and goes out in steps.
                    socket->setReadBufferSize(readChunk_);
                    auto* pace = new QTimer(socket);
                    QObject::connect(pace, &QTimer::timeout, socket, [this, socket] { handle(socket); });
                    pace->start(5);
                } else {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { handle(socket); });
                }
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    buffers_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    ~DropboxStandIn() {
        // Sockets closed with the server must not call back into members already gone.
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>())
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }
    DropboxStandIn(const DropboxStandIn&) = delete;
    DropboxStandIn& operator=(const DropboxStandIn&) = delete;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    DropboxEndpoints endpoints() const { return DropboxEndpoints{base(), base(), base()}; }
    const QString& appKey() const { return appKey_; }
    const QString& refreshToken() const { return refreshToken_; }

    // A valid access token, as the token endpoint would hand out.
    QString issueToken() {
        const QString token = QStringLiteral("sl.standin-%1").arg(++tokensIssued_);
        liveTokens_.insert(token);
        return token;
    }
    int tokensIssued() const { return tokensIssued_; }
    // Every token handed out so far answers 401 expired_access_token from now on.
    void expireTokens() { liveTokens_.clear(); }
    // The refresh token stops working (revoked): the token endpoint answers 400 invalid_grant.
    void revokeRefreshToken() { refreshRevoked_ = true; }
    void setPageSize(int entries) { pageSize_ = std::max(1, entries); }
    // Connections made from now on read at most this many bytes every 5 ms (0: as fast as they come).
    void setReadChunk(qint64 bytes) { readChunk_ = bytes; }
    // Request bytes read so far, heads and bodies.
    qint64 receivedBytes() const { return receivedBytes_; }

    // Called with each request before it is answered (another device's write in between).
    std::function<void(const Request&)> beforeAnswer;

    // Answers given to the next requests of a route, in order, before its own handling.
    void script(const QString& route, QList<Answer> answers) { script_[route] += std::move(answers); }

    void putFile(const QString& path, const QByteArray& bytes) { store(path, bytes); }
    void putFolder(const QString& path) { makeFolders(lower(path)); }
    std::optional<QByteArray> file(const QString& path) const {
        const auto it = files_.find(lower(path));
        if (it == files_.end()) return std::nullopt;
        return it->bytes;
    }
    QString revOf(const QString& path) const { return files_.value(lower(path)).rev; }
    bool hasFolder(const QString& path) const { return folders_.contains(lower(path)); }

    QList<Request> requests;
    QStringList routes() const {
        QStringList out;
        for (const Request& r : requests) out << r.route;
        return out;
    }
    // The requests that reached the API (every route but the token endpoint).
    QList<Request> apiRequests() const {
        QList<Request> out;
        for (const Request& r : requests)
            if (r.route.startsWith(QLatin1String("/2/"))) out << r;
        return out;
    }

private:
    struct File {
        QString display;
        QByteArray bytes;
        QString rev;
    };

    static QString lower(const QString& path) { return path.toLower(); }
    static QString parentOf(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(u'/'))); }
    static QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

    static QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
    // Header-safe JSON: everything past ASCII as \u escapes, as the service sends it.
    static QByteArray asciiJson(const QJsonObject& o) { return dropboxHeaderJson(QString::fromUtf8(json(o))); }
    static Answer error409(const QString& summary, const QString& tag) {
        QJsonObject err{{QStringLiteral(".tag"), tag}};
        return {409, "Content-Type: application/json\r\n",
                json({{QStringLiteral("error_summary"), summary}, {QStringLiteral("error"), err}})};
    }
    static Answer ok(const QJsonObject& o) { return {200, "Content-Type: application/json\r\n", json(o)}; }
    static Answer bad(const QByteArray& text) { return {400, "Content-Type: text/plain; charset=utf-8\r\n", text}; }

    void makeFolders(const QString& lowerPath) {
        for (QString p = lowerPath; !p.isEmpty(); p = parentOf(p)) folders_.insert(p);
    }
    void store(const QString& path, const QByteArray& bytes) {
        makeFolders(parentOf(lower(path)));
        files_[lower(path)] = File{path, bytes, QStringLiteral("%1").arg(++revisions_, 12, 16, QLatin1Char('0'))};
    }

    QJsonObject fileMetadata(const QString& key) const {
        const File f = files_.value(key);
        return {{QStringLiteral(".tag"), QStringLiteral("file")},
                {QStringLiteral("name"), nameOf(f.display)},
                {QStringLiteral("path_lower"), key},
                {QStringLiteral("path_display"), f.display},
                {QStringLiteral("id"), QStringLiteral("id:") + key},
                {QStringLiteral("rev"), f.rev},
                {QStringLiteral("size"), double(f.bytes.size())},
                {QStringLiteral("content_hash"), contentHash(f.bytes)}};
    }
    static QJsonObject folderMetadata(const QString& key) {
        return {{QStringLiteral(".tag"), QStringLiteral("folder")},
                {QStringLiteral("name"), nameOf(key)},
                {QStringLiteral("path_lower"), key},
                {QStringLiteral("path_display"), key},
                {QStringLiteral("id"), QStringLiteral("id:") + key}};
    }

    void handle(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        const QByteArray chunk = socket->readAll();
        receivedBytes_ += chunk.size();
        buffer += chunk;
        std::optional<ReceivedRequest> got = takeRequest(buffer);
        if (!got) return;  // the rest is still coming
        Request r{got->method, std::move(got->target), std::move(got->headers), std::move(got->body)};
        requests.push_back(r);
        if (beforeAnswer) beforeAnswer(r);
        Answer a;
        if (auto it = script_.find(r.route); it != script_.end() && !it->isEmpty())
            a = it->takeFirst();
        else
            a = answer(r);
        if (a.silent) return;
        socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " +
                      QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n" + a.headers + "\r\n");
        socket->write(a.body);
        socket->disconnectFromHost();
    }

    Answer answer(const Request& r) {
        if (r.method != "POST") return {405, {}, "POST only"};
        if (r.route == QLatin1String("/oauth2/token")) return token(r);
        const QString bearer = r.bearer();
        if (bearer.isEmpty()) return bad("Error in call: missing Authorization header");
        if (!liveTokens_.contains(bearer)) {
            const bool issued = bearer.startsWith(QLatin1String("sl.standin-"));
            const QString tag =
                issued ? QStringLiteral("expired_access_token") : QStringLiteral("invalid_access_token");
            return {401, "Content-Type: application/json\r\n",
                    json({{QStringLiteral("error_summary"), tag + QStringLiteral("/")},
                          {QStringLiteral("error"), QJsonObject{{QStringLiteral(".tag"), tag}}}})};
        }
        const bool uploading = r.route.startsWith(QLatin1String("/2/files/upload"));
        const bool content = uploading || r.route == QLatin1String("/2/files/download");
        if (content) {
            const QByteArray arg = r.headers.value("dropbox-api-arg");
            if (arg.isEmpty()) return bad("Error in call: missing Dropbox-API-Arg header");
            if (std::any_of(arg.begin(), arg.end(), [](char c) { return uchar(c) >= 0x80; }))
                return bad("Error in call: Dropbox-API-Arg header must be ASCII");
        } else if (!r.headers.value("content-type").startsWith("application/json")) {
            return bad("Error in call: Bad HTTP \"Content-Type\" header");
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(r.arguments(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return bad("Error in call: could not decode input as JSON");
        const QJsonObject args = doc.object();
        if (r.route == QLatin1String("/2/files/get_metadata")) return getMetadata(args);
        if (r.route == QLatin1String("/2/files/create_folder_v2")) return createFolder(args);
        if (r.route == QLatin1String("/2/files/delete_v2")) return deleteEntry(args);
        if (r.route == QLatin1String("/2/files/list_folder")) return listFolder(args);
        if (r.route == QLatin1String("/2/files/list_folder/continue")) return listContinue(args);
        if (r.route == QLatin1String("/2/files/download")) {
            // A download has no body; a declared type must be one the service takes for none.
            const QByteArray type = r.headers.value("content-type");
            if (!type.isEmpty() && type != "application/octet-stream" && !type.startsWith("text/plain"))
                return bad("Error in call: Bad HTTP \"Content-Type\" header");
            return download(args);
        }
        if (uploading && r.headers.value("content-type") != "application/octet-stream")
            return bad("Error in call: Bad HTTP \"Content-Type\" header");
        if (r.route == QLatin1String("/2/files/upload")) return upload(args, r.body);
        if (r.route == QLatin1String("/2/files/upload_session/start")) {
            const QString id = QStringLiteral("session-%1").arg(++sessionsOpened_);
            sessions_[id] = r.body;
            return ok({{QStringLiteral("session_id"), id}});
        }
        if (r.route == QLatin1String("/2/files/upload_session/append_v2") ||
            r.route == QLatin1String("/2/files/upload_session/finish")) {
            const QJsonObject cursor = args.value(QStringLiteral("cursor")).toObject();
            const QString id = cursor.value(QStringLiteral("session_id")).toString();
            if (!sessions_.contains(id))
                return error409(QStringLiteral("lookup_failed/not_found/.."), QStringLiteral("lookup_failed"));
            if (qint64(cursor.value(QStringLiteral("offset")).toDouble(-1)) != sessions_[id].size())
                return error409(QStringLiteral("lookup_failed/incorrect_offset/.."), QStringLiteral("lookup_failed"));
            if (r.route.endsWith(QLatin1String("append_v2"))) {
                sessions_[id] += r.body;
                return {200, "Content-Type: application/json\r\n", "null"};
            }
            const Answer done = upload(args.value(QStringLiteral("commit")).toObject(), sessions_[id] + r.body);
            if (done.status == 200) sessions_.remove(id);
            return done;
        }
        return {404, {}, "Unknown API function"};
    }

    Answer token(const Request& r) {
        if (r.headers.value("content-type") != "application/x-www-form-urlencoded") return bad("unsupported form");
        const QUrlQuery form(QString::fromUtf8(r.body));
        if (form.queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token") ||
            form.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded) != appKey_)
            return {400, "Content-Type: application/json\r\n",
                    R"({"error": "invalid_client", "error_description": "Invalid client_id or grant"})"};
        if (refreshRevoked_ ||
            form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded) != refreshToken_)
            return {400, "Content-Type: application/json\r\n",
                    R"({"error": "invalid_grant", "error_description": "refresh token is invalid or revoked"})"};
        return ok({{QStringLiteral("access_token"), issueToken()},
                   {QStringLiteral("token_type"), QStringLiteral("bearer")},
                   {QStringLiteral("expires_in"), 14400}});
    }

    Answer getMetadata(const QJsonObject& args) {
        const QString key = lower(args.value(QStringLiteral("path")).toString());
        if (key.isEmpty()) return bad("Error in call: the root folder is unsupported");
        if (files_.contains(key)) return ok(fileMetadata(key));
        if (folders_.contains(key)) return ok(folderMetadata(key));
        return error409(QStringLiteral("path/not_found/.."), QStringLiteral("path"));
    }

    Answer createFolder(const QJsonObject& args) {
        const QString key = lower(args.value(QStringLiteral("path")).toString());
        if (files_.contains(key) || folders_.contains(key))
            return error409(QStringLiteral("path/conflict/folder/.."), QStringLiteral("path"));
        makeFolders(key);
        return ok({{QStringLiteral("metadata"), folderMetadata(key)}});
    }

    Answer deleteEntry(const QJsonObject& args) {
        const QString key = lower(args.value(QStringLiteral("path")).toString());
        if (files_.contains(key)) {
            const QJsonObject meta = fileMetadata(key);
            files_.remove(key);
            return ok({{QStringLiteral("metadata"), meta}});
        }
        if (!key.isEmpty() && folders_.contains(key)) {
            const QString prefix = key + u'/';
            for (auto it = files_.begin(); it != files_.end();)
                it = it.key().startsWith(prefix) ? files_.erase(it) : ++it;
            for (auto it = folders_.begin(); it != folders_.end();)
                it = (*it == key || it->startsWith(prefix)) ? folders_.erase(it) : ++it;
            return ok({{QStringLiteral("metadata"), folderMetadata(key)}});
        }
        return error409(QStringLiteral("path_lookup/not_found/.."), QStringLiteral("path_lookup"));
    }

    Answer listFolder(const QJsonObject& args) {
        const QString key = lower(args.value(QStringLiteral("path")).toString());
        if (key == QLatin1String("/")) return bad("Error in call: the root is \"\", not \"/\"");
        if (files_.contains(key)) return error409(QStringLiteral("path/not_folder/.."), QStringLiteral("path"));
        if (!key.isEmpty() && !folders_.contains(key))
            return error409(QStringLiteral("path/not_found/.."), QStringLiteral("path"));
        return page(key, 0);
    }

    Answer listContinue(const QJsonObject& args) {
        const QStringList parts =
            QString::fromUtf8(QByteArray::fromBase64(args.value(QStringLiteral("cursor")).toString().toLatin1()))
                .split(u'\n');
        if (parts.size() != 2) return error409(QStringLiteral("reset/.."), QStringLiteral("reset"));
        return page(parts[1], parts[0].toInt());
    }

    // Entries directly inside the folder, by lower-case path, from the given offset.
    Answer page(const QString& folder, int from) {
        QList<QJsonObject> all;
        for (const QString& f : folders_)
            if (parentOf(f) == folder) all << folderMetadata(f);
        for (auto it = files_.begin(); it != files_.end(); ++it)
            if (parentOf(it.key()) == folder) all << fileMetadata(it.key());
        std::sort(all.begin(), all.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(QStringLiteral("path_lower")).toString() < b.value(QStringLiteral("path_lower")).toString();
        });
        QJsonArray entries;
        const int to = std::min<int>(all.size(), from + pageSize_);
        for (int i = from; i < to; ++i) entries.append(all[i]);
        const QString cursor = QString::fromLatin1((QByteArray::number(to) + '\n' + folder.toUtf8()).toBase64());
        return ok({{QStringLiteral("entries"), entries},
                   {QStringLiteral("cursor"), cursor},
                   {QStringLiteral("has_more"), to < all.size()}});
    }

    Answer download(const QJsonObject& args) {
        const QString key = lower(args.value(QStringLiteral("path")).toString());
        if (folders_.contains(key)) return error409(QStringLiteral("path/not_file/.."), QStringLiteral("path"));
        if (!files_.contains(key)) return error409(QStringLiteral("path/not_found/.."), QStringLiteral("path"));
        return {
            200,
            "Content-Type: application/octet-stream\r\nDropbox-API-Result: " + asciiJson(fileMetadata(key)) + "\r\n",
            files_[key].bytes};
    }

    Answer upload(const QJsonObject& args, const QByteArray& bytes) {
        const QString path = args.value(QStringLiteral("path")).toString();
        const QString key = lower(path);
        if (!path.startsWith(u'/')) return bad("Error in call: path must start with \"/\"");
        if (folders_.contains(key)) return error409(QStringLiteral("path/conflict/folder/.."), QStringLiteral("path"));
        const QJsonValue mode = args.value(QStringLiteral("mode"));
        const QString tag =
            mode.isString() ? mode.toString() : mode.toObject().value(QStringLiteral(".tag")).toString();
        const bool exists = files_.contains(key);
        if (tag == QLatin1String("add")) {
            if (exists && files_[key].bytes != bytes)
                return error409(QStringLiteral("path/conflict/file/.."), QStringLiteral("path"));
            if (exists) return ok(fileMetadata(key));  // the same bytes: nothing to do
        } else if (tag == QLatin1String("update")) {
            const QString rev = mode.toObject().value(QStringLiteral("update")).toString();
            if (!exists || files_[key].rev != rev)
                return error409(QStringLiteral("path/conflict/file/.."), QStringLiteral("path"));
        } else if (tag != QLatin1String("overwrite")) {
            return bad("Error in call: unknown write mode");
        }
        store(path, bytes);
        return ok(fileMetadata(key));
    }

    QTcpServer server_;
    QString appKey_;
    QString refreshToken_;
    bool refreshRevoked_ = false;
    int tokensIssued_ = 0;
    QSet<QString> liveTokens_;
    int pageSize_ = 2;
    qint64 readChunk_ = 0;
    qint64 receivedBytes_ = 0;
    qint64 revisions_ = 0x15f000000;
    QMap<QString, File> files_;  // by lower-case path
    QSet<QString> folders_;      // lower-case paths; the root "" is implicit
    QHash<QString, QList<Answer>> script_;
    QHash<QString, QByteArray> sessions_;  // upload sessions: the bytes so far
    int sessionsOpened_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace skerrow::test
