#include "services/process/local_auth_service.h"

#include "platform/biometric_check.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace skerrow;

namespace {

// A check whose answers the test sets. It answers after a real timer turn, as
// the system's own check would.
class ScriptedCheck final : public BiometricCheck {
public:
    bool deviceSupported = false;
    bool canCheck = false;
    QList<BiometricKind> kinds;
    std::optional<QString> questionError;  // raised by canCheckBiometrics
    bool passes = false;
    std::optional<QString> authError;

    int questions = 0;
    int prompts = 0;
    QString lastReason;
    std::optional<BiometricPromptOptions> lastOptions;

    QCoro::Task<bool> isDeviceSupported() override {
        ++questions;
        co_await sleepFor(1);
        co_return deviceSupported;
    }
    QCoro::Task<bool> canCheckBiometrics() override {
        ++questions;
        co_await sleepFor(1);
        if (questionError) throw StateError(*questionError);
        co_return canCheck;
    }
    QCoro::Task<QList<BiometricKind>> enrolledBiometrics() override {
        ++questions;
        co_await sleepFor(1);
        co_return kinds;
    }
    QCoro::Task<bool> authenticate(QString reason, BiometricPromptOptions options) override {
        ++prompts;
        lastReason = reason;
        lastOptions = options;
        co_await sleepFor(1);
        if (authError) throw StateError(*authError);
        co_return passes;
    }
};

class LocalAuthServiceTest : public ::testing::Test {
protected:
    void SetUp() override { LocalAuthService::setCheck(&check); }
    void TearDown() override { LocalAuthService::setCheck(nullptr); }

    ScriptedCheck check;
    log::Capture logs;
};

TEST_F(LocalAuthServiceTest, AsksTheSystemOnceAndLogsTheAnswers) {
    check.canCheck = true;
    check.kinds = {BiometricKind::Fingerprint, BiometricKind::Face};
    EXPECT_TRUE(test::run(LocalAuthService::isSupported()));
    EXPECT_EQ(check.questions, 3);
    EXPECT_TRUE(logs.lines().contains(
        QStringLiteral("[LocalAuth] isSupported: devSupported=false, canCheck=true, biometrics=[fingerprint, face]")))
        << logs.lines().join(QLatin1Char('\n')).toStdString();

    // Hardware that goes away later does not change the first answer.
    check.canCheck = false;
    check.kinds.clear();
    EXPECT_TRUE(test::run(LocalAuthService::isSupported()));
    EXPECT_EQ(check.questions, 3);
}

TEST_F(LocalAuthServiceTest, SupportedWhenAnyAnswerIsPositive) {
    struct Case {
        bool device;
        bool canCheck;
        QList<BiometricKind> kinds;
        bool expected;
    };
    const Case cases[] = {
        {false, false, {}, false},
        {true, false, {}, true},
        {false, true, {}, true},
        {false, false, {BiometricKind::Iris}, true},
        {true, true, {BiometricKind::Face}, true},
    };
    for (const Case& c : cases) {
        ScriptedCheck fresh;
        fresh.deviceSupported = c.device;
        fresh.canCheck = c.canCheck;
        fresh.kinds = c.kinds;
        LocalAuthService::setCheck(&fresh);
        EXPECT_EQ(test::run(LocalAuthService::isSupported()), c.expected)
            << c.device << " " << c.canCheck << " " << c.kinds.size();
        LocalAuthService::setCheck(&check);
    }
    EXPECT_TRUE(logs.contains(QStringLiteral("[LocalAuth] isSupported: devSupported=false, canCheck=false, biometrics=[]")));
}

TEST_F(LocalAuthServiceTest, QuestionErrorGivesFalseOnceAndForAll) {
    check.deviceSupported = true;
    check.questionError = QStringLiteral("Hardware unavailable");
    EXPECT_FALSE(test::run(LocalAuthService::isSupported()));
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[LocalAuth] isSupported error: Hardware unavailable")));
    EXPECT_FALSE(logs.contains(QStringLiteral("isSupported: devSupported")));

    check.questionError.reset();
    const int asked = check.questions;
    EXPECT_FALSE(test::run(LocalAuthService::isSupported()));
    EXPECT_EQ(check.questions, asked);
}

TEST_F(LocalAuthServiceTest, AuthenticatePassesTheReasonAndEveryOption) {
    check.passes = true;
    const QString reason = QStringLiteral("Unlock \"Work notes\"");
    EXPECT_TRUE(test::run(LocalAuthService::authenticate(reason)));
    EXPECT_EQ(check.prompts, 1);
    EXPECT_EQ(check.lastReason, reason);
    ASSERT_TRUE(check.lastOptions);
    EXPECT_TRUE(check.lastOptions->allowSystemErrorDialogs);
    EXPECT_TRUE(check.lastOptions->keepAliveOnFocusLoss);
    EXPECT_TRUE(check.lastOptions->sensitiveTransaction);
    EXPECT_TRUE(check.lastOptions->allowDeviceCredentials);
}

TEST_F(LocalAuthServiceTest, CancelledCheckIsFalseWithoutAnError) {
    check.passes = false;
    EXPECT_FALSE(test::run(LocalAuthService::authenticate(QStringLiteral("Verify to unlock vault"))));
    EXPECT_EQ(check.prompts, 1);
    EXPECT_FALSE(logs.contains(QStringLiteral("error")));
}

TEST_F(LocalAuthServiceTest, CheckErrorIsFalseAndLogged) {
    check.authError = QStringLiteral("Device busy");
    bool result = true;
    EXPECT_NO_THROW(result = test::run(LocalAuthService::authenticate(QStringLiteral("Verify"))));
    EXPECT_FALSE(result);
    EXPECT_TRUE(logs.lines().contains(QStringLiteral("[LocalAuth] authenticate error: Device busy")));
}

#if defined(Q_OS_LINUX)
TEST(LocalAuthPlatform, LinuxReportsTheCheckUnavailable) {
    LocalAuthService::setCheck(nullptr);
    log::Capture logs;
    EXPECT_FALSE(test::run(LocalAuthService::isSupported()));
    EXPECT_TRUE(logs.lines().contains(
        QStringLiteral("[LocalAuth] isSupported: devSupported=false, canCheck=false, biometrics=[]")));
    EXPECT_FALSE(test::run(LocalAuthService::authenticate(QStringLiteral("Verify to unlock vault"))));
    EXPECT_FALSE(logs.contains(QStringLiteral("error")));

    BiometricCheck& platform = BiometricCheck::platform();
    EXPECT_FALSE(test::run(platform.isDeviceSupported()));
    EXPECT_FALSE(test::run(platform.canCheckBiometrics()));
    EXPECT_TRUE(test::run(platform.enrolledBiometrics()).isEmpty());
    EXPECT_FALSE(test::run(platform.authenticate(QStringLiteral("x"), BiometricPromptOptions())));
}
#endif

}  // namespace
