#include "core/sync/dropbox_client.h"

#include "utils/clock.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace skerrow {

namespace {

using Headers = DropboxHttp::Headers;

constexpr qint64 kLongestRetryAfterS = 3600;

const QString& authFailed() {
    static const QString text = QStringLiteral("Dropbox authentication failed");
    return text;
}

// Enough of an error answer for a failure text, on one line.
QString bodyText(const QByteArray& body) { return QString::fromUtf8(body.left(500)).simplified(); }

QString errorSummary(const QByteArray& body) {
    try {
        return json::stringOr(json::asObject(json::parseUtf8(body), "answer"), "error_summary", QString());
    } catch (const std::exception&) {
        return QString();
    }
}

json::Object answerOf(const QString& route, const QByteArray& body) {
    try {
        return json::asObject(json::parseUtf8(body), "answer");
    } catch (const std::exception&) {
        throw IoError(QStringLiteral("Dropbox API error: unreadable answer to %1").arg(route));
    }
}

QByteArray argumentsOf(const json::Object& object) { return json::writeUtf8(object); }

qint64 retryAfterMs(const QByteArray& header) {
    bool ok = false;
    const qint64 seconds = header.trimmed().toLongLong(&ok);
    if (!ok || seconds < 1) return 1000;
    return std::min(seconds, kLongestRetryAfterS) * 1000;
}

std::optional<QString> contentHashOf(const QByteArray& apiResult) {
    if (apiResult.isEmpty()) return std::nullopt;
    try {
        return json::optString(json::asObject(json::parseUtf8(apiResult), "result"), "content_hash");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

json::Object pathArgument(const QString& path) {
    json::Object o;
    o["path"] = json::str(path);
    return o;
}

}  // namespace

QByteArray dropboxHeaderJson(const QString& json) {
    QByteArray out;
    out.reserve(json.size());
    for (const QChar c : json) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    return out;
}

struct DropboxClient::Call {
    QString route;  // "/files/upload"
    bool content = false;
    QByteArray arguments;  // JSON
    QByteArray body;
    QString uploadFrom;  // a local file streamed as the body
    QString sinkTo;      // a local file a 200 body is written to
};

DropboxClient::DropboxClient(QString accessToken, Refresh refresh, DropboxEndpoints endpoints)
    : token_(std::move(accessToken)), refresh_(std::move(refresh)), endpoints_(std::move(endpoints)) {}

DropboxClient::~DropboxClient() = default;

QCoro::Task<DropboxHttp::Reply> DropboxClient::send(const Call& call) {
    const QUrl url = dropboxUrl(call.content ? endpoints_.content : endpoints_.api, QStringLiteral("/2") + call.route);
    bool mayRenew = true;  // one new token per call, by refresh or from another call's refresh
    for (;;) {
        if (token_.isEmpty()) {
            // Never a request without a token.
            if (!mayRenew || !refresh_) throw AuthRequired(authFailed());
            mayRenew = false;
            token_ = co_await refresh_();
            if (token_.isEmpty()) throw AuthRequired(authFailed());
        }
        Headers headers;
        headers.push_back({QByteArray("Authorization"), "Bearer " + token_.toUtf8()});
        if (call.content) {
            headers.push_back({"Dropbox-API-Arg", dropboxHeaderJson(QString::fromUtf8(call.arguments))});
            if (call.route.startsWith(QLatin1String("/files/upload")))
                headers.push_back({"Content-Type", "application/octet-stream"});
        } else {
            headers.push_back({"Content-Type", "application/json"});
        }
        std::optional<QFile> source;
        if (!call.uploadFrom.isEmpty()) {
            source.emplace(call.uploadFrom);
            if (!source->open(QIODevice::ReadOnly))
                throw IoError(QStringLiteral("Cannot read %1: %2")
                                  .arg(QDir::toNativeSeparators(call.uploadFrom), source->errorString()));
        }
        std::optional<QFile> sink;
        if (!call.sinkTo.isEmpty()) {
            sink.emplace(call.sinkTo);
            // Private as every file the program writes: a download is a vault file.
            constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
            if (!sink->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, kPrivate) ||
                !sink->setPermissions(kPrivate))
                throw IoError(QStringLiteral("Cannot write %1: %2")
                                  .arg(QDir::toNativeSeparators(call.sinkTo), sink->errorString()));
        }
        const QString tokenSent = token_;
        auto* const sourceDevice = source ? &*source : nullptr;
        auto* const sinkDevice = sink ? &*sink : nullptr;
        DropboxHttp::Reply reply = co_await http_.post(call.route, url, headers, call.body, sourceDevice, sinkDevice);
        if (reply.status == 401) {
            if (!mayRenew || !refresh_) throw AuthRequired(authFailed());
            mayRenew = false;
            // Another call renewed the token meanwhile: that one is tried before asking again.
            if (token_ == tokenSent) token_ = co_await refresh_();
            if (token_.isEmpty()) throw AuthRequired(authFailed());
            continue;
        }
        if (reply.status == 429 && !call.content) {
            mayRenew = false;
            co_await sleepFor(retryAfterMs(reply.retryAfter));
            continue;
        }
        co_return reply;
    }
}

QCoro::Task<QByteArray> DropboxClient::rpc(QString route, QByteArray arguments) {
    Call call;
    call.route = route;
    call.arguments = arguments;
    call.body = arguments;
    const DropboxHttp::Reply reply = co_await send(call);
    if (reply.status == 200) co_return QByteArray(reply.body);
    if (reply.status == 409) {
        const QString summary = errorSummary(reply.body);
        if (summary.contains(QLatin1String("not_found"))) throw DropboxNotFound(summary);
        throw DropboxConflict(summary);
    }
    throw IoError(QStringLiteral("Dropbox API error: %1 %2").arg(reply.status).arg(bodyText(reply.body)));
}

QCoro::Task<std::optional<DropboxFileMetadata>> DropboxClient::getMetadata(QString path) {
    json::Object args = pathArgument(path);
    args["include_media_info"] = false;
    QByteArray body;
    try {
        body = co_await rpc(QStringLiteral("/files/get_metadata"), argumentsOf(args));
    } catch (const DropboxNotFound&) {
        co_return std::nullopt;
    }
    const json::Object answer = answerOf(QStringLiteral("/files/get_metadata"), body);
    try {
        if (json::stringOr(answer, ".tag", QString()) == QLatin1String("folder")) co_return std::nullopt;
        co_return DropboxFileMetadata{json::stringOr(answer, "content_hash", QString()),
                                      json::stringOr(answer, "rev", QString())};
    } catch (const TypeError&) {
        throw IoError(QStringLiteral("Dropbox API error: unreadable answer to /files/get_metadata"));
    }
}

QCoro::Task<void> DropboxClient::createFolder(QString path) {
    json::Object args = pathArgument(path);
    args["autorename"] = false;
    try {
        co_await rpc(QStringLiteral("/files/create_folder_v2"), argumentsOf(args));
    } catch (const DropboxConflict&) {
        // The folder is there already.
    }
}

QCoro::Task<void> DropboxClient::deleteFile(QString path) {
    co_await rpc(QStringLiteral("/files/delete_v2"), argumentsOf(pathArgument(path)));
}

QCoro::Task<QList<DropboxEntry>> DropboxClient::listFolder(QString path) {
    json::Object args = pathArgument(path == QLatin1String("/") ? QString() : path);
    args["recursive"] = false;
    args["include_deleted"] = false;
    QString route = QStringLiteral("/files/list_folder");
    QByteArray arguments = argumentsOf(args);
    QList<DropboxEntry> entries;
    for (;;) {
        const json::Object page = answerOf(route, co_await rpc(route, arguments));
        try {
            if (const json::Array* items = json::optArray(page, "entries")) {
                for (const json::Value& item : *items) {
                    const json::Object& o = json::asObject(item, "entry");
                    entries.push_back({json::stringOr(o, "name", QString()),
                                       json::stringOr(o, ".tag", QString()) == QLatin1String("folder")});
                }
            }
            const std::optional<QString> cursor = json::optString(page, "cursor");
            if (!json::isTrue(page, "has_more") || !cursor) break;
            route = QStringLiteral("/files/list_folder/continue");
            json::Object next;
            next["cursor"] = json::str(*cursor);
            arguments = argumentsOf(next);
        } catch (const TypeError&) {
            throw IoError(QStringLiteral("Dropbox API error: unreadable answer to %1").arg(route));
        }
    }
    co_return entries;
}

QCoro::Task<DropboxText> DropboxClient::readText(QString path) {
    Call call;
    call.route = QStringLiteral("/files/download");
    call.content = true;
    call.arguments = argumentsOf(pathArgument(path));
    const DropboxHttp::Reply reply = co_await send(call);
    if (reply.status == 200)
        co_return DropboxText{decodedBody(reply.body, reply.contentType), contentHashOf(reply.apiResult)};
    if (reply.status == 409) {
        const QString summary = errorSummary(reply.body);
        // Only a missing file reads as none: a file there that cannot be had is a failure, not
        // an empty store that a write would then replace.
        if (summary.contains(QLatin1String("not_found"))) co_return DropboxText{};
        throw IoError(QStringLiteral("Download failed: 409 %1").arg(summary));
    }
    throw IoError(QStringLiteral("Download failed: %1").arg(reply.status));
}

QCoro::Task<void> DropboxClient::downloadFile(QString path, QString localFile) {
    const QFileInfo target(localFile);
    if (!QDir().mkpath(target.absolutePath()))
        throw IoError(QStringLiteral("Cannot create the folder of %1").arg(QDir::toNativeSeparators(localFile)));
    Call call;
    call.route = QStringLiteral("/files/download");
    call.content = true;
    call.arguments = argumentsOf(pathArgument(path));
    call.sinkTo = localFile + QStringLiteral(".sync.tmp");
    DropboxHttp::Reply reply;
    try {
        reply = co_await send(call);
    } catch (...) {
        QFile::remove(call.sinkTo);
        throw;
    }
    if (reply.status != 200) {
        QFile::remove(call.sinkTo);
        if (reply.status == 409) {
            const QString summary = errorSummary(reply.body);
            if (summary.contains(QLatin1String("not_found")))
                throw DropboxNotFound(QStringLiteral("File not found: %1").arg(path));
            throw IoError(QStringLiteral("Download failed: 409 %1").arg(summary));
        }
        throw IoError(QStringLiteral("Download failed: %1").arg(reply.status));
    }
    std::error_code ec;
    std::filesystem::rename(call.sinkTo.toStdU16String(), localFile.toStdU16String(), ec);
    if (ec) {
        QFile::remove(call.sinkTo);
        throw IoError(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(localFile)));
    }
}

