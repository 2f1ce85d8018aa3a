// Addresses as text: what parses, how it is written back, what is refused, and which are loopback.

#include "platform/net/ip_address.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>
#include <QSet>

#include <ostream>

namespace skerrow {
inline void PrintTo(const IpAddress& a, std::ostream* os) {
    *os << (a.isNull() ? std::string("(null)") : a.toString().toStdString());
}
}  // namespace skerrow

using namespace skerrow;

namespace {

IpAddress parsed(const char* text) {
    const std::optional<IpAddress> a = IpAddress::parse(QString::fromLatin1(text));
    EXPECT_TRUE(a) << text;
    return a.value_or(IpAddress());
}

}  // namespace

TEST(IpAddress, ParsesAndWritesTheUsualText) {
    struct Case {
        const char* text;
        IpAddress::Family family;
        const char* written;
        const char* scope;
    };
    using F = IpAddress::Family;
    const Case cases[] = {
        {"192.0.2.1", F::v4, "192.0.2.1", ""},
        {"0.0.0.0", F::v4, "0.0.0.0", ""},
        {"255.255.255.255", F::v4, "255.255.255.255", ""},
        {" 198.51.100.7 ", F::v4, "198.51.100.7", ""},
        {"2001:db8::1", F::v6, "2001:db8::1", ""},
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", F::v6, "2001:db8::1", ""},
        {"2001:db8:0:0:1:0:0:1", F::v6, "2001:db8::1:0:0:1", ""},     // the first of two equal runs
        {"2001:db8:0:1:1:1:1:1", F::v6, "2001:db8:0:1:1:1:1:1", ""},  // one zero group stays
        {"1:2:3:4:5:6:7:8", F::v6, "1:2:3:4:5:6:7:8", ""},
        {"1::", F::v6, "1::", ""},
        {"::", F::v6, "::", ""},
        {"::1", F::v6, "::1", ""},
        {"0:0:0:0:0:0:0:1", F::v6, "::1", ""},
        {"::ffff:192.0.2.1", F::v6, "::ffff:192.0.2.1", ""},
        {"::FFFF:c000:0201", F::v6, "::ffff:192.0.2.1", ""},
        {"fe80::1%eth0", F::v6, "fe80::1%eth0", "eth0"},
        {"fe80::a:b%2", F::v6, "fe80::a:b%2", "2"},
        {"[::1]", F::v6, "::1", ""},
        {"[2001:db8::a]", F::v6, "2001:db8::a", ""},
        {"[fe80::1%eth0]", F::v6, "fe80::1%eth0", "eth0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<IpAddress> a = IpAddress::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->family(), c.family);
        EXPECT_FALSE(a->isNull());
        EXPECT_EQ(a->toString(), QString::fromLatin1(c.written));
        EXPECT_EQ(a->scopeId(), QString::fromLatin1(c.scope));
        // What it writes parses back to the same address.
        const std::optional<IpAddress> again = IpAddress::parse(a->toString());
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *a);
        EXPECT_EQ(qHash(*again), qHash(*a));
        EXPECT_EQ(IpAddress::fromString(QString::fromLatin1(c.text)), *a);
    }
}

TEST(IpAddress, RefusesWhatIsNoAddress) {
    for (const char* text :
         {"",          "   ",           "1.2.3",      "256.1.1.1",      "1.2.3.4.5",      "1..2.3",
          "1.2.3.-4",  "0x7f.0.0.1",    "2130706433", "1.2.3.4/24",     "http://1.2.3.4", "example.com",
          "localhost", "::1::",         "1::2::3",    "12345::1",       "g::1",           "1:2:3:4:5:6:7:8:9",
          ":::",       "::ffff:1.2.3",  "fe80::1%",   "192.0.2.1%eth0", "[::1",           "::1]",
          "[]",        "[example.com]", "[::1]:80",   "192.0.2.1:80"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IpAddress::parse(QString::fromLatin1(text)));
        const IpAddress a = IpAddress::fromString(QString::fromLatin1(text));
        EXPECT_TRUE(a.isNull());
        EXPECT_EQ(a.family(), IpAddress::Family::none);
        EXPECT_TRUE(a.toString().isEmpty());
        EXPECT_EQ(a, IpAddress());
    }
}

TEST(IpAddress, NumbersAndBytes) {
    const IpAddress v4 = parsed("192.0.2.1");
    EXPECT_EQ(v4.toIPv4Address(), 0xC0000201u);
    EXPECT_EQ(IpAddress::v4(0xC0000201u), v4);
    // IPv4 as IPv6 is the mapped form; an IPv6 address has no IPv4 number.
    const std::array<quint8, 16> mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 1};
    EXPECT_EQ(v4.toIPv6Address(), mapped);
    EXPECT_EQ(parsed("::ffff:192.0.2.1").toIPv6Address(), mapped);
    EXPECT_EQ(parsed("::ffff:192.0.2.1").toIPv4Address(), 0u);
    const std::array<quint8, 16> doc = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(parsed("2001:db8::1").toIPv6Address(), doc);
    EXPECT_EQ(IpAddress::v6(doc), parsed("2001:db8::1"));
    EXPECT_EQ(IpAddress::v6(doc, QStringLiteral("eth0")).toString(), QStringLiteral("2001:db8::1%eth0"));
    // The scope tells two addresses apart; equal addresses hash alike.
    EXPECT_NE(parsed("fe80::1%eth0"), parsed("fe80::1"));
    EXPECT_NE(parsed("fe80::1%eth0"), parsed("fe80::1%eth1"));
    const QSet<IpAddress> set{parsed("2001:db8::1"), parsed("2001:DB8:0::0:1"), parsed("192.0.2.1"),
                              IpAddress::v4(0xC0000201u)};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(IpAddress::localHost().toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(IpAddress::localHostIPv6().toString(), QStringLiteral("::1"));
    EXPECT_EQ(IpAddress::anyIPv4().toString(), QStringLiteral("0.0.0.0"));
}

TEST(IpAddress, Loopback) {
    struct Case {
        const char* text;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.255.255.254", true},
        {"127.1.2.3", true},
        {"126.255.255.255", false},
        {"128.0.0.1", false},
        {"0.0.0.0", false},
        {"192.0.2.1", false},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:127.9.9.9", true},
        {"::ffff:128.0.0.1", false},
        {"::", false},
        {"::2", false},
        {"1::1", false},
        {"fe80::1%lo", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text).isLoopback(), c.loopback) << c.text;
    EXPECT_TRUE(IpAddress::localHost().isLoopback());
    EXPECT_TRUE(IpAddress::localHostIPv6().isLoopback());
    EXPECT_FALSE(IpAddress::anyIPv4().isLoopback());
    EXPECT_FALSE(IpAddress().isLoopback());
}
