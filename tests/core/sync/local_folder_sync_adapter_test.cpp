#include "core/sync/local_folder_sync_adapter.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace skerrow;

namespace {

const QString kVault = QStringLiteral("v1");
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Folder {
    test::TempDir dir;
    LocalFolderSyncAdapter store{dir.path()};
    QString vaultDir() const { return dir.path() + u'/' + kVault; }
    QString vaultFile(const QString& name) const { return vaultDir() + u'/' + name; }
    void put(const QString& name, const QByteArray& bytes) const { test::writeFile(vaultFile(name), bytes); }
    QByteArray get(const QString& name) const { return test::readFile(vaultFile(name)); }
    bool has(const QString& name) const { return QFileInfo::exists(vaultFile(name)); }
};

// The message and code of what the task raised; an empty message when it did not raise.
template <typename T>
std::pair<QString, ErrorCode> failureOf(QCoro::Task<T>&& task) {
    try {
        test::run(std::move(task));
    } catch (const AppError& e) {
        return {e.message(), e.code()};
    }
    return {QString(), ErrorCode::internal};
}

// Records what each step of an atomic write finds at the target, on whatever thread writes.
struct StepWatch {
    explicit StepWatch(QString target) : target_(std::move(target)) {
        fileio::setWriteStepHook([this](fileio::WriteStep step, const QString& path) {
            QMutexLocker lock(&mutex_);
            if (path != target_ && !path.startsWith(target_ + u'.')) return;
            QFile f(target_);
            const QByteArray seen = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
            steps_.append({step, path, seen});
        });
    }
    ~StepWatch() { fileio::setWriteStepHook({}); }
    struct Step {
        fileio::WriteStep step;
        QString path;
        QByteArray targetContent;
    };
    QList<Step> steps() {
        QMutexLocker lock(&mutex_);
        return steps_;
    }

private:
    QString target_;
    QMutex mutex_;
    QList<Step> steps_;
};

}  // namespace

