#include "core/sync/sync_round.h"

#include "config/s.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_session_guard.h"
#include "core/sync/vault_sync_service.h"
#include "fake_sync_client.h"
#include "services/store/crypto_core.h"
#include "services/store/sync_crypto.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace skerrow;
using test::FakeSyncClient;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

constexpr qint64 kNow = 1'760'000'000'000;
const QString kVaultId = QStringLiteral("vault-1");
const QString kDevice = QStringLiteral("device-a");

// A store whose index write can first let "another device" write.
class RacingClient : public FakeSyncClient {
public:
    std::function<void()> beforeNextIndexWrite;
    // Runs as an upload starts (an editor saving the file while it goes up).
    std::function<void(const QString& relativePath)> duringUpload;

    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override {
        if (duringUpload) duringUpload(relativePath);
        co_await FakeSyncClient::uploadFile(vaultId, relativePath, localSource);
    }

    QCoro::Task<void> writeIndexJson(QString vaultId, QString text, std::optional<QString> expectedEtag) override {
        if (auto race = std::exchange(beforeNextIndexWrite, {})) race();
        co_await FakeSyncClient::writeIndexJson(vaultId, text, expectedEtag);
    }
};

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString note(int i) { return QStringLiteral("notes/n%1.json.enc").arg(i); }

struct Rig {
    ScopedManualClock clock{kNow};
    TempDir dir;
    std::shared_ptr<RacingClient> client = std::make_shared<RacingClient>();
    SyncKeyPtr key = StoreSyncCrypto::wrap(crypto::SecretKey(crypto::randBytes(crypto::kKeyBytes)));
    QStringList log, errors;
    // Key file check: the local fingerprint and the answer to a changed remote key file.
    std::optional<QString> localMkJson;
    bool acceptMkJson = false;
    int mkAsked = 0;
    std::function<void(int, int, int, int)> onProgress;
    std::function<void()> beforeLock;  // runs as the flush before the lock
    std::shared_ptr<SyncNoteDoor> door;
    int checkpointEvery = SyncRoundHooks{}.uploadCheckpointEvery;
    std::unique_ptr<VaultSyncService> engine;
    std::unique_ptr<SyncRound> round;

    // attached: the folder holds a local index, so the next round is not the pull-only one.
    explicit Rig(bool attached = true) {
        if (attached) writeFile(vault() + QStringLiteral("/index.json"), "{}");
    }

    QString vault() const { return dir.path(); }
    QString path(const QString& p) const { return dir.file(p); }

    SyncRound& make() {
        VaultSyncInputs in;
        in.client = client;
        in.codec = std::make_shared<EncryptedIndexCodec>(std::make_shared<const StoreSyncCrypto>(),
                                                         [k = key]() -> QCoro::Task<SyncKeyPtr> { co_return k; });
        in.deviceId = kDevice;
        in.vaultId = kVaultId;
        in.vaultDir = vault();
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        in.onProgress = [this](int a, int b, int c, int d) {
            if (onProgress) onProgress(a, b, c, d);
        };
        in.preSyncFlush = [this]() -> QCoro::Task<void> {
            if (beforeLock) beforeLock();
            co_return;
        };
        if (localMkJson) {
            in.mkFingerprint = [this]() -> QCoro::Task<QString> { co_return sha(localMkJson->toUtf8()); };
            in.onMkJsonChanged = [this](QString) -> QCoro::Task<bool> {
                ++mkAsked;
                co_return acceptMkJson;
            };
        }
        engine = std::make_unique<VaultSyncService>(in);
        SyncRoundHooks hooks;
        hooks.noteDoor = door;
        hooks.uploadCheckpointEvery = checkpointEvery;
        round = std::make_unique<SyncRound>(*engine, hooks);
        return *round;
    }

    SyncRoundOutcome sync() {
        if (!round) make();
        return run(round->run());
    }

    void seedNotes(int n) {
        for (int i = 0; i < n; ++i) writeFile(path(note(i)), QByteArray("body ") + QByteArray::number(i));
    }

    // The remote index as another device would write it: each file by its bytes, plus tombstones.
    void writeIndexAsAnotherDevice(const QStringList& tombstones = {}) {
        IdxMap files;
        for (auto it = client->files.cbegin(); it != client->files.cend(); ++it)
            files.insert(it.key(), Idx{kNow, it.value().size(), sha(it.value()), false});
        for (const QString& p : tombstones) files.insert(p, Idx::tombstone(kNow));
        client->indexText = StoreSyncCrypto().encryptText(
            *key, QString::fromUtf8(json::writeUtf8(buildIndexDocument(files, IndexKind::remote))));
        ++client->indexWrites;
    }

    // The remote index as stored.
    IdxMap remoteIndex() const {
        const std::optional<QString> plain = StoreSyncCrypto().decryptText(*key, client->indexText.value_or(QString()));
        if (!plain) return {};
        return readIndexFiles(json::parseObject(*plain)).files;
    }

