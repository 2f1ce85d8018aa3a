// The keyguard of "mk.json": sealing after a change, and restoring a damaged
// or replaced file before the password is asked for. Uses the real
// credential store (a keyring daemon in a private session bus).

#include "enc_store_fixture.h"

#include "core/vault_keychain.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QRegularExpression>

namespace skerrow::test {
namespace {

class KeyguardTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = tmp_.file(QStringLiteral("vault"));
        openVault(vault_);  // a new vault: its own id, nothing in the credential store
        original_ = readFile(mkPath());
        vaultId_ = QString::fromUtf8(readFile(keyguard(QStringLiteral("vault_id"))));
    }

    QString mkPath() const { return vault_ + QStringLiteral("/mk.json"); }
    QString keyguard(const QString& name) const { return vault_ + QStringLiteral("/.keyguard/") + name; }

    // The same parameters with a hint: the password still opens the vault.
    QByteArray withHint(const QString& hint) const {
        json::Object mk = json::parseObject(QString::fromUtf8(original_));
        mk.emplace("hint", json::str(hint));
        return json::writeUtf8(mk);
    }
    // Other parameters: the password would derive another key.
    static QByteArray replacement() { return json::writeUtf8(crypto::MkKdfParams::newDefault().toJson()); }

    // A vault id of its own, so that the credential store holds nothing for it.
    void newVaultId() {
        vaultId_ = uuidV4();
        writeFile(keyguard(QStringLiteral("vault_id")), vaultId_.toUtf8());
    }

    std::optional<QString> keychainFingerprint() const {
        return run(VaultKeychain::instance().readMkFingerprint(vaultId_));
    }

    QString vault_;
    QByteArray original_;
    QString vaultId_;
};

TEST_F(KeyguardTest, ANewVaultIsSealedAtCreationAndAnUnsealedOneAtItsFirstOpening) {
    // Sealed at creation: one damaged byte of "mk.json" must never lose the vault.
    EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), original_);
    EXPECT_EQ(QString::fromUtf8(readFile(keyguard(QStringLiteral("mk.fingerprint")))), sha256Hex(original_));
    EXPECT_EQ(keychainFingerprint(), sha256Hex(original_));
    EXPECT_EQ(vaultId_, sha256Hex(original_));

    // A vault sealed never (made before sealing at creation) is sealed once the password proves its "mk.json".
    QFile::remove(keyguard(QStringLiteral("mk.sealed")));
    QFile::remove(keyguard(QStringLiteral("mk.fingerprint")));
    newVaultId();
    {
        auto wrong = makeRepo(passwordScript(QStringLiteral("wrong")));
        EXPECT_THROW(run(wrong->init(vault_)), StateError);
        EXPECT_FALSE(QFileInfo::exists(keyguard(QStringLiteral("mk.sealed"))));
    }
    auto repo = openVault(vault_);
    EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), original_);
    EXPECT_EQ(keychainFingerprint(), sha256Hex(original_));
}

TEST_F(KeyguardTest, AChangedMkJsonIsSealedAtTheNextIndexSaveAndAcceptedAfterwards) {
    const QByteArray hinted = withHint(QStringLiteral("the usual"));
    {
        auto repo = openVault(vault_);
        writeFile(mkPath(), hinted);  // as a hint change rewrites it
        run(repo->saveIndex());
    }
    EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), hinted);
    EXPECT_EQ(QString::fromUtf8(readFile(keyguard(QStringLiteral("mk.fingerprint")))), sha256Hex(hinted));
    EXPECT_EQ(keychainFingerprint(), sha256Hex(hinted));
    EXPECT_EQ(QString::fromUtf8(readFile(keyguard(QStringLiteral("vault_id")))), vaultId_);  // never changes

    auto repo = openVault(vault_);
    EXPECT_EQ(repo->passwordHint(), QStringLiteral("the usual"));
    EXPECT_FALSE(repo->openReport().mkJsonRestored);
    EXPECT_EQ(readFile(mkPath()), hinted);
}

