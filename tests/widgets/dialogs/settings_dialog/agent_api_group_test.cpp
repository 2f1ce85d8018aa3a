// The settings' Agent API group offscreen: what shows with the server off and on, consent asked
// once, the port field's accepted texts and the restart hint, Regenerate and Restart against a
// real server and credential store (a taken port makes the restart fail), and the activity list.

#include "widgets/dialogs/settings_dialog/agent_api_group.h"
#include "config/s.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/agent_api_server_identity.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "platform/credential_store.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/ai_data_flow_consent_dialog.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include "gtest_qtry.h"

using namespace skerrow;
using namespace skerrow::ai_settings;

namespace {

// The host's side: a real server, restarted with the owner's settings and the stored token.
class ServerLink final : public AgentApiSettingsLink {
public:
    ServerLink(AgentApiServer& server, CredentialStore& store, std::function<AppSettings()> settings)
        : server_(server), store_(store), settings_(std::move(settings)) {}
    QCoro::Task<void> restart() override {
        server_.stop();
        const AppSettings s = settings_();
        AgentApiConfig config;
        config.port = int(s.aiAgentApiPort);
        config.token = s.aiAgentApiToken;
        config.allowRemote = s.aiAgentApiAllowRemote;
        if (config.allowRemote) {
            AgentApiTlsIdentity identity = co_await AgentApiTlsIdentity::loadOrCreate(store_);
            fingerprint_ = identity.fingerprint;
            server_.setTlsIdentity(identity.tls);
            server_.setLanAddresses([] { return QList<IpAddress>{IpAddress::fromString(u"127.0.0.2")}; });
        }
        server_.start(config);
    }
    QString tlsFingerprint() const override { return fingerprint_; }
    QCoro::Task<void> loadTlsIdentity() override {
        AgentApiTlsIdentity identity = co_await AgentApiTlsIdentity::loadOrCreate(store_);
        fingerprint_ = identity.fingerprint;
    }
    QCoro::Task<void> storeToken(QString token) override { co_await AgentApiTokenStorage::write(store_, token); }
    QList<AuditLogEntry> activity() const override { return server_.audit().entries(); }

private:
    AgentApiServer& server_;
    CredentialStore& store_;
    std::function<AppSettings()> settings_;
    QString fingerprint_;
};

class AgentApiGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        window.resize(900, 700);
        window.show();
        settings = AppSettings().copyWith({.aiEnabled = true});
    }
    void TearDown() override {
        if (overlay) delete overlay.data();
        try {
            test::run(store.remove(AgentApiTokenStorage::entry()));
            test::run(store.remove(AgentApiTlsIdentity::entry()));
        } catch (...) {
        }
    }
    SettingsDialog* open() {
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) { settings = settings.copyWith(p); };
        in.initialSection = QStringLiteral("aiSettings");
        in.vaultDir = QStringLiteral("/home/u/Vaults/Work");
        in.agentApi = std::make_shared<ServerLink>(server, store, [this] { return settings; });
        overlay = SettingsDialog::show(&window, std::move(in));
        settle();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    template <typename W>
    W* byId(const QString& id) const {
        for (W* w : window.findChildren<W*>(id))
            if (!w->property("dying").toBool() && w->isVisibleTo(&window)) return w;
        return nullptr;
    }
    QString status() const {
        auto* l = byId<QLabel>(QStringLiteral("agentApiStatus"));
        return l ? l->text() : QStringLiteral("<none>");
    }

    QWidget window;
    QPointer<ModalOverlay> overlay;
    AppSettings settings;
    AgentApiServer server;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
};

}  // namespace

TEST_F(AgentApiGroupTest, OffShowsTheSwitchAloneAndAIOffShowsNoGroup) {
    open();
    ASSERT_TRUE(byId<QCheckBox>(QStringLiteral("agentApiServerSwitch")));
    EXPECT_FALSE(byId<QLineEdit>(QStringLiteral("agentApiPort")));
    EXPECT_FALSE(byId<QCheckBox>(QStringLiteral("agentApiPause")));
    delete overlay.data();
    settings = settings.copyWith({.aiEnabled = false});
    open();
    EXPECT_FALSE(byId<QCheckBox>(QStringLiteral("agentApiServerSwitch")));
}