    int callsOf(const QString& op) const { return int(client->calls.filter(op).size()); }
    bool hasLog(const QString& part) const {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString& l) { return l.contains(part); });
    }
    QStringList trashed() const {
        QStringList out;
        QDirIterator it(path(QStringLiteral("skerrownotesBackups")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }
};

TEST(SyncRound, FirstUploadThenAnUnchangedRoundMovesNothing) {
    Rig rig;
    rig.seedNotes(3);
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.client->files.size(), 3);
    EXPECT_EQ(rig.client->files.value(note(1)), "body 1");
    EXPECT_EQ(rig.client->indexWrites, 1);
    EXPECT_EQ(readBaseIndex(rig.vault()).size(), 3);
    EXPECT_TRUE(rig.hasLog(QStringLiteral("Sync complete (hash-aware three-way merge / ETag)")));
    EXPECT_EQ(rig.client->calls.filter(QStringLiteral("beginSyncSession")).size(), 1);
    EXPECT_EQ(rig.client->calls.last(), QStringLiteral("endSyncSession"));
    EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));

    // The base in other bytes with the same entries: a round that rewrote it would show.
    const QString baseFile = rig.path(QStringLiteral(".sync/index.base.json"));
    const QByteArray sameBase = readFile(baseFile) + "\n\n";
    writeFile(baseFile, sameBase);
    rig.client->calls.clear();
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")) + rig.callsOf(QStringLiteral("downloadFile")), 0);
    EXPECT_EQ(readFile(baseFile), sameBase);
    // The stored index already says what this round agreed: it is not written again.
    EXPECT_EQ(rig.callsOf(QStringLiteral("writeIndexJson")), 0);
    EXPECT_EQ(rig.client->indexWrites, 1);
    EXPECT_EQ(readBaseIndex(rig.vault()).size(), 3);
    EXPECT_TRUE(rig.errors.isEmpty()) << rig.errors.join(u'\n').toStdString();

    // One file changed: the round writes the index again, under the tag it read.
    writeFile(rig.path(note(1)), "body 1, edited");
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.client->indexWrites, 2);
    EXPECT_EQ(rig.client->files.value(note(1)), "body 1, edited");
}

// The credentials probe reads the remote index, and the round decides on that read; but when
// another round of this folder (another process) ended between the probe and the lock, its
// base is newer than that read, so the round reads the index again.
TEST(SyncRound, TheProbesReadOfTheIndexServesUnlessAnotherRoundOfTheFolderEndedMeanwhile) {
    Rig rig;
    rig.seedNotes(3);
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.client->calls.clear();
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.callsOf(QStringLiteral("readIndexJsonWithMeta")), 1);

    // Between this round's probe and its lock, another process's round of the folder brings in
    // a note another device added: the file, the remote index and the base all hold it.
    const QString added = note(9);
    rig.beforeLock = [&] {
        rig.client->files[added] = "from the other device";
        rig.writeIndexAsAnotherDevice();
        writeFile(rig.path(added), "from the other device");
        IdxMap base = readBaseIndex(rig.vault());
        base.insert(added, Idx{kNow, 21, sha("from the other device"), false});
        writeBaseIndex(rig.vault(), base);
    };
    rig.client->calls.clear();
    const SyncRoundOutcome outcome = rig.sync();
    EXPECT_TRUE(outcome.isCompleted()) << syncRoundOutcomeName(outcome).toStdString();
    EXPECT_EQ(rig.callsOf(QStringLiteral("readIndexJsonWithMeta")), 2);
    EXPECT_EQ(readFile(rig.path(added)), "from the other device");
    EXPECT_TRUE(rig.trashed().isEmpty()) << rig.trashed().join(u' ').toStdString();
    EXPECT_EQ(rig.client->files.value(added), "from the other device");
}

// Refused credentials skip the round (never "completed") and are reported once until a probe
// passes again.
TEST(SyncRound, RefusedCredentialsAreReportedOnceUntilAProbeSucceeds) {
    Rig rig;
    rig.seedNotes(1);
    rig.make();
    struct Step {
        bool refuse;
        bool completed;
        int errorsAfter;
    };
    const Step steps[] = {{true, false, 1}, {true, false, 1}, {false, true, 1}, {true, false, 2}};
    for (const Step& s : steps) {
        if (s.refuse) rig.client->failNext(QStringLiteral("readIndexJsonWithMeta"), FakeSyncClient::Failure::auth);
        const SyncRoundOutcome outcome = rig.sync();
        EXPECT_EQ(outcome.isCompleted(), s.completed);
        if (s.refuse) {
            EXPECT_TRUE(outcome.is(SyncSkipReason::credentialsRefused));
        }
        EXPECT_EQ(rig.errors.size(), s.errorsAfter);
    }
    EXPECT_EQ(rig.errors.first(),
              QStringLiteral(
                  "WebDAV authentication failed (401). Please check URL, username, and password/token in Settings."));
    // Only the successful round took the remote session.
    EXPECT_EQ(rig.callsOf(QStringLiteral("beginSyncSession")), 1);
}

