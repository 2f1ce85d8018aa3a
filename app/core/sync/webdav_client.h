#pragma once

// The WebDAV transport, as far as setting sync up needs it: a client for one account (Basic
// authentication, 30-second requests) that makes sure a folder exists on the server.
//
// Skipping certificate checks never trusts every server: it trusts only the one certificate
// pinned by its SHA-256 digest. A server showing another (or any, before one is pinned) fails
// with `UntrustedCertificate`, carrying the digest to show the user.

#include "core/sync/sync_client.h"
#include "utils/app_api.h"
#include "utils/errors.h"

#include <QString>
#include <QUrl>
#include <memory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace skerrow {

// A server whose certificate the system does not trust, with checks skipped and the
// certificate not the pinned one.
class SKERROW_APP_API UntrustedCertificate : public IoError {
public:
    explicit UntrustedCertificate(QString sha256Hex);
    const QString& sha256Hex() const { return sha256Hex_; }

private:
    QString sha256Hex_;
};

class SKERROW_APP_API WebDavClient {
public:
    static constexpr int kTimeoutMs = 30000;

    // pinnedSha256Hex counts only with skipCertVerification (hex, any case, colons allowed).
    WebDavClient(QString url, QString user, QString password, bool skipCertVerification = false,
                 QString pinnedSha256Hex = {});
    ~WebDavClient();
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    // MKCOL of the folder under the base address: 201, 301, 302 and 405 (already there) are
    // success; 401 fails with "Authentication failed (401)"; 403 is success only when the folder
    // exists afterwards; anything else fails with "MKCOL <folder> => <status>".
    QCoro::Task<void> ensureDir(QString folder);
    // Closes the connection; a second call does nothing.
    void close();

private:
    QUrl folderUrl(const QString& folder) const;
    QCoro::Task<int> send(QByteArray verb, QUrl url, QByteArray depth);

    QUrl base_;
    QByteArray auth_;
    bool skipCert_ = false;
    QByteArray pinned_;  // the pinned digest, raw bytes
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace skerrow
