#include "config/s.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/url_input_field.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

using namespace skerrow;

namespace {

const char* kWarningEn =
    "This address uses http: the password travels unencrypted. Use https unless the server is on this computer.";
const char* kWarningZh = "此地址使用 http：密码将以明文传输。除非服务器就在本机，请使用 https。";

class SyncHttpWarningTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
    }
    SettingsDialog* open(const QString& url) {
        settings.syncProvider = QStringLiteral("webdav");
        settings.webdavUrl = url;
        settings.webdavUser = QStringLiteral("ann");
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) { settings = settings.copyWith(p); };
        in.initialSection = QStringLiteral("sync");
        overlay = SettingsDialog::show(&window, std::move(in));
        QCoreApplication::processEvents();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    template <typename W>
    static W* live(SettingsDialog* d, const QString& name) {
        for (W* w : d->content()->findChildren<W*>(name))
            if (!w->property("dying").toBool()) return w;
        return nullptr;
    }
    // The warning as a reader meets it: shown, under its own name; empty when hidden.
    static QString shownWarning(SettingsDialog* d) {
        QLabel* w = live<QLabel>(d, QStringLiteral("syncHttpWarning"));
        return w && w->isVisibleTo(d->content()) ? w->accessibleName() : QString();
    }
    ScopedLocalization en{QStringLiteral("en")};
    QWidget window;
    QPointer<ModalOverlay> overlay;
    AppSettings settings;
};

TEST_F(SyncHttpWarningTest, StoredAddressDecidesTheWarningOnOpen) {
    struct Case {
        const char* url;
        bool warned;
    };
    const Case cases[] = {
        {"http://nas.example.org/dav/", true}, {"http://192.168.1.20:8080/dav", true},
        {"http://127.0.0.1:8080/dav/", false}, {"http://localhost/dav", false},
        {"http://[::1]:8080/dav", false},      {"https://nas.example.org/dav/", false},
    };
    for (const Case& c : cases) {
        SettingsDialog* d = open(QString::fromUtf8(c.url));
        ASSERT_TRUE(d) << c.url;
        EXPECT_EQ(shownWarning(d), c.warned ? QString::fromUtf8(kWarningEn) : QString()) << c.url;
        delete overlay.data();
        QCoreApplication::processEvents();
    }
}

TEST_F(SyncHttpWarningTest, FollowsTheTypedAddressAndStillKeepsIt) {
    SettingsDialog* d = open(QStringLiteral("https://nas.example.org/dav"));
    ASSERT_TRUE(d);
    auto* field = live<UrlInputField>(d, QStringLiteral("webdavUrl"));
    ASSERT_TRUE(field);
    EXPECT_EQ(shownWarning(d), QString());
    field->lineEdit()->setText(QStringLiteral("http://nas.example.org/dav"));
    EXPECT_EQ(shownWarning(d), QString::fromUtf8(kWarningEn));
    field->chooseScheme(QStringLiteral("https"));
    field->chooseScheme(QStringLiteral("http"));  // the menu's choice arms the field's own line
    EXPECT_EQ(shownWarning(d), QString::fromUtf8(kWarningEn));
    EXPECT_EQ(field->message(), QString()) << "one warning under the address, not two";
    // Allowed all the same: the address is taken as typed.
    EXPECT_EQ(settings.webdavUrl.value_or(QString()), QStringLiteral("http://nas.example.org/dav"));
    field->lineEdit()->setText(QStringLiteral("127.0.0.1:8080/dav"));
    EXPECT_EQ(field->url(), QStringLiteral("http://127.0.0.1:8080/dav"));
    EXPECT_EQ(shownWarning(d), QString());
    field->lineEdit()->setText(QStringLiteral("127.0.0.1.example.org/dav"));
    EXPECT_EQ(shownWarning(d), QString::fromUtf8(kWarningEn));
    field->chooseScheme(QStringLiteral("https"));
    EXPECT_EQ(shownWarning(d), QString());
    EXPECT_EQ(settings.webdavUrl.value_or(QString()), QStringLiteral("https://127.0.0.1.example.org/dav"));
}

TEST_F(SyncHttpWarningTest, ChineseText) {
    ScopedLocalization zh{QStringLiteral("zh")};
    SettingsDialog* d = open(QStringLiteral("http://nas.example.org/dav/"));
    ASSERT_TRUE(d);
    EXPECT_EQ(shownWarning(d), QString::fromUtf8(kWarningZh));
}

}  // namespace
