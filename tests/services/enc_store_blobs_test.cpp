// Vault blobs, decoration blobs and texts under the master key, against real
// vault folders: round trips, key rules, the master-key fallback, deterministic
// decoration files, and the helpers that a master-key change uses.

#include "enc_store_fixture.h"
#include "enc_store_test_access.h"

#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

namespace test {
namespace {

using Access = EncryptedRepoTestAccess;

QByteArray pngLike(const char* tag) {
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b.append(tag);
    b.append('\0');
    b.append(QByteArray(300, '\x7f'));
    return b;
}

class BlobsTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        repo_ = openVault(vault_);
        ASSERT_TRUE(repo_->vaultDek().has_value());
    }

    QString blobFile(const QString& key) const { return vault_ + QLatin1Char('/') + key + QStringLiteral(".enc.json"); }
    QString decorationFile(const QString& h) const {
        return vault_ + QStringLiteral("/decoration_blobs/") + h + QStringLiteral(".png.enc.json");
    }
    const crypto::SecretKey& mk() const { return *repo_->masterKey(); }
    const crypto::SecretKey& dek() const { return *repo_->vaultDek(); }
    QString fileText(const QString& path) const { return QString::fromUtf8(readFile(path)); }
    void putFile(const QString& path, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, bytes);
    }

    // A locked store of the same vault (its opening was cancelled).
    std::shared_ptr<EncryptedRepo> lockedRepo() {
        auto repo = makeRepo(passwordScript(std::nullopt));
        EXPECT_EQ(errorOf<StateError>(repo->init(vault_)), QStringLiteral("Password incorrect or cancelled"));
        EXPECT_FALSE(repo->isUnlocked());
        return repo;
    }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
};

TEST_F(BlobsTest, BlobsRoundTripUnderTheVaultDekWithoutLogging) {
    const QByteArray payload = QByteArray("{\"a\":1}\0binary\xff", 15);
    log::Capture logs;
    run(repo_->writeVaultBlob(QStringLiteral("derived_index"), payload));
    run(repo_->writeVaultBlob(QStringLiteral("thumbnails/n1"), "thumb"));
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("derived_index")), payload);
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("thumbnails/n1")), QByteArray("thumb"));
    EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join(QLatin1Char('\n')).toStdString();

    // On disk: the SecretBox JSON under the vault DEK, not the master key.
    const QString text = fileText(blobFile(QStringLiteral("derived_index")));
    EXPECT_EQ(crypto::decryptBytesWithDek(dek(), text), payload);
    EXPECT_THROW(crypto::decryptBytesWithDek(mk(), text), AuthenticationError);
    EXPECT_TRUE(QFileInfo(vault_ + QStringLiteral("/thumbnails")).isDir());

    // A second write replaces the blob whole; a fresh nonce each time.
    run(repo_->writeVaultBlob(QStringLiteral("derived_index"), "second"));
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("derived_index")), QByteArray("second"));
    run(repo_->writeVaultBlob(QStringLiteral("derived_index"), "second"));
    EXPECT_NE(fileText(blobFile(QStringLiteral("derived_index"))), text);

    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("missing/blob")), std::nullopt);
}

TEST_F(BlobsTest, KeyRulesRefuseNamesThatLeaveTheVaultAndTouchNothing) {
    const QString refused[] = {
        QString(),
        QStringLiteral(".."),
        QStringLiteral("../outside"),
        QStringLiteral("a/../../b"),
        QStringLiteral("a..b"),
        QStringLiteral("/etc/passwd"),
        QStringLiteral("\\share\\x"),
        QStringLiteral("derived\\..\\x"),
        QStringLiteral("dir\\name"),
        QStringLiteral("C:/x"),
        QStringLiteral("a:b"),
        QString::fromUtf16(u"a\0b", 3),
        QStringLiteral("line\nbreak"),
        QStringLiteral("tab\there"),
    };
    const auto before = treeState(vault_);
    for (const QString& key : refused) {
        SCOPED_TRACE(key.toStdString());
        const QString expected = QStringLiteral("Invalid vault blob key: ") + key;
        try {
            repo_->readVaultBlob(key);
            ADD_FAILURE() << "read accepted";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.message(), expected);
        }
        EXPECT_EQ(errorOf<ArgumentError>(repo_->writeVaultBlob(key, "x")), expected);
    }
    EXPECT_EQ(treeState(vault_), before);

    for (const QString& key : {QStringLiteral("a/b/c"), QStringLiteral(".hidden"), QStringLiteral("x.y"),
                               QStringLiteral("my_library/0f-legacy id")}) {
        SCOPED_TRACE(key.toStdString());
        run(repo_->writeVaultBlob(key, key.toUtf8()));
        EXPECT_EQ(repo_->readVaultBlob(key), key.toUtf8());
        EXPECT_TRUE(QFileInfo(blobFile(key)).isFile());
    }
}