TEST_F(AgentApiGroupTest, TheSwitchAsksForConsentOnceAndCancelLeavesItOff) {
    open();
    byId<QCheckBox>(QStringLiteral("agentApiServerSwitch"))->click();
    AiDataFlowConsentDialog* consent = nullptr;
    QTRY_VERIFY((consent = window.findChild<AiDataFlowConsentDialog*>()) != nullptr);
    auto* enable = consent->findChild<QPushButton*>(QStringLiteral("consentEnable"));
    auto* understood = consent->findChild<QCheckBox*>(QStringLiteral("consentUnderstood"));
    EXPECT_FALSE(enable->isEnabled());
    understood->click();
    understood->click();
    EXPECT_FALSE(enable->isEnabled());
    consent->findChild<QPushButton*>(QStringLiteral("consentCancel"))->click();
    QTRY_VERIFY(window.findChild<AiDataFlowConsentDialog*>() == nullptr);
    settle();
    EXPECT_FALSE(settings.aiAgentApiEnabled);
    EXPECT_FALSE(settings.aiAgentApiConsentGiven);
    EXPECT_FALSE(byId<QCheckBox>(QStringLiteral("agentApiServerSwitch"))->isChecked());

    byId<QCheckBox>(QStringLiteral("agentApiServerSwitch"))->click();
    QTRY_VERIFY((consent = window.findChild<AiDataFlowConsentDialog*>()) != nullptr);
    consent->findChild<QCheckBox*>(QStringLiteral("consentUnderstood"))->click();
    consent->findChild<QPushButton*>(QStringLiteral("consentEnable"))->click();
    QTRY_VERIFY(settings.aiAgentApiEnabled);
    EXPECT_TRUE(settings.aiAgentApiConsentGiven);
    // Off and on again: no second question.
    QTRY_VERIFY(byId<QCheckBox>(QStringLiteral("agentApiServerSwitch")) != nullptr);
    byId<QCheckBox>(QStringLiteral("agentApiServerSwitch"))->click();
    settle();
    EXPECT_FALSE(settings.aiAgentApiEnabled);
    byId<QCheckBox>(QStringLiteral("agentApiServerSwitch"))->click();
    settle();
    EXPECT_TRUE(settings.aiAgentApiEnabled);
    EXPECT_EQ(window.findChild<AiDataFlowConsentDialog*>(), nullptr);
}

TEST_F(AgentApiGroupTest, ThePortTakesWholeNumbersInRangeAndTheHintFollowsTheAppliedPort) {
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiConsentGiven = true});
    open();
    QLineEdit* port = byId<QLineEdit>(QStringLiteral("agentApiPort"));
    ASSERT_TRUE(port);
    struct Case {
        QString text;
        qint64 stored;
        bool hint;
    };
    const QString hint = QStringLiteral("restart server to apply");
    const Case cases[] = {
        {QStringLiteral("8080"), 8080, true},  {QStringLiteral(" 8081 "), 8081, true},
        {QStringLiteral("0"), 8081, true},     {QStringLiteral("65536"), 8081, true},
        {QStringLiteral("80a"), 8081, true},   {QString(), 8081, true},
        {QStringLiteral("9721"), 9721, false}, {QStringLiteral("65535"), 65535, true},
    };
    for (const Case& c : cases) {
        // Pasted over the whole field: one edit (typed, each keystroke would apply on its way).
        port->selectAll();
        if (c.text.isEmpty())
            QTest::keyClick(port, Qt::Key_Backspace);
        else
            port->insert(c.text);
        settle();
        EXPECT_EQ(settings.aiAgentApiPort, c.stored) << c.text.toStdString();
        EXPECT_EQ(status().contains(hint), c.hint) << c.text.toStdString() << " " << status().toStdString();
    }
}

TEST_F(AgentApiGroupTest, RestartOnATakenPortShowsTheReasonAndRegenerateServesTheNewToken) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    settings = settings.copyWith(
        {.aiAgentApiEnabled = true, .aiAgentApiPort = taken.serverPort(), .aiAgentApiConsentGiven = true});
    open();
    byId<QPushButton>(QStringLiteral("agentApiRestart"))->click();
    QTRY_VERIFY(status().startsWith(QStringLiteral("⚠ restart: Cannot listen on 127.0.0.1:")));
    EXPECT_LE(status().size(), 2 + 9 + 80);
    EXPECT_FALSE(server.isRunning());

    taken.close();
    byId<QToolButton>(QStringLiteral("agentApiRegenerate"))->click();
    QTRY_VERIFY(server.isRunning());
    QTRY_VERIFY(status().isEmpty());
    const QString token = settings.aiAgentApiToken;
    EXPECT_EQ(token.size(), 64);
    EXPECT_EQ(server.config()->token, token);
    EXPECT_EQ(test::run(AgentApiTokenStorage::read(store)), std::optional<QString>(token));
    // Masked until revealed.
    EXPECT_EQ(byId<QLineEdit>(QStringLiteral("agentApiToken"))->text(), QString(16, QChar(0x2022)));
    byId<QToolButton>(QStringLiteral("agentApiReveal"))->click();
    settle();
    EXPECT_EQ(byId<QLineEdit>(QStringLiteral("agentApiToken"))->text(), token);
}

