#include "core/sync/sealed_files_sync_client.h"

#include "fake_sync_client.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"

#include <QDir>
#include <functional>

#include <gtest/gtest.h>

using namespace skerrow;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

const QString kVault = QStringLiteral("v1");
const QString kGraph = QStringLiteral("tag_graph_v2.json");
const QByteArray kGraphText = R"({"tags":{"t1":{"name":"Travel 旅行"}}})";

SyncKeyPtr randomKey() { return StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes))); }

std::shared_ptr<EncryptedIndexCodec> codecWith(SyncKeyPtr key) {
    return std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                 [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
}

struct Fixture {
    TempDir tmp;
    std::shared_ptr<test::FakeSyncClient> server = std::make_shared<test::FakeSyncClient>();
    SyncKeyPtr key = randomKey();
    SealedFilesSyncClient client{server, codecWith(key), tmp.file(".sync/tmp")};
};

}  // namespace

TEST(SealedFilesSyncClient, PlainJsonGoesUpSealedAndComesDownAsItWas) {
    Fixture f;
    writeFile(f.tmp.file("local.json"), kGraphText);
    run(f.client.uploadFile(kVault, kGraph, f.tmp.file("local.json")));

    const QByteArray stored = f.server->files.value(kGraph);
    EXPECT_TRUE(EncryptedIndexCodec::looksLikeSecretBoxJson(QString::fromUtf8(stored)));
    EXPECT_FALSE(stored.contains("Travel"));

    run(f.client.downloadFile(kVault, kGraph, f.tmp.file("sub/back.json")));
    EXPECT_EQ(readFile(f.tmp.file("sub/back.json")), kGraphText);
    EXPECT_TRUE(QDir(f.tmp.file(".sync/tmp")).isEmpty());  // no sealed or downloaded copy left behind
}

TEST(SealedFilesSyncClient, SealedFilesAndOtherPathsPassThroughUnchanged) {
    Fixture f;
    const QByteArray bytes("{\"nonce\":\"n\",\"ct\":\"c\",\"mac\":\"m\"}\xff");
    for (const QString& path : {QStringLiteral("notes/a.json.enc"), QStringLiteral("notes/attachments/x/p.png.enc"),
                                QStringLiteral("reminders/r.txt")}) {
        writeFile(f.tmp.file("src"), bytes);
        run(f.client.uploadFile(kVault, path, f.tmp.file("src")));
        EXPECT_EQ(f.server->files.value(path), bytes) << path.toStdString();
        run(f.client.downloadFile(kVault, path, f.tmp.file("dst")));
        EXPECT_EQ(readFile(f.tmp.file("dst")), bytes) << path.toStdString();
    }
}

TEST(SealedFilesSyncClient, ADownloadThatDoesNotOpenLeavesTheLocalFileAsItWas) {
    const struct {
        const char* name;
        std::function<QByteArray(const SyncKey& key)> remote;
    } cases[] = {
        {"in clear", [](const SyncKey&) { return kGraphText; }},
        {"another key",
         [](const SyncKey&) {
             return StoreSyncCrypto().encryptText(*randomKey(), QString::fromUtf8(kGraphText)).toUtf8();
         }},
        {"damaged",
         [](const SyncKey& key) {
             QByteArray sealed = StoreSyncCrypto().encryptText(key, QString::fromUtf8(kGraphText)).toUtf8();
             const qsizetype ct = sealed.indexOf("\"ct\":\"") + 8;
             sealed[ct] = sealed[ct] == 'A' ? 'B' : 'A';
             return sealed;
         }},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.server->files[kGraph] = c.remote(*f.key);
        writeFile(f.tmp.file("local.json"), "{\"mine\":1}");
        EXPECT_THROW(run(f.client.downloadFile(kVault, kGraph, f.tmp.file("local.json"))), IoError) << c.name;
        EXPECT_EQ(readFile(f.tmp.file("local.json")), QByteArray("{\"mine\":1}")) << c.name;
    }
}

TEST(SealedFilesSyncClient, AFileThatIsNotUtf8TextIsNotUploaded) {
    Fixture f;
    writeFile(f.tmp.file("local.json"), QByteArray("{\"name\":\"\xc3\x28\"}"));
    EXPECT_THROW(run(f.client.uploadFile(kVault, kGraph, f.tmp.file("local.json"))), IoError);
    EXPECT_FALSE(f.server->files.contains(kGraph));
}

// The key file is what a device derives the vault key from: sealed under that key, no device
// could read it before it had the key, and the round's check of a changed key file read every
// cloud copy as "not sealed" and was skipped.
TEST(SealedFilesSyncClient, TheKeyFileTravelsAsItIs) {
    Fixture f;
    const QByteArray keyFile(R"({"salt":"UZVFQsQWMOxmkXDcPTqi1w==","iter":300000,"kdf":"pbkdf2-hmac-sha256"})");
    EXPECT_FALSE(SealedFilesSyncClient::travelsSealed(QStringLiteral("mk.json")));
    f.server->files[QStringLiteral("mk.json")] = keyFile;
    run(f.client.downloadFile(kVault, QStringLiteral("mk.json"), f.tmp.file("mk.json")));
    EXPECT_EQ(readFile(f.tmp.file("mk.json")), keyFile);
    run(f.client.uploadFile(kVault, QStringLiteral("mk.json"), f.tmp.file("mk.json")));
    EXPECT_EQ(f.server->files.value(QStringLiteral("mk.json")), keyFile);
}
