// The service address field: the scheme taken from typed or pasted text, trailing slashes and
// the check on leaving the field, the unencrypted warning only after the user chose "http",
// and the owner's value loaded without being reported back.

#include "config/s.h"
#include "widgets/url_input_field.h"

#include <QApplication>
#include <QLabel>
#include <cmath>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

class UrlFieldTest : public ::testing::Test {
protected:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
    // Focus moves into the field and out again.
    void enterAndLeave(UrlInputField& f) {
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(f.lineEdit(), &in);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(f.lineEdit(), &out);
    }
};

TEST(UrlFieldHelpers, SplitValidLocalAndSlashesTable) {
    struct Split {
        const char* in;
        const char* scheme;
        const char* rest;
    };
    for (const Split& c : {Split{"  HTTP://Nas/dav/ ", "http", "Nas/dav/"}, Split{"https://server:8443/path", "https", "server:8443/path"},
                           Split{"ftp://files", "https", "ftp://files"}, Split{"", "https", ""}, Split{"HtTpS://A", "https", "A"}}) {
        const auto [scheme, rest] = UrlInputField::splitUrl(QString::fromUtf8(c.in));
        EXPECT_EQ(scheme, QString::fromUtf8(c.scheme)) << c.in;
        EXPECT_EQ(rest, QString::fromUtf8(c.rest)) << c.in;
    }
    struct Local {
        const char* host;
        bool local;
    };
    for (const Local& c : {Local{"localhost:11434", true}, Local{"LOCALHOST/x", true}, Local{"127.0.0.1", true}, Local{"::1", true},
                           Local{"::1:8080", true}, Local{"::1/dav", true}, Local{"[::1]:8080", true}, Local{"[localhost]", true},
                           Local{"[nas]:80", false}, Local{"127.0.0.2", true}, Local{"127.8.9.10:8080/dav", true},
                           Local{"127.0.0.1.example.org/dav", false}, Local{"128.0.0.1", false}, Local{"[::2]:80", false},
                           Local{"0.0.0.0", false}, Local{"192.168.1.10", false},
                           Local{"mylocalhost", false}, Local{"localhost.evil.com", false}, Local{"", false}}) {
        EXPECT_EQ(UrlInputField::isLocalhostHost(QString::fromUtf8(c.host)), c.local) << c.host;
    }
    struct Valid {
        const char* url;
        bool valid;
    };
    for (const Valid& c : {Valid{"", true}, Valid{"https://server:8443/path", true}, Valid{"https://:8080", false},
                           Valid{"https://", false}, Valid{"nas/dav", false}, Valid{"http://[::1]:8080/x", true}}) {
        EXPECT_EQ(UrlInputField::isValidFullUrl(QString::fromUtf8(c.url)), c.valid) << c.url;
    }
    EXPECT_EQ(UrlInputField::stripTrailingSlashes(QStringLiteral("a/b//")), QStringLiteral("a/b"));
    EXPECT_EQ(UrlInputField::stripTrailingSlashes(QStringLiteral("/")), QString());
}

