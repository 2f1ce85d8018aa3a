#include "core/sync/cleartext_address.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(CleartextAddress, HttpToAnotherHostOnly) {
    struct Case {
        const char* url;
        bool warned;
    };
    const Case cases[] = {
        {"http://nas.example.org/dav/", true},
        {"HTTP://nas.example.org/dav/", true},
        {"http://192.168.1.20:8080/dav", true},
        {"http://10.0.0.5/", true},
        {"http://user@nas.example.org/dav", true},
        {"http://[2001:db8::1]/dav", true},
        // A name that only starts like a loopback one is another machine.
        {"http://localhost.example.org/dav", true},
        {"http://127.0.0.1.example.org/dav", true},
        {"http://localhost/dav", false},
        {"http://LOCALHOST:8080/dav", false},
        {"http://127.0.0.1:8080/dav/", false},
        {"http://127.45.6.7/dav", false},
        {"http://127.255.255.254/", false},
        {"http://[::1]:8080/dav", false},
        {"https://nas.example.org/dav/", false},
        {"https://192.168.1.20/dav", false},
        {"", false},
        {"nas.example.org/dav", false},
        {"http://", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sendsPasswordInClear(QString::fromUtf8(c.url)), c.warned) << c.url;
}

TEST(CleartextAddress, LoopbackHosts) {
    for (const char* h : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "[::1]", "LocalHost"})
        EXPECT_TRUE(isLoopbackHost(QString::fromUtf8(h))) << h;
    for (const char* h : {"128.0.0.1", "126.255.255.255", "::2", "0.0.0.0", "nas", "", "localhost.example.org"})
        EXPECT_FALSE(isLoopbackHost(QString::fromUtf8(h))) << h;
}
