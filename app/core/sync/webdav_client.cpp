#include "core/sync/webdav_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

#include <qcoro/qcoronetworkreply.h>

namespace skerrow {

namespace {

QString digestHex(const QByteArray& digest) { return QString::fromLatin1(digest.toHex(':').toUpper()); }

}  // namespace

UntrustedCertificate::UntrustedCertificate(QString sha256Hex)
    : IoError(QStringLiteral("The server's certificate is not trusted (SHA-256 %1)").arg(sha256Hex)),
      sha256Hex_(std::move(sha256Hex)) {}

WebDavClient::WebDavClient(QString url, QString user, QString password, bool skipCertVerification, QString pinnedSha256Hex)
    : base_(QUrl(url.trimmed())),
      skipCert_(skipCertVerification),
      pinned_(QByteArray::fromHex(pinnedSha256Hex.remove(QLatin1Char(':')).trimmed().toLatin1())),
      network_(std::make_unique<QNetworkAccessManager>()) {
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
    QNetworkReply* reply = network_->sendCustomRequest(request, verb);
    // The certificate the server showed when the system refused it, with checks skipped.
    auto refused = std::make_shared<QByteArray>();
    if (skipCert_ && url.scheme() == QLatin1String("https")) {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, refused, pinned = pinned_](const QList<QSslError>& errors) {
            const QByteArray shown = reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256);
            if (!pinned.isEmpty() && shown == pinned) {
                reply->ignoreSslErrors(errors);
                return;
            }
            *refused = shown;
        });
    }
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(kTimeoutMs + 1000));
    reply->deleteLater();
    if (!refused->isEmpty()) throw UntrustedCertificate(digestHex(*refused));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) throw IoError(QStringLiteral("WebDAV server not reachable: %1").arg(reply->errorString()));
    co_return status;
}

QCoro::Task<void> WebDavClient::ensureDir(QString folder) {
    if (!base_.isValid() || base_.host().isEmpty()) throw ArgumentError(QStringLiteral("Invalid WebDAV address"));
    const QUrl url = folderUrl(folder);
    const int status = co_await send(QByteArrayLiteral("MKCOL"), url, {});
    if (status == 201 || status == 301 || status == 302 || status == 405) co_return;
    if (status == 401) throw AuthRequired();
    if (status == 403) {
        const int found = co_await send(QByteArrayLiteral("PROPFIND"), url, QByteArrayLiteral("0"));
        if (found == 207 || found == 200) co_return;
    }
    throw IoError(QStringLiteral("MKCOL %1 => %2").arg(folder).arg(status));
}

}  // namespace skerrow
