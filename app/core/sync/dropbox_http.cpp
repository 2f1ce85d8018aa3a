#include "core/sync/dropbox_http.h"

#include "platform/net/net_client.h"
#include "utils/errors.h"

#include <QIODevice>

namespace skerrow {

QUrl dropboxUrl(const QString& base, const QString& route) {
    QString text = base.trimmed();
    while (text.endsWith(u'/')) text.chop(1);
    const QUrl url(text + route);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ArgumentError(QStringLiteral("Invalid Dropbox address"));
    return url;
}

DropboxHttp::DropboxHttp() : network_(std::make_unique<NetClient>()) {
    network_->setRedirectPolicy(NetRedirects::manual);
}

DropboxHttp::~DropboxHttp() {
    // Each waiting call resumes and fails; the replies live until then.
    if (shared_->close()) network_.release()->deleteLater();
}

QCoro::Task<DropboxHttp::Reply> DropboxHttp::post(QString what, QUrl url, Headers headers, QByteArray body,
                                                  QIODevice* upload, QIODevice* sink) {
    if (shared_->closed) throw StateError(QStringLiteral("The connection was closed"));
    const std::shared_ptr<HttpConnection> shared = shared_;
    NetRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    request.setRedirectPolicy(NetRedirects::manual);
    if (upload) request.setContentLength(upload->size());
    // The client has no post of a device: the same POST by its verb.
    NetReply* reply = upload ? network_->sendCustomRequest(request, "POST", upload) : network_->post(request, body);

    HttpExchangeOptions options;
    options.label = QStringLiteral("Dropbox %1").arg(what);
    options.closedText = QStringLiteral("The connection was closed");
    options.headTimeoutMs = kTimeoutMs;
    options.maxInMemoryBytes = kMaxInMemoryBytes;
    options.sink = sink;
    const HttpAnswer answer = co_await exchange(reply, shared, std::move(options));
    Reply out;
    out.status = answer.status;
    out.body = answer.body;
    out.apiResult = answer.header("dropbox-api-result");
    out.retryAfter = answer.header("retry-after");
    out.contentType = answer.header("content-type");
    co_return out;
}

}  // namespace skerrow
