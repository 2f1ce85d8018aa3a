#pragma once

// A small client of the cloud drive's HTTP API (version 2) for one account: remote procedure
// calls on the API host, uploads and downloads on the content host, each with the account's
// short-lived access token.
//
// A 401 asks the refresh callback once for a new token and repeats the request; a second 401
// is AuthRequired. A 429 on a remote procedure call waits on the clock facility as the server
// asks ("retry-after" seconds, 1 when absent) and repeats. No request is sent without a token.
// Failure texts carry routes, paths, statuses and the service's error summaries, never a token.

#include "core/sync/dropbox_http.h"
#include "core/sync/sync_client.h"
#include "utils/app_api.h"
#include "utils/errors.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

// The service's addresses; tests point all three at a loopback stand-in.
struct DropboxEndpoints {
    QString api = QStringLiteral("https://api.dropboxapi.com");
    QString content = QStringLiteral("https://content.dropboxapi.com");
    QString token = QStringLiteral("https://api.dropboxapi.com");
};

// A 409 whose error summary names a missing path: "DropboxNotFound: <summary>".
class SKERROW_APP_API DropboxNotFound : public IoError {
public:
    explicit DropboxNotFound(const QString& summary)
        : IoError(ErrorCode::notFound, QStringLiteral("DropboxNotFound: ") + summary), summary_(summary) {}
    const QString& summary() const { return summary_; }

private:
    QString summary_;
};

// Any other 409 (a path taken, a stale revision): "DropboxConflict: <summary>".
class SKERROW_APP_API DropboxConflict : public IoError {
public:
    explicit DropboxConflict(const QString& summary)
        : IoError(ErrorCode::conflict, QStringLiteral("DropboxConflict: ") + summary), summary_(summary) {}
    const QString& summary() const { return summary_; }

private:
    QString summary_;
};

struct DropboxEntry {
    QString name;
    bool isFolder = false;
};

struct DropboxFileMetadata {
    QString contentHash;  // empty when the answer had none
    QString rev;          // the file's revision, for an upload that must meet this very version
};

struct DropboxText {
    std::optional<QString> text;  // none: the file is missing
    std::optional<QString> contentHash;
};

// How an upload meets a file already at its path.
struct DropboxWriteMode {
    enum class Kind { overwrite, add, update };
    Kind kind = Kind::overwrite;
    QString rev;  // for update: the revision the stored file must still have

    static DropboxWriteMode overwrite() { return {}; }
    // Only where nothing is stored yet; a file there is a DropboxConflict.
    static DropboxWriteMode add() { return {Kind::add, {}}; }
    // Only over that revision; another one is a DropboxConflict.
    static DropboxWriteMode update(QString rev) { return {Kind::update, std::move(rev)}; }
};

class SKERROW_APP_API DropboxClient {
public:
    static constexpr int kTimeoutMs = DropboxHttp::kTimeoutMs;
    // Yields a new access token (empty: none could be had).
    using Refresh = std::function<QCoro::Task<QString>()>;

    DropboxClient(QString accessToken, Refresh refresh, DropboxEndpoints endpoints = {});
    ~DropboxClient();
    DropboxClient(const DropboxClient&) = delete;
    DropboxClient& operator=(const DropboxClient&) = delete;

    // None for a folder or a missing path.
    QCoro::Task<std::optional<DropboxFileMetadata>> getMetadata(QString path);
    // An existing folder is success.
    QCoro::Task<void> createFolder(QString path);
    QCoro::Task<void> deleteFile(QString path);
    // Every page, in order. "/" and "" are the root. A missing folder is DropboxNotFound.
    QCoro::Task<QList<DropboxEntry>> listFolder(QString path);
    // The text (UTF-8, or the charset the answer declares) and its content hash; both none when
    // the file is missing. Any other failure raises.
    QCoro::Task<DropboxText> readText(QString path);
    // Streams into "<localFile>.sync.tmp" (folders made), renamed over localFile at the end; a
    // failed transfer leaves localFile as it was. Missing: DropboxNotFound "File not found: <path>".
    QCoro::Task<void> downloadFile(QString path, QString localFile);
    QCoro::Task<void> writeText(QString path, QString text, DropboxWriteMode mode = DropboxWriteMode::overwrite());
    // Streams the local file. One larger than the service takes in one call goes up in a session
    // of chunks, committed at the end with the same mode.
    QCoro::Task<void> uploadFile(QString path, QString localFile,
                                 DropboxWriteMode mode = DropboxWriteMode::overwrite());

    struct UploadLimits {
        qint64 singleCallBytes = 150LL * 1024 * 1024;  // the service's limit for one upload call
        qint64 chunkBytes = 32LL * 1024 * 1024;        // each call of a session, held in memory
    };
    void setUploadLimits(UploadLimits limits) { limits_ = limits; }

private:
    struct Call;
    QCoro::Task<DropboxHttp::Reply> send(const Call& call);
    QCoro::Task<QByteArray> rpc(QString route, QByteArray arguments);
    QCoro::Task<void> upload(QString path, QByteArray bytes, QString localFile, DropboxWriteMode mode);
    QCoro::Task<void> uploadInSession(QString path, QString localFile, DropboxWriteMode mode);

    QString token_;
    Refresh refresh_;
    DropboxEndpoints endpoints_;
    UploadLimits limits_;
    DropboxHttp http_;
};

// The JSON of an argument object made safe for an HTTP header: every character past ASCII as a
// \u escape (surrogate pairs for those past the first plane).
SKERROW_APP_API QByteArray dropboxHeaderJson(const QString& json);

}  // namespace skerrow
