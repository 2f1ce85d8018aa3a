// Vault blobs on their own, lent keys as the vault store lends them: which key
// a blob is written and read under, decoration blobs tied to their hash,
// re-encryption for a new master key and the opening's migrations. Real files
// and real encryption.

#include "services/store/vault_blobs.h"

#include "config/s.h"
#include "services/store/crypto_core.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"
#include "utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using encstore::MasterKeys;
using encstore::VaultBlobs;

crypto::SecretKey randomKey() { return crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)); }

class VaultBlobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tmp_.path();
        QDir().mkpath(root_ + "/.keyguard");
        keys_.master = randomKey();
        blobs_ = std::make_unique<VaultBlobs>(
            keys_,
            [](QString path, QString text) -> QCoro::Task<void> { co_await fileio::writeAtomic(path, text.toUtf8()); },
            [](const QString& path, const QByteArray& bytes) { fileio::writeAtomicSync(path, bytes); });
        blobs_->open(root_, root_ + "/.keyguard");
    }
    QString text(const QString& rel) const { return QString::fromUtf8(readFile(root_ + "/" + rel)); }
    bool opens(const QString& rel, const crypto::SecretKey& key) const {
        return crypto::tryDecryptBytes(key, text(rel)).has_value();
    }

    ScopedLocalization loc_{QStringLiteral("en")};
    TempDir tmp_;
    QString root_;
    MasterKeys keys_;
    std::unique_ptr<VaultBlobs> blobs_;
};

TEST_F(VaultBlobsTest, KeysThatCouldLeaveTheVaultAreRefused) {
    const QString unsafe[] = {"", "/abs", "a/../b", "..", "c:d", "a\\b", QString("a") + QChar(0) + "b", "tab\tkey",
                              QString("del") + QChar(0x7f)};
    for (const QString& key : unsafe) {
        EXPECT_TRUE(VaultBlobs::isUnsafeKey(key)) << key.toStdString();
        EXPECT_THROW(run(blobs_->write(key, "x")), ArgumentError) << key.toStdString();
        EXPECT_THROW(blobs_->read(key), ArgumentError) << key.toStdString();
    }
    for (const QString& key : {QStringLiteral("derived/agent_audit"), QStringLiteral("a.b/c d"), QStringLiteral("漢字")})
        EXPECT_FALSE(VaultBlobs::isUnsafeKey(key)) << key.toStdString();
    EXPECT_TRUE(QDir(root_).entryList(QDir::Files).isEmpty());

    keys_.master.reset();
    EXPECT_EQ(blobs_->read("/abs"), std::nullopt) << "locked: the key is not examined";
    EXPECT_THROW(run(blobs_->write("ok", "x")), StateError);
}

TEST_F(VaultBlobsTest, BlobsGoUnderTheVaultDekAndOlderOnesStillReadUnderEitherMasterKey) {
    run(blobs_->write("derived/old", "written without a vault DEK"));
    EXPECT_TRUE(opens("derived/old.enc.json", *keys_.master));

    keys_.vaultDek = randomKey();
    run(blobs_->write("derived/new", "under the vault DEK"));
    EXPECT_TRUE(opens("derived/new.enc.json", *keys_.vaultDek));
    EXPECT_FALSE(opens("derived/new.enc.json", *keys_.master));
    EXPECT_EQ(blobs_->read("derived/new"), QByteArray("under the vault DEK"));
    EXPECT_EQ(blobs_->read("derived/old"), QByteArray("written without a vault DEK"));

    // A password change switched the master key: the old one is tried second.
    keys_.other = keys_.master;
    keys_.master = randomKey();
    EXPECT_EQ(blobs_->read("derived/old"), QByteArray("written without a vault DEK"));
    keys_.other.reset();
    EXPECT_EQ(blobs_->read("derived/old"), std::nullopt);
    EXPECT_EQ(blobs_->read("derived/missing"), std::nullopt);

    const QString sealed = blobs_->encryptWithMk("a text");
    EXPECT_EQ(blobs_->decryptWithMk(sealed), QStringLiteral("a text"));
    EXPECT_EQ(blobs_->decryptWithMk(crypto::encryptBytesWithDek(*keys_.master, "\xff\xfe")), std::nullopt);
    EXPECT_EQ(blobs_->decryptWithMk("not a box"), std::nullopt);
}

