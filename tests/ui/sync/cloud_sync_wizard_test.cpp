// The cloud sync wizard driven offscreen by keys against the real Apache on loopback (and its
// TLS kind for the certificate question), in English and Chinese.

#include "../../support/quiet_dialogs.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "ui/sync/cloud_sync_wizard.h"
#include "webdav_servers.h"
#include "widgets/url_input_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace skerrow::test {
namespace {

constexpr int kWait = 60000;  // only catches a hang

using Model = CloudSyncWizardModel;

// Answers the certificate question as scripted and keeps what it was asked.
class TrustDialogs : public QuietDialogs {
public:
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked.push_back(q);
        co_return yes;
    }
    bool yes = false;
    QList<Question> asked;
};

// A collection holding an encrypted and an open vault under its "FernVaults".
struct Server {
    DavCollection c;
    const DavServer& s;
    explicit Server(DavKind kind = DavKind::apache) : c(davCollection(kind)), s(davServer(kind)) {
        writeFile(c.folder + QStringLiteral("/FernVaults/v-enc/index.json"), "{}");
        writeFile(c.folder + QStringLiteral("/FernVaults/v-enc/mk.json"), "{}");
        writeFile(c.folder + QStringLiteral("/FernVaults/v-open/index.json"), "{}");
    }
};

class CloudSyncWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&dialogs_);
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
    }
    void TearDown() override {
        delete wizard_;
        DialogService::install(nullptr);
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
    }

    CloudSyncWizard& open(Model::Options options = {}) {
        if (options.baseDir.isEmpty()) options.baseDir = base_.path();
        wizard_ = new CloudSyncWizard(std::move(options));
        wizard_->resize(500, 560);
        wizard_->show();
        wizard_->activateWindow();
        EXPECT_TRUE(settle([this] { return QApplication::activeWindow() == wizard_; }, kWait));
        return *wizard_;
    }
    // Keys go where the focus is, as a user's would.
    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (!target || (target != wizard_ && !wizard_->isAncestorOf(target))) target = wizard_;
        QTest::keyClick(target, key);
    }
    void typeInto(QLineEdit* field, const QString& text) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, text);
    }
    // Step 1 filled by keys and tested with Enter.
    void connect(const Server& srv, const QString& davPassword) {
        typeInto(wizard_->urlField()->lineEdit(), srv.c.url);
        typeInto(wizard_->userEdit(), QStringLiteral(" ") + srv.s.user + QStringLiteral(" "));
        typeInto(wizard_->passwordEdit(), davPassword);
        press(Qt::Key_Return);
        EXPECT_TRUE(settle([this] { return !wizard_->model().testing(); }, kWait));
    }
    int tileNamed(const QString& id) const {
        for (int i = 0; i < wizard_->tiles().size(); ++i)
            if (wizard_->tiles()[i]->accessibleName().startsWith(id)) return i;
        return -1;
    }

    TrustDialogs dialogs_;
    QTemporaryDir base_;
    QPointer<CloudSyncWizard> wizard_;
};

