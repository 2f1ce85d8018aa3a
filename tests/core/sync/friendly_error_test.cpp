#include "core/sync/friendly_error.h"

#include "core/sync/sync_client.h"
#include "core/sync/webdav_client.h"
#include "qstring_printer.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

using namespace skerrow;

namespace {

using Raise = std::function<void()>;

QString shown(const Raise& raise) {
    try {
        raise();
    } catch (const std::exception& e) {
        return friendlyErrorMessage(e);
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

}  // namespace

// The error's type and code decide before its text: a time-out whose text names a server status
// is a time-out, and a handshake the transport files under the network's code is a certificate
// error.
TEST(FriendlyError, TheKindOfErrorDecidesFirst) {
    const struct {
        const char* what;
        Raise raise;
        QString shown;
    } cases[] = {
        {"refused credentials", [] { throw AuthRequired(); }, QStringLiteral("Authentication failed")},
        {"no network", [] { throw IoError(ErrorCode::unavailable, QStringLiteral("PUT a => network error (X)")); },
         QStringLiteral("Network unavailable")},
        {"socket failure of a host lookup",
         [] { throw IoError(ErrorCode::unavailable, QStringLiteral("Failed host lookup: dav.example")); },
         QStringLiteral("Network unavailable")},
        {"time-out",
         [] { throw IoError(ErrorCode::timeout, QStringLiteral("GET index.json: no answer in 30 s (503)")); },
         QStringLiteral("Connection timed out")},
        {"untrusted certificate", [] { throw UntrustedCertificate(QStringLiteral("ab12")); },
         QStringLiteral("SSL certificate error")},
        {"handshake as a network failure",
         [] { throw IoError(ErrorCode::unavailable, QStringLiteral("GET index.json: SSL certificate error")); },
         QStringLiteral("SSL certificate error")},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.raise), c.shown) << c.what;
}

TEST(FriendlyError, TheTextDecidesForEveryOtherError) {
    const QString sixty(60, u'x');
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("PROPFIND notes => 401 (Unauthorized)"), QStringLiteral("Authentication failed")},
        {QStringLiteral("Connection refused"), QStringLiteral("Network unavailable")},
        {QStringLiteral("connect: No address associated with hostname"), QStringLiteral("Network unavailable")},
        {QStringLiteral("Network is unreachable"), QStringLiteral("Network unavailable")},
        {QStringLiteral("the operation timed out"), QStringLiteral("Connection timed out")},
        {QStringLiteral("CERTIFICATE_VERIFY_FAILED: self signed"), QStringLiteral("SSL certificate error")},
        {QStringLiteral("PUT notes/a.json.enc => 503"), QStringLiteral("Server error")},
        {QStringLiteral("(500) Internal Server Error"), QStringLiteral("Server error")},
        {QStringLiteral("gateway said 502"), QStringLiteral("Server error")},
        {QStringLiteral("504"), QStringLiteral("Server error")},
        {QStringLiteral("Failed host lookup: 'dav.example'"), QStringLiteral("Server not found")},
        {QStringLiteral("getaddrinfo ENOTFOUND"), QStringLiteral("Server not found")},
        // Digits of an id are no status: a note file named so fails with its own text.
        {QStringLiteral("PUT notes/3f401a.json.enc => 409"), QStringLiteral("PUT notes/3f401a.json.enc => 409")},
        {QStringLiteral("GET notes/a5034.json.enc failed"), QStringLiteral("GET notes/a5034.json.enc failed")},
        {QStringLiteral("Disk full"), QStringLiteral("Disk full")},
        {sixty, sixty},
        {sixty + u'y', QString(57, u'x') + QStringLiteral("...")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown([&] { throw IoError(c.text); }), c.shown) << c.text.toStdString();
        // The same for an error that is not the application's own.
        EXPECT_EQ(shown([&] { throw std::runtime_error(c.text.toStdString()); }), c.shown) << c.text.toStdString();
    }
}

TEST(FriendlyError, ALongTextIsNeverCutInsideACharacter) {
    // An emoji (two UTF-16 units) across the cut at 57.
    const QString text = QString(56, u'x') + QStringLiteral("😀") + QString(10, u'y');
    const QString cut = shown([&] { throw IoError(text); });
    EXPECT_EQ(cut, QString(56, u'x') + QStringLiteral("..."));
}
