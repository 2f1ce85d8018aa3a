// Opening vaults laid out by earlier versions: the legacy attachment folder,
// backups at the vault root, plain derived files, master-key blobs and
// vault-DEK decoration blobs. Each fixture writes the older files directly,
// in their older encryption forms.

#include "enc_store_fixture.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::test {
namespace {

// The keys of the prepared vault (every copy shares them).
struct VaultKeys {
    crypto::SecretKey mk;
    crypto::SecretKey dek;
};

const VaultKeys& preparedKeys() {
    static const VaultKeys keys = [] {
        const QString v = preparedVault();
        const json::Object mk = json::parseObject(QString::fromUtf8(readFile(v + QStringLiteral("/mk.json"))));
        crypto::SecretKey key = crypto::deriveMkSync(kVaultPassword, crypto::MkKdfParams::fromJson(mk));
        const json::Object sealed =
            json::parseObject(QString::fromUtf8(readFile(v + QStringLiteral("/.keyguard/vault.dek.sealed"))));
        crypto::SecretKey dek = crypto::unwrapDek(key, crypto::Wrapped::fromJson(sealed));
        return VaultKeys{std::move(key), std::move(dek)};
    }();
    return keys;
}

QByteArray image(const char* tag) {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b.append(tag);
    return b;
}

class MigrationTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        // Earlier versions kept no marker; the prepared vault's first opening wrote one.
        QFile::remove(at(QStringLiteral(".keyguard/migrations.json")));
    }

    QString at(const QString& rel) const { return vault_ + QLatin1Char('/') + rel; }
    void put(const QString& rel, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(at(rel)).absolutePath());
        writeFile(at(rel), bytes);
    }
    QString text(const QString& rel) const { return QString::fromUtf8(readFile(at(rel))); }
    static QString blobRel(const QString& key) { return key + QStringLiteral(".enc.json"); }
    static QString decorationRel(const QString& name) {
        return QStringLiteral("decoration_blobs/") + name + QStringLiteral(".png.enc.json");
    }
    static const crypto::SecretKey& mk() { return preparedKeys().mk; }
    static const crypto::SecretKey& dek() { return preparedKeys().dek; }

    // Blobs as earlier versions wrote them.
    void putBlob(const QString& key, const crypto::SecretKey& k, const QByteArray& bytes) const {
        put(blobRel(key), crypto::encryptBytesWithDek(k, bytes).toUtf8());
    }
    void putDecoration(const QString& name, const crypto::SecretKey& k, const QByteArray& bytes) const {
        put(decorationRel(name), crypto::encryptBytesWithDek(k, bytes).toUtf8());  // random nonce
    }
    json::Object marker() const { return json::parseObject(text(QStringLiteral(".keyguard/migrations.json"))); }
    // What a decoration blob of the current form holds.
    static QString currentDecoration(const QByteArray& bytes) {
        return crypto::encryptBytesWithDekDeterministic(mk(), bytes, crypto::contentNonce(bytes));
    }
    QMap<QString, QString> stateWithoutRegistry() const {
        auto s = treeState(vault_);
        s.remove(QStringLiteral("resource_registry_v1.json"));
        return s;
    }

    QString vault_;
};

// ---- attachment folder ----

TEST_F(MigrationTest, TheLegacyAttachmentFolderMovesIntoNotes) {
    QDir(at(QStringLiteral("notes/attachments"))).removeRecursively();
    put(QStringLiteral("attachments/n1/a.png.enc"), "A");
    put(QStringLiteral("attachments/n2/b.enc"), "B");

    auto repo = openVault(vault_);
    EXPECT_EQ(repo->attachmentsRoot(), at(QStringLiteral("notes/attachments")));
    EXPECT_EQ(readFile(at(QStringLiteral("notes/attachments/n1/a.png.enc"))), QByteArray("A"));
    EXPECT_EQ(readFile(at(QStringLiteral("notes/attachments/n2/b.enc"))), QByteArray("B"));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("attachments"))));
}

