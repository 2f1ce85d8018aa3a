// The keyguard on its own: the folder and vault id, restoring and sealing
// "mk.json", backups. Uses the real credential store.

#include "services/store/vault_keyguard.h"

#include "core/vault_keychain.h"
#include "services/store/crypto_core.h"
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

const VaultKeyguard::MkValidator kAcceptAny = [](const json::Object& mk) { return json::writeUtf8(mk); };

TEST_F(VaultKeyguardTest, OpenWritesNothingAndPrepareMakesTheFolderAndTheId) {
    VaultKeyguard guard(root_);
    guard.open();
    EXPECT_FALSE(QFileInfo::exists(kg("")));  // nothing before the password is proven
    EXPECT_EQ(guard.vaultId(), sha256Hex(mk_));
    guard.prepare(sha256Hex(mk_));
    EXPECT_TRUE(QFileInfo(guard.snapshotsDir()).isDir());
    EXPECT_EQ(readFile(kg("vault_id")), sha256Hex(mk_).toUtf8());
    // A second keyguard keeps the id even after "mk.json" changed.
    writeFile(root_ + "/mk.json", "{}");
    VaultKeyguard again(root_);
    again.open();
    again.prepare(sha256Hex("{}"));
    EXPECT_EQ(again.vaultId(), sha256Hex(mk_));
}

TEST_F(VaultKeyguardTest, ADamagedIdIsRebuiltInMemoryAndWrittenOnlyWhenPrepared) {
    QDir().mkpath(kg(""));
    const QByteArray damaged("\xc3\x28id");
    writeFile(kg("vault_id"), damaged);
    VaultKeyguard guard(root_);
    guard.open();
    EXPECT_EQ(guard.vaultId(), sha256Hex(mk_));
    EXPECT_EQ(readFile(kg("vault_id")), damaged);
    guard.prepare(sha256Hex(mk_));
    EXPECT_EQ(readFile(kg("vault_id")), sha256Hex(mk_).toUtf8());
    EXPECT_EQ(VaultKeyguard::readVaultId(kg("vault_id")), sha256Hex(mk_));
}

TEST_F(VaultKeyguardTest, TheFingerprintTellsWhichCopyChangedAndNothingIsWrittenUntilOneIsAccepted) {
    using Source = VaultKeyguard::MkCopy::Source;
    {
        VaultKeyguard guard(root_);
        guard.open();
        guard.prepare(sha256Hex(mk_));
        run(guard.sealIfUnsealedOrDiffering());
    }
    EXPECT_EQ(readFile(kg("mk.sealed")), mk_);
    EXPECT_EQ(readFile(kg("mk.fingerprint")), sha256Hex(mk_).toUtf8());
    const QByteArray other = json::writeUtf8(crypto::MkKdfParams::newDefault().toJson());
    json::Object hinted = json::parseObject(QString::fromUtf8(mk_));
    hinted.emplace("hint", "h");
    const QByteArray sameParams = json::writeUtf8(hinted);

    struct Case {
        const char* name;
        QByteArray mkJson;  // empty: missing
        QByteArray sealed;
        std::vector<Source> expected;
    };
    const Case cases[] = {
        {"equal", mk_, mk_, {Source::mkJson}},
        {"mk.json replaced", other, mk_, {Source::sealed, Source::mkJson}},
        {"seal replaced", mk_, other, {Source::mkJson, Source::sealed}},
        {"same parameters, mk.json changed", sameParams, mk_, {Source::sealed}},
        {"same parameters, seal changed", mk_, sameParams, {Source::mkJson}},
        {"mk.json damaged", "{\"salt\":", mk_, {Source::sealed}},
        {"mk.json missing", {}, mk_, {Source::sealed}},
        {"seal damaged", mk_, "\xff", {Source::mkJson}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mkJson.isEmpty())
            QFile::remove(root_ + "/mk.json");
        else
            writeFile(root_ + "/mk.json", c.mkJson);
        writeFile(kg("mk.sealed"), c.sealed);
        const QStringList before = QDir(root_).entryList(QDir::Files | QDir::Hidden);
        VaultKeyguard guard(root_);
        guard.open();
        const VaultKeyguard::MkChoices choices = run(guard.assessMk(kAcceptAny));
        std::vector<Source> got;
        for (const auto& copy : choices.copies) got.push_back(copy.source);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(QDir(root_).entryList(QDir::Files | QDir::Hidden), before);
    }

    // Accepting the sealed copy puts it in place and keeps the file it replaced beside it.
    writeFile(root_ + "/mk.json", other);
    writeFile(kg("mk.sealed"), mk_);
    VaultKeyguard guard(root_);
    guard.open();
    const VaultKeyguard::MkChoices choices = run(guard.assessMk(kAcceptAny));
    ASSERT_EQ(choices.copies.size(), 2u);
    EXPECT_EQ(choices.fallback, 1) << "without a proof, mk.json as it is";
    guard.accept(choices.copies.front());
    EXPECT_EQ(readFile(root_ + "/mk.json"), mk_);
    EXPECT_TRUE(guard.mkRestored());
    ASSERT_FALSE(guard.replacedMkKeptAs().isEmpty());
    EXPECT_EQ(readFile(root_ + "/" + guard.replacedMkKeptAs()), other);
}

TEST_F(VaultKeyguardTest, BackupsAreTimeStampedCopies) {
    VaultKeyguard guard(root_);
    guard.open();
    guard.prepare(sha256Hex(mk_));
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