TEST(SyncRound, KeyFileCheck) {
    struct Case {
        const char* name;
        QString remoteMk;
        bool accept;
        bool completed;
        int asked;
    };
    const Case cases[] = {
        {"declined", QStringLiteral("{\"rotated\":1}"), false, false, 1},
        {"accepted", QStringLiteral("{\"rotated\":1}"), true, true, 1},
        {"unchanged", QStringLiteral("{\"local\":1}"), false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.seedNotes(2);
        rig.localMkJson = QStringLiteral("{\"local\":1}");
        rig.acceptMkJson = c.accept;
        rig.client->files[QStringLiteral("mk.json")] = c.remoteMk.toUtf8();
        const SyncRoundOutcome outcome = rig.sync();
        EXPECT_EQ(outcome.isCompleted(), c.completed);
        EXPECT_EQ(rig.mkAsked, c.asked);
        EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral(".sync/mk.json.tmp"))));
        if (!c.completed) {
            EXPECT_TRUE(outcome.is(SyncSkipReason::keyFileDeclined));
            // Nothing locked, scanned or transferred.
            EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral(".sync/lock"))));
            EXPECT_EQ(rig.callsOf(QStringLiteral("beginSyncSession")), 0);
            EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")), 0);
            EXPECT_TRUE(rig.hasLog(QStringLiteral("[Keyguard] Sync aborted: mk.json mismatch unresolved")));
        } else {
            EXPECT_EQ(rig.client->files.value(note(1)), "body 1");
        }
    }
}

TEST(SyncRound, AnotherDevicesSessionDefersTheRoundAndStays) {
    Rig rig;
    rig.seedNotes(2);
    rig.client->activeSession = QStringLiteral("device-b");
    const SyncRoundOutcome outcome = rig.sync();
    EXPECT_TRUE(outcome.is(SyncSkipReason::anotherDevice));
    EXPECT_TRUE(rig.hasLog(QStringLiteral("Another device is syncing, delaying this round")));
    EXPECT_EQ(rig.client->activeSession, QStringLiteral("device-b"));
    EXPECT_EQ(rig.callsOf(QStringLiteral("beginSyncSession")) + rig.callsOf(QStringLiteral("endSyncSession")), 0);
    EXPECT_TRUE(rig.client->files.isEmpty());
    EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));

    // Its own session left over from an earlier run does not defer.
    rig.client->activeSession = kDevice;
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.client->files.size(), 2);
}

// An emptied remote (or a wrong vault id) would trash most local files: stopped at 8, not at 5.
TEST(SyncRound, EmptiedRemoteValve) {
    for (const int n : {8, 5}) {
        SCOPED_TRACE(n);
        Rig rig;
        rig.seedNotes(n);
        ASSERT_TRUE(rig.sync().isCompleted());
        rig.client->files.clear();
        rig.writeIndexAsAnotherDevice();
        const bool stops = n == 8;
        const SyncRoundOutcome outcome = rig.sync();
        EXPECT_EQ(outcome.is(SyncSkipReason::safetyValve), stops);
        // A confirmation would not lift this valve: nothing for the user to confirm.
        EXPECT_EQ(outcome.confirmableCloudDeletions, 0);
        EXPECT_EQ(rig.trashed().size(), stops ? 0 : n);
        EXPECT_EQ(QFileInfo::exists(rig.path(note(0))), stops);
        if (stops) {
            ASSERT_EQ(rig.errors.size(), 1);
            EXPECT_EQ(rig.errors.first(),
                      QStringLiteral("[Safety valve] Sync aborted: three-way merge would delete 8 files (local 8, "
                                     "remote only 0 active entries). Likely vaultId mismatch — check "
                                     ".sync/active_vault_id."));
        }
    }
}

// A remote with no index.json while the base remembers synced files (a wrong root, a wiped
// server, a moved folder) stops however small the vault, files or none found by listing.
TEST(SyncRound, AMissingRemoteIndexIsNotADeletionOfEveryFile) {
    for (const bool filesStay : {false, true}) {
        SCOPED_TRACE(filesStay ? "files stay" : "folder gone");
        Rig rig;
        rig.seedNotes(3);
        ASSERT_TRUE(rig.sync().isCompleted());
        const QByteArray baseBefore = readFile(rig.path(QStringLiteral(".sync/index.base.json")));
        rig.client->indexText.reset();
        if (!filesStay) rig.client->files.clear();
        const auto remoteBefore = rig.client->files;
        rig.client->calls.clear();

        const SyncRoundOutcome outcome = rig.sync();
        EXPECT_TRUE(outcome.is(SyncSkipReason::remoteMissing)) << syncRoundOutcomeName(outcome).toStdString();
        EXPECT_EQ(outcome.confirmableCloudDeletions, 0);
        ASSERT_EQ(rig.errors.size(), 1);
        EXPECT_EQ(rig.errors.first(),
                  QStringLiteral("[Safety valve] Sync stopped: the remote vault has no index.json, though this device "
                                 "last synced 3 files with it. Nothing was changed. Check the server address and "
                                 "folder; to upload this vault there as a new remote, use Rebuild Sync State in the "
                                 "Vault Center."));
        EXPECT_TRUE(rig.trashed().isEmpty()) << rig.trashed().join(u' ').toStdString();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(rig.path(note(i))), QByteArray("body ") + QByteArray::number(i));
        EXPECT_EQ(readFile(rig.path(QStringLiteral(".sync/index.base.json"))), baseBefore);
        EXPECT_FALSE(rig.client->indexText.has_value());
        EXPECT_EQ(rig.client->files, remoteBefore);
        EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")) + rig.callsOf(QStringLiteral("downloadFile")) +
                      rig.callsOf(QStringLiteral("deleteRemoteFile")),
                  0);
        EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));
    }
}