TEST_F(MigrationTest, WithBothFoldersOnlyNoteFoldersMissingFromNotesMove) {
    put(QStringLiteral("notes/attachments/n2/b.enc"), "current");
    put(QStringLiteral("attachments/n1/a.enc"), "moved");
    put(QStringLiteral("attachments/n2/b.enc"), "legacy");
    put(QStringLiteral("attachments/loose.enc"), "loose");
    const QString outside = tmp_.file(QStringLiteral("outside"));
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, at(QStringLiteral("attachments/linked"))));

    openVault(vault_);
    EXPECT_EQ(readFile(at(QStringLiteral("notes/attachments/n1/a.enc"))), QByteArray("moved"));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("attachments/n1"))));
    EXPECT_EQ(readFile(at(QStringLiteral("notes/attachments/n2/b.enc"))), QByteArray("current"));
    EXPECT_EQ(readFile(at(QStringLiteral("attachments/n2/b.enc"))), QByteArray("legacy"));
    EXPECT_EQ(readFile(at(QStringLiteral("attachments/loose.enc"))), QByteArray("loose"));
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("notes/attachments/linked"))).exists());  // links are not followed
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("attachments/linked"))).isSymLink());

    const auto state = stateWithoutRegistry();
    openVault(vault_);
    EXPECT_EQ(stateWithoutRegistry(), state);
}

// ---- backups at the vault root ----

TEST_F(MigrationTest, RootBackupsMoveIntoKeyguardOnceThePasswordIsProven) {
    put(QStringLiteral("index.json.enc.bak.20240101"), "index backup");
    put(QStringLiteral("mk.json.bak.20240101-120000"), "mk backup");
    put(QStringLiteral("mk.json.bak"), "no final dot");
    put(QStringLiteral("notes.bak.1"), "other");
    QDir().mkpath(at(QStringLiteral("mk.json.bak.folder")));
    // Already moved by an earlier opening: the root copy goes.
    put(QStringLiteral("index.json.enc.bak.dup"), "same");
    put(QStringLiteral(".keyguard/index_snapshots/dup.enc"), "same");
    // A different file under the target's name: both are kept.
    put(QStringLiteral("mk.json.bak.clash"), "root version");
    put(QStringLiteral(".keyguard/mk.json.bak.clash"), "keyguard version");

    // A cancelled or wrong password moves nothing.
    const auto before = treeState(vault_);
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("wrong"))}) {
        auto refused = makeRepo(passwordScript(answer));
        EXPECT_EQ(errorOf<StateError>(refused->init(vault_)), QStringLiteral("Password incorrect or cancelled"));
        EXPECT_EQ(treeState(vault_), before);
    }
    openVault(vault_);

    EXPECT_EQ(readFile(at(QStringLiteral(".keyguard/index_snapshots/20240101.enc"))), QByteArray("index backup"));
    EXPECT_EQ(readFile(at(QStringLiteral(".keyguard/mk.json.bak.20240101-120000"))), QByteArray("mk backup"));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("index.json.enc.bak.20240101"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("mk.json.bak.20240101-120000"))));
    EXPECT_EQ(readFile(at(QStringLiteral("mk.json.bak"))), QByteArray("no final dot"));
    EXPECT_EQ(readFile(at(QStringLiteral("notes.bak.1"))), QByteArray("other"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("mk.json.bak.folder"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("index.json.enc.bak.dup"))));
    EXPECT_EQ(readFile(at(QStringLiteral(".keyguard/index_snapshots/dup.enc"))), QByteArray("same"));
    EXPECT_EQ(readFile(at(QStringLiteral("mk.json.bak.clash"))), QByteArray("root version"));
    EXPECT_EQ(readFile(at(QStringLiteral(".keyguard/mk.json.bak.clash"))), QByteArray("keyguard version"));
}

// ---- plain derived files ----

TEST_F(MigrationTest, PlainDerivedFilesBecomeVaultBlobsAndTheMarkerRecordsIt) {
    ScopedManualClock clock(1'712'345'678'901);
    const QByteArray cache = "{\n  \"schema\": \"ai_topic_cache_v1\",\n  \"entries\": {\"n\": \"话题\"}\n}\n";
    put(QStringLiteral("derived_index.json"), "{}");
    put(QStringLiteral("derived/ai_topic_cache.json"), cache);
    put(QStringLiteral("derived/agent_audit.json"), "[1,2]");

    auto repo = openVault(vault_);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("derived_index.json"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("derived/ai_topic_cache.json"))));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("derived/agent_audit.json"))));
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived/ai_topic_cache")), cache);  // the bytes unchanged
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived/agent_audit")), QByteArray("[1,2]"));
    EXPECT_EQ(crypto::decryptBytesWithDek(dek(), text(blobRel(QStringLiteral("derived/ai_topic_cache")))), cache);

    const QString fp = sha256Hex(dek().bytes()).left(16);
    EXPECT_EQ(text(QStringLiteral(".keyguard/migrations.json")),
              QStringLiteral(R"({"derived_encryption_v1":true,"derived_encryption_v1_ts":1712345678901,)"
                             R"("derived_encryption_v2":true,"derived_encryption_v2_ts":1712345678901,)"
                             R"("derived_encryption_v2_dek_fp":"%1"})")
                  .arg(fp));
}