TEST_F(UrlFieldTest, LoadedAddressShowsNoWarningAndLosesItsSlashesOnLeaving) {
    UrlInputField f(QStringLiteral("URL"), QStringLiteral("HTTP://Nas/dav/"));
    QSignalSpy spy(&f, &UrlInputField::urlChanged);
    EXPECT_EQ(f.scheme(), QStringLiteral("http"));
    EXPECT_EQ(f.visibleText(), QStringLiteral("Nas/dav/"));
    EXPECT_TRUE(f.message().isEmpty());
    EXPECT_EQ(spy.count(), 0);  // loading reports nothing
    enterAndLeave(f);
    EXPECT_EQ(f.visibleText(), QStringLiteral("Nas/dav"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("http://Nas/dav"));
    EXPECT_FALSE(f.showsWarning());
}

TEST_F(UrlFieldTest, PastedSchemesMoveIntoThePrefixAndArmTheWarningOnlyForOtherMachines) {
    struct Paste {
        const char* text;
        const char* scheme;
        const char* visible;
        bool warning;
    };
    for (const Paste& c : {Paste{"https://server:8443/path", "https", "server:8443/path", false},
                           Paste{"http://localhost:11434", "http", "localhost:11434", false},
                           Paste{"http://192.168.1.20/dav", "http", "192.168.1.20/dav", true},
                           Paste{"http://127.4.5.6:8080/dav", "http", "127.4.5.6:8080/dav", false},
                           Paste{"ftp://files", "https", "ftp://files", false}}) {
        UrlInputField f(QStringLiteral("URL"));
        QSignalSpy spy(&f, &UrlInputField::urlChanged);
        f.lineEdit()->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(f.scheme(), QString::fromUtf8(c.scheme)) << c.text;
        EXPECT_EQ(f.visibleText(), QString::fromUtf8(c.visible)) << c.text;
        EXPECT_EQ(f.showsWarning(), c.warning) << c.text;
        ASSERT_GE(spy.count(), 1);
        EXPECT_EQ(spy.last().at(0).toString(), QString::fromUtf8(c.scheme) + QStringLiteral("://") + QString::fromUtf8(c.visible));
    }
}

TEST_F(UrlFieldTest, MenuChoiceArmsTheWarningOnceAndEditsOnlyHideOrShowIt) {
    UrlInputField local(QStringLiteral("URL"), QStringLiteral("[::1]:8080"));
    local.chooseScheme(QStringLiteral("http"));
    EXPECT_FALSE(local.showsWarning());
    local.lineEdit()->setText(QStringLiteral("nas.example.com"));
    EXPECT_FALSE(local.showsWarning());  // never armed

    UrlInputField remote(QStringLiteral("URL"), QStringLiteral("nas.example.com/dav"));
    QSignalSpy spy(&remote, &UrlInputField::urlChanged);
    remote.chooseScheme(QStringLiteral("http"));
    EXPECT_TRUE(remote.showsWarning());
    EXPECT_EQ(remote.message(), QStringLiteral("Unencrypted protocol; use only on local or trusted networks"));
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("http://nas.example.com/dav"));
    remote.lineEdit()->setText(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(remote.showsWarning());
    EXPECT_EQ(remote.scheme(), QStringLiteral("http"));
    remote.lineEdit()->setText(QStringLiteral("nas.example.com"));
    EXPECT_TRUE(remote.showsWarning());
    const int before = spy.count();
    remote.chooseScheme(QStringLiteral("http"));  // the current scheme: nothing
    EXPECT_EQ(spy.count(), before);
}

TEST_F(UrlFieldTest, CheckRunsOnLeavingAndTypingClearsItUntilTheNextLeave) {
    UrlInputField f(QStringLiteral("URL"));
    QSignalSpy spy(&f, &UrlInputField::urlChanged);
    enterAndLeave(f);
    EXPECT_TRUE(f.message().isEmpty());  // empty: never invalid
    EXPECT_EQ(spy.last().at(0).toString(), QString());
    f.lineEdit()->setText(QStringLiteral("   "));
    enterAndLeave(f);
    EXPECT_TRUE(f.message().isEmpty());
    EXPECT_EQ(spy.last().at(0).toString(), QStringLiteral("https://   "));
    f.lineEdit()->setText(QStringLiteral(":8080"));
    EXPECT_TRUE(f.message().isEmpty());  // not checked while typing
    enterAndLeave(f);
    EXPECT_EQ(f.message(), QStringLiteral("Invalid URL format"));
    f.lineEdit()->setText(QStringLiteral(":8080x"));
    EXPECT_TRUE(f.message().isEmpty());
    f.lineEdit()->setText(QStringLiteral("h:8080x"));
    EXPECT_TRUE(f.message().isEmpty());
}

TEST_F(UrlFieldTest, OwnerValuesReloadSilentlyAndTheSameValueChangesNothing) {
    UrlInputField f(QStringLiteral("URL"), QStringLiteral("https://a.example/dav"));
    f.chooseScheme(QStringLiteral("http"));
    ASSERT_TRUE(f.showsWarning());
    QSignalSpy spy(&f, &UrlInputField::urlChanged);
    f.setUrl(QStringLiteral("http://a.example/dav"));  // what the field already holds
    EXPECT_TRUE(f.showsWarning());
    EXPECT_EQ(spy.count(), 0);
    f.setUrl(QStringLiteral("http://b.example"));
    EXPECT_EQ(f.visibleText(), QStringLiteral("b.example"));
    EXPECT_FALSE(f.showsWarning());  // an owner's address is never warned about until the user chooses
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(UrlFieldTest, ControlsAreNamedInBothLanguages) {
    for (const char* lang : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(lang)));
        UrlInputField f(QStringLiteral("URL"));
        EXPECT_EQ(f.lineEdit()->accessibleName(), QStringLiteral("URL"));
        EXPECT_EQ(f.schemeButton()->accessibleName(),
                  QString::fromLatin1(lang) == QLatin1String("en") ? QStringLiteral("Switch protocol") : QStringLiteral("切换协议"));
    }
    S::load(QLocale(QStringLiteral("en")));
}

}  // namespace

namespace {
double luminanceOf(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double ratioOf(QRgb a, QRgb b) {
    const double la = luminanceOf(a), lb = luminanceOf(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

// The "https://" before the address reads at 4.5:1 or more on its ground, in a light and in a
// dark palette (and after a switch between them), measured on the drawn pixels.
TEST_F(UrlFieldTest, TheSchemePrefixReadsInBothThemes) {
    UrlInputField f(QStringLiteral("Server"), QStringLiteral("https://dav.example.org"), QString());
    f.resize(360, f.sizeHint().height());
    for (const bool dark : {false, true, false}) {
        QPalette p;
        p.setColor(QPalette::Window, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFA, 0xFA, 0xFA));
        p.setColor(QPalette::WindowText, dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1C, 0x1B, 0x1F));
        p.setColor(QPalette::Base, dark ? QColor(0x25, 0x25, 0x25) : Qt::white);
        p.setColor(QPalette::Text, dark ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x1C, 0x1B, 0x1F));
        p.setColor(QPalette::Mid, dark ? QColor(0x30, 0x30, 0x30) : QColor(0xE0, 0xE0, 0xE0));
        f.setPalette(p);
        f.setAutoFillBackground(true);
        QApplication::processEvents();
        QLabel* prefix = nullptr;
        for (QLabel* l : f.findChildren<QLabel*>())
            if (l->text() == QStringLiteral("https://")) prefix = l;
        ASSERT_NE(prefix, nullptr);
        const QImage shot = f.grab().toImage();
        const QRect r(prefix->mapTo(&f, QPoint(0, 0)), prefix->size());
        const QRgb ground = p.color(QPalette::Window).rgb();
        double best = 1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) best = std::max(best, ratioOf(shot.pixel(x, y), ground));
        EXPECT_GE(best, 4.5) << (dark ? "dark" : "light");
    }
}
