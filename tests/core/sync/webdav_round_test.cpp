// The sync round over the real WebDAV store on loopback Apache, with real files and real
// encryption: what a remote vault that is not there (removed, or another root) does to a round.

#include "config/s.h"
#include "core/sync/sync_round.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/vault_meta_sync.h"
#include "qstring_printer.h"
#include "core/sync/vault_sync_service.h"
#include "core/sync/webdav_sync_adapter.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/owned_coroutine.h"
#include "webdav_servers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QMap>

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
    // An encrypted vault: its index records travel in the vault metadata.
    bool encrypted = false;
    json::Array records;
    int recordsMerged = 0;
    std::shared_ptr<WebDavClient> dav;

    qint64 requestsSent() const {
        qint64 n = 0;
        for (const qint64 v : dav->requestsSent()) n += v;
        return n;
    }

    explicit DavRig(int notes) {
        test::writeFile(dir.file(QStringLiteral("index.json")), "{}");  // attached: not the pull-only round
        for (int i = 0; i < notes; ++i) test::writeFile(dir.file(note(i)), body(i));
    }
    QString vault() const { return dir.path(); }

    // A new engine against the collection (the address the user typed), as a restart would make.
    void pointAt(const test::DavCollection& c) {
        VaultSyncInputs in;
        dav = std::shared_ptr<WebDavClient>(test::davClient(DavKind::apache, c));
        in.client = std::make_shared<WebDavSyncAdapter>(dav);
        in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                         [k = key]() -> QCoro::Task<SyncKeyPtr> { co_return k; });
        in.deviceId = QStringLiteral("device-a");
        in.vaultId = kVaultId;
        in.vaultDir = vault();
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        in.isEncrypted = encrypted;
        in.exportIndexItems = [this] { return records; };
        in.mergeIndex = ownedCoroutine([this](json::Array merged) -> QCoro::Task<void> {
            records = std::move(merged);
            ++recordsMerged;
            co_return;
        });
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

namespace {

// Every file of a folder (the hidden ones too) by its path below it, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return out;
}

}  // namespace