TEST_F(MigrationTest, InvalidDerivedJsonStaysAndIsTriedAgainAtEveryOpening) {
    put(QStringLiteral("derived/ai_topic_cache.json"), R"({"ok":true})");
    put(QStringLiteral("derived/agent_audit.json"), "{not json");
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto repo = openVault(vault_);
        EXPECT_EQ(readFile(at(QStringLiteral("derived/agent_audit.json"))), QByteArray("{not json"));
        EXPECT_FALSE(QFileInfo::exists(at(blobRel(QStringLiteral("derived/agent_audit")))));
        EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived/ai_topic_cache")), QByteArray(R"({"ok":true})"));
        EXPECT_FALSE(marker().contains("derived_encryption_v1"));
        EXPECT_TRUE(json::getBool(marker(), "derived_encryption_v2"));  // its own migration is not held back
    }
}

// ---- master-key blobs to the vault DEK ----

TEST_F(MigrationTest, MasterKeyBlobsMoveToTheVaultDekOnceAndTheMarkerStopsFurtherReads) {
    putBlob(QStringLiteral("derived_index"), mk(), "index v1");
    putBlob(QStringLiteral("derived/ai_topic_cache"), dek(), "cache v2");
    putBlob(QStringLiteral("derived/agent_audit"), mk(), "audit v1");
    const QByteArray currentCache = readFile(at(blobRel(QStringLiteral("derived/ai_topic_cache"))));

    openVault(vault_);
    EXPECT_EQ(crypto::decryptBytesWithDek(dek(), text(blobRel(QStringLiteral("derived_index")))), QByteArray("index v1"));
    EXPECT_THROW(crypto::decryptBytesWithDek(mk(), text(blobRel(QStringLiteral("derived_index")))), AuthenticationError);
    EXPECT_EQ(crypto::decryptBytesWithDek(dek(), text(blobRel(QStringLiteral("derived/agent_audit")))),
              QByteArray("audit v1"));
    EXPECT_EQ(readFile(at(blobRel(QStringLiteral("derived/ai_topic_cache")))), currentCache);
    EXPECT_TRUE(json::getBool(marker(), "derived_encryption_v2"));
    EXPECT_EQ(json::getString(marker(), "derived_encryption_v2_dek_fp"), sha256Hex(dek().bytes()).left(16));

    // With the marker set, a master-key blob that appears later is left to the read fallback.
    putBlob(QStringLiteral("derived_index"), mk(), "late v1");
    const QByteArray late = readFile(at(blobRel(QStringLiteral("derived_index"))));
    auto repo = openVault(vault_);
    EXPECT_EQ(readFile(at(blobRel(QStringLiteral("derived_index")))), late);
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived_index")), QByteArray("late v1"));
}

TEST_F(MigrationTest, ABlobNeitherKeyOpensKeepsTheV2MarkerUnset) {
    putBlob(QStringLiteral("derived_index"), crypto::SecretKey(crypto::randBytes(32)), "foreign");
    putBlob(QStringLiteral("derived/agent_audit"), mk(), "audit v1");
    const QByteArray foreign = readFile(at(blobRel(QStringLiteral("derived_index"))));

    openVault(vault_);
    EXPECT_EQ(readFile(at(blobRel(QStringLiteral("derived_index")))), foreign);
    EXPECT_EQ(crypto::decryptBytesWithDek(dek(), text(blobRel(QStringLiteral("derived/agent_audit")))),
              QByteArray("audit v1"));
    EXPECT_FALSE(marker().contains("derived_encryption_v2"));
    EXPECT_TRUE(json::getBool(marker(), "derived_encryption_v1"));
}

