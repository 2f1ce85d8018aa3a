#pragma once

// An IPv4 or IPv6 address as a value, parsed from and written as text: what the program's own
// code needs of an address (a peer's, a listener's, a looked-up host's) without the network
// library, which loads only with the first request or listener (platform/net/network_driver.h).

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

namespace skerrow {

class IpAddress {
public:
    enum class Family { none, v4, v6 };

    IpAddress() = default;
    // 0x7F000001 is 127.0.0.1.
    static IpAddress v4(quint32 address);
    static IpAddress v6(const std::array<quint8, 16>& bytes, QString scope = {});
    // An address literal ("192.0.2.1", "2001:db8::1", "fe80::1%eth0", "[::1]"), or nothing.
    static std::optional<IpAddress> parse(QStringView text);
    // As parse, a null address for text that is no address.
    static IpAddress fromString(QStringView text);
    static IpAddress localHost() { return v4(0x7F000001u); }
    static IpAddress localHostIPv6();
    static IpAddress anyIPv4() { return v4(0); }

    Family family() const { return family_; }
    bool isNull() const { return family_ == Family::none; }
    bool isIPv4() const { return family_ == Family::v4; }
    bool isIPv6() const { return family_ == Family::v6; }
    quint32 toIPv4Address() const { return family_ == Family::v4 ? v4_ : 0; }
    // The IPv6 bytes; an IPv4 address as its mapped form (::ffff:a.b.c.d).
    std::array<quint8, 16> toIPv6Address() const;
    QString scopeId() const { return scope_; }
    // 127.0.0.0/8, ::1 and a loopback address mapped into IPv6.
    bool isLoopback() const;
    // The usual text: dotted IPv4, compressed lower-case IPv6 with its scope after "%"; empty
    // for a null address.
    QString toString() const;

    friend bool operator==(const IpAddress& a, const IpAddress& b) {
        return a.family_ == b.family_ && a.v4_ == b.v4_ && a.v6_ == b.v6_ && a.scope_ == b.scope_;
    }

private:
    Family family_ = Family::none;
    quint32 v4_ = 0;
    std::array<quint8, 16> v6_{};
    QString scope_;
};

size_t qHash(const IpAddress& address, size_t seed = 0);

}  // namespace skerrow