// Deleting most of the vault locally would delete it from the cloud: more than 5 and more than
// half of the base's alive entries stop the round, unless confirmed for one round.
TEST(SyncRound, CloudDeletionValve) {
    struct Case {
        int total, deleted;
        bool stops;
    };
    for (const Case& c : {Case{10, 8, true}, Case{10, 6, true}, Case{10, 5, false}, Case{20, 8, false}}) {
        SCOPED_TRACE(testing::Message() << c.deleted << " of " << c.total);
        Rig rig;
        rig.seedNotes(c.total);
        ASSERT_TRUE(rig.sync().isCompleted());
        for (int i = 0; i < c.deleted; ++i) QFile::remove(rig.path(note(i)));
        const int writesBefore = rig.client->indexWrites;
        const SyncRoundOutcome outcome = rig.sync();
        EXPECT_EQ(outcome.is(SyncSkipReason::safetyValve), c.stops);
        EXPECT_EQ(outcome.confirmableCloudDeletions, c.stops ? c.deleted : 0);
        EXPECT_EQ(rig.client->files.size(), c.stops ? c.total : c.total - c.deleted);
        EXPECT_EQ(rig.client->indexWrites, writesBefore + (c.stops ? 0 : 1));
        if (!c.stops) continue;
        ASSERT_EQ(rig.errors.size(), 1);
        EXPECT_EQ(rig.errors.first(), QStringLiteral("[Safety valve] Sync stopped: this round would delete %1 files "
                                                     "from the cloud (of %2). Nothing was changed.")
                                          .arg(c.deleted)
                                          .arg(c.total));
        // Confirmed: the next round deletes; the one after is watched again.
        rig.round->confirmCloudDeletionsOnce();
        EXPECT_TRUE(rig.sync().isCompleted());
        EXPECT_EQ(rig.client->files.size(), c.total - c.deleted);
    }
}

// Files already gone on both sides keep their tombstones in the index; they delete nothing, so
// they never count toward a valve: after a confirmed mass deletion, new notes go up.
TEST(SyncRound, SettledTombstonesNeverTripAValve) {
    Rig rig;
    rig.seedNotes(10);
    ASSERT_TRUE(rig.sync().isCompleted());
    for (int i = 0; i < 8; ++i) QFile::remove(rig.path(note(i)));
    rig.make().confirmCloudDeletionsOnce();
    ASSERT_TRUE(rig.sync().isCompleted());
    ASSERT_EQ(rig.client->files.size(), 2);
    for (int i = 10; i < 16; ++i) writeFile(rig.path(note(i)), "new");
    const SyncRoundOutcome outcome = rig.sync();
    EXPECT_TRUE(outcome.isCompleted()) << syncRoundOutcomeName(outcome).toStdString() << ": "
                                       << rig.errors.join(u'\n').toStdString();
    EXPECT_EQ(rig.client->files.size(), 8);
    EXPECT_TRUE(rig.errors.isEmpty());
}

TEST(SyncRound, TheConfirmationLastsOneRound) {
    Rig rig;
    rig.seedNotes(20);
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.round->confirmCloudDeletionsOnce();
    EXPECT_TRUE(rig.sync().isCompleted());  // nothing to delete: the confirmation is spent all the same
    for (int i = 0; i < 12; ++i) QFile::remove(rig.path(note(i)));
    EXPECT_TRUE(rig.sync().is(SyncSkipReason::safetyValve));
    EXPECT_EQ(rig.client->files.size(), 20);
}

// The engine's rounds are one round object's: the confirmation given to the engine reaches it.
TEST(SyncRound, TheEngineRunsItsRoundsAndPassesTheConfirmationOn) {
    Rig rig;
    rig.seedNotes(10);
    VaultSyncService& engine = *(rig.make(), rig.engine);
    EXPECT_TRUE(run(engine.runRound()).isCompleted());
    for (int i = 0; i < 8; ++i) QFile::remove(rig.path(note(i)));
    EXPECT_TRUE(run(engine.runRound()).is(SyncSkipReason::safetyValve));
    engine.confirmCloudDeletionsOnce();
    EXPECT_TRUE(run(engine.runRound()).isCompleted());
    EXPECT_EQ(rig.client->files.size(), 2);
}

