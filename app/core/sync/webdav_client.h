#pragma once

// The WebDAV transport for one account: Basic authentication sent with every request, paths
// relative to the base address, every request bounded by a 30-second wait for the response head
// (never for the transfer itself). Uploads stream from the local file; downloads stream into a
// temporary sibling that replaces the target only once the whole body has arrived.
//
// Skipping certificate checks never trusts every server: it trusts only the one certificate
// pinned by its SHA-256 digest. A server showing another (or any, before one is pinned) fails
// with `UntrustedCertificate`, carrying the digest to show the user.
//
// Failure texts are built from the method, the relative path and the status only: they reach
// logs and the activity file, so they never carry the address, its user part or its query.

#include "core/sync/http_exchange.h"
#include "core/sync/sync_client.h"
#include "utils/app_api.h"
#include "utils/errors.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QIODevice;

namespace skerrow {

class NetClient;

// A server whose certificate the system does not trust, with checks skipped and the
// certificate not the pinned one.
class SKERROW_APP_API UntrustedCertificate : public IoError {
public:
    explicit UntrustedCertificate(QString sha256Hex);
    const QString& sha256Hex() const { return sha256Hex_; }

private:
    QString sha256Hex_;
};

// An unexpected HTTP status: "<METHOD> <path> => <status>[ (<reason>)]".
class SKERROW_APP_API HttpError : public IoError {
public:
    HttpError(int status, const QString& message) : IoError(codeFor(status), message), status_(status) {}
    int status() const { return status_; }

private:
    static ErrorCode codeFor(int status) {
        if (status == 404) return ErrorCode::notFound;
        if (status == 412) return ErrorCode::conflict;
        return ErrorCode::io;
    }
    int status_;
};

// What a listing says of one file of a folder.
struct FileTag {
    std::optional<QString> etag;  // the getetag property as sent, quotes included
    qint64 length = -1;           // getcontentlength; -1 when not given
};

struct TextWithEtag {
    std::optional<QString> text;  // none: the file is missing
    std::optional<QString> etag;  // the etag header exactly as sent, quotes included
};

class SKERROW_APP_API WebDavClient {
public:
    static constexpr int kTimeoutMs = 30000;
    // Answers read into memory (listings, texts) larger than this fail instead.
    static constexpr qint64 kMaxInMemoryBytes = 64LL * 1024 * 1024;

    // pinnedSha256Hex counts only with skipCertVerification (hex, any case, colons allowed).
    // The URL is used as given: only http and https are served, anything else fails on use.
    WebDavClient(QString url, QString user, QString password, bool skipCertVerification = false,
                 QString pinnedSha256Hex = {});
    ~WebDavClient();
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // Names directly inside the collection at path; sub-collections end with "/" when
    // markDirsWithSlash. Names are decoded (a blank is a blank); the collection itself, and names
    // that are "." or "..", hold "/" or a NUL, are never listed. A missing collection fails (404).
    QCoro::Task<QStringList> listDirectory(QString path, bool markDirsWithSlash = false);
    QCoro::Task<bool> dirExists(QString path);
    // Makes sure the collection exists: nothing is sent past PROPFIND when it does; MKCOL 201,
    // 301, 302 and 405 are success; 403 only when the collection exists afterwards.
    QCoro::Task<void> ensureDir(QString path);
    // ensureDir on every prefix: "a/b/c" ensures a, a/b, a/b/c; empty segments are skipped.
    QCoro::Task<void> ensureAllDirs(QString path);
    QCoro::Task<bool> fileExists(QString path);
    QCoro::Task<std::optional<QString>> headEtag(QString path);
    // The getetag property by PROPFIND Depth 0 (for servers that send no ETag header); none
    // when missing.
    QCoro::Task<std::optional<QString>> propfindEtag(QString path);
    // The tag and length of each file directly in the collection at path, by name (PROPFIND
    // Depth 1); a missing collection lists empty.
    QCoro::Task<QHash<QString, FileTag>> fileTagsIn(QString path);
    QCoro::Task<TextWithEtag> readTextWithEtag(QString path);
    // PUT in place; with ifMatch only while the stored file still carries that tag
    // (412: "PUT <path> => 412 (Precondition Failed)").
    QCoro::Task<void> writeText(QString path, QString text, std::optional<QString> ifMatch = {});
    // PUT to "<path>.~sync.tmp", then MOVE onto path; a failed MOVE deletes the temporary file.
    QCoro::Task<void> uploadBytes(QString path, QByteArray bytes);
    // As uploadBytes, streaming from the local file.
    QCoro::Task<void> uploadFile(QString path, QString localFile);
    // GET streamed into "<localFile>.sync.tmp" (folders made), renamed over localFile at the end;
    // a failed or cut transfer leaves localFile as it was and no temporary file. With maxBytes
    // (not negative) a body passing that size is cut and fails.
    QCoro::Task<void> downloadFile(QString path, QString localFile, qint64 maxBytes = -1);
    QCoro::Task<void> move(QString from, QString to);
    // A missing file is success.
    QCoro::Task<void> deleteRemote(QString path);
    // Requests sent so far, by method; a PROPFIND by its depth too ("PROPFIND 1" is a listing).
    // For the figures of a round: how many round trips it cost.
    const QMap<QString, qint64>& requestsSent() const { return sent_; }

    // Closes the connection; a second call does nothing; requests in flight and afterwards fail
    // with "WebDavClient is closed".
    void close();

    // The address of a path: base, "/", each segment percent-escaped (RFC 3986 unreserved and
    // !*'() kept). A trailing "/" stays.
    QUrl join(const QString& path) const;

private:
    struct Response;
    struct Sending;
    QCoro::Task<Response> send(QByteArray verb, QString path, QUrl url,
                               QList<std::pair<QByteArray, QByteArray>> headers, QByteArray body,
                               QIODevice* upload = nullptr, QIODevice* sink = nullptr, qint64 maxSinkBytes = -1);
    QCoro::Task<void> putThenMove(QString path, QByteArray bytes, QIODevice* upload);

    QString baseText_;  // the base address without its trailing "/"
    QUrl base_;
    QByteArray auth_;
    bool skipCert_ = false;
    QByteArray pinned_;  // the pinned digest, raw bytes
    std::unique_ptr<NetClient> network_;
    QMap<QString, qint64> sent_;
    // Shared with the requests in flight, which close aborts and which may end after the client.
    std::shared_ptr<HttpConnection> shared_ = std::make_shared<HttpConnection>();
};

}  // namespace skerrow