TEST_F(CloudSyncWizardTest, TheKeyboardWalksTheThreeStepsInBothLanguages) {
    for (const bool chinese : {false, true}) {
        if (chinese)
            S::setCurrent(std::make_unique<AppLocalizationsZh>());
        else
            S::setCurrent(std::make_unique<AppLocalizationsEn>());
        const AppLocalizations& t = S::current();
        Server srv;
        CloudSyncWizard& w = open();
        EXPECT_EQ(w.badge()->accessibleName(), t.wizard_step_of(1, 3));
        EXPECT_EQ(w.leftButton()->accessibleName(), t.qt_btn_cancel());
        EXPECT_EQ(w.rightButton()->accessibleName(), t.sync_test_connection());
        EXPECT_EQ(w.urlField()->lineEdit()->accessibleName(), t.settings_webdav_url());
        EXPECT_EQ(w.userEdit()->accessibleName(), t.settings_username());
        EXPECT_EQ(w.passwordEdit()->accessibleName(), t.settings_pwd());
        EXPECT_EQ(w.skipCertBox()->accessibleName(), t.sync_skip_cert());
        EXPECT_EQ(w.eyeButton()->accessibleName(), t.tooltip_show_password());

        // A password with blanks around it is kept as typed; the user is trimmed.
        connect(srv, srv.s.password);
        ASSERT_EQ(w.model().step(), Model::vaultChoice) << w.errorLabel()->text().toStdString();
        EXPECT_EQ(w.badge()->accessibleName(), t.wizard_step_of(2, 3));
        EXPECT_EQ(w.leftButton()->accessibleName(), t.wizard_back());
        EXPECT_EQ(w.rightButton()->accessibleName(), t.wizard_next());
        EXPECT_FALSE(w.rightButton()->isEnabled());
        EXPECT_EQ(w.vaultPanel(), 2);
        ASSERT_EQ(w.tiles().size(), 2);
        const int enc = tileNamed(QStringLiteral("v-enc"));
        ASSERT_GE(enc, 0);
        EXPECT_EQ(w.tiles()[enc]->accessibleName(), QStringLiteral("v-enc, ") + t.wizard_encrypted());

        // The first arrow takes the tile in view; the next ones move the choice.
        ASSERT_EQ(QApplication::focusWidget(), w.tiles()[0]);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        press(Qt::Key_Down);
        ASSERT_TRUE(w.model().selectedVault().has_value());
        EXPECT_EQ(w.model().selectedVault()->vaultId, w.model().vaults()->at(1).vaultId);
        EXPECT_EQ(QApplication::focusWidget(), w.tiles()[1]);
        EXPECT_TRUE(w.tiles()[1]->accessibleName().endsWith(t.wizard_tile_selected()));
        press(Qt::Key_Up);
        EXPECT_EQ(w.model().selectedVault()->vaultId, w.model().vaults()->at(0).vaultId);
        if (w.model().selectedVault()->vaultId != QStringLiteral("v-enc")) press(Qt::Key_Down);
        ASSERT_EQ(w.model().selectedVault()->vaultId, QStringLiteral("v-enc"));
        EXPECT_TRUE(w.rightButton()->isEnabled());

        press(Qt::Key_Return);
        ASSERT_EQ(w.model().step(), Model::localFolder);
        EXPECT_EQ(w.badge()->accessibleName(), t.wizard_step_of(3, 3));
        EXPECT_EQ(w.rightButton()->accessibleName(), t.wizard_start_sync());
        EXPECT_EQ(w.banner()->accessibleName(), t.wizard_sync_to_local(QStringLiteral("v-enc")));
        EXPECT_EQ(w.pathEdit()->text(), QDir(base_.path()).filePath(QStringLiteral("v-enc")));
        EXPECT_EQ(QApplication::focusWidget(), w.pathEdit());
        EXPECT_EQ(w.browseButton()->accessibleName(), t.settings_select_dir());

        press(Qt::Key_Return);
        ASSERT_TRUE(w.isFinished());
        ASSERT_TRUE(w.result().has_value());
        const CloudSyncWizardResult& r = *w.result();
        EXPECT_EQ(r.provider, Model::kWebDav);
        // The field drops the trailing "/" as it loses focus; the link adds it back.
        EXPECT_EQ(r.url, srv.c.url.chopped(1));
        EXPECT_EQ(r.username, srv.s.user);
        EXPECT_EQ(r.password, srv.s.password);
        EXPECT_EQ(r.vault.vaultId, QStringLiteral("v-enc"));
        EXPECT_EQ(r.localPath, QDir(base_.path()).filePath(QStringLiteral("v-enc")));
        EXPECT_FALSE(r.skipCertVerification);
        EXPECT_EQ(w.model().openClients(), 0);
        delete wizard_;
    }
}

TEST_F(CloudSyncWizardTest, EscapeRunsTheLeftButtonBackThroughTheStepsKeepingWhatWasChosen) {
    Server srv;
    CloudSyncWizard& w = open();
    connect(srv, srv.s.password);
    ASSERT_EQ(w.model().step(), Model::vaultChoice);
    press(Qt::Key_Down);
    const QString chosen = w.model().selectedVault()->vaultId;
    press(Qt::Key_Return);
    ASSERT_EQ(w.model().step(), Model::localFolder);
    press(Qt::Key_Escape);
    EXPECT_EQ(w.model().step(), Model::vaultChoice);
    EXPECT_EQ(w.model().selectedVault()->vaultId, chosen);
    press(Qt::Key_Escape);
    EXPECT_EQ(w.model().step(), Model::credentials);
    EXPECT_EQ(w.urlField()->url(), srv.c.url.chopped(1));
    EXPECT_EQ(w.passwordEdit()->text(), srv.s.password);
    // A failed test shows its message under the fields and stays at step 1.
    w.passwordEdit()->clear();
    typeInto(w.passwordEdit(), QStringLiteral("not it"));
    press(Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return !w.model().testing(); }, kWait));
    EXPECT_EQ(w.model().step(), Model::credentials);
    EXPECT_TRUE(w.errorLabel()->isVisibleTo(&w));
    EXPECT_EQ(w.errorLabel()->accessibleName(), S::current().wizard_auth_failed());
    press(Qt::Key_Escape);
    EXPECT_TRUE(w.isFinished());
    EXPECT_FALSE(w.result().has_value());
}

