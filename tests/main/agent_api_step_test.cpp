// The Agent API step keeps the process's server in step with the settings: started with the
// stored token while AI and the Agent API are both on, restarted for a new port, stopped when
// either goes off; a restart on a taken port fails with the reason.

#include "main/agent_api_step.h"

#include "config/app_settings.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "core/ai/agent_api/agent_api_server_identity.h"
#include "core/ai/agent_api/agent_api_token_storage.h"
#include "platform/credential_store.h"
#include "raw_http_client.h"
#include "settle.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "widgets/dialogs/settings_dialog/agent_api_group.h"

#include <gtest/gtest.h>
#include <QTcpServer>

using namespace skerrow;
using test::run;
using test::settle;

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class AgentApiStepTest : public ::testing::Test {
protected:
    void TearDown() override {
        try {
            run(store.remove(AgentApiTokenStorage::entry()));
            run(store.remove(AgentApiTlsIdentity::entry()));
        } catch (...) {
        }
    }
    AppSettings settings = AppSettings().copyWith({.aiEnabled = true, .aiAgentApiPort = freePort()});
    AgentApiServer server;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    QStringList told;
    std::unique_ptr<AgentApiStep> step = [this] {
        // The LAN side on a loopback alias: no traffic leaves the machine.
        server.setLanAddresses([] { return QList<IpAddress>{IpAddress::fromString(u"127.0.0.2")}; });
        auto s = std::make_unique<AgentApiStep>(server, store, [this]() -> const AppSettings& { return settings; });
        s->setTokenInUse([this](const QString& token) { told << token; });
        return s;
    }();
};

}  // namespace

TEST_F(AgentApiStepTest, FollowsTheSettingsAndServesTheStoredToken) {
    step->applySettings();
    EXPECT_FALSE(server.isRunning());  // the Agent API itself is still off
    const QString stored = QString(64, QLatin1Char('5'));
    run(AgentApiTokenStorage::write(store, stored));
    settings = settings.copyWith({.aiAgentApiEnabled = true});
    step->applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning(); }));
    EXPECT_EQ(server.config()->token, stored);
    EXPECT_EQ(told, QStringList{stored});

    const quint16 other = freePort();
    settings = settings.copyWith({.aiAgentApiPort = other});
    step->applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning() && server.port() == other; }));

    settings = settings.copyWith({.aiEnabled = false});
    step->applySettings();
    EXPECT_FALSE(server.isRunning());
}

TEST_F(AgentApiStepTest, ARestartOnATakenPortFailsWithTheReason) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiPort = taken.serverPort()});
    try {
        run(step->restart());
        ADD_FAILURE() << "the restart on a taken port succeeded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(errorText(e).startsWith(QStringLiteral("Cannot listen on 127.0.0.1:"))) << e.what();
    }
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(step->lastError().isEmpty());
    taken.close();
    run(step->restart());
    EXPECT_TRUE(server.isRunning());
    EXPECT_TRUE(step->lastError().isEmpty());
}

TEST_F(AgentApiStepTest, BothStartPathsServeTheLanOverTlsWithTheStoredIdentity) {
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiAllowRemote = true});
    step->applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning(); }));
    EXPECT_TRUE(server.servesNetwork());
    const std::optional<QString> stored = run(store.read(AgentApiTlsIdentity::entry()));
    ASSERT_TRUE(stored);
    const QString fingerprint = AgentApiTlsIdentity::fromPem(stored->toLatin1()).fingerprint;
    EXPECT_EQ(step->tlsFingerprint(), fingerprint);
    EXPECT_EQ(step->settingsLink()->tlsFingerprint(), fingerprint);

    run(step->restart());
    EXPECT_TRUE(server.servesNetwork());
    // A new step, as at the next launch, serves the same certificate.
    server.stop();
    AgentApiStep next(server, store, [this]() -> const AppSettings& { return settings; });
    run(next.restart());
    EXPECT_TRUE(server.servesNetwork());
    EXPECT_EQ(next.tlsFingerprint(), fingerprint);
    EXPECT_EQ(run(store.read(AgentApiTlsIdentity::entry())), stored);

    settings = settings.copyWith({.aiAgentApiAllowRemote = false});
    next.applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning(); }));
    EXPECT_FALSE(server.servesNetwork());
}

TEST_F(AgentApiStepTest, AnUnreadableIdentityKeepsLoopbackServingAndTheRestartSaysWhy) {
    run(store.write(AgentApiTlsIdentity::entry(), QStringLiteral("damaged")));
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiAllowRemote = true});
    EXPECT_THROW(run(step->restart()), FormatError);
    EXPECT_TRUE(server.isRunning());
    EXPECT_FALSE(server.servesNetwork());
    EXPECT_FALSE(step->lastError().isEmpty());
    EXPECT_TRUE(step->tlsFingerprint().isEmpty());
    EXPECT_EQ(run(store.read(AgentApiTlsIdentity::entry())), QStringLiteral("damaged"));
}

// The store held an older token and the settings file another: the secrets, read after the
// start, move the file's into the store (the user's latest word) and the settings take it. The
// server kept accepting only the older one until the next launch; it now serves the store's at
// once, and the older is refused.
TEST_F(AgentApiStepTest, ATokenTheSettingsTakeAfterTheStartIsTheOneServed) {
    const QString older(64, QLatin1Char('a')), fromFile(64, QLatin1Char('b'));
    run(AgentApiTokenStorage::write(store, older));
    settings = settings.copyWith({.aiAgentApiEnabled = true, .aiAgentApiToken = fromFile});
    step->applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning(); }));
    EXPECT_EQ(server.config()->token, older);
    settings = settings.copyWith({.aiAgentApiToken = older});  // what the start told the settings

    run(AgentApiTokenStorage::write(store, fromFile));
    settings = settings.copyWith({.aiAgentApiToken = fromFile});
    step->applySettings();
    ASSERT_TRUE(settle([&] { return server.isRunning() && server.config()->token == fromFile; }));
    EXPECT_EQ(told.last(), fromFile);
    EXPECT_EQ(run(AgentApiTokenStorage::read(store)), fromFile);
    const auto statusWith = [&](const QString& token) {
        test::Client client(server.port());
        client.send("GET /api/v1/notes HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                    "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n");
        return client.answer().value_or(test::Answer{}).status;
    };
    EXPECT_EQ(statusWith(older), 401);
    EXPECT_NE(statusWith(fromFile), 401);

    // Settings that hold what the server serves start nothing again.
    const quint16 port = server.port();
    step->applySettings();
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.port(), port);
}