// The fingerprint shows as soon as LAN access is switched on, read from the credential store
// when an identity is kept there and made and stored there when not; the restart serves it.
TEST_F(AgentApiGroupTest, TheLanSwitchShowsTheCertificatesFingerprintAtOnce) {
    for (const bool storedBefore : {false, true}) {
        SCOPED_TRACE(storedBefore ? "an identity in the store" : "none in the store");
        server.stop();
        if (overlay) delete overlay.data();
        test::run(store.remove(AgentApiTlsIdentity::entry()));
        QString before;
        if (storedBefore) before = test::run(AgentApiTlsIdentity::loadOrCreate(store)).fingerprint;
        settings = AppSettings().copyWith(
            {.aiEnabled = true, .aiAgentApiEnabled = true, .aiAgentApiPort = 0, .aiAgentApiConsentGiven = true});
        open();
        EXPECT_FALSE(byId<QLineEdit>(QStringLiteral("agentApiFingerprint")));
        byId<QCheckBox>(QStringLiteral("agentApiLanSwitch"))->click();
        settle();
        EXPECT_TRUE(settings.aiAgentApiAllowRemote);
        ASSERT_TRUE(byId<QLineEdit>(QStringLiteral("agentApiFingerprint")));

        const auto shown = [this] {
            QLineEdit* field = byId<QLineEdit>(QStringLiteral("agentApiFingerprint"));
            return field ? field->text() : QStringLiteral("<no field>");
        };
        // No restart yet: the field fills from the store.
        QTRY_VERIFY(!shown().isEmpty());
        const std::optional<QString> stored = test::run(store.read(AgentApiTlsIdentity::entry()));
        ASSERT_TRUE(stored);
        const QString expected = AgentApiTlsIdentity::fromPem(stored->toLatin1()).fingerprint;
        QLineEdit* print = byId<QLineEdit>(QStringLiteral("agentApiFingerprint"));
        ASSERT_TRUE(print);
        EXPECT_EQ(print->text(), expected);
        EXPECT_EQ(print->accessibleDescription(), expected);
        EXPECT_EQ(expected.size(), 32 * 3 - 1);
        if (storedBefore) {
            EXPECT_EQ(expected, before) << "the kept identity was replaced";
        }
        EXPECT_FALSE(server.servesNetwork());

        byId<QPushButton>(QStringLiteral("agentApiRestart"))->click();
        QTRY_VERIFY(server.servesNetwork());
        QTRY_COMPARE(shown(), expected);
    }
}

TEST_F(AgentApiGroupTest, TheActivityListShowsTheNewest50AndThePausedBanner) {
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiConsentGiven = true, .aiAgentApiPaused = true});
    for (int i = 0; i < 60; ++i) {
        AuditLogEntry e;
        e.ts = QDateTime(QDate(2027, 1, 1), QTime(10, 0, i));
        e.method = QStringLiteral("GET");
        e.path = QStringLiteral("/notes/n%1").arg(i);
        e.status = i % 2 ? 200 : 403;
        server.audit().append(e);
    }
    open();
    EXPECT_TRUE(byId<QLabel>(QStringLiteral("agentApiPausedBanner")));
    byId<QToolButton>(QStringLiteral("agentApiActivity"))->click();
    settle();
    QList<QWidget*> rows;
    for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("agentApiActivityRow")))
        if (!w->property("dying").toBool()) rows << w;
    ASSERT_EQ(rows.size(), 50);
    EXPECT_EQ(rows.front()->accessibleName(), QStringLiteral("10:00:59 GET /notes/n59 200"));
    EXPECT_EQ(rows.back()->accessibleName(), QStringLiteral("10:00:10 GET /notes/n10 403"));
}

TEST(AgentApiGroupText, ErrorsAreCutAt80AndLongVaultPathsKeepTheirEnd) {
    EXPECT_EQ(truncateError(QString(80, QLatin1Char('e'))), QString(80, QLatin1Char('e')));
    EXPECT_EQ(truncateError(QString(81, QLatin1Char('e'))), QString(77, QLatin1Char('e')) + QStringLiteral("..."));
    const QString longPath = QStringLiteral("/") + QString(59, QLatin1Char('a')) + QStringLiteral("/Work");
    EXPECT_EQ(shortVaultPath(longPath), QStringLiteral("...") + longPath.right(57));
    EXPECT_EQ(shortVaultPath(QStringLiteral("/home/u/Work")), QStringLiteral("/home/u/Work"));
}