TEST_F(MigrationTest, TheMarkerKeepsOtherKeysInTheirOrder) {
    struct Case {
        const char* before;
        const char* expectedPrefix;
    };
    const Case cases[] = {
        {R"({"zeta":1,"derived_encryption_v1":false,"alpha":"x"})",
         R"({"zeta":1,"derived_encryption_v1":true,"alpha":"x","derived_encryption_v1_ts":)"},
        {"[1,2]", R"({"derived_encryption_v1":true,"derived_encryption_v1_ts":)"},
        {"not json", R"({"derived_encryption_v1":true,"derived_encryption_v1_ts":)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        const QString vault = tmp_.file(QString::fromLatin1(c.before).toUtf8().toHex());
        copyTree(preparedVault(), vault);
        writeFile(vault + QStringLiteral("/.keyguard/migrations.json"), c.before);
        openVault(vault);
        const QString after = QString::fromUtf8(readFile(vault + QStringLiteral("/.keyguard/migrations.json")));
        EXPECT_TRUE(after.startsWith(QLatin1String(c.expectedPrefix))) << after.toStdString();
        EXPECT_TRUE(after.contains(QStringLiteral(R"(,"derived_encryption_v2":true,"derived_encryption_v2_ts":)")));
        EXPECT_FALSE(after.contains(QLatin1Char(' ')));
    }
}

// ---- decoration blobs ----

TEST_F(MigrationTest, VaultDekDecorationBlobsMoveToTheMasterKeyWithTheNonceOfTheirName) {
    const QByteArray img = image("sticker");
    const QString h = sha256Hex(img);
    const QByteArray upper = image("upper");
    const QByteArray shortName = image("short");
    const QByteArray tampered = image("tampered");
    const QString hTampered = sha256Hex(image("what the name promises"));
    const QByteArray already = image("already");
    const QString hForeign = sha256Hex("foreign");

    putDecoration(h, dek(), img);
    putDecoration(sha256Hex(upper).toUpper(), dek(), upper);
    putDecoration(sha256Hex(shortName).left(63), dek(), shortName);
    putDecoration(hTampered, dek(), tampered);
    put(decorationRel(sha256Hex(already)), currentDecoration(already).toUtf8());
    putDecoration(hForeign, crypto::SecretKey(crypto::randBytes(32)), "x");
    auto before = treeState(at(QStringLiteral("decoration_blobs")));

    // A second copy of the same vault whose blob has another random nonce.
    const QString copy = tmp_.file(QStringLiteral("copy"));
    copyTree(preparedVault(), copy);
    QDir().mkpath(copy + QStringLiteral("/decoration_blobs"));
    writeFile(copy + QLatin1Char('/') + decorationRel(h), crypto::encryptBytesWithDek(dek(), img).toUtf8());

    auto repo = openVault(vault_);
    EXPECT_EQ(text(decorationRel(h)), currentDecoration(img));
    EXPECT_EQ(repo->readDecorationBlob(h), img);
    openVault(copy);
    EXPECT_EQ(readFile(copy + QLatin1Char('/') + decorationRel(h)), readFile(at(decorationRel(h))));

    // Everything else is as it was.
    auto after = treeState(at(QStringLiteral("decoration_blobs")));
    before.remove(h + QStringLiteral(".png.enc.json"));
    after.remove(h + QStringLiteral(".png.enc.json"));
    EXPECT_EQ(after, before) << "tampered, misnamed, foreign and already migrated blobs are left as they were";
}

TEST_F(MigrationTest, ASecondOpeningOfAMigratedVaultChangesNothing) {
    QDir(at(QStringLiteral("notes/attachments"))).removeRecursively();
    put(QStringLiteral("attachments/n1/a.enc"), "A");
    put(QStringLiteral("index.json.enc.bak.1"), "i");
    put(QStringLiteral("mk.json.bak.1"), "m");
    put(QStringLiteral("derived/ai_topic_cache.json"), "{}");
    putBlob(QStringLiteral("derived_index"), mk(), "v1");
    const QByteArray img = image("i");
    putDecoration(sha256Hex(img), dek(), img);
    openVault(vault_);
    const auto state = stateWithoutRegistry();

    auto repo = openVault(vault_);
    EXPECT_EQ(stateWithoutRegistry(), state);
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived_index")), QByteArray("v1"));
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived/ai_topic_cache")), QByteArray("{}"));
    EXPECT_EQ(repo->readDecorationBlob(sha256Hex(img)), img);
}

}  // namespace
}  // namespace skerrow::test