// Another device writes the index between this round's read and write.
TEST(SyncRound, ConcurrentIndexWrite) {
    enum class Race { oneWrite, twoWrites, retryEmptiesRemote, retryFindsNoIndex };
    for (const Race race : {Race::oneWrite, Race::twoWrites, Race::retryEmptiesRemote, Race::retryFindsNoIndex}) {
        SCOPED_TRACE(int(race));
        Rig rig;
        // Too few to reach the emptied-remote valve's counts: only a missing index stops it.
        rig.seedNotes(race == Race::retryFindsNoIndex ? 3 : 10);
        ASSERT_TRUE(rig.sync().isCompleted());
        const QByteArray baseBefore = readFile(rig.path(QStringLiteral(".sync/index.base.json")));
        writeFile(rig.path(QStringLiteral("notes/mine.json.enc")), "mine");
        RacingClient& client = *rig.client;
        client.beforeNextIndexWrite = [&] {
            if (race == Race::retryFindsNoIndex) {
                client.files.clear();
                client.indexText.reset();
            } else if (race == Race::retryEmptiesRemote) {
                QStringList gone;
                for (int i = 0; i < 9; ++i) {
                    client.files.remove(note(i));
                    gone << note(i);
                }
                rig.writeIndexAsAnotherDevice(gone);
            } else {
                client.files[QStringLiteral("notes/theirs.json.enc")] = "theirs";
                rig.writeIndexAsAnotherDevice();
            }
            if (race == Race::twoWrites)
                client.failNext(QStringLiteral("writeIndexJson"), FakeSyncClient::Failure::preconditionOnNextIndexWrite,
                                true);
        };
        bool failed = false;
        SyncRoundOutcome outcome;
        try {
            outcome = rig.sync();
        } catch (const std::exception& e) {
            failed = true;
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("412")));
        }
        // The line names the server's answer, not a guess at another device.
        EXPECT_TRUE(rig.hasLog(QStringLiteral("The server refused the index write (ETag mismatch (412 equivalent): expected=")))
            << rig.log.join(u'\n').toStdString();
        EXPECT_TRUE(rig.hasLog(QStringLiteral("reading it again and retrying the merge...")));
        EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));
        switch (race) {
            case Race::oneWrite:
                EXPECT_FALSE(failed);
                EXPECT_TRUE(outcome.isCompleted());
                EXPECT_EQ(readFile(rig.path(QStringLiteral("notes/theirs.json.enc"))), "theirs");
                EXPECT_EQ(client.files.value(QStringLiteral("notes/mine.json.enc")), "mine");
                EXPECT_TRUE(readBaseIndex(rig.vault()).contains(QStringLiteral("notes/theirs.json.enc")));
                EXPECT_TRUE(readBaseIndex(rig.vault()).contains(QStringLiteral("notes/mine.json.enc")));
                break;
            case Race::twoWrites:
                EXPECT_TRUE(failed);
                ASSERT_EQ(rig.errors.size(), 1);
                EXPECT_TRUE(rig.errors.first().contains(QStringLiteral("412")));
                EXPECT_EQ(readFile(rig.path(QStringLiteral(".sync/index.base.json"))), baseBefore);
                break;
            case Race::retryEmptiesRemote:
                // The re-merge would trash 9 of 11 local files: the valve stops it there too.
                EXPECT_FALSE(failed);
                EXPECT_TRUE(outcome.is(SyncSkipReason::safetyValve));
                EXPECT_TRUE(rig.trashed().isEmpty());
                EXPECT_TRUE(QFileInfo::exists(rig.path(note(0))));
                EXPECT_EQ(readFile(rig.path(QStringLiteral(".sync/index.base.json"))), baseBefore);
                break;
            case Race::retryFindsNoIndex:
                EXPECT_FALSE(failed);
                EXPECT_TRUE(outcome.is(SyncSkipReason::remoteMissing));
                EXPECT_TRUE(rig.trashed().isEmpty());
                EXPECT_FALSE(client.indexText.has_value());
                EXPECT_EQ(readFile(rig.path(QStringLiteral(".sync/index.base.json"))), baseBefore);
                break;
        }
    }
}

// A stop-all landing after the apply step leaves both indexes unwritten.
TEST(SyncRound, StopAfterApplyWritesNeitherIndex) {
    Rig rig;
    rig.seedNotes(3);
    rig.onProgress = [](int uploadsTotal, int, int uploadsDone, int) {
        if (uploadsTotal > 0 && uploadsDone == uploadsTotal) VaultSyncService::raiseSyncGeneration();
    };
    EXPECT_TRUE(rig.sync().is(SyncSkipReason::stopped));
    EXPECT_EQ(rig.client->files.size(), 3);
    EXPECT_EQ(rig.client->indexWrites, 0);
    EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral(".sync/index.base.json"))));
    EXPECT_FALSE(SyncSessionGuard::instance().holds(rig.vault()));
    EXPECT_EQ(rig.client->calls.last(), QStringLiteral("endSyncSession"));
}

