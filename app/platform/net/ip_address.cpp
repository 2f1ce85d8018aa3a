#include "platform/net/ip_address.h"

#include <QHashFunctions>

#if defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>

namespace skerrow {

namespace {

constexpr std::array<quint8, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

IpAddress IpAddress::v4(quint32 address) {
    IpAddress out;
    out.family_ = Family::v4;
    out.v4_ = address;
    return out;
}

IpAddress IpAddress::v6(const std::array<quint8, 16>& bytes, QString scope) {
    IpAddress out;
    out.family_ = Family::v6;
    out.v6_ = bytes;
    out.scope_ = std::move(scope);
    return out;
}

IpAddress IpAddress::localHostIPv6() {
    std::array<quint8, 16> bytes{};
    bytes[15] = 1;
    return v6(bytes);
}

std::optional<IpAddress> IpAddress::parse(QStringView text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') text = text.mid(1, text.size() - 2);
    if (text.isEmpty() || text.size() > 100) return std::nullopt;
    QString scope;
    const qsizetype percent = text.indexOf(u'%');
    if (percent >= 0) {
        scope = text.mid(percent + 1).toString();
        text = text.left(percent);
        if (scope.isEmpty()) return std::nullopt;
    }
    const QByteArray latin = text.toLatin1();
    if (latin.contains(':')) {
        in6_addr a6{};
        if (inet_pton(AF_INET6, latin.constData(), &a6) != 1) return std::nullopt;
        std::array<quint8, 16> bytes{};
        std::copy_n(reinterpret_cast<const quint8*>(&a6), 16, bytes.begin());
        return v6(bytes, scope);
    }
    // A scope belongs to IPv6 only; inet_pton takes only the four-part dotted form.
    if (!scope.isEmpty()) return std::nullopt;
    in_addr a4{};
    if (inet_pton(AF_INET, latin.constData(), &a4) != 1) return std::nullopt;
    return v4(ntohl(a4.s_addr));
}

IpAddress IpAddress::fromString(QStringView text) { return parse(text).value_or(IpAddress()); }

std::array<quint8, 16> IpAddress::toIPv6Address() const {
    if (family_ == Family::v6) return v6_;
    std::array<quint8, 16> bytes{};
    if (family_ != Family::v4) return bytes;
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin());
    bytes[12] = quint8(v4_ >> 24);
    bytes[13] = quint8(v4_ >> 16);
    bytes[14] = quint8(v4_ >> 8);
    bytes[15] = quint8(v4_);
    return bytes;
}

bool IpAddress::isLoopback() const {
    if (family_ == Family::v4) return (v4_ >> 24) == 127;
    if (family_ != Family::v6) return false;
    if (std::all_of(v6_.begin(), v6_.begin() + 15, [](quint8 b) { return b == 0; }) && v6_[15] == 1) return true;
    return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), v6_.begin()) && v6_[12] == 127;
}

QString IpAddress::toString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family_ == Family::v4) {
        in_addr a4{};
        a4.s_addr = htonl(v4_);
        if (!inet_ntop(AF_INET, &a4, text, sizeof text)) return {};
        return QString::fromLatin1(text);
    }
    if (family_ != Family::v6) return {};
    in6_addr a6{};
    std::copy(v6_.begin(), v6_.end(), reinterpret_cast<quint8*>(&a6));
    if (!inet_ntop(AF_INET6, &a6, text, sizeof text)) return {};
    QString out = QString::fromLatin1(text);
    if (!scope_.isEmpty()) out += QLatin1Char('%') + scope_;
    return out;
}

size_t qHash(const IpAddress& address, size_t seed) {
    const std::array<quint8, 16> bytes = address.toIPv6Address();
    return qHashMulti(seed, int(address.family()),
                      QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                      address.scopeId());
}

}  // namespace skerrow