TEST_F(VaultBlobsTest, DecorationsAreTiedToTheirHashAndReencryptedOnlyWhenTheyMatchIt) {
    const QByteArray image = "png bytes";
    const QString h = sha256Hex(image);
    EXPECT_THROW(run(blobs_->writeDecoration(h, "other bytes")), ArgumentError);
    EXPECT_THROW(run(blobs_->writeDecoration(h.toUpper(), image)), ArgumentError);
    run(blobs_->writeDecoration(h, image));
    const QString rel = "decoration_blobs/" + h + ".png.enc.json";
    const QByteArray first = readFile(root_ + "/" + rel);
    run(blobs_->writeDecoration(h, image));
    EXPECT_EQ(readFile(root_ + "/" + rel), first) << "one image gives one file";
    EXPECT_EQ(blobs_->readDecoration(h), image);

    // Under the old key: one that matches, one whose content is not its name, one foreign.
    const crypto::SecretKey from = *keys_.master;
    const crypto::SecretKey to = randomKey();
    const QString wrongName = sha256Hex("something else");
    writeFile(root_ + "/decoration_blobs/" + wrongName + ".png.enc.json",
              crypto::encryptBytesWithDek(from, "not something else").toUtf8());
    const QString foreign = sha256Hex("foreign");
    writeFile(root_ + "/decoration_blobs/" + foreign + ".png.enc.json",
              crypto::encryptBytesWithDek(randomKey(), "foreign").toUtf8());
    const auto report = run(blobs_->reencryptDecorations(from, to));
    EXPECT_EQ(report.reencrypted, 1);
    EXPECT_EQ(report.skipped, 2);
    EXPECT_TRUE(opens(rel, to));
    EXPECT_TRUE(opens("decoration_blobs/" + wrongName + ".png.enc.json", from)) << "left as it was";
    const auto again = run(blobs_->reencryptDecorations(from, to));
    EXPECT_EQ(again.reencrypted, 0);
    EXPECT_EQ(again.alreadyUnderTarget, 1);
}

TEST_F(VaultBlobsTest, MasterKeyBlobsAreReencryptedWithoutLeavingTheVault) {
    const crypto::SecretKey from = *keys_.master;
    const crypto::SecretKey to = randomKey();
    run(blobs_->write("derived/a", "a"));
    keys_.vaultDek = randomKey();
    run(blobs_->write("derived/b", "b"));  // under the vault DEK: not the change's business
    writeFile(root_ + "/.keyguard/x.enc.json", crypto::encryptBytesWithDek(from, "keyguard").toUtf8());
    TempDir outside;
    writeFile(outside.file("o.enc.json"), crypto::encryptBytesWithDek(from, "outside").toUtf8());
    const QByteArray outsideBytes = readFile(outside.file("o.enc.json"));
    ASSERT_TRUE(QFile::link(outside.path(), root_ + "/linked"));

    EXPECT_EQ(run(blobs_->reencryptMasterKeyBlobs(from, to)), 1);
    EXPECT_TRUE(opens("derived/a.enc.json", to));
    EXPECT_TRUE(opens("derived/b.enc.json", *keys_.vaultDek));
    EXPECT_TRUE(opens(".keyguard/x.enc.json", from));
    EXPECT_EQ(readFile(outside.file("o.enc.json")), outsideBytes);
    EXPECT_EQ(run(blobs_->reencryptMasterKeyBlobs(from, to)), 0);
}

TEST_F(VaultBlobsTest, OlderFormsAreBroughtUpToDateOnceAndMarked) {
    QDir().mkpath(root_ + "/derived");
    writeFile(root_ + "/derived/agent_audit.json", R"({"entries":[]})");
    writeFile(root_ + "/derived/ai_topic_cache.json", "not json");  // left for the next opening
    writeFile(root_ + "/derived_index.json", "{}");
    run(blobs_->migrateDerivedPlaintext());
    EXPECT_FALSE(QFileInfo::exists(root_ + "/derived/agent_audit.json"));
    EXPECT_FALSE(QFileInfo::exists(root_ + "/derived_index.json"));
    EXPECT_EQ(blobs_->read("derived/agent_audit"), QByteArray(R"({"entries":[]})"));
    EXPECT_TRUE(QFileInfo::exists(root_ + "/derived/ai_topic_cache.json"));
    EXPECT_FALSE(QFileInfo::exists(root_ + "/.keyguard/migrations.json")) << "a failed step leaves no marker";
    QFile::remove(root_ + "/derived/ai_topic_cache.json");
    run(blobs_->migrateDerivedPlaintext());
    EXPECT_TRUE(readFile(root_ + "/.keyguard/migrations.json").contains("\"derived_encryption_v1\":true"));

    // Master-key derived blobs move to the vault DEK; decorations under the vault DEK move to the master key.
    keys_.vaultDek = randomKey();
    const QByteArray image = "decoration";
    const QString h = sha256Hex(image);
    QDir().mkpath(root_ + "/decoration_blobs");
    writeFile(root_ + "/decoration_blobs/" + h + ".png.enc.json",
              crypto::encryptBytesWithDek(*keys_.vaultDek, image).toUtf8());
    run(blobs_->migrateV1ToV2());
    EXPECT_TRUE(opens("derived/agent_audit.enc.json", *keys_.vaultDek));
    EXPECT_TRUE(readFile(root_ + "/.keyguard/migrations.json").contains("\"derived_encryption_v2\":true"));
    run(blobs_->migrateDecorationsToMk());
    EXPECT_TRUE(opens("decoration_blobs/" + h + ".png.enc.json", *keys_.master));
    EXPECT_EQ(blobs_->readDecoration(h), image);
}

}  // namespace
}  // namespace skerrow::test
