// Sync rounds of two devices through the cloud-drive store and its loopback stand-in: the
// store meets what the round relies on, end to end.

#include "core/sync/dropbox_auth.h"
#include "core/sync/dropbox_client.h"
#include "core/sync/dropbox_sync_adapter.h"
#include "core/sync/encrypted_index_codec.h"
#include "core/sync/sync_round.h"
#include "core/sync/vault_sync_service.h"
#include "dropbox_stand_in.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QFile>
#include <memory>

namespace skerrow {
namespace {

using test::DropboxStandIn;
using test::readFile;
using test::run;
using test::writeFile;

const QString kVault = QStringLiteral("vault-1");

struct Device {
    test::TempDir dir;
    std::shared_ptr<DropboxSyncAdapter> store;
    std::unique_ptr<VaultSyncService> engine;
    std::unique_ptr<SyncRound> round;
    QStringList log, errors;

    // attached: the folder holds a local index, so its first round is no pull-only one.
    Device(DropboxStandIn& server, SyncKeyPtr key, const QString& id, bool attached) {
        if (attached) writeFile(dir.file(QStringLiteral("index.json")), "{}");
        store = makeDropboxStore(server.refreshToken(), server.appKey(), server.endpoints());
        VaultSyncInputs in;
        in.client = store;
        in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                         [key]() -> QCoro::Task<SyncKeyPtr> { co_return key; });
        in.deviceId = id;
        in.vaultId = kVault;
        in.vaultDir = dir.path();
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        engine = std::make_unique<VaultSyncService>(in);
        round = std::make_unique<SyncRound>(*engine);
    }
    SyncRoundOutcome sync() { return run(round->run()); }
    QString file(const QString& rel) const { return dir.file(rel); }
    bool logged(const QString& part) const {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString& l) { return l.contains(part); });
    }
};

QString note(int i) { return QStringLiteral("notes/n%1.json.enc").arg(i); }

// One device pushes its notes; a second one joins and pulls them, edits one and adds another;
// the first gets both. Expired tokens along the way are refreshed unseen.
TEST(DropboxRoundTest, TwoDevicesSyncThroughTheStore) {
    DropboxStandIn server;
    server.setPageSize(2);
    const SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    Device a(server, key, QStringLiteral("device-a"), true);
    for (int i = 0; i < 3; ++i) writeFile(a.file(note(i)), QByteArray("body ") + QByteArray::number(i));
    ASSERT_TRUE(a.sync().isCompleted()) << a.errors.join(u'\n').toStdString();
    EXPECT_EQ(server.file(QStringLiteral("/vault-1/notes/n1.json.enc")), "body 1");
    ASSERT_TRUE(server.file(QStringLiteral("/vault-1/index.json")));

    Device b(server, key, QStringLiteral("device-b"), false);
    ASSERT_TRUE(b.sync().isCompleted()) << b.errors.join(u'\n').toStdString();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(b.file(note(i))), QByteArray("body ") + QByteArray::number(i));

    server.expireTokens();
    writeFile(b.file(note(1)), "edited on b");
    writeFile(b.file(note(9)), "new on b");
    ASSERT_TRUE(b.sync().isCompleted()) << b.errors.join(u'\n').toStdString();
    EXPECT_EQ(server.file(QStringLiteral("/vault-1/notes/n9.json.enc")), "new on b");

    ASSERT_TRUE(a.sync().isCompleted()) << a.errors.join(u'\n').toStdString();
    EXPECT_EQ(readFile(a.file(note(1))), "edited on b");
    EXPECT_EQ(readFile(a.file(note(9))), "new on b");
    EXPECT_TRUE(a.errors.isEmpty()) << a.errors.join(u'\n').toStdString();
    EXPECT_TRUE(b.errors.isEmpty()) << b.errors.join(u'\n').toStdString();
    EXPECT_GE(server.tokensIssued(), 3);
}

// Another device's index lands between this round's check and its upload: the service refuses
// the upload, the round reads the index again, merges once more and keeps both devices' notes.
TEST(DropboxRoundTest, AnIndexWrittenInBetweenIsMergedNotOverwritten) {
    DropboxStandIn server;
    const SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    Device a(server, key, QStringLiteral("device-a"), true);
    Device b(server, key, QStringLiteral("device-b"), true);
    writeFile(a.file(note(0)), "from a");
    ASSERT_TRUE(a.sync().isCompleted()) << a.errors.join(u'\n').toStdString();
    ASSERT_TRUE(b.sync().isCompleted()) << b.errors.join(u'\n').toStdString();

    // B's next round, held back: its index is what lands in the middle of A's round.
    writeFile(b.file(note(1)), "from b");
    const QString index = QStringLiteral("/vault-1/index.json");
    const QByteArray beforeB = *server.file(index);
    ASSERT_TRUE(b.sync().isCompleted()) << b.errors.join(u'\n').toStdString();
    const QByteArray indexOfB = *server.file(index);
    server.putFile(index, beforeB);
    bool raced = false;
    server.beforeAnswer = [&](const DropboxStandIn::Request& r) {
        if (raced || r.route != QLatin1String("/2/files/upload") ||
            !r.argumentObject().value(QStringLiteral("path")).toString().endsWith(QLatin1String("/index.json")))
            return;
        raced = true;
        server.putFile(index, indexOfB);
    };
    writeFile(a.file(note(2)), "also from a");
    ASSERT_TRUE(a.sync().isCompleted()) << a.errors.join(u'\n').toStdString();
    EXPECT_TRUE(raced);
    EXPECT_TRUE(a.logged(QStringLiteral("reading it again and retrying the merge...")));
    EXPECT_EQ(readFile(a.file(note(1))), "from b");

    server.beforeAnswer = nullptr;
    ASSERT_TRUE(b.sync().isCompleted()) << b.errors.join(u'\n').toStdString();
    EXPECT_EQ(readFile(b.file(note(2))), "also from a");
    EXPECT_EQ(readFile(b.file(note(0))), "from a");
}

}  // namespace
}  // namespace skerrow
