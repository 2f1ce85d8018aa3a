// Resetting a forgotten vault password with the recovery key: what a try costs in the unlock
// throttle, and what the right key does to the vault.

#include "../services/enc_store_fixture.h"

#include "core/recovery_key.h"
#include "core/unlock_throttle.h"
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
        return run(resetVaultPasswordWithRecoveryKey(vault_, key, password)).error.value_or(QString());
    }

    QString vault_;
    QString key_;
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

    const QString notRight = QStringLiteral("The recovery key is not right. Check it and try again.");
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(reset(wrong), notRight) << i;
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 4);
    EXPECT_EQ(throttle.getState(vault_).failCount, 0);  // the password's own count is apart
    EXPECT_EQ(reset(wrong), notRight + QStringLiteral(" Please wait 5 seconds"));
    const QMap<QString, QString> before = treeState(vault_);
    clock->advance(2'000);
    EXPECT_EQ(reset(key_), QStringLiteral("Please wait 3 seconds"));
    EXPECT_EQ(treeState(vault_), before);
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 5);

    clock->advance(3'000);
    EXPECT_EQ(reset(key_), QString());
    EXPECT_EQ(throttle.getState(throttleKey).failCount, 0);
    EXPECT_TRUE(run(EncryptedRepo::verifyPasswordForVault(vault_, QStringLiteral("new password"))));
    EXPECT_FALSE(run(EncryptedRepo::verifyPasswordForVault(vault_, kVaultPassword)));
}

TEST_F(VaultRecoveryTest, FromTheTenthWrongKeyEveryTryWaitsThirtySeconds) {
    ScopedManualClock clock;
    const QString wrong = RecoveryKey::encode(RecoveryKey::generate());
    for (int i = 1; i <= 11; ++i) {
        const QString wait = i >= 10  ? QStringLiteral(" Please wait 30 seconds")
                             : i >= 5 ? QStringLiteral(" Please wait 5 seconds")
                                      : QString();
        EXPECT_EQ(reset(wrong), QStringLiteral("The recovery key is not right. Check it and try again.") + wait) << i;
        clock->advance(i >= 10 ? 30'000 : 5'000);
    }
    EXPECT_EQ(UnlockThrottle::instance().getState(recoveryThrottleKey(vault_)).failCount, 11);
}

}  // namespace
}  // namespace skerrow::test