// A device joining a remote that has files but no index: everything is pulled, a local file
// that differs keeps a copy and a record first, nothing is uploaded, and the index is rebuilt.
TEST(SyncRound, FirstRoundWithoutRemoteIndex) {
    Rig rig(false);
    rig.client->files[note(0)] = "remote 0";
    rig.client->files[note(1)] = "remote 1";
    rig.client->files[note(2)] = "same";
    rig.client->files[QStringLiteral("resources/pic.png")] = "png";
    writeFile(rig.path(note(1)), "local 1");
    writeFile(rig.path(note(2)), "same");
    writeFile(rig.path(QStringLiteral("notes/local-only.json.enc")), "only here");
    rig.make();
    ASSERT_TRUE(rig.engine->bootstrap());

    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(readFile(rig.path(note(0))), "remote 0");
    EXPECT_EQ(readFile(rig.path(note(1))), "remote 1");
    EXPECT_EQ(readFile(rig.path(QStringLiteral("resources/pic.png"))), "png");
    EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")), 0);

    // The differing local version survives as a conflict copy with its record; the equal one none.
    const QList<ConflictRecord> records = ConflictStore(rig.vault()).load();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().originalPath, note(1));
    EXPECT_EQ(readFile(records.first().conflictPath), "local 1");
    EXPECT_EQ(QDir(rig.path(QStringLiteral("conflicts"))).entryList(QDir::Files).size(), 1);

    EXPECT_TRUE(rig.hasLog(QStringLiteral("[Sync] Remote index.json written (directory scan recovery)")));
    EXPECT_TRUE(rig.hasLog(QStringLiteral("Bootstrap complete: pulled history from remote (pull-only)")));
    EXPECT_FALSE(rig.engine->bootstrap());
    EXPECT_EQ(readFile(rig.path(QStringLiteral(".sync/link_state.json"))), R"({"state":"attached"})");
    EXPECT_EQ(readBaseIndex(rig.vault()).size(), 4);
    EXPECT_FALSE(readBaseIndex(rig.vault()).contains(QStringLiteral("notes/local-only.json.enc")));

    // The next, ordinary round sends the local-only file up and pulls nothing again.
    rig.client->calls.clear();
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.client->files.value(QStringLiteral("notes/local-only.json.enc")), "only here");
    EXPECT_EQ(rig.callsOf(QStringLiteral("downloadFile")), 0);
    EXPECT_EQ(ConflictStore(rig.vault()).load().size(), 1);
}

// A first pull cut off part-way (the program killed, a stop) resumes as the pull-only round
// once the vault was opened meanwhile (which made its local index): the rest is pulled, a note
// changed here since keeps a conflict copy, nothing goes up and the server's index is not
// written from the half copy.
TEST(SyncRound, AFirstPullCutOffResumesAsThePullOnlyRound) {
    Rig rig(false);
    for (int i = 0; i < 6; ++i) rig.client->files[note(i)] = QByteArray("remote ") + QByteArray::number(i);
    rig.writeIndexAsAnotherDevice();
    rig.onProgress = [](int, int, int, int downloadsDone) {
        if (downloadsDone == 2) VaultSyncService::raiseSyncGeneration();
    };
    rig.make();
    ASSERT_TRUE(rig.engine->bootstrap());
    EXPECT_TRUE(rig.sync().is(SyncSkipReason::stopped));
    QStringList pulled;
    for (int i = 0; i < 6; ++i)
        if (QFileInfo::exists(rig.path(note(i)))) pulled << note(i);
    ASSERT_FALSE(pulled.isEmpty());
    ASSERT_LT(pulled.size(), 6) << "the pull was not cut off";

    writeFile(rig.path(QStringLiteral("index.json.enc")), "{}");  // the vault opened
    writeFile(rig.path(pulled.first()), "edited here");
    rig.onProgress = {};
    rig.client->calls.clear();
    rig.round.reset();
    rig.make();
    EXPECT_TRUE(rig.engine->bootstrap());
    EXPECT_TRUE(rig.sync().isCompleted());
    EXPECT_TRUE(rig.hasLog(QStringLiteral("Bootstrap complete: pulled history from remote (pull-only)")));
    EXPECT_FALSE(rig.hasLog(QStringLiteral("Sync complete")));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(readFile(rig.path(note(i))), rig.client->files.value(note(i))) << i;
    EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")), 0);
    EXPECT_EQ(rig.callsOf(QStringLiteral("writeIndexJson")), 0);
    const QList<ConflictRecord> records = ConflictStore(rig.vault()).load();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().originalPath, pulled.first());
    EXPECT_EQ(readFile(records.first().conflictPath), "edited here");
    EXPECT_FALSE(rig.engine->bootstrap());
}

