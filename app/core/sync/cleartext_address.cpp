#include "core/sync/cleartext_address.h"

#include "platform/net/ip_address.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace skerrow {

namespace {

// The four-part dotted form as the network library reads it: a part may be decimal, octal after
// a leading 0, or hex after 0x ("127.0.0.01" is 127.0.0.1, "0177.0.0.1" is too).
std::optional<quint32> dottedIPv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    quint32 address = 0;
    for (const QString& part : parts) {
        QStringView digits = part;
        int base = 10;
        if (digits.size() > 1 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
            base = 16;
            digits = digits.mid(2);
        } else if (digits.size() > 1 && digits[0] == u'0') {
            base = 8;
            digits = digits.mid(1);
        }
        if (digits.isEmpty()) return std::nullopt;
        quint32 value = 0;
        for (const QChar c : digits) {
            const char16_t u = c.unicode();
            int digit = 99;
            if (u >= u'0' && u <= u'9') digit = u - u'0';
            else if (u >= u'a' && u <= u'f') digit = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F') digit = u - u'A' + 10;
            if (digit >= base) return std::nullopt;
            value = value * quint32(base) + quint32(digit);
            if (value > 255) return std::nullopt;
        }
        address = address << 8 | value;
    }
    return address;
}

}  // namespace

bool isLoopbackHost(const QString& host) {
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    if (h.endsWith(QLatin1Char('.'))) h.chop(1);
    if (h == QLatin1String("localhost")) return true;
    // Only a full dotted or colon form: "127.1" and other short forms are not read as addresses.
    if (h.contains(QLatin1Char(':'))) {
        const std::optional<IpAddress> address = IpAddress::parse(h);
        return address && address->isIPv6() && address->isLoopback();
    }
    const std::optional<quint32> address = dottedIPv4(h);
    return address && IpAddress::v4(*address).isLoopback();
}

bool sendsPasswordInClear(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid() || u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return false;
    if (u.host().isEmpty()) return false;
    return !isLoopbackHost(u.host());
}

}  // namespace skerrow
