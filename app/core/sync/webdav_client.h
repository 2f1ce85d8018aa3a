#pragma once

// The WebDAV transport, as far as setting sync up needs it: a client for one account (Basic
// authentication, 30-second requests) that makes sure a folder exists on the server.

#include "utils/app_api.h"
#include "utils/errors.h"

#include <QString>
#include <QUrl>
#include <memory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace skerrow {

class SKERROW_APP_API WebDavClient {
public:
    static constexpr int kTimeoutMs = 30000;

    WebDavClient(QString url, QString user, QString password, bool skipCertVerification = false);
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
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace skerrow
