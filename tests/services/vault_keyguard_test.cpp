// The keyguard on its own: the folder and vault id, restoring and sealing
// "mk.json", backups. Uses the real credential store.

#include "services/vault_keyguard.h"

#include "core/vault_keychain.h"
#include "services/crypto_core.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/encoding.h"
#include "utils/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using encstore::VaultKeyguard;

class VaultKeyguardTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.file("vault");
        QDir().mkpath(root_);
        mk_ = json::writeUtf8(crypto::MkKdfParams::newDefault().toJson());
        writeFile(root_ + "/mk.json", mk_);
    }
    QString kg(const QString& name) const { return root_ + "/.keyguard/" + name; }

    TempDir tmp_;
    QString root_;
    QByteArray mk_;
};

const VaultKeyguard::MkValidator kAcceptAny = [](const json::Object&) {};

TEST_F(VaultKeyguardTest, OpenMakesTheFolderAndTheIdFromMkJson) {
    VaultKeyguard guard(root_);
    guard.open();
    EXPECT_TRUE(QFileInfo(guard.snapshotsDir()).isDir());
    EXPECT_EQ(guard.vaultId(), sha256Hex(mk_));
    EXPECT_EQ(readFile(kg("vault_id")), sha256Hex(mk_).toUtf8());
    // A second keyguard keeps the id even after "mk.json" changed.
    writeFile(root_ + "/mk.json", "{}");
    VaultKeyguard again(root_);
    again.open();
    EXPECT_EQ(again.vaultId(), sha256Hex(mk_));
}

TEST_F(VaultKeyguardTest, ADamagedIdIsRebuiltInMemoryAndWrittenOnlyWhenCommitted) {
    QDir().mkpath(kg(""));
    const QByteArray damaged("\xc3\x28id");
    writeFile(kg("vault_id"), damaged);
    VaultKeyguard guard(root_);
    guard.open();
    EXPECT_EQ(guard.vaultId(), sha256Hex(mk_));
    EXPECT_EQ(readFile(kg("vault_id")), damaged);
    guard.commitVaultId();
    EXPECT_EQ(readFile(kg("vault_id")), sha256Hex(mk_).toUtf8());
    EXPECT_EQ(VaultKeyguard::readVaultId(kg("vault_id")), sha256Hex(mk_));
}

TEST_F(VaultKeyguardTest, SealingThenRestoringPutsTheSealedBytesBack) {
    VaultKeyguard guard(root_);
    guard.open();
    run(guard.sealIfUnsealedOrDiffering());
    EXPECT_EQ(readFile(kg("mk.sealed")), mk_);
    EXPECT_EQ(readFile(kg("mk.fingerprint")), sha256Hex(mk_).toUtf8());
    EXPECT_EQ(run(VaultKeychain::instance().readMkFingerprint(guard.vaultId())), sha256Hex(mk_));

    writeFile(root_ + "/mk.json", "{\"salt\":");
    // A validator that refuses leaves the damaged file as it is.
    const VaultKeyguard::MkValidator refuse = [](const json::Object&) { throw FormatError(QStringLiteral("no")); };
    EXPECT_FALSE(guard.restoreMkFromSealed(refuse).has_value());
    EXPECT_EQ(readFile(root_ + "/mk.json"), QByteArray("{\"salt\":"));
    EXPECT_FALSE(guard.mkRestored());

    VaultKeyguard next(root_);
    next.open();
    const std::optional<json::Object> restored = run(next.verifyMkIntegrity(kAcceptAny));
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(json::writeUtf8(*restored), mk_);
    EXPECT_EQ(readFile(root_ + "/mk.json"), mk_);
    EXPECT_TRUE(next.mkRestored());
}

TEST_F(VaultKeyguardTest, BackupsAreTimeStampedCopies) {
    VaultKeyguard guard(root_);
    guard.open();
    ScopedManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)).toMSecsSinceEpoch());
    guard.backupMk();
    EXPECT_EQ(readFile(kg("mk.json.bak.20240305-070809")), mk_);
}

TEST_F(VaultKeyguardTest, ALinkedKeyguardFolderIsRefused) {
    const QString outside = tmp_.file("outside");
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, root_ + "/.keyguard"));
    VaultKeyguard guard(root_);
    EXPECT_THROW(guard.open(), IoError);
    EXPECT_TRUE(QDir(outside).isEmpty());
}

}  // namespace
}  // namespace skerrow::test