namespace {

json::Object commitArguments(const QString& path, const DropboxWriteMode& mode) {
    json::Object args = pathArgument(path);
    switch (mode.kind) {
        case DropboxWriteMode::Kind::overwrite:
            args["mode"] = "overwrite";
            break;
        case DropboxWriteMode::Kind::add:
            args["mode"] = "add";
            break;
        case DropboxWriteMode::Kind::update: {
            json::Object m;
            m[".tag"] = "update";
            m["update"] = json::str(mode.rev);
            args["mode"] = std::move(m);
            break;
        }
    }
    args["autorename"] = false;
    args["mute"] = true;
    return args;
}

// An upload's answer: 200 is done, a 409 naming a conflict is DropboxConflict, anything else a
// failure with its status.
void checkUploadAnswer(const DropboxHttp::Reply& reply) {
    if (reply.status == 200) return;
    if (reply.status == 409) {
        const QString summary = errorSummary(reply.body);
        if (summary.contains(QLatin1String("conflict"))) throw DropboxConflict(summary);
    }
    throw IoError(QStringLiteral("Upload failed: %1 %2").arg(reply.status).arg(bodyText(reply.body)));
}

json::Object sessionCursor(const QString& sessionId, qint64 offset) {
    json::Object cursor;
    cursor["session_id"] = json::str(sessionId);
    cursor["offset"] = offset;
    return cursor;
}

}  // namespace