// A file saved while it goes up: the server gets the bytes of the moment the upload began and
// the index names exactly those, so the next round sends the newer ones. A file the server holds
// in other bytes than its index entry claims is kept as it arrived and counts as changed there,
// never as this side's own change: its stale bytes are not sent up over the newer version.
TEST(SyncRound, TheIndexNamesTheBytesSentAndAFetchedFileThatDiffersFromItsEntryIsNoLocalChange) {
    Rig rig;
    rig.seedNotes(3);
    rig.client->duringUpload = [&](const QString& p) {
        if (p == note(1)) writeFile(rig.path(note(1)), "body 1, saved during the upload");
    };
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.client->duringUpload = {};
    for (const auto& [p, idx] : rig.remoteIndex())
        EXPECT_EQ(idx.hash.value_or(QString()), sha(rig.client->files.value(p))) << p.toStdString() << ": the index names other bytes";
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.client->files.value(note(1)), "body 1, saved during the upload");
    EXPECT_EQ(rig.remoteIndex().find(note(1))->hash.value_or(QString()), sha("body 1, saved during the upload"));

    // Another device's index claims bytes the server does not hold for note 2 (as many of them:
    // an answer longer than its entry is refused outright).
    rig.client->files[note(2)] = "new body 2";
    rig.writeIndexAsAnotherDevice();
    rig.client->files[note(2)] = "old body 2";
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(readFile(rig.path(note(2))), "old body 2");
    EXPECT_TRUE(rig.hasLog(QStringLiteral("does not match its index entry")));
    rig.client->calls.clear();
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(rig.callsOf(QStringLiteral("uploadFile")), 0) << "the server's stale bytes went up as a change of this side";
    EXPECT_EQ(rig.remoteIndex().find(note(2))->hash.value_or(QString()), sha("new body 2"));
}

}  // namespace

namespace {

// The vault's check as the round meets it: a note whose bytes begin with "bad" does not open.
class BadBytesDoor : public SyncNoteDoor {
public:
    QCoro::Task<std::optional<QString>> whyUnreadable(QString, QString file) override {
        if (readFile(file).startsWith("bad")) co_return QStringLiteral("does not decrypt with this vault's key");
        co_return std::nullopt;
    }
    QCoro::Task<void> whileHeld(QString, std::function<void()> work) override {
        work();
        co_return;
    }
};

}  // namespace

