// Resetting a forgotten vault password with the recovery key: what a try costs in the unlock
// throttle, and what the right key does to the vault.

#include "../services/enc_store_fixture.h"

#include "core/recovery_key.h"
#include "core/unlock_throttle.h"
#include "main/vault_opening.h"
#include "main/vault_recovery.h"
#include "platform/app_paths.h"
#include "utils/clock.h"

namespace skerrow::test {
namespace {

class VaultRecoveryTest : public StoreTest {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp_.file(QStringLiteral("appdata")));
        UnlockThrottle::instance().resetForTests();
        vault_ = freshVaultCopy();
        key_ = run(openVault(vault_)->setupRecoveryKey());
    }
    void TearDown() override {
        UnlockThrottle::instance().resetForTests();
        AppPaths::setAppDataDirOverride({});
    }
    QString reset(const QString& key, const QString& password = QStringLiteral("new password")) {
        AskNewVaultPassword ask = [this, password]() -> QCoro::Task<std::optional<NewVaultPassword>> {
            ++asked_;
            co_await yieldToEventLoop();  // as a dialog does: the reset waits for the answer
            if (password.isEmpty()) co_return std::nullopt;
            co_return NewVaultPassword{password, hint_};
        };
        return run(resetVaultPasswordWithRecoveryKey(vault_, key, ask)).error.value_or(QString());
    }

    QString vault_;
    QString key_;
    std::optional<QString> hint_;
    int asked_ = 0;  // how often the new password was asked
};

TEST_F(VaultRecoveryTest, TheThrottleKeyIsTheDigestOfTheUtf8Text) {
    // Not one byte per UTF-16 unit: a path outside ASCII gets the digest of its UTF-8.
    const QString path = QStringLiteral("/home/李/笔记");
    EXPECT_EQ(recoveryThrottleKey(path),
              QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("recovery:/home/李/笔记").toUtf8(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()));
    EXPECT_NE(recoveryThrottleKey(path), recoveryThrottleKey(QStringLiteral("/home/li/notes")));
}

// Checksum mistakes cost nothing; wrong well-formed keys count apart from password failures,
// with a wait from the fifth; a try during the wait is refused before the vault is read, the
// right key included; after the wait the right key resets the password and clears the count.
TEST_F(VaultRecoveryTest, WrongKeysCountInTheThrottleAndImposeItsWaits) {
    ScopedManualClock clock;
    const QString wrong = RecoveryKey::encode(RecoveryKey::generate());
    ASSERT_TRUE(RecoveryKey::isValid(wrong));
    UnlockThrottle& throttle = UnlockThrottle::instance();
    const QString throttleKey = recoveryThrottleKey(vault_);

    QString mistyped = key_;
    mistyped[0] = mistyped[0] == QLatin1Char('2') ? QLatin1Char('3') : QLatin1Char('2');
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reset(mistyped), QStringLiteral("Checksum mismatch, please check input"));
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 0);

    const QString notRight = QStringLiteral("Incorrect password. Please try again.");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(reset(wrong), notRight) << i;
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 4);
    EXPECT_EQ(throttle.getState(vault_).failCount, 0);  // the password's own count is apart
    EXPECT_EQ(reset(wrong), notRight);
    EXPECT_EQ(throttle.getState(throttleKey).remainingMs, 5'000);
    EXPECT_EQ(asked_, 0);  // no wrong key got as far as the new password
    const QMap<QString, QString> before = treeState(vault_);
    clock->advance(2'000);
    EXPECT_EQ(reset(key_), QStringLiteral("Please wait 3 seconds"));
    EXPECT_EQ(treeState(vault_), before);
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 5);

    clock->advance(3'000);
    hint_ = QStringLiteral("the new hint");
    EXPECT_EQ(reset(key_), QString());
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(readVaultKeyFileSummary(vault_).hint, QStringLiteral("the new hint"));
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 0);
    EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault_, QStringLiteral("new password"))));
    EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault_, kVaultPassword)));
}

TEST_F(VaultRecoveryTest, FromTheTenthWrongKeyEveryTryWaitsThirtySeconds) {
    ScopedManualClock clock;
    const QString wrong = RecoveryKey::encode(RecoveryKey::generate());
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(reset(wrong), QStringLiteral("Incorrect password. Please try again.")) << i;
        EXPECT_EQ(UnlockThrottle::instance().getState(recoveryThrottleKey(vault_)).remainingMs, i >= 10  ? 30'000
                                                                                                : i >= 5 ? 5'000
                                                                                                         : 0)
            << i;
        clock->advance(i >= 10 ? 30'000 : 5'000);
    }
    EXPECT_EQ(UnlockThrottle::instance().getState(recoveryThrottleKey(vault_)).failCount, 11);
}

// The right key clears its failures before the new password is asked; cancelling that step
// changes nothing in the vault, and the old password still opens it.
TEST_F(VaultRecoveryTest, CancellingTheNewPasswordLeavesTheVaultAsItWas) {
    ScopedManualClock clock;
    const QString wrong = RecoveryKey::encode(RecoveryKey::generate());
    for (int i = 0; i < 3; ++i) reset(wrong);
    const QMap<QString, QString> before = treeState(vault_);
    AskNewVaultPassword cancel = [this]() -> QCoro::Task<std::optional<NewVaultPassword>> {
        // Asked once the key is proved: its failures are already forgotten.
        EXPECT_EQ(UnlockThrottle::instance().getState(recoveryThrottleKey(vault_)).failCount, 0);
        ++asked_;
        co_return std::nullopt;
    };
    const RecoveryResetResult result = run(resetVaultPasswordWithRecoveryKey(vault_, key_, cancel));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(treeState(vault_), before);
    EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault_, kVaultPassword)));
    EXPECT_TRUE(run(openVault(vault_)->unwrapMkWithRecoveryKey(key_)).has_value());  // the key still works
}

}  // namespace
}  // namespace skerrow::test