// A server without the key of an encrypted vault cannot plant records: a plain index (a
// tombstone for a note, a new note) or plain vault metadata (a record of its own) stops the round
// before it changes anything, in the vault folder or on the server. A plain vault reads plain.
TEST(WebDavRound, AnEncryptedVaultRefusesAPlainIndexOrMetadataFromTheServer) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString zeros(64, u'0');
    const QString plainIndex = QStringLiteral(R"({"files":{"notes/n0.json.enc":{"ts":9000000000000,"size":0,"deleted":true},)"
                                              R"("notes/planted.json.enc":{"ts":9000000000000,"size":7,"hash":"%1"}}})")
                                   .arg(zeros);
    const QString plainMeta = QStringLiteral(R"({"version":1,"items":[{"id":"planted","updated":9000000000000,"title":"x"}]})");
    struct Case {
        const char* name;
        const char* file;
        QString text;
    };
    const Case cases[] = {{"a plain index", "index.json", plainIndex}, {"plain metadata", "vault_meta.enc", plainMeta}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::DavCollection col = test::davCollection(DavKind::apache);
        DavRig rig(3);
        rig.encrypted = true;
        rig.records = json::parse(QStringLiteral(R"([{"id":"n0","updated":1,"title":"mine"}])")).as_array();
        rig.pointAt(col);
        const std::optional<SyncRoundOutcome> first = rig.sync();
        ASSERT_TRUE(first && first->isCompleted()) << rig.failure.toStdString() << rig.errors.join(u'\n').toStdString();
        const auto dav = test::davClient(DavKind::apache, col);
        run(dav->uploadBytes(kVaultId + QStringLiteral("/notes/planted.json.enc"), "planted"));
        run(dav->writeText(kVaultId + u'/' + QString::fromLatin1(c.file), c.text));
        const QMap<QString, QByteArray> vaultBefore = filesBelow(rig.vault());
        const QMap<QString, QByteArray> serverBefore = filesBelow(col.folder);
        const int mergedBefore = rig.recordsMerged;
        rig.errors.clear();

        rig.pointAt(col);  // a fresh store: nothing kept from the first round's reads
        EXPECT_FALSE(rig.sync());
        const QString line = QStringLiteral("Remote %1 is not sealed with this vault's key; sync stopped, nothing changed")
                                 .arg(QString::fromLatin1(c.file));
        EXPECT_EQ(rig.failure, line);
        EXPECT_EQ(rig.errors, QStringList{line});
        // The activity log takes the round's lines; nothing else of the vault changes.
        QMap<QString, QByteArray> vaultAfter = filesBelow(rig.vault());
        QMap<QString, QByteArray> vaultWas = vaultBefore;
        vaultAfter.remove(QStringLiteral(".sync/activity.json"));
        vaultWas.remove(QStringLiteral(".sync/activity.json"));
        EXPECT_EQ(vaultAfter, vaultWas);
        EXPECT_EQ(filesBelow(col.folder), serverBefore);
        EXPECT_EQ(rig.recordsMerged, mergedBefore);
        EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));
    }
    {
        SCOPED_TRACE("a plain vault");
        const test::DavCollection col = test::davCollection(DavKind::apache);
        DavRig rig(1);
        rig.pointAt(col);
        ASSERT_TRUE(rig.sync());
        const auto dav = test::davClient(DavKind::apache, col);
        run(dav->uploadBytes(kVaultId + QStringLiteral("/notes/n5.json.enc"), body(5)));
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(body(5), QCryptographicHash::Sha256).toHex());
        run(dav->writeText(kVaultId + QStringLiteral("/index.json"),
                           QStringLiteral(R"({"files":{"notes/n0.json.enc":%1,"notes/n5.json.enc":{"ts":1,"size":%2,"hash":"%3"}}})")
                               .arg(json::write(readBaseIndex(rig.vault()).find(note(0))->toJson()))
                               .arg(body(5).size())
                               .arg(sha)));
        const std::optional<SyncRoundOutcome> outcome = rig.sync();
        ASSERT_TRUE(outcome && outcome->isCompleted()) << rig.failure.toStdString();
        EXPECT_EQ(readFile(rig.dir.file(note(5))), body(5));
    }
}