TEST_F(BlobsTest, ErrorTextsInChinese) {
    auto locked = lockedRepo();
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(errorOf<ArgumentError>(repo_->writeVaultBlob(QStringLiteral("../x"), "x")),
              QStringLiteral("无效的仓库数据块键：../x"));
    EXPECT_EQ(errorOf<ArgumentError>(repo_->writeDecorationBlob(QStringLiteral("ABC"), "x")),
              QStringLiteral("sha256Hex 必须是 64 位小写十六进制字符"));
    const QString h = sha256Hex("one");
    EXPECT_EQ(errorOf<ArgumentError>(repo_->writeDecorationBlob(h, "two")), QStringLiteral("装饰图片内容与其哈希不符：") + h);

    EXPECT_EQ(codeOf(locked->writeVaultBlob(QStringLiteral("k"), "x")), ErrorCode::locked);
    try {
        locked->encryptWithMk(QStringLiteral("t"));
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.code(), ErrorCode::locked);
    }
}

TEST_F(BlobsTest, ALockedStoreReadsNothingAndWritesNothing) {
    run(repo_->writeVaultBlob(QStringLiteral("derived_index"), "kept"));
    auto locked = lockedRepo();
    const auto before = treeState(vault_);

    EXPECT_EQ(locked->readVaultBlob(QStringLiteral("derived_index")), std::nullopt);
    EXPECT_EQ(locked->readVaultBlob(QStringLiteral("../refused")), std::nullopt);  // the key is not examined
    EXPECT_EQ(locked->readDecorationBlob(sha256Hex("x")), std::nullopt);
    EXPECT_EQ(errorOf<StateError>(locked->writeVaultBlob(QStringLiteral("derived_index"), "x")),
              QStringLiteral("Vault not unlocked: write prohibited"));
    EXPECT_EQ(errorOf<StateError>(locked->writeDecorationBlob(sha256Hex("x"), "x")),
              QStringLiteral("Vault not unlocked: write prohibited"));
    EXPECT_EQ(locked->decryptWithMk(repo_->encryptWithMk(QStringLiteral("t"))), std::nullopt);
    EXPECT_EQ(treeState(vault_), before);
}

TEST_F(BlobsTest, MasterKeyBlobsOpenThroughTheFallbackLoggedOnce) {
    putFile(blobFile(QStringLiteral("derived_index")), crypto::encryptBytesWithDek(mk(), "v1 index").toUtf8());
    putFile(blobFile(QStringLiteral("derived/ai_topic_cache")), crypto::encryptBytesWithDek(mk(), "v1 cache").toUtf8());
    const crypto::SecretKey stranger(crypto::randBytes(32));
    putFile(blobFile(QStringLiteral("foreign")), crypto::encryptBytesWithDek(stranger, "x").toUtf8());
    putFile(blobFile(QStringLiteral("garbage")), "not a secret box");

    const auto before = treeState(vault_);
    log::Capture logs;
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("derived_index")), QByteArray("v1 index"));
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("derived/ai_topic_cache")), QByteArray("v1 cache"));
    // The fallback is reported once per store, naming the first blob that needed it.
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].contains(QStringLiteral("derived_index")));

    // Neither key: none, one report each, naming the blob; every file left as it was.
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("foreign")), std::nullopt);
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("garbage")), std::nullopt);
    ASSERT_EQ(logs.lines().size(), 3);
    EXPECT_TRUE(logs.lines()[1].contains(QStringLiteral("foreign")));
    EXPECT_TRUE(logs.lines()[2].contains(QStringLiteral("garbage")));
    EXPECT_EQ(treeState(vault_), before);
}

