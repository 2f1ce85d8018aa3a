#include "core/sync/cleartext_address.h"

#include <QHostAddress>
#include <QUrl>

namespace skerrow {

bool isLoopbackHost(const QString& host) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    if (h.endsWith(QLatin1Char('.'))) h.chop(1);
    if (h == QLatin1String("localhost")) return true;
    QHostAddress address;
    // Only a full dotted or colon form: "127.1" and other short forms are not read as addresses.
    if (!address.setAddress(h)) return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && h.count(QLatin1Char('.')) != 3) return false;
    return address.isLoopback();
}

bool sendsPasswordInClear(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return false;
    if (u.host().isEmpty()) return false;
    return !isLoopbackHost(u.host());
}

}  // namespace skerrow