TEST_F(CloudSyncWizardTest, AnHttpAddressOfAnotherMachineIsWarnedAbout) {
    const struct {
        const char* typed;
        bool warned;
    } cases[] = {
        {"http://192.0.2.7/dav/", true},
        {"http://127.0.0.1:8080/dav/", false},
        {"https://192.0.2.7/dav/", false},
        {"192.0.2.7/dav/", false},  // the field's own scheme is https
    };
    for (const auto& c : cases) {
        CloudSyncWizard& w = open();
        typeInto(w.urlField()->lineEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(w.httpWarningLabel()->isVisibleTo(&w), c.warned) << c.typed;
        EXPECT_EQ(w.httpWarningLabel()->accessibleName(), S::current().sync_http_warning());
        delete wizard_;
    }
}

TEST_F(CloudSyncWizardTest, AStoredAccountOpensAtTheListWhichLoadsOnlyWithItsPassword) {
    Server srv;
    Model::Options o;
    o.skipCredentials = true;
    o.webdavUrl = srv.c.url;
    o.webdavUser = srv.s.user;
    o.initialPassword = srv.s.password;
    CloudSyncWizard& w = open(o);
    ASSERT_TRUE(settle([&] { return w.vaultPanel() == 2; }, kWait));
    EXPECT_EQ(w.tiles().size(), 2);
    EXPECT_EQ(w.leftButton()->accessibleName(), S::current().qt_btn_cancel());
    press(Qt::Key_Escape);
    EXPECT_TRUE(w.isFinished());
    EXPECT_FALSE(w.result().has_value());
    delete wizard_;

    o.initialPassword = QString();
    CloudSyncWizard& empty = open(o);
    drain();
    EXPECT_EQ(empty.vaultPanel(), 3);
    empty.findChild<QPushButton*>(QStringLiteral("wizardEmptyRetry"))->click();
    EXPECT_FALSE(empty.model().loadingVaults());
    EXPECT_EQ(empty.vaultPanel(), 3);
}

TEST_F(CloudSyncWizardTest, AnUntrustedCertificateIsPutToTheUserWithItsDigestAndOnlyThatOneIsPinned) {
    Server srv(DavKind::apacheTls);
    QString colons;
    for (qsizetype i = 0; i < srv.s.sha256.size(); i += 2)
        colons += (i ? QStringLiteral(":") : QString()) + srv.s.sha256.mid(i, 2).toUpper();
    {
        // Checks on: no question, the handshake's refusal.
        CloudSyncWizard& w = open();
        connect(srv, srv.s.password);
        EXPECT_EQ(w.model().step(), Model::credentials);
        EXPECT_TRUE(dialogs_.asked.isEmpty());
        EXPECT_TRUE(w.errorLabel()->isVisibleTo(&w));
        delete wizard_;
    }
    for (const bool trusted : {false, true}) {
        dialogs_.asked.clear();
        dialogs_.yes = trusted;
        CloudSyncWizard& w = open();
        w.skipCertBox()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.skipCertBox(), Qt::Key_Space);
        ASSERT_TRUE(w.model().skipCertVerification());
        connect(srv, srv.s.password);
        ASSERT_EQ(dialogs_.asked.size(), 1);
        const QString digest = dialogs_.asked[0].text;
        EXPECT_TRUE(digest.contains(colons.left(47))) << digest.toStdString();
        EXPECT_TRUE(digest.contains(colons.mid(48))) << digest.toStdString();
        if (!trusted) {
            EXPECT_EQ(w.model().step(), Model::credentials);
            EXPECT_EQ(w.errorLabel()->accessibleName(), S::current().sync_test_cert_refused());
            delete wizard_;
            continue;
        }
        ASSERT_EQ(w.model().step(), Model::vaultChoice);
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
        ASSERT_TRUE(w.result().has_value());
        EXPECT_TRUE(w.result()->skipCertVerification);
        EXPECT_EQ(w.result()->pinnedSha256, colons);
    }
}

TEST_F(CloudSyncWizardTest, AFolderInsideAVaultKeepsTheLastStepOpenWithItsReason) {
    Server srv;
    const QString vault = base_.filePath(QStringLiteral("Existing"));
    writeFile(vault + QStringLiteral("/mk.json"), R"({"salt":"c2FsdA==","iter":1000})");
    CloudSyncWizard& w = open();
    connect(srv, srv.s.password);
    ASSERT_EQ(w.model().step(), Model::vaultChoice);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_EQ(w.model().step(), Model::localFolder);
    w.pathEdit()->selectAll();
    QTest::keyClicks(w.pathEdit(), vault + QStringLiteral("/inner"));
    EXPECT_TRUE(w.pathErrorLabel()->isVisibleTo(&w));
    EXPECT_EQ(w.pathErrorLabel()->text(), w.model().pathError().value_or(QString()));
    EXPECT_FALSE(w.pathErrorLabel()->text().isEmpty());
    press(Qt::Key_Return);
    EXPECT_FALSE(w.isFinished());
    EXPECT_EQ(w.model().step(), Model::localFolder);
}

}  // namespace
}  // namespace skerrow::test
