#include "core/sync/dropbox_auth.h"

#include "core/sync/dropbox_app_key.h"
#include "core/sync/sync_client.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace skerrow {

namespace {

QByteArray formField(const char* name, const QString& value) {
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// Arguments by value: the frame holds them, whatever becomes of the callback that started it.
QCoro::Task<QString> refreshWith(std::shared_ptr<DropboxAuth> auth, QString refreshToken) {
    co_return co_await auth->refreshAccessToken(refreshToken);
}

}  // namespace

QString DropboxAuth::buildAppKey() { return QStringLiteral(SKERROW_DROPBOX_APP_KEY_TEXT); }

DropboxAuth::DropboxAuth(QString appKey, QString tokenBase)
    : appKey_(std::move(appKey)), tokenBase_(std::move(tokenBase)) {}

QCoro::Task<QString> DropboxAuth::refreshAccessToken(QString refreshToken) {
    if (refreshToken.isEmpty()) throw AuthRequired(QStringLiteral("Dropbox authentication failed"));
    if (appKey_.isEmpty()) throw StateError(QStringLiteral("Token refresh failed: this build has no Dropbox app key"));
    const QByteArray form = formField("grant_type", QStringLiteral("refresh_token")) + '&' +
                            formField("refresh_token", refreshToken) + '&' + formField("client_id", appKey_);
    DropboxHttp::Headers headers;
    headers.push_back({QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")});
    const DropboxHttp::Reply reply = co_await http_.post(
        QStringLiteral("/oauth2/token"), dropboxUrl(tokenBase_, QStringLiteral("/oauth2/token")), headers, form);
    if (reply.status == 200) {
        QString token;
        try {
            token = json::stringOr(json::asObject(json::parseUtf8(reply.body), "answer"), "access_token", QString());
        } catch (const std::exception&) {
            // Told below, without the body: it may hold a token.
        }
        if (token.isEmpty()) throw IoError(QStringLiteral("Token refresh failed: 200 (no access token in the answer)"));
        co_return token;
    }
    // The body is the service's own error text; a token in it is masked all the same.
    QString body = QString::fromUtf8(reply.body.left(500)).simplified();
    body.replace(refreshToken, QStringLiteral("…"));
    const QString message = QStringLiteral("Token refresh failed: %1 %2").arg(reply.status).arg(body);
    if (reply.status == 400 || reply.status == 401) throw AuthRequired(message);
    throw IoError(message);
}

DropboxClient::Refresh DropboxAuth::refresher(std::shared_ptr<DropboxAuth> auth, QString refreshToken) {
    return [auth = std::move(auth), refreshToken = std::move(refreshToken)] { return refreshWith(auth, refreshToken); };
}

}  // namespace skerrow