// The set-aside copy of remote vault metadata that does not open is the server's file byte for
// byte, bytes that are no UTF-8 text included.
TEST(WebDavRound, UnreadableVaultMetadataIsSetAsideByteForByte) {
    ScopedLocalization en(QStringLiteral("en"));
    const test::DavCollection col = test::davCollection(DavKind::apache);
    std::shared_ptr<WebDavClient> dav(test::davClient(DavKind::apache, col));
    const QByteArray damaged = QByteArray("{\"ct\":\"\xff\xfe\x80 cut", 13) + QByteArray(3, '\0') + "\xc3(";
    run(dav->ensureDir(kVaultId));
    run(dav->uploadBytes(kVaultId + QStringLiteral("/vault_meta.enc"), damaged));
    test::TempDir vault;
    WebDavSyncAdapter store(dav);
    const SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    QStringList log, errors;
    VaultMetaSync::Inputs in{.client = &store,
                             .codec = EncryptedIndexCodec(std::make_shared<const StoreSyncCrypto>(),
                                                          ownedCoroutine([key]() -> QCoro::Task<SyncKeyPtr> { co_return key; }))};
    in.vaultId = kVaultId;
    in.vaultDir = vault.path();
    in.isEncrypted = true;
    in.exportIndexItems = [] { return json::parse(QStringLiteral(R"([{"id":"a","updated":1}])")).as_array(); };
    in.mergeIndex = [](json::Array) -> QCoro::Task<void> { co_return; };
    in.onLog = [&log](QString l) { log << l; };
    in.onError = [&errors](QString e) { errors << e; };
    VaultMetaSync sync(std::move(in));
    run(sync.run());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QStringList aside = QDir(col.folder + u'/' + kVaultId).entryList({QStringLiteral("vault_meta.enc.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(col.folder + u'/' + kVaultId + u'/' + aside.first()), damaged);
    EXPECT_NE(readFile(col.folder + u'/' + kVaultId + QStringLiteral("/vault_meta.enc")), damaged);
    EXPECT_TRUE(QDir(vault.file(QStringLiteral(".sync"))).entryList(QDir::Files).isEmpty());
}

// A round after this device's own writes asks only for the tags of the index and the vault
// metadata (HEAD) and reads neither again, nor repeats the attachments probe over an index it
// wrote; an index another device wrote since is read again.
TEST(WebDavRound, TheRoundAfterItsOwnWritesReadsNeitherTheIndexNorTheMetadataAgain) {
    const test::DavCollection col = test::davCollection(DavKind::apache);
    DavRig rig(3);
    rig.encrypted = true;
    rig.records = json::parse(QStringLiteral(R"([{"id":"n0","updated":1,"title":"t"}])")).as_array();
    rig.pointAt(col);
    const QString at = QStringLiteral("/dav/") + col.name + u'/' + kVaultId + u'/';
    // Lines logged before the rig's first request (the collection made), and by the other device.
    qsizetype others = 0;
    // The requests of one round, from the server's log.
    const auto roundRequests = [&]() {
        const qint64 before = rig.requestsSent();
        const std::optional<SyncRoundOutcome> outcome = rig.sync();
        EXPECT_TRUE(outcome && outcome->isCompleted()) << rig.failure.toStdString() << rig.errors.join(u'\n').toStdString();
        const qint64 after = rig.requestsSent();
        return test::davLoggedRequests(DavKind::apache, col, int(others + after)).mid(others + before, after - before);
    };
    ASSERT_TRUE(rig.sync());  // the first upload, which reads the missing index first
    others = test::davLoggedRequestsWith(DavKind::apache, col, QStringLiteral("GET ") + at + QStringLiteral("index.json"))
                 .indexOf(QStringLiteral("GET ") + at + QStringLiteral("index.json"));
    ASSERT_GE(others, 0);
    const QStringList tagsOnly{QStringLiteral("HEAD ") + at + QStringLiteral("index.json"),
                               QStringLiteral("HEAD ") + at + QStringLiteral("vault_meta.enc")};
    EXPECT_EQ(roundRequests(), tagsOnly);

    test::writeFile(rig.dir.file(note(1)), "body 1, edited");
    rig.records = json::parse(QStringLiteral(R"([{"id":"n0","updated":2,"title":"t2"}])")).as_array();
    const QStringList sending = roundRequests();
    EXPECT_FALSE(sending.contains(QStringLiteral("GET ") + at + QStringLiteral("index.json"))) << sending.join(u'\n').toStdString();
    EXPECT_FALSE(sending.contains(QStringLiteral("GET ") + at + QStringLiteral("vault_meta.enc")));
    EXPECT_TRUE(sending.contains(QStringLiteral("PUT ") + at + QStringLiteral("index.json")));
    EXPECT_TRUE(sending.contains(QStringLiteral("PUT ") + at + QStringLiteral("vault_meta.enc")));
    EXPECT_EQ(roundRequests(), tagsOnly);

    // Another device rewrites the index: its tag moves, and the round reads it.
    std::shared_ptr<WebDavClient> otherDav(test::davClient(DavKind::apache, col));
    WebDavSyncAdapter other(otherDav);
    const RemoteIndexRead theirs = run(other.readIndexJsonWithMeta(kVaultId));
    ASSERT_TRUE(theirs.text);
    run(other.writeIndexJson(kVaultId, *theirs.text + u' ', theirs.etag));
    for (const qint64 n : otherDav->requestsSent()) others += n;
    const QStringList afterTheirs = roundRequests();
    EXPECT_TRUE(afterTheirs.contains(QStringLiteral("GET ") + at + QStringLiteral("index.json")))
        << afterTheirs.join(u'\n').toStdString();
    EXPECT_TRUE(afterTheirs.contains(QStringLiteral("PROPFIND ") + at + QStringLiteral("notes/attachments/")))
        << afterTheirs.join(u'\n').toStdString();
}
