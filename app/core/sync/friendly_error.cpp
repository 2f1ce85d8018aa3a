#include "core/sync/friendly_error.h"

#include "core/sync/sync_client.h"
#include "core/sync/webdav_client.h"
#include "utils/errors.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

constexpr qsizetype kShown = 60;
constexpr qsizetype kCut = 57;

bool containsAny(const QString& text, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        if (text.contains(QLatin1String(n))) return true;
    return false;
}

bool holdsStatus(const QString& text, std::initializer_list<int> statuses) {
    for (int s : statuses)
        if (textHoldsStatus(text, s)) return true;
    return false;
}

// The first n characters, never half of a surrogate pair.
QString leftWhole(const QString& text, qsizetype n) {
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

// An untrusted certificate or a failed TLS handshake: the transport files a handshake failure
// under the network's code, so it is told apart before the code decides.
bool isTlsFailure(const std::exception& error, const QString& text) {
    return dynamic_cast<const UntrustedCertificate*>(&error) ||
           containsAny(text, {"CERTIFICATE_VERIFY_FAILED", "SSL certificate error", "SSL handshake failed"});
}

}  // namespace

bool textHoldsStatus(const QString& text, int status) {
    static const QRegularExpression number(QStringLiteral("(?<![0-9A-Za-z])([0-9]{3})(?![0-9A-Za-z])"));
    for (auto it = number.globalMatch(text); it.hasNext();)
        if (it.next().captured(1).toInt() == status) return true;
    return false;
}

QString friendlyErrorMessage(const std::exception& error) {
    const QString text = errorText(error);
    const ErrorCode code = errorCode(error);
    if (dynamic_cast<const AuthRequired*>(&error) || holdsStatus(text, {401}))
        return QStringLiteral("Authentication failed");
    const bool tls = isTlsFailure(error, text);
    if ((code == ErrorCode::unavailable && !tls) ||
        containsAny(text, {"Connection refused", "No address associated", "Network is unreachable"}))
        return QStringLiteral("Network unavailable");
    if (code == ErrorCode::timeout || text.contains(QLatin1String("timed out")))
        return QStringLiteral("Connection timed out");
    if (tls) return QStringLiteral("SSL certificate error");
    if (holdsStatus(text, {500, 502, 503, 504})) return QStringLiteral("Server error");
    if (containsAny(text, {"Failed host lookup", "getaddrinfo"})) return QStringLiteral("Server not found");
    if (text.size() <= kShown) return text;
    return leftWhole(text, kCut) + QStringLiteral("...");
}

}  // namespace skerrow