TEST_F(KeyguardTest, AReplacedMkJsonIsRestoredFromTheSealedCopyOnceThePasswordProvesIt) {
    const QByteArray hinted = withHint(QStringLiteral("h"));
    {
        auto repo = openVault(vault_);
        writeFile(mkPath(), hinted);
        run(repo->saveIndex());
    }
    const QByteArray replaced = replacement();
    writeFile(mkPath(), replaced);
    const auto before = treeState(vault_);
    EXPECT_THROW(run(makeRepo(passwordScript(QStringLiteral("wrong")))->init(vault_)), PasswordRefusedError);
    EXPECT_EQ(treeState(vault_), before);

    auto repo = openVault(vault_);  // the vault password still opens it
    EXPECT_EQ(readFile(mkPath()), hinted);
    EXPECT_TRUE(repo->openReport().mkJsonRestored);
    EXPECT_EQ(repo->passwordHint(), QStringLiteral("h"));
    ASSERT_FALSE(repo->openReport().replacedMkJsonKeptAs.isEmpty());
    EXPECT_EQ(readFile(vault_ + QLatin1Char('/') + repo->openReport().replacedMkJsonKeptAs), replaced);
}

TEST_F(KeyguardTest, WithoutKeychainDataADifferingSealedCopyWins) {
    newVaultId();  // sealed earlier, never reached the keychain
    writeFile(mkPath(), replacement());
    auto repo = openVault(vault_);
    EXPECT_EQ(readFile(mkPath()), original_);
    EXPECT_TRUE(repo->openReport().mkJsonRestored);

    // A sealed copy equal to the file hands its fingerprint to the credential store.
    repo.reset();
    openVault(vault_);
    EXPECT_EQ(keychainFingerprint(), sha256Hex(original_));
}

TEST_F(KeyguardTest, WithNothingSealedAChangedFileIsAcceptedAndSealedOnceTheUnlockProvesIt) {
    const QByteArray hinted = withHint(QStringLiteral("x"));
    QFile::remove(keyguard(QStringLiteral("mk.sealed")));
    newVaultId();
    writeFile(mkPath(), hinted);
    writeFile(keyguard(QStringLiteral("mk.fingerprint")), "0000");
    auto repo = openVault(vault_);
    EXPECT_EQ(readFile(mkPath()), hinted);
    EXPECT_FALSE(repo->openReport().mkJsonRestored) << "accepted, with nothing sealed to restore from";
    EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), hinted);
    EXPECT_EQ(QString::fromUtf8(readFile(keyguard(QStringLiteral("mk.fingerprint")))), sha256Hex(hinted));
    EXPECT_EQ(keychainFingerprint(), sha256Hex(hinted));
}

TEST_F(KeyguardTest, ASealedCopyThatDoesNotReadNeverReplacesMkJsonAndIsResealed) {
    newVaultId();
    writeFile(keyguard(QStringLiteral("mk.sealed")), "{ damaged");
    auto repo = openVault(vault_);
    EXPECT_EQ(readFile(mkPath()), original_);
    EXPECT_FALSE(repo->openReport().mkJsonRestored);
    // The password proved the file: the damaged seal is replaced.
    EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), original_);
}

TEST_F(KeyguardTest, ARestoreThatCannotWriteStillOpensAndLeavesTheFileAsItWas) {
    const QByteArray hinted = withHint(QStringLiteral("h"));
    {
        auto repo = openVault(vault_);
        writeFile(mkPath(), hinted);
        run(repo->saveIndex());
    }
    const QByteArray replaced = replacement();
    writeFile(mkPath(), replaced);
    QDir().mkpath(mkPath() + QStringLiteral(".restoring/blocker"));  // the staged copy cannot be made

    {
        // The sealed parameters give the key that opens the index, so the password opens the
        // vault; the file could not be put back and stays as it was, for the next opening.
        auto repo = openVault(vault_);
        EXPECT_EQ(repo->passwordHint(), QStringLiteral("h"));
        EXPECT_EQ(readFile(mkPath()), replaced);
        EXPECT_FALSE(repo->openReport().mkJsonRestored);
        EXPECT_EQ(readFile(keyguard(QStringLiteral("mk.sealed"))), hinted) << "the sealed copy is kept";
    }
    QDir(mkPath() + QStringLiteral(".restoring")).removeRecursively();
    auto repo = openVault(vault_);
    EXPECT_TRUE(repo->openReport().mkJsonRestored);
    EXPECT_EQ(readFile(mkPath()), hinted);
}

}  // namespace
}  // namespace skerrow::test
