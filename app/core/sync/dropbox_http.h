#pragma once

// The transport under the cloud-drive client and its token refresh: one POST at a time per call,
// the wait for the response head bounded by 30 s on the clock facility (restarted while the
// upload makes progress, never bounding the transfer after the head). Failure texts name the
// route only: never the address, a header or a token.

#include "core/sync/http_exchange.h"
#include "utils/app_api.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

class QIODevice;

namespace skerrow {

class NetClient;

class SKERROW_APP_API DropboxHttp {
public:
    static constexpr int kTimeoutMs = 30000;
    // Answers kept in memory (RPC answers, texts) larger than this fail instead.
    static constexpr qint64 kMaxInMemoryBytes = 64LL * 1024 * 1024;

    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    struct Reply {
        int status = 0;
        QByteArray body;        // an error answer is cut at 64 KiB; a 200 sent to a sink is not kept
        QByteArray apiResult;   // the "dropbox-api-result" header
        QByteArray retryAfter;  // the "retry-after" header
        QByteArray contentType;
    };

    DropboxHttp();
    ~DropboxHttp();  // requests in flight fail with "The connection was closed"
    DropboxHttp(const DropboxHttp&) = delete;
    DropboxHttp& operator=(const DropboxHttp&) = delete;

    // `what` names the call in failure texts. With a sink, a 200 body goes there as it arrives;
    // with an upload device, the body is streamed from it (its size is sent as Content-Length).
    QCoro::Task<Reply> post(QString what, QUrl url, Headers headers, QByteArray body, QIODevice* upload = nullptr,
                            QIODevice* sink = nullptr);

private:
    std::unique_ptr<NetClient> network_;
    std::shared_ptr<HttpConnection> shared_ = std::make_shared<HttpConnection>();
};

// The URL of a route below a base address ("https://host" + "/2/files/upload"); a base that is
// not http or https, or has no host, is an ArgumentError.
SKERROW_APP_API QUrl dropboxUrl(const QString& base, const QString& route);

}  // namespace skerrow
