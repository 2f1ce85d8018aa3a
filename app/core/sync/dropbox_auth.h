#pragma once

// Turns the account's long-lived refresh token into short-lived access tokens at the service's
// token endpoint. The app key is fixed when the program is built (empty unless the build sets
// one); without it, or without a refresh token, nothing is sent.

#include "core/sync/dropbox_client.h"
#include "core/sync/dropbox_http.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SKERROW_APP_API DropboxAuth {
public:
    // The app key of this build; empty when the build gave none.
    static QString buildAppKey();

    explicit DropboxAuth(QString appKey, QString tokenBase = DropboxEndpoints{}.token);
    DropboxAuth(const DropboxAuth&) = delete;
    DropboxAuth& operator=(const DropboxAuth&) = delete;

    // A refused refresh token (400 or 401) is AuthRequired, any other answer but 200 an IoError;
    // both read "Token refresh failed: <status> <body>".
    QCoro::Task<QString> refreshAccessToken(QString refreshToken);

    // A refresh callback for DropboxClient that asks again with the same refresh token.
    static DropboxClient::Refresh refresher(std::shared_ptr<DropboxAuth> auth, QString refreshToken);

private:
    QString appKey_;
    QString tokenBase_;
    DropboxHttp http_;
};

}  // namespace skerrow
