#include "core/sync/webdav_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <qcoro/qcoronetworkreply.h>

namespace skerrow {

WebDavClient::WebDavClient(QString url, QString user, QString password, bool skipCertVerification)
    : base_(QUrl(url.trimmed())), skipCert_(skipCertVerification), network_(std::make_unique<QNetworkAccessManager>()) {
    auth_ = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

WebDavClient::~WebDavClient() { close(); }

void WebDavClient::close() {
    if (!network_) return;
    network_->clearAccessCache();
    network_.reset();
}

QUrl WebDavClient::folderUrl(const QString& folder) const {
    QUrl u = base_;
    QString path = u.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    u.setPath(path + folder + QLatin1Char('/'));
    return u;
}

QCoro::Task<int> WebDavClient::send(QByteArray verb, QUrl url, QByteArray depth) {
    if (!network_) throw StateError(QStringLiteral("WebDAV client closed"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", auth_);
    if (!depth.isEmpty()) request.setRawHeader("Depth", depth);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (skipCert_ && url.scheme() == QLatin1String("https")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }
    QNetworkReply* reply = network_->sendCustomRequest(request, verb);
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(kTimeoutMs + 1000));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) throw IoError(QStringLiteral("WebDAV server not reachable: %1").arg(reply->errorString()));
    co_return status;
}

QCoro::Task<void> WebDavClient::ensureDir(QString folder) {
    if (!base_.isValid() || base_.host().isEmpty()) throw ArgumentError(QStringLiteral("Invalid WebDAV address"));
    const QUrl url = folderUrl(folder);
    const int status = co_await send(QByteArrayLiteral("MKCOL"), url, {});
    if (status == 201 || status == 301 || status == 302 || status == 405) co_return;
    if (status == 401) throw IoError(QStringLiteral("Authentication failed (401)"));
    if (status == 403) {
        const int found = co_await send(QByteArrayLiteral("PROPFIND"), url, QByteArrayLiteral("0"));
        if (found == 207 || found == 200) co_return;
    }
    throw IoError(QStringLiteral("MKCOL %1 => %2").arg(folder).arg(status));
}

}  // namespace skerrow