// The lock file keeps index writes out while it is under 5 minutes old or dated in the future;
// an older or unreadable one is replaced, and the writer removes its own lock afterwards.
TEST(LocalFolderSyncAdapter, LockFileAgeDecidesWhetherTheIndexWriteProceeds) {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    struct Case {
        const char* name;
        QByteArray lock;
        bool held;
    };
    const auto lockAt = [](qint64 ms) {
        return QStringLiteral("{\"lockedAt\":\"%1\",\"pid\":%2}").arg(iso(ms)).arg(::getpid() + 1).toUtf8();
    };
    const Case cases[] = {
        {"4:59 old", lockAt(now - 4 * kMinute - 59 * kSecond), true},
        {"5:00 old", lockAt(now - 5 * kMinute), false},
        {"a minute in the future", lockAt(now + kMinute), true},
        {"not JSON", "locked by someone", false},
        {"no lockedAt", "{\"pid\":1}", false},
        {"lockedAt not a time", "{\"lockedAt\":\"yesterday\",\"pid\":1}", false},
        {"written with microseconds, 4:59 old",
         QStringLiteral("{\"lockedAt\":\"%1\",\"pid\":1}")
             .arg(QDateTime::fromMSecsSinceEpoch(now - 4 * kMinute - 59 * kSecond, Qt::UTC)
                      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'123Z'")))
             .toUtf8(),
         true},
    };
    for (const Case& c : cases) {
        Folder f;
        f.put(QStringLiteral(".skerrow_sync.lock"), c.lock);
        const auto [message, code] = failureOf(f.store.writeIndexJson(kVault, QStringLiteral("{\"files\":{}}"), {}));
        if (c.held) {
            EXPECT_EQ(message, "Another process is syncing, cannot write index.json") << c.name;
            EXPECT_FALSE(f.has(QStringLiteral("index.json"))) << c.name;
            EXPECT_EQ(f.get(QStringLiteral(".skerrow_sync.lock")), c.lock) << c.name;
        } else {
            EXPECT_EQ(message, QString()) << c.name;
            EXPECT_EQ(f.get(QStringLiteral("index.json")), "{\"files\":{}}") << c.name;
            EXPECT_FALSE(f.has(QStringLiteral(".skerrow_sync.lock"))) << c.name;
        }
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    Folder f;
    f.put(QStringLiteral(".skerrow_sync.lock"), lockAt(now));
    EXPECT_EQ(failureOf(f.store.writeIndexJson(kVault, QStringLiteral("{}"), {})).first,
              "另一进程正在同步，无法写入 index.json");
}

// Only the holder that wrote the lock removes it: a lock another holder took over after ours
// went stale, or one of another process with our time, stays.
TEST(LocalFolderSyncAdapter, ALockIsReleasedOnlyByTheHolderThatWroteIt) {
    ScopedManualClock clock;
    {
        Folder f;
        ExternalFolderLock ours(f.vaultDir());
        ASSERT_TRUE(ours.tryAcquire());
        clock->advance(5 * kMinute);
        ExternalFolderLock theirs(f.vaultDir());
        ASSERT_TRUE(theirs.tryAcquire());  // ours went stale
        const QByteArray taken = f.get(QStringLiteral(".skerrow_sync.lock"));
        ours.release();
        EXPECT_EQ(f.get(QStringLiteral(".skerrow_sync.lock")), taken);
        theirs.release();
        EXPECT_FALSE(f.has(QStringLiteral(".skerrow_sync.lock")));
    }
    {
        Folder f;
        ExternalFolderLock ours(f.vaultDir());
        ASSERT_TRUE(ours.tryAcquire());
        json::Object o = json::parseObject(QString::fromUtf8(f.get(QStringLiteral(".skerrow_sync.lock"))));
        o["pid"] = std::int64_t(::getpid()) + 1;
        const QByteArray other = json::writeUtf8(o);
        f.put(QStringLiteral(".skerrow_sync.lock"), other);
        ours.release();
        EXPECT_EQ(f.get(QStringLiteral(".skerrow_sync.lock")), other);
    }
}

// A second process holding the lock keeps this one's index write out, and its lock is left
// alone; once it released, the write goes through.
TEST(LocalFolderSyncAdapter, AnotherProcessHoldingTheLockKeepsTheIndexWriteOut) {
    ScopedLocalization en{QStringLiteral("en")};
    Folder f;
    f.put(QStringLiteral("index.json"), "{\"files\":{\"a\":{\"ts\":1,\"size\":0}}}");
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/local_folder_lock_child");
    ASSERT_TRUE(QFile::exists(child));
    QProcess holder;
    holder.start(child, {f.vaultDir()});
    ASSERT_TRUE(holder.waitForStarted(60'000));
    ASSERT_TRUE(holder.waitForReadyRead(60'000));
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    const QByteArray lock = f.get(QStringLiteral(".skerrow_sync.lock"));
    EXPECT_EQ(json::getInt(json::parseObject(QString::fromUtf8(lock)), "pid"), holder.processId());

    EXPECT_EQ(failureOf(f.store.writeIndexJson(kVault, QStringLiteral("{\"files\":{}}"), {})).first,
              "Another process is syncing, cannot write index.json");
    EXPECT_EQ(f.get(QStringLiteral("index.json")), "{\"files\":{\"a\":{\"ts\":1,\"size\":0}}}");
    EXPECT_EQ(f.get(QStringLiteral(".skerrow_sync.lock")), lock);

    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(-1));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_FALSE(f.has(QStringLiteral(".skerrow_sync.lock")));
    test::run(f.store.writeIndexJson(kVault, QStringLiteral("{\"files\":{}}"), {}));
    EXPECT_EQ(f.get(QStringLiteral("index.json")), "{\"files\":{}}");
}

// A session marker under 2 minutes old names the device whose round runs; an older or
// unreadable one is deleted and nothing is reported.
TEST(LocalFolderSyncAdapter, SessionMarkerAgeDecidesWhetherASessionIsReported) {
    ScopedManualClock clock;
    const qint64 now = clock->nowMs();
    const auto marker = [](const QString& device, qint64 ms) {
        return QStringLiteral("{\"deviceId\":\"%1\",\"startedAt\":\"%2\"}").arg(device, iso(ms)).toUtf8();
    };
    struct Case {
        const char* name;
        QByteArray marker;
        std::optional<QString> reported;
        bool kept;
    };
    const Case cases[] = {
        {"1:59 old", marker(QStringLiteral("laptop"), now - kMinute - 59 * kSecond), QStringLiteral("laptop"), true},
        {"2:00 old", marker(QStringLiteral("laptop"), now - 2 * kMinute), std::nullopt, false},
        {"in the future", marker(QStringLiteral("laptop"), now + kMinute), QStringLiteral("laptop"), true},
        {"no startedAt is never stale", "{\"deviceId\":\"desk\"}", QStringLiteral("desk"), true},
        {"startedAt not a time", "{\"deviceId\":\"desk\",\"startedAt\":\"soon\"}", QStringLiteral("desk"), true},
        {"not JSON", "syncing", std::nullopt, false},
        {"not an object", "[\"desk\"]", std::nullopt, false},
        {"deviceId not a text", "{\"deviceId\":7}", std::nullopt, false},
    };
    for (const Case& c : cases) {
        Folder f;
        f.put(QStringLiteral(".skerrow_syncing"), c.marker);
        EXPECT_EQ(test::run(f.store.checkActiveSyncSession(kVault)), c.reported) << c.name;
        EXPECT_EQ(f.has(QStringLiteral(".skerrow_syncing")), c.kept) << c.name;
    }
}

// This device's own marker is reported like any other (the round compares the id); the
// session's end removes it, and ending one that is not there is no failure.
TEST(LocalFolderSyncAdapter, SessionBeginsAndEndsWithItsMarker) {
    ScopedManualClock clock;
    Folder f;
    EXPECT_EQ(test::run(f.store.checkActiveSyncSession(kVault)), std::nullopt);
    test::run(f.store.beginSyncSession(kVault, QStringLiteral("me")));
    const json::Object o = json::parseObject(QString::fromUtf8(f.get(QStringLiteral(".skerrow_syncing"))));
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.begin()->key(), "deviceId");
    EXPECT_EQ(json::getString(o, "startedAt"), iso(clock->nowMs()));
    EXPECT_TRUE(json::getString(o, "startedAt").endsWith(u'Z'));
    EXPECT_EQ(test::run(f.store.checkActiveSyncSession(kVault)), QStringLiteral("me"));
    test::run(f.store.endSyncSession(kVault));
    EXPECT_FALSE(f.has(QStringLiteral(".skerrow_syncing")));
    test::run(f.store.endSyncSession(kVault));
}

TEST(LocalFolderSyncAdapter, IndexConflictCopiesAreNamedByParenthesesAroundIndexJson) {
    for (const char* name : {"index (1).json", "Index (conflicted copy).json", "INDEX(2).JSON"})
        EXPECT_TRUE(LocalFolderSyncAdapter::isIndexConflictCopy(QString::fromUtf8(name))) << name;
    for (const char* name : {"index.json", "index-old.json", "index.bak.json", "index (1).json.enc", "my index (1).json"})
        EXPECT_FALSE(LocalFolderSyncAdapter::isIndexConflictCopy(QString::fromUtf8(name))) << name;
}

// Conflict copies of a plain index merge into index.json, the newest "ts" per key (index.json's
// entry on equal ones); the copies go, other index-like files stay, and the tag returned is
// that of the merged text, which is what is stored.
TEST(LocalFolderSyncAdapter, IndexConflictCopiesMergeByNewestStamp) {
    Folder f;
    f.put(QStringLiteral("index.json"),
          "{\"version\":3,\"files\":{\"a\":{\"ts\":100,\"size\":1},\"b\":{\"ts\":200,\"size\":1}},"
          "\"updatedAt\":\"2026-12-31T10:00:00Z\"}");
    f.put(QStringLiteral("index (1).json"),
          "{\"version\":3,\"files\":{\"a\":{\"ts\":300,\"size\":3},\"c\":{\"ts\":50,\"size\":3}}}");
    f.put(QStringLiteral("Index (conflicted copy).json"),
          "{\"files\":{\"b\":{\"ts\":200,\"size\":9},\"c\":{\"ts\":10,\"size\":9},\"d\":{\"size\":9}}}");
    f.put(QStringLiteral("index-old.json"), "{\"files\":{\"z\":{\"ts\":999}}}");

    const RemoteIndexRead read = test::run(f.store.readIndexJsonWithMeta(kVault));
    ASSERT_TRUE(read.text && read.etag);
    const QString expected = QStringLiteral(
        "{\"version\":3,\"updatedAt\":\"2026-12-31T10:00:00Z\",\"files\":{\"a\":{\"ts\":300,\"size\":3},"
        "\"b\":{\"ts\":200,\"size\":1},\"c\":{\"ts\":50,\"size\":3},\"d\":{\"size\":9}}}");
    EXPECT_EQ(*read.text, expected);
    EXPECT_EQ(f.get(QStringLiteral("index.json")), expected.toUtf8());
    EXPECT_EQ(*read.etag, sha(expected.toUtf8()));
    EXPECT_FALSE(f.has(QStringLiteral("index (1).json")));
    EXPECT_FALSE(f.has(QStringLiteral("Index (conflicted copy).json")));
    EXPECT_TRUE(f.has(QStringLiteral("index-old.json")));
    // The tag read is the one a guarded write then accepts.
    test::run(f.store.writeIndexJson(kVault, QStringLiteral("{\"files\":{}}"), read.etag));
}

// A merge that cannot be stored (the write fails, or another process holds the lock) still
// gives the merged text, with the tag of the index as stored: a round's guarded write based on
// it then replaces exactly that index, and the copies stay until a merge is stored.
TEST(LocalFolderSyncAdapter, AMergeNotStoredKeepsTheCopiesAndTheStoredTag) {
    ScopedManualClock clock;
    const QByteArray index = "{\"files\":{\"a\":{\"ts\":100,\"size\":1}}}";
    const QByteArray copy = "{\"files\":{\"b\":{\"ts\":200,\"size\":2}}}";
    const QString merged = QStringLiteral("{\"files\":{\"a\":{\"ts\":100,\"size\":1},\"b\":{\"ts\":200,\"size\":2}}}");
    for (const bool lockHeld : {false, true}) {
        Folder f;
        f.put(QStringLiteral("index.json"), index);
        f.put(QStringLiteral("index (1).json"), copy);
        RemoteIndexRead read;
        if (lockHeld) {
            f.put(QStringLiteral(".skerrow_sync.lock"),
                  QStringLiteral("{\"lockedAt\":\"%1\",\"pid\":1}").arg(iso(clock->nowMs())).toUtf8());
            read = test::run(f.store.readIndexJsonWithMeta(kVault));
            fileio::removeFile(f.vaultFile(QStringLiteral(".skerrow_sync.lock")));
        } else {
            const QString temp = f.vaultFile(QStringLiteral("index.json.~skerrow.tmp"));
            fileio::setWriteStepHook([temp](fileio::WriteStep step, const QString& path) {
                if (step == fileio::WriteStep::syncFile && path == temp) throw IoError(QStringLiteral("disk full"));
            });
            read = test::run(f.store.readIndexJsonWithMeta(kVault));
            fileio::setWriteStepHook({});
        }
        EXPECT_EQ(read.text, merged) << lockHeld;
        EXPECT_EQ(read.etag, sha(index)) << lockHeld;
        EXPECT_EQ(f.get(QStringLiteral("index.json")), index) << lockHeld;
        EXPECT_EQ(f.get(QStringLiteral("index (1).json")), copy) << lockHeld;
        test::run(f.store.writeIndexJson(kVault, *read.text, read.etag));
        EXPECT_EQ(f.get(QStringLiteral("index.json")), merged.toUtf8()) << lockHeld;
    }
}

// A copy whose entries this store cannot read whole (encrypted, damaged part-way, or beside an
// encrypted index.json, whose readers would never see a "files" next to the cipher text) stays
// where it is: deleting it would drop entries that only it holds. What it does give (the
// entries before the damage) is merged.
TEST(LocalFolderSyncAdapter, IndexConflictCopiesThatCannotBeReadStay) {
    const QByteArray sealed = "{\"nonce\":\"bm9uY2U=\",\"mac\":\"bWFj\",\"ct\":\"Y2lwaGVy\"}";
    const QByteArray plain = "{\"files\":{\"a\":{\"ts\":100,\"size\":1}}}";
    struct Case {
        const char* name;
        QByteArray index;
        QByteArray copy;
        QByteArray stored;  // index.json afterwards
    };
    const Case cases[] = {
        {"encrypted copy", plain, sealed, plain},
        {"encrypted index", sealed, "{\"files\":{\"b\":{\"ts\":5,\"size\":1}}}", sealed},
        {"copy damaged part-way", plain, "{\"files\":{\"b\":{\"ts\":500,\"size\":2},\"c\":{\"ts\":\"late\"}}}",
         "{\"files\":{\"a\":{\"ts\":100,\"size\":1},\"b\":{\"ts\":500,\"size\":2}}}"},
        {"copy not JSON", plain, "{\"files\":", plain},
    };
    for (const Case& c : cases) {
        Folder f;
        f.put(QStringLiteral("index.json"), c.index);
        f.put(QStringLiteral("index (1).json"), c.copy);
        const RemoteIndexRead read = test::run(f.store.readIndexJsonWithMeta(kVault));
        EXPECT_EQ(f.get(QStringLiteral("index.json")), c.stored) << c.name;
        EXPECT_EQ(read.text, QString::fromUtf8(c.stored)) << c.name;
        EXPECT_EQ(read.etag, sha(c.stored)) << c.name;
        EXPECT_EQ(f.get(QStringLiteral("index (1).json")), c.copy) << c.name;
    }
}

// Without index.json there is no index: conflict copies beside it are ignored and left alone.
TEST(LocalFolderSyncAdapter, NoIndexReadsAsNoneWhateverCopiesLieBesideIt) {
    Folder f;
    EXPECT_EQ(test::run(f.store.readIndexJsonWithMeta(kVault)).text, std::nullopt);
    f.put(QStringLiteral("index (1).json"), "{\"files\":{}}");
    const RemoteIndexRead read = test::run(f.store.readIndexJsonWithMeta(kVault));
    EXPECT_EQ(read.text, std::nullopt);
    EXPECT_EQ(read.etag, std::nullopt);
    EXPECT_TRUE(f.has(QStringLiteral("index (1).json")));
}

// A guarded write goes through only while the stored index still carries the tag; a missing
// index passes the check, and no tag writes whatever is there.
TEST(LocalFolderSyncAdapter, IndexWriteIsGuardedByTheTagOfTheStoredText) {
    Folder f;
    test::run(f.store.writeIndexJson(kVault, QStringLiteral("first"), QStringLiteral("any tag")));
    EXPECT_EQ(f.get(QStringLiteral("index.json")), "first");
    const auto [message, code] = failureOf(f.store.writeIndexJson(kVault, QStringLiteral("second"), QStringLiteral("stale")));
    EXPECT_EQ(message, QStringLiteral("ETag mismatch (412 equivalent): expected=stale, actual=") + sha("first"));
    EXPECT_EQ(code, ErrorCode::conflict);
    EXPECT_EQ(f.get(QStringLiteral("index.json")), "first");
    EXPECT_FALSE(f.has(QStringLiteral(".skerrow_sync.lock")));
    test::run(f.store.writeIndexJson(kVault, QStringLiteral("third"), sha("first")));
    test::run(f.store.writeIndexJson(kVault, QStringLiteral("fourth"), std::nullopt));
    const RemoteIndexRead read = test::run(f.store.readIndexJsonWithMeta(kVault));
    EXPECT_EQ(read.text, QStringLiteral("fourth"));
    EXPECT_EQ(read.etag, sha("fourth"));
}

// Every write replaces its target by a rename from "<target>.~skerrow.tmp": the old file stays
// readable under its name until the new one takes its place, so no other device ever finds
// index.json missing and falls back to a scan.
TEST(LocalFolderSyncAdapter, WritesReplaceTheTargetByRenameAlone) {
    test::TempDir local;
    const QString source = local.file(QStringLiteral("note.json.enc"));
    test::writeFile(source, "new note");
    struct Case {
        const char* name;
        QString file;
        std::function<QCoro::Task<void>(LocalFolderSyncAdapter&)> write;
        QByteArray written;
    };
    const Case cases[] = {
        {"index", QStringLiteral("index.json"),
         [](LocalFolderSyncAdapter& s) { return s.writeIndexJson(kVault, QStringLiteral("new index"), {}); },
         "new index"},
        {"vault metadata", QStringLiteral("vault_meta.enc"),
         [](LocalFolderSyncAdapter& s) { return s.writeVaultMeta(kVault, QStringLiteral("new meta")); }, "new meta"},
        {"upload", QStringLiteral("notes/ab/note.json.enc"),
         [source](LocalFolderSyncAdapter& s) {
             return s.uploadFile(kVault, QStringLiteral("notes/ab/note.json.enc"), source);
         },
         "new note"},
    };
    for (const Case& c : cases) {
        Folder f;
        f.put(c.file, "old");
        {
            StepWatch watch(f.vaultFile(c.file));
            test::run(c.write(f.store));
            const QList<StepWatch::Step> steps = watch.steps();
            ASSERT_FALSE(steps.isEmpty()) << c.name;
            EXPECT_EQ(steps.first().path, f.vaultFile(c.file) + QStringLiteral(".~skerrow.tmp")) << c.name;
            for (const StepWatch::Step& s : steps) {
                if (s.step == fileio::WriteStep::rename) break;
                EXPECT_EQ(s.targetContent, "old") << c.name << " step " << int(s.step);
            }
        }
        EXPECT_EQ(f.get(c.file), c.written) << c.name;
        EXPECT_FALSE(f.has(c.file + QStringLiteral(".~skerrow.tmp"))) << c.name;
    }
}

// A download waits on the clock until two readings 500 ms apart agree, then copies through a
// temporary sibling: the local note keeps its old text until the new one replaces it whole.
TEST(LocalFolderSyncAdapter, DownloadWaitsForAStableFileAndReplacesTheTargetWhole) {
    ScopedManualClock clock;
    Folder f;
    f.put(QStringLiteral("notes/n1.json.enc"), "remote text");
    test::TempDir local;
    const QString target = local.file(QStringLiteral("vault/notes/n1.json.enc"));
    test::writeFile(target, "local text");
    StepWatch watch(target);

    QCoro::Task<void> task = f.store.downloadFile(kVault, QStringLiteral("notes/n1.json.enc"), target);
    EXPECT_EQ(clock->pendingTimers(), 1);  // waiting on the clock, nothing copied yet
    EXPECT_EQ(test::readFile(target), "local text");
    clock->advance(LocalFolderSyncAdapter::kStabilityWaitMs);
    test::run(std::move(task));

    EXPECT_EQ(test::readFile(target), "remote text");
    const QList<StepWatch::Step> steps = watch.steps();
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first().path, target + QStringLiteral(".~skerrow.tmp"));
    for (const StepWatch::Step& s : steps) {
        if (s.step == fileio::WriteStep::rename) break;
        EXPECT_EQ(s.targetContent, "local text") << int(s.step);
    }
}

// A file that keeps changing through the three checks (growing, or touched at the same size)
// is refused as unstable, and nothing is written locally.
TEST(LocalFolderSyncAdapter, DownloadRefusesAFileThatKeepsChanging) {
    ScopedLocalization en{QStringLiteral("en")};
    ScopedManualClock clock;
    struct Case {
        const char* name;
        std::function<void(const QString& path, int round)> change;
    };
    const Case cases[] = {
        {"growing",
         [](const QString& path, int) {
             QFile out(path);
             ASSERT_TRUE(out.open(QIODevice::Append));
             out.write("more");
         }},
        {"touched",
         [](const QString& path, int round) {
             QFile out(path);
             ASSERT_TRUE(out.open(QIODevice::ReadWrite));
             ASSERT_TRUE(out.setFileTime(QDateTime::fromSecsSinceEpoch(1'600'000'000 + round),
                                         QFileDevice::FileModificationTime));
         }},
    };
    for (const Case& c : cases) {
        Folder f;
        f.put(QStringLiteral("notes/n1.json.enc"), "being written");
        test::TempDir local;
        const QString target = local.file(QStringLiteral("n1.json.enc"));
        QCoro::Task<void> task = f.store.downloadFile(kVault, QStringLiteral("notes/n1.json.enc"), target);
        for (int round = 0; round < LocalFolderSyncAdapter::kStabilityAttempts; ++round) {
            c.change(f.vaultFile(QStringLiteral("notes/n1.json.enc")), round);
            clock->advance(LocalFolderSyncAdapter::kStabilityWaitMs);
        }
        EXPECT_EQ(failureOf(std::move(task)).first,
                  "File unstable (may be written by cloud drive client): notes/n1.json.enc")
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.name;
    }
}

TEST(LocalFolderSyncAdapter, DownloadOfAMissingFileFailsAsNotFound) {
    ScopedLocalization en{QStringLiteral("en")};
    Folder f;
    test::TempDir local;
    const auto [message, code] =
        failureOf(f.store.downloadFile(kVault, QStringLiteral("notes/gone.json.enc"), local.file(QStringLiteral("x"))));
    EXPECT_EQ(message, "Remote file not found: v1/notes/gone.json.enc");
    EXPECT_EQ(code, ErrorCode::notFound);
}

// Listings name the plain files directly in the folder: no folders, links or dot files; a
// missing folder lists nothing.
TEST(LocalFolderSyncAdapter, ListingsNamePlainFilesOnly) {
    Folder f;
    EXPECT_EQ(test::run(f.store.listRemoteFiles(kVault, QStringLiteral("notes"))), QStringList());
    f.put(QStringLiteral("notes/b.json.enc"), "b");
    f.put(QStringLiteral("notes/a.json.enc"), "a");
    f.put(QStringLiteral("notes/.hidden"), "h");
    f.put(QStringLiteral("notes/attachments/p.png"), "p");
    ASSERT_TRUE(QFile::link(f.vaultFile(QStringLiteral("notes/a.json.enc")), f.vaultFile(QStringLiteral("notes/l.json.enc"))));
    EXPECT_EQ(test::run(f.store.listRemoteFiles(kVault, QStringLiteral("notes"))),
              (QStringList{QStringLiteral("a.json.enc"), QStringLiteral("b.json.enc")}));
    EXPECT_EQ(test::run(f.store.listRemoteFiles(kVault, QStringLiteral("notes/attachments"))),
              QStringList{QStringLiteral("p.png")});
}

// Vault metadata, existence tests and deletes; deleting what is not there is no failure.
TEST(LocalFolderSyncAdapter, MetadataExistenceAndDeletes) {
    Folder f;
    EXPECT_EQ(test::run(f.store.readVaultMeta(kVault)), std::nullopt);
    EXPECT_FALSE(test::run(f.store.remoteFileExists(kVault, QStringLiteral("mk.json"))));
    test::run(f.store.writeVaultMeta(kVault, QStringLiteral("sealed meta")));
    EXPECT_EQ(test::run(f.store.readVaultMeta(kVault)), QStringLiteral("sealed meta"));
    f.put(QStringLiteral("mk.json"), "{}");
    EXPECT_TRUE(test::run(f.store.remoteFileExists(kVault, QStringLiteral("mk.json"))));
    test::run(f.store.deleteRemoteFile(kVault, QStringLiteral("mk.json")));
    EXPECT_FALSE(f.has(QStringLiteral("mk.json")));
    test::run(f.store.deleteRemoteFile(kVault, QStringLiteral("mk.json")));
}

// Paths come from the remote index and the configuration: none may leave the vault's folder.
TEST(LocalFolderSyncAdapter, PathsThatLeaveTheVaultFolderAreRefused) {
    Folder f;
    test::writeFile(f.dir.file(QStringLiteral("outside.txt")), "secret");
    test::TempDir local;
    const QString target = local.file(QStringLiteral("x"));
    EXPECT_EQ(failureOf(f.store.downloadFile(kVault, QStringLiteral("../outside.txt"), target)).second,
              ErrorCode::refusedLink);
    EXPECT_FALSE(QFileInfo::exists(target));
    test::writeFile(target, "x");
    EXPECT_EQ(failureOf(f.store.uploadFile(kVault, QStringLiteral("notes/../../escaped"), target)).second,
              ErrorCode::refusedLink);
    EXPECT_FALSE(QFileInfo::exists(f.dir.file(QStringLiteral("escaped"))));
    EXPECT_EQ(failureOf(f.store.writeIndexJson(QStringLiteral(".."), QStringLiteral("{}"), {})).second,
              ErrorCode::refusedLink);
    EXPECT_EQ(test::run(f.store.listRemoteFiles(kVault, QStringLiteral(".."))), QStringList());
    EXPECT_FALSE(test::run(f.store.remoteFileExists(kVault, QStringLiteral("../outside.txt"))));
}
