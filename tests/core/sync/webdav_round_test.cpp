// The sync round over the real WebDAV store on loopback Apache, with real files and real
// encryption: what a remote vault that is not there (removed, or another root) does to a round.

#include "core/sync/sync_round.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_sync_adapter.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/errors.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace skerrow;
using test::DavKind;
using test::readFile;
using test::run;

namespace {

const QString kVaultId = QStringLiteral("vault-1");

QString note(int i) { return QStringLiteral("notes/n%1.json.enc").arg(i); }
QByteArray body(int i) { return QByteArray("body ") + QByteArray::number(i); }

// One vault folder synced through one engine against a WebDAV collection.
struct DavRig {
    test::TempDir dir;
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    QStringList log, errors;
    QString failure;
    std::unique_ptr<VaultSyncService> engine;

    explicit DavRig(int notes) {
        test::writeFile(dir.file(QStringLiteral("index.json")), "{}");  // attached: not the pull-only round
        for (int i = 0; i < notes; ++i) test::writeFile(dir.file(note(i)), body(i));
    }
    QString vault() const { return dir.path(); }

    // A new engine against the collection (the address the user typed), as a restart would make.
    void pointAt(const test::DavCollection& c) {
        VaultSyncInputs in;
        in.client =
            std::make_shared<WebDavSyncAdapter>(std::shared_ptr<WebDavClient>(test::davClient(DavKind::apache, c)));
        in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                         [k = key]() -> QCoro::Task<SyncKeyPtr> { co_return k; });
        in.deviceId = QStringLiteral("device-a");
        in.vaultId = kVaultId;
        in.vaultDir = vault();
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        engine = std::make_unique<VaultSyncService>(in);
    }
    // The outcome, or none with the failure kept: a failed round must not hide what it moved.
    std::optional<SyncRoundOutcome> sync() {
        try {
            return run(engine->runRound());
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        return std::nullopt;
    }

    QStringList trashed() const {
        QStringList out;
        QDirIterator it(dir.file(QStringLiteral("skerrownotesBackups")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }
};

}  // namespace

// A 3-note vault synced, then its remote vault removed from the server or the client pointed at
// an empty root: the round stops with the valve, says why, and moves, deletes and writes nothing.
TEST(WebDavRound, AMissingRemoteVaultStopsTheRoundAndTouchesNothing) {
    for (const bool otherRoot : {false, true}) {
        SCOPED_TRACE(otherRoot ? "an empty root" : "the remote folder removed");
        const test::DavCollection c = test::davCollection(DavKind::apache);
        DavRig rig(3);
        rig.pointAt(c);
        const std::optional<SyncRoundOutcome> first = rig.sync();
        ASSERT_TRUE(first && first->isCompleted()) << rig.failure.toStdString();
        const QString remoteVault = c.folder + u'/' + kVaultId;
        ASSERT_EQ(readFile(remoteVault + u'/' + note(2)), body(2));
        ASSERT_TRUE(QFileInfo::exists(remoteVault + QStringLiteral("/index.json")));
        const QByteArray baseBefore = readFile(rig.vault() + QStringLiteral("/.sync/index.base.json"));

        const test::DavCollection empty = test::davCollection(DavKind::apache);
        if (otherRoot)
            rig.pointAt(empty);
        else
            ASSERT_TRUE(QDir(remoteVault).removeRecursively());
        const QString watched = otherRoot ? empty.folder + u'/' + kVaultId : remoteVault;

        const std::optional<SyncRoundOutcome> outcome = rig.sync();
        EXPECT_TRUE(outcome && outcome->is(SyncSkipReason::remoteMissing))
            << (outcome ? syncRoundOutcomeName(*outcome) : rig.failure).toStdString();
        EXPECT_EQ(outcome.value_or(SyncRoundOutcome::completed()).confirmableCloudDeletions, 0);
        ASSERT_EQ(rig.errors.size(), 1) << rig.errors.join(u'\n').toStdString();
        EXPECT_TRUE(rig.errors.first().contains(QStringLiteral("the remote vault has no index.json")));
        EXPECT_TRUE(rig.errors.first().contains(QStringLiteral("last synced 3 files")));
        EXPECT_TRUE(rig.trashed().isEmpty()) << rig.trashed().join(u' ').toStdString();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(rig.dir.file(note(i))), body(i));
        EXPECT_EQ(readFile(rig.vault() + QStringLiteral("/.sync/index.base.json")), baseBefore);
        EXPECT_FALSE(QFileInfo::exists(watched)) << "the round wrote to the missing remote";
        EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));

        // Still stopped on the next round: not a one-time warning.
        rig.errors.clear();
        const std::optional<SyncRoundOutcome> again = rig.sync();
        EXPECT_TRUE(again && again->is(SyncSkipReason::remoteMissing)) << rig.failure.toStdString();
        EXPECT_TRUE(rig.trashed().isEmpty());

        // The way out the line names: with the sync state rebuilt (no base) the vault goes up.
        ASSERT_TRUE(QFile::remove(rig.vault() + QStringLiteral("/.sync/index.base.json")));
        const std::optional<SyncRoundOutcome> rebuilt = rig.sync();
        EXPECT_TRUE(rebuilt && rebuilt->isCompleted()) << rig.failure.toStdString();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(watched + u'/' + note(i)), body(i));
        EXPECT_TRUE(QFileInfo::exists(watched + QStringLiteral("/index.json")));
        EXPECT_TRUE(rig.trashed().isEmpty());
    }
}

// A vault with no base meeting an empty collection is a new remote: everything goes up.
TEST(WebDavRound, ANewRemoteWithNoBaseIsUploadedTo) {
    const test::DavCollection c = test::davCollection(DavKind::apache);
    DavRig rig(3);
    rig.pointAt(c);
    const std::optional<SyncRoundOutcome> outcome = rig.sync();
    ASSERT_TRUE(outcome) << rig.failure.toStdString();
    EXPECT_TRUE(outcome->isCompleted()) << syncRoundOutcomeName(*outcome).toStdString() << ": "
                                        << rig.errors.join(u'\n').toStdString();
    EXPECT_TRUE(rig.errors.isEmpty());
    const QString remoteVault = c.folder + u'/' + kVaultId;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(remoteVault + u'/' + note(i)), body(i));
    EXPECT_TRUE(QFileInfo::exists(remoteVault + QStringLiteral("/index.json")));
    EXPECT_EQ(readBaseIndex(rig.vault()).size(), 3);
    EXPECT_TRUE(rig.trashed().isEmpty());
}