// Damaged notes on the server with their entries updated, as a device that uploaded them would
// write them: the round completes, every local note stays as it was, the server gets the good
// copies back, a damaged note new to this device is tried again next round and never read as a
// local deletion, and the count is kept for the sync card.
TEST(SyncRound, NotesFromTheServerThatDoNotOpenNeverReplaceALocalNote) {
    S::load(QLocale(QLocale::English));
    Rig rig;
    rig.door = std::make_shared<BadBytesDoor>();
    rig.seedNotes(3);
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.client->files[note(0)] = "bad: one bit flipped";
    rig.client->files[note(1)] = "";
    rig.client->files[note(5)] = "bad <html>502 Bad Gateway</html>";
    rig.writeIndexAsAnotherDevice();
    rig.client->files[note(1)] = "bad";  // emptied, then an error page: what the check reads

    ASSERT_TRUE(rig.sync().isCompleted());
    for (int i : {0, 1, 2}) EXPECT_EQ(readFile(rig.path(note(i))), QByteArray("body ") + QByteArray::number(i));
    EXPECT_FALSE(QFile::exists(rig.path(note(5))));
    EXPECT_EQ(rig.client->files.value(note(0)), "body 0");  // mended by this device's copy
    EXPECT_EQ(rig.client->files.value(note(1)), "body 1");
    EXPECT_EQ(readUnreadableDownloads(rig.vault()), (QStringList{note(0), note(1), note(5)}));
    EXPECT_TRUE(rig.errors.contains(QStringLiteral("3 files from the server could not be read; your copies were kept")))
        << rig.errors.join(u'\n').toStdString();
    EXPECT_EQ(QDir(quarantineDir(rig.vault())).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(rig.trashed().isEmpty());

    // The next round: the new note is still not readable and is tried again, the server keeps it.
    rig.errors.clear();
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(readUnreadableDownloads(rig.vault()), QStringList{note(5)});
    EXPECT_TRUE(rig.client->files.contains(note(5)));
    EXPECT_FALSE(rig.client->calls.contains(QStringLiteral("deleteRemoteFile ") + note(5)));
    EXPECT_TRUE(rig.trashed().isEmpty());
    // Once the server holds a good copy again, it lands and the card's line goes.
    rig.client->files[note(5)] = "body 5";
    rig.writeIndexAsAnotherDevice();
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(readFile(rig.path(note(5))), "body 5");
    EXPECT_TRUE(readUnreadableDownloads(rig.vault()).isEmpty());
}

// A remote entry whose time no integer holds, for a note the base knows, is taken as unchanged:
// the note is neither downloaded nor deleted.
TEST(SyncRound, ARemoteEntryWithATimeNoIntegerHoldsIsTakenAsUnchanged) {
    Rig rig;
    rig.seedNotes(2);
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.client->files[note(0)] = "other bytes";
    const QString doc = QStringLiteral(R"({"files":{"%1":{"ts":1e300,"size":11,"hash":"%2"},"%3":{"ts":%4,"size":6,"hash":"%5"}}})")
                            .arg(note(0), sha("other bytes"), note(1))
                            .arg(kNow)
                            .arg(sha("body 1"));
    rig.client->indexText = StoreSyncCrypto().encryptText(*rig.key, doc);
    ++rig.client->indexWrites;
    rig.log.clear();
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_EQ(readFile(rig.path(note(0))), "body 0");
    EXPECT_TRUE(rig.trashed().isEmpty());
    EXPECT_TRUE(rig.hasLog(QStringLiteral("Remote index entry refused (a number out of range), taken as unchanged: ") + note(0)))
        << rig.log.join(u'\n').toStdString();
}

// An entry the server's index names alive while neither the server nor the vault has its file
// (a stale index write accepted by a server that ignores If-Match): the round leaves no live
// record of it behind, in either index.
TEST(SyncRound, ARecordWhoseFileIsMissingEverywhereIsNotLeftAlive) {
    Rig rig;
    rig.seedNotes(2);
    ASSERT_TRUE(rig.sync().isCompleted());
    rig.client->files[note(7)] = "made elsewhere";
    rig.writeIndexAsAnotherDevice();
    rig.client->files.remove(note(7));  // the file went; its entry stayed
    ASSERT_TRUE(rig.sync().isCompleted());
    EXPECT_FALSE(QFile::exists(rig.path(note(7))));
    const auto baseIndex = readBaseIndex(rig.vault());  // held: find points into it
    const Idx* based = baseIndex.find(note(7));
    ASSERT_TRUE(based);
    EXPECT_TRUE(based->deleted);
    const json::Object remote = json::parseObject(StoreSyncCrypto().decryptText(*rig.key, *rig.client->indexText).value_or(QString()));
    const auto remoteIndex = readIndexFiles(remote);
    const Idx* there = remoteIndex.files.find(note(7));
    ASSERT_TRUE(there);
    EXPECT_TRUE(there->deleted);
}

// A first upload cut off part-way (the link lost after 9 of 12 files) left the index of what had
// arrived on the server, every 4 files: the next round, after edits to two notes that went up and
// one that did not, sends only those and the ones not named yet, fetches and lists nothing, and
// every entry names the bytes the server holds.
TEST(SyncRound, ACutFirstUploadResumesFromTheIndexOfWhatArrived) {
    Rig rig;
    rig.checkpointEvery = 4;
    rig.seedNotes(12);
    int started = 0;
    rig.client->duringUpload = [&started](const QString&) {
        if (++started == 10) throw IoError(ErrorCode::unavailable, QStringLiteral("network error (connection refused)"));
    };
    EXPECT_THROW(rig.sync(), IoError);
    ASSERT_EQ(rig.client->files.size(), 9);
    const IdxMap arrived = rig.remoteIndex();
    ASSERT_EQ(arrived.size(), 8);
    EXPECT_EQ(readBaseIndex(rig.vault()).size(), 8);

    QStringList named, unnamed;
    for (int i = 0; i < 12; ++i) (arrived.contains(note(i)) ? named : unnamed) << note(i);
    for (const QString& p : {named[0], named[5], unnamed[0]}) writeFile(rig.path(p), readFile(rig.path(p)) + " edited");

    rig.client->duringUpload = {};
    rig.client->calls.clear();
    rig.errors.clear();
    rig.make();  // the program started again
    EXPECT_TRUE(rig.sync().isCompleted()) << rig.errors.join(u'\n').toStdString();
    QStringList sent = rig.client->calls.filter(QStringLiteral("uploadFile"));
    sent.sort();
    QStringList expected;
    for (const QString& p : QStringList{named[0], named[5]} + unnamed) expected << QStringLiteral("uploadFile ") + p;
    expected.sort();
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(rig.callsOf(QStringLiteral("downloadFile")), 0);
    for (const QString& call : rig.client->calls.filter(QStringLiteral("listRemoteFiles")))
        EXPECT_EQ(call, QStringLiteral("listRemoteFiles notes/attachments"));
    const IdxMap index = rig.remoteIndex();
    ASSERT_EQ(index.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rig.client->files.value(note(i)), readFile(rig.path(note(i)))) << i;
        EXPECT_EQ(index.find(note(i))->hash, sha(rig.client->files.value(note(i)))) << i;
    }
    EXPECT_FALSE(QFileInfo::exists(rig.path(QStringLiteral("conflicts"))));
    EXPECT_TRUE(rig.errors.isEmpty()) << rig.errors.join(u'\n').toStdString();
}