TEST_F(BlobsTest, WithoutAVaultDekBlobsAreWrittenUnderTheMasterKey) {
    writeFile(vault_ + QStringLiteral("/.keyguard/vault.dek.sealed"), "{}");
    auto repo = openVault(vault_);
    ASSERT_FALSE(repo->vaultDek().has_value());
    EXPECT_EQ(readFile(vault_ + QStringLiteral("/.keyguard/vault.dek.sealed")), QByteArray("{}")) << "left as it was";

    run(repo->writeVaultBlob(QStringLiteral("derived_index"), "under mk"));
    EXPECT_EQ(crypto::decryptBytesWithDek(*repo->masterKey(), fileText(blobFile(QStringLiteral("derived_index")))),
              QByteArray("under mk"));
    log::Capture logs;
    EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived_index")), QByteArray("under mk"));
    EXPECT_TRUE(logs.lines().isEmpty()) << "no vault DEK to fall back from";
}

TEST_F(BlobsTest, DecorationBlobsAreDeterministicUnderTheMasterKey) {
    const QByteArray image = pngLike("sticker");
    const QString h = sha256Hex(image);
    run(repo_->writeDecorationBlob(h, image));
    const QByteArray first = readFile(decorationFile(h));
    run(repo_->writeDecorationBlob(h, image));
    EXPECT_EQ(readFile(decorationFile(h)), first);

    const json::Object box = json::parseObject(QString::fromUtf8(first));
    EXPECT_EQ(json::getString(box, "nonce"), crypto::b64(QByteArray::fromHex(h.left(24).toLatin1())));
    EXPECT_EQ(crypto::decryptBytesWithDek(mk(), QString::fromUtf8(first)), image);
    EXPECT_THROW(crypto::decryptBytesWithDek(dek(), QString::fromUtf8(first)), AuthenticationError);

    // Another copy of the vault (same master key) gives the same file byte for byte.
    const QString other = tmp_.file(QStringLiteral("other"));
    copyTree(preparedVault(), other);
    auto otherRepo = openVault(other);
    run(otherRepo->writeDecorationBlob(h, image));
    EXPECT_EQ(readFile(other + QStringLiteral("/decoration_blobs/") + h + QStringLiteral(".png.enc.json")), first);

    log::Capture logs;
    EXPECT_EQ(repo_->readDecorationBlob(h), image);
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("decoration_blobs/") + h + QStringLiteral(".png")), image);
    EXPECT_EQ(repo_->readDecorationBlob(sha256Hex("absent")), std::nullopt);
    // At most the one note of the master-key fallback (the decoration read as a vault blob);
    // no read failed, and a missing blob is no failure.
    EXPECT_LE(logs.lines().size(), 1) << logs.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BlobsTest, DecorationWritesRefuseBadHashesAndBytesThatAreNotTheirHash) {
    const QByteArray image = pngLike("x");
    const QString h = sha256Hex(image);
    const QString badHashes[] = {h.toUpper(), h.left(63), h + QLatin1Char('0'), h.left(63) + QLatin1Char('g'),
                                 QStringLiteral("../") + h.left(61), QString()};
    for (const QString& bad : badHashes) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(errorOf<ArgumentError>(repo_->writeDecorationBlob(bad, image)),
                  QStringLiteral("sha256Hex must be 64-char lowercase hex"));
    }
    // A well-formed name that is not the hash of the bytes would reuse another image's nonce.
    const QString otherHash = sha256Hex(pngLike("y"));
    EXPECT_EQ(errorOf<ArgumentError>(repo_->writeDecorationBlob(otherHash, image)),
              QStringLiteral("Decoration image does not match its hash: ") + otherHash);
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/decoration_blobs")));

    // Reads check only the key rule.
    EXPECT_THROW(repo_->readDecorationBlob(QStringLiteral("../../x")), ArgumentError);
    EXPECT_EQ(repo_->readDecorationBlob(h.toUpper()), std::nullopt);
}

