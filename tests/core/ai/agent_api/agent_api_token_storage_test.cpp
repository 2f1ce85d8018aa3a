// The Agent API token: its form, and which token migrateOrGenerate serves with from the real
// credential store (a private keyring) and the settings' legacy copy.

#include "core/ai/agent_api/agent_api_token_storage.h"

#include "config/app_settings.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class TokenStorageTest : public ::testing::Test {
protected:
    void TearDown() override {
        try {
            run(store_.remove(AgentApiTokenStorage::entry()));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    CredentialStore store_{QStringLiteral("skerrow-notes-test-") + uuidV4()};
};

}  // namespace

TEST(AgentApiToken, Is64LowerCaseHexCharactersAndNewEachTime) {
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    QSet<QString> seen;
    bool leadingZero = false;
    for (int i = 0; i < 200; ++i) {
        const QString token = AgentApiConfig::generateToken();
        ASSERT_TRUE(form.match(token).hasMatch()) << token.toStdString();
        // A byte below 16 keeps its "0": every pair is two characters, so one of 200 tokens has one.
        for (int p = 0; p < 64; p += 2) leadingZero |= token[p] == QLatin1Char('0');
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_TRUE(leadingZero);
}

TEST_F(TokenStorageTest, ServesTheStoredTokenElseTheLegacyOneElseANewOne) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString legacy;
        std::optional<QString> expected;  // none: a new token
    };
    const QString a = QString(64, QLatin1Char('a'));
    const QString b = QString(64, QLatin1Char('b'));
    const Case cases[] = {
        {"nothing anywhere", std::nullopt, QString(), std::nullopt},
        {"legacy only", std::nullopt, a, a},
        {"stored wins over legacy", b, a, b},
        {"stored only", b, QString(), b},
        {"an empty stored text counts as none", QString(), a, a},
    };
    for (const Case& c : cases) {
        run(store_.remove(AgentApiTokenStorage::entry()));
        if (c.stored) run(store_.write(AgentApiTokenStorage::entry(), *c.stored));
        AppSettings settings;
        settings.aiAgentApiToken = c.legacy;
        const QString token = run(AgentApiTokenStorage::migrateOrGenerate(store_, settings));
        if (c.expected)
            EXPECT_EQ(token, *c.expected) << c.name;
        else
            EXPECT_EQ(token.size(), 64) << c.name;
        EXPECT_EQ(settings.aiAgentApiToken, token) << c.name;
        EXPECT_EQ(run(AgentApiTokenStorage::read(store_)), std::optional<QString>(token)) << c.name;
    }
}