QCoro::Task<void> DropboxClient::upload(QString path, QByteArray bytes, QString localFile, DropboxWriteMode mode) {
    Call call;
    call.route = QStringLiteral("/files/upload");
    call.content = true;
    call.arguments = argumentsOf(commitArguments(path, mode));
    call.body = std::move(bytes);
    call.uploadFrom = localFile;
    const DropboxHttp::Reply reply = co_await send(call);
    checkUploadAnswer(reply);
}

QCoro::Task<void> DropboxClient::uploadInSession(QString path, QString localFile, DropboxWriteMode mode) {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(
            QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(localFile), file.errorString()));
    const qint64 size = file.size();
    const qint64 chunkBytes = std::max<qint64>(1, limits_.chunkBytes);
    auto nextChunk = [&file, &localFile, size, chunkBytes] {
        const QByteArray chunk = file.read(std::min(chunkBytes, size - file.pos()));
        if (file.error() != QFileDevice::NoError)
            throw IoError(
                QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(localFile), file.errorString()));
        return chunk;
    };
    Call call;
    call.content = true;
    call.route = QStringLiteral("/files/upload_session/start");
    json::Object startArgs;
    startArgs["close"] = false;
    call.arguments = argumentsOf(startArgs);
    call.body = nextChunk();
    DropboxHttp::Reply reply = co_await send(call);
    checkUploadAnswer(reply);
    QString sessionId;
    try {
        sessionId = json::stringOr(answerOf(call.route, reply.body), "session_id", QString());
    } catch (const TypeError&) {
        // Told below.
    }
    if (sessionId.isEmpty()) throw IoError(QStringLiteral("Upload failed: no upload session was opened"));
    qint64 offset = call.body.size();
    for (;;) {
        call.body = nextChunk();
        if (file.pos() >= size) break;  // the last chunk goes with the commit
        call.route = QStringLiteral("/files/upload_session/append_v2");
        json::Object appendArgs;
        appendArgs["cursor"] = sessionCursor(sessionId, offset);
        appendArgs["close"] = false;
        call.arguments = argumentsOf(appendArgs);
        reply = co_await send(call);
        checkUploadAnswer(reply);
        offset += call.body.size();
    }
    call.route = QStringLiteral("/files/upload_session/finish");
    json::Object finishArgs;
    finishArgs["cursor"] = sessionCursor(sessionId, offset);
    finishArgs["commit"] = commitArguments(path, mode);
    call.arguments = argumentsOf(finishArgs);
    reply = co_await send(call);
    checkUploadAnswer(reply);
}

QCoro::Task<void> DropboxClient::writeText(QString path, QString text, DropboxWriteMode mode) {
    co_await upload(path, text.toUtf8(), QString(), std::move(mode));
}

QCoro::Task<void> DropboxClient::uploadFile(QString path, QString localFile, DropboxWriteMode mode) {
    if (QFileInfo(localFile).size() > limits_.singleCallBytes)
        co_await uploadInSession(path, localFile, std::move(mode));
    else
        co_await upload(path, {}, localFile, std::move(mode));
}

}  // namespace skerrow