TEST_F(BlobsTest, DecorationReadsOpenBlobsNotMigratedYet) {
    const QByteArray image = pngLike("old");
    const QString h = sha256Hex(image);
    QDir().mkpath(vault_ + QStringLiteral("/decoration_blobs"));
    putFile(decorationFile(h), crypto::encryptBytesWithDek(dek(), image).toUtf8());
    log::Capture logs;
    EXPECT_EQ(repo_->readDecorationBlob(h), image);
    EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(BlobsTest, TextsUnderTheMasterKey) {
    const QString text = QStringLiteral("提醒 reminder ✓");
    const QString box = repo_->encryptWithMk(text);
    EXPECT_EQ(crypto::decryptTextWithDek(mk(), box), text);
    EXPECT_NE(repo_->encryptWithMk(text), box);  // fresh nonce
    EXPECT_EQ(repo_->decryptWithMk(box), text);
    EXPECT_EQ(repo_->decryptWithMk(crypto::b64(box.toUtf8())), text);  // the older Base64-wrapped form

    EXPECT_EQ(repo_->decryptWithMk(QStringLiteral("plain text")), std::nullopt);
    EXPECT_EQ(repo_->decryptWithMk(QStringLiteral("{}")), std::nullopt);
    EXPECT_EQ(repo_->decryptWithMk(crypto::encryptTextWithDek(dek(), text)), std::nullopt);
    EXPECT_EQ(repo_->decryptWithMk(crypto::encryptBytesWithDek(mk(), QByteArray("\xff\xfe", 2))), std::nullopt);
}

// ---- helpers of a master-key change ----

class KeyChangeHelpersTest : public BlobsTest {
protected:
    crypto::SecretKey newKey_{crypto::randBytes(32)};
};

TEST_F(KeyChangeHelpersTest, DecorationBlobsMoveToTheNewKeyWithContentChecks) {
    const QByteArray good = pngLike("good");
    const QByteArray moved = pngLike("moved");
    const QByteArray tampered = pngLike("tampered");
    const QString hGood = sha256Hex(good);
    const QString hMoved = sha256Hex(moved);
    const QString hWrong = sha256Hex(pngLike("the name says this"));
    const QString hForeign = sha256Hex("foreign");
    run(repo_->writeDecorationBlob(hGood, good));
    QDir().mkpath(vault_ + QStringLiteral("/decoration_blobs"));
    // Already under the new key (a change cut short), content under a wrong name, and a stranger's blob.
    putFile(decorationFile(hMoved),
              crypto::encryptBytesWithDekDeterministic(newKey_, moved, crypto::contentNonce(moved)).toUtf8());
    putFile(decorationFile(hWrong),
              crypto::encryptBytesWithDekDeterministic(mk(), tampered, QByteArray::fromHex(hWrong.left(24).toLatin1()))
                  .toUtf8());
    putFile(decorationFile(hForeign), crypto::encryptBytesWithDek(crypto::SecretKey(crypto::randBytes(32)), "f").toUtf8());
    putFile(decorationFile(QStringLiteral("NOT-A-HASH")), "left alone");
    const QByteArray wrongBefore = readFile(decorationFile(hWrong));
    const QByteArray movedBefore = readFile(decorationFile(hMoved));

    log::Capture logs;
    const auto report = Access::reencryptDecorationBlobs(*repo_, mk(), newKey_);
    EXPECT_EQ(report.reencrypted, 1);
    EXPECT_EQ(report.alreadyUnderTarget, 1);
    EXPECT_EQ(report.skipped, 2);
    // Each skipped blob is reported by its name.
    EXPECT_TRUE(logs.contains(hWrong.left(8)));
    EXPECT_TRUE(logs.contains(hForeign.left(8)));

    // The re-encrypted file is what a write under the new key gives.
    EXPECT_EQ(fileText(decorationFile(hGood)),
              crypto::encryptBytesWithDekDeterministic(newKey_, good, crypto::contentNonce(good)));
    EXPECT_EQ(readFile(decorationFile(hWrong)), wrongBefore);
    EXPECT_EQ(readFile(decorationFile(hMoved)), movedBefore);
    EXPECT_EQ(readFile(decorationFile(QStringLiteral("NOT-A-HASH"))), QByteArray("left alone"));

    // Running it again (roll-forward after a crash) changes nothing.
    const auto state = treeState(vault_);
    const auto again = Access::reencryptDecorationBlobs(*repo_, mk(), newKey_);
    EXPECT_EQ(again.reencrypted, 0);
    EXPECT_EQ(again.alreadyUnderTarget, 2);
    EXPECT_EQ(treeState(vault_), state);
}

TEST_F(KeyChangeHelpersTest, ReadersTryTheOtherMasterKeyOfAnUnfinishedChange) {
    const QByteArray image = pngLike("n");
    const QString h = sha256Hex(image);
    QDir().mkpath(vault_ + QStringLiteral("/decoration_blobs"));
    putFile(decorationFile(h), crypto::encryptBytesWithDekDeterministic(newKey_, image, crypto::contentNonce(image)).toUtf8());
    putFile(blobFile(QStringLiteral("v1")), crypto::encryptBytesWithDek(newKey_, "v1 blob").toUtf8());
    const QString text = crypto::encryptTextWithDek(newKey_, QStringLiteral("reminders"));

    EXPECT_EQ(repo_->readDecorationBlob(h), std::nullopt);
    Access::setOtherMasterKey(*repo_, newKey_);
    EXPECT_EQ(repo_->readDecorationBlob(h), image);
    EXPECT_EQ(repo_->readVaultBlob(QStringLiteral("v1")), QByteArray("v1 blob"));
    EXPECT_EQ(repo_->decryptWithMk(text), QStringLiteral("reminders"));
    // Writes stay under the current master key.
    EXPECT_EQ(crypto::decryptTextWithDek(mk(), repo_->encryptWithMk(QStringLiteral("w"))), QStringLiteral("w"));
    Access::setOtherMasterKey(*repo_, std::nullopt);
    EXPECT_EQ(repo_->readDecorationBlob(h), std::nullopt);

    // The sealed vault DEK under either key.
    const crypto::Wrapped wrapped = crypto::wrapDek(newKey_, dek().bytes());
    const auto unwrapped = Access::unwrapWithAnyKey(wrapped, {&mk(), &newKey_});
    ASSERT_TRUE(unwrapped.has_value());
    EXPECT_EQ(unwrapped->second, 1);
    EXPECT_TRUE(unwrapped->first.equals(dek()));
    EXPECT_FALSE(Access::unwrapWithAnyKey(wrapped, {&mk()}).has_value());
}

TEST_F(KeyChangeHelpersTest, MasterKeyVaultBlobsMoveToTheNewKeyAndOthersStay) {
    putFile(blobFile(QStringLiteral("derived/agent_audit")), crypto::encryptBytesWithDek(mk(), "mk blob").toUtf8());
    run(repo_->writeVaultBlob(QStringLiteral("derived_index"), "dek blob"));
    const QByteArray image = pngLike("d");
    run(repo_->writeDecorationBlob(sha256Hex(image), image));
    const QByteArray dekBefore = readFile(blobFile(QStringLiteral("derived_index")));
    const QByteArray decorationBefore = readFile(decorationFile(sha256Hex(image)));

    EXPECT_EQ(Access::reencryptMasterKeyVaultBlobs(*repo_, mk(), newKey_), 1);
    EXPECT_EQ(crypto::decryptBytesWithDek(newKey_, fileText(blobFile(QStringLiteral("derived/agent_audit")))),
              QByteArray("mk blob"));
    EXPECT_EQ(readFile(blobFile(QStringLiteral("derived_index"))), dekBefore);
    EXPECT_EQ(readFile(decorationFile(sha256Hex(image))), decorationBefore);  // their own helper moves these
    EXPECT_EQ(Access::reencryptMasterKeyVaultBlobs(*repo_, mk(), newKey_), 0);
}

}  // namespace
}  // namespace test
}  // namespace skerrow
