#include "core/sync/action_applier.h"

#include "config/s.h"
#include "core/sync/conflict_store.h"
#include "core/sync/sync_scanner.h"
#include "fake_sync_client.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <tuple>

using namespace skerrow;
using test::FakeSyncClient;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

constexpr qint64 kNow = 1'700'000'000'000;

struct Progress {
    int uploadsTotal, downloadsTotal, uploadsDone, downloadsDone;
    bool operator==(const Progress&) const = default;
};

void PrintTo(const Progress& p, std::ostream* os) {
    *os << "(" << p.uploadsTotal << ", " << p.downloadsTotal << ", " << p.uploadsDone << ", " << p.downloadsDone << ")";
}

struct Fixture {
    ScopedManualClock clock{kNow};
    TempDir dir;
    std::shared_ptr<FakeSyncClient> client = std::make_shared<FakeSyncClient>();
    std::shared_ptr<ConflictStore> conflicts;
    QStringList log, errors;
    std::vector<Progress> progress;
    QStringList mergeCalls;
    // What blockMerge answers; a throwing merge when failMerge is set.
    BlockMergeAnswer mergeAnswer;
    bool failMerge = false;
    std::optional<bool> tagMergeAnswer;  // none: no tag-file merge offered
    int stopAfter = -1;                  // the stop check answers true after this many checks
    int checks = 0;
    std::function<bool(const QString&)> takesPart;
    std::shared_ptr<SyncNoteDoor> door;
    std::optional<IdxMap> scanned;
    bool mends = false;
    std::unique_ptr<ActionApplier> applier;

    Fixture() { conflicts = std::make_shared<ConflictStore>(vault()); }

    // Runs the apply to its end, moving the clock on while it only waits on it (a retry's pause).
    ApplyOutcome finish(QCoro::Task<ApplyOutcome>&& task) {
        while (!task.isReady()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!task.isReady() && clock->pendingTimers() > 0) clock->advance(ActionApplier::kRetryBackoffMs);
        }
        return run(std::move(task));
    }

    QString vault() const { return dir.path(); }
    QString local(const QString& p) const { return dir.file(p); }
    void seedLocal(const QString& p, const QByteArray& bytes) const { writeFile(local(p), bytes); }

    ActionApplier& make() {
        ActionApplierInputs in;
        in.client = client;
        in.vaultId = QStringLiteral("v1");
        in.vaultDir = vault();
        in.conflicts = conflicts;
        in.takesPart = takesPart;
        in.isStopped = [this] { return stopAfter >= 0 && checks++ >= stopAfter; };
        in.onLog = [this](QString l) { log << l; };
        in.onError = [this](QString e) { errors << e; };
        in.onProgress = [this](int a, int b, int c, int d) { progress.push_back({a, b, c, d}); };
        in.blockMerge = [this](QString p, QString localFile, QString remoteFile,
                               std::optional<QString> base) -> QCoro::Task<BlockMergeAnswer> {
            mergeCalls << QStringLiteral("%1 local=%2 remote=%3 base=%4")
                              .arg(p, readFile(localFile), readFile(remoteFile),
                                   base ? QString::fromUtf8(readFile(*base)) : QStringLiteral("none"));
            if (failMerge) throw FormatError(QStringLiteral("note does not decrypt"));
            co_return mergeAnswer;
        };
        if (tagMergeAnswer) {
            in.tagFileMerge = [this](QString p, QString localFile) -> QCoro::Task<bool> {
                mergeCalls << QStringLiteral("tag %1 %2").arg(p, QFileInfo(localFile).fileName());
                if (*tagMergeAnswer) writeFile(localFile, "merged tags");
                co_return *tagMergeAnswer;
            };
        }
        in.noteDoor = door;
        in.scanned = scanned;
        in.mendsRemote = mends;
        applier = std::make_unique<ActionApplier>(in);
        return *applier;
    }

    ApplyOutcome apply(std::initializer_list<std::pair<QString, MergeAction>> actions, IdxMap remote = {}) {
        MergeResult map;
        for (const auto& [p, a] : actions) {
            Idx idx = a == MergeAction::delete_ ? Idx::tombstone(kNow - 5) : Idx{kNow, 1, std::nullopt, false};
            map.insert(p, MergeEntry{idx, a});
        }
        return finish(make().apply(std::move(map), std::move(remote)));
    }

    QStringList conflictCopies() const {
        return QDir(dir.file(QStringLiteral("conflicts"))).entryList(QDir::Files, QDir::Name);
    }
    // Files left anywhere in the vault whose name marks a transfer in flight.
    QStringList leftoverTemporaries() const {
        QStringList found;
        QDirIterator it(vault(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(QLatin1String(".tmp"))) found << f;
        }
        return found;
    }
};

IdxMap aliveRemote(std::initializer_list<QString> paths) {
    IdxMap m;
    for (const QString& p : paths) m.insert(p, Idx{kNow, 1, std::nullopt, false});
    return m;
}

}  // namespace

TEST(ActionApplier, TransfersRunInOrderAndProgressCountsEveryUploadDownloadAndConflict) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    f.seedLocal(QStringLiteral("a.md"), "local a");
    f.seedLocal(QStringLiteral("c.txt"), "old c");  // replaced by the download
    f.seedLocal(QStringLiteral("x.txt"), "same");   // a conflict whose two sides agree
    f.client->files[QStringLiteral("c.txt")] = "remote c";
    f.client->files[QStringLiteral("深/笔记/e.txt")] = "remote e";
    f.client->files[QStringLiteral("x.txt")] = "same";
    const ApplyOutcome out = f.apply({{QStringLiteral("a.md"), MergeAction::upload},
                                      {QStringLiteral("gone.md"), MergeAction::upload},  // vanished locally
                                      {QStringLiteral("c.txt"), MergeAction::download},
                                      {QStringLiteral("深/笔记/e.txt"), MergeAction::download},
                                      {QStringLiteral("lost.txt"), MergeAction::download},  // not on the store
                                      {QStringLiteral("x.txt"), MergeAction::conflict},
                                      {QStringLiteral("n.txt"), MergeAction::noop}});

    EXPECT_FALSE(out.stopped);
    ASSERT_GE(f.progress.size(), 2u);
    EXPECT_EQ(f.progress.front(), (Progress{2, 4, 0, 0}));
    EXPECT_EQ(f.progress.back(), (Progress{2, 4, 2, 4}));
    EXPECT_EQ(f.progress.size(), 7u);  // the first call and one per transfer
    EXPECT_EQ(f.client->files.value(QStringLiteral("a.md")), "local a");
    EXPECT_FALSE(f.client->files.contains(QStringLiteral("gone.md")));
    EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile gone.md")));
    EXPECT_EQ(readFile(f.local(QStringLiteral("c.txt"))), "remote c");
    EXPECT_EQ(readFile(f.local(QStringLiteral("深/笔记/e.txt"))), "remote e");
    EXPECT_FALSE(QFile::exists(f.local(QStringLiteral("lost.txt"))));
    EXPECT_EQ(f.log,
              (QStringList{QStringLiteral("↑ a.md"), QStringLiteral("↓ c.txt"), QStringLiteral("↓ 深/笔记/e.txt"),
                           QStringLiteral("⚠ lost.txt: remote file not found, skipped")}));
    EXPECT_TRUE(f.errors.isEmpty());
    EXPECT_TRUE(f.conflictCopies().isEmpty());
    EXPECT_TRUE(f.conflicts->load().isEmpty());
    EXPECT_TRUE(f.leftoverTemporaries().isEmpty()) << f.leftoverTemporaries().join(u' ').toStdString();
    // The noop path is no base-copy step; every other handled one is.
    QStringList handled;
    for (const BaseCopyStep& s : f.applier->handled()) handled << s.path;
    EXPECT_EQ(handled,
              (QStringList{QStringLiteral("a.md"), QStringLiteral("gone.md"), QStringLiteral("c.txt"),
                           QStringLiteral("深/笔记/e.txt"), QStringLiteral("lost.txt"), QStringLiteral("x.txt")}));
}

TEST(ActionApplier, AFailedTransferEndsApplyingAndLeavesTheFileWhole) {
    // {action, operation failing, file before}: the local file keeps its bytes, no temporary stays.
    const std::vector<std::tuple<MergeAction, QString>> cases = {
        {MergeAction::download, QStringLiteral("downloadFile")},
        {MergeAction::upload, QStringLiteral("uploadFile")},
        {MergeAction::conflict, QStringLiteral("downloadFile")},
    };
    for (const auto& [action, op] : cases) {
        SCOPED_TRACE(mergeActionName(action).toStdString());
        Fixture f;
        f.seedLocal(QStringLiteral("c.txt"), "local c");
        f.client->files[QStringLiteral("c.txt")] = "remote c";
        f.client->failNext(op, FakeSyncClient::Failure::network, true);  // every try
        EXPECT_THROW(f.apply({{QStringLiteral("c.txt"), action}, {QStringLiteral("after.txt"), MergeAction::upload}}),
                     IoError);
        EXPECT_EQ(readFile(f.local(QStringLiteral("c.txt"))), "local c");
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile after.txt")));
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty());
        EXPECT_TRUE(f.conflictCopies().isEmpty());
    }
}

namespace {

// A store whose download writes part of the file and then fails, as a dropped connection does.
class TornDownloadClient : public FakeSyncClient {
public:
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override {
        calls << QStringLiteral("downloadFile ") + relativePath;
        Q_UNUSED(vaultId);
        writeFile(localTarget, "rem");
        throw IoError(ErrorCode::unavailable, QStringLiteral("Network error: connection reset"));
        co_return;
    }
};

}  // namespace

TEST(ActionApplier, ADownloadCutShortNeverReachesTheFile) {
    for (const MergeAction action : {MergeAction::download, MergeAction::conflict}) {
        SCOPED_TRACE(mergeActionName(action).toStdString());
        Fixture f;
        f.client = std::make_shared<TornDownloadClient>();
        f.seedLocal(QStringLiteral("c.txt"), "local c");
        EXPECT_THROW(f.apply({{QStringLiteral("c.txt"), action}}), IoError);
        EXPECT_EQ(readFile(f.local(QStringLiteral("c.txt"))), "local c");
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty());
        EXPECT_TRUE(f.conflictCopies().isEmpty());
    }
}

TEST(ActionApplier, DeletesTrashLocalFilesAndDeleteOnlyLiveRemoteCopies) {
    S::load(QLocale(QLocale::English));
    struct Case {
        QString path;
        bool remoteAlive;   // the remote index holds the path alive
        bool remoteListed;  // the remote index names the path at all
        bool trashed;       // the local file goes to the trash
    };
    const std::vector<Case> cases = {
        {QStringLiteral("attachments/pic.png"), true, true, true},
        {QStringLiteral("vault.meta.json"), true, true, false},  // protected: stays, remote still deleted
        {QStringLiteral(".sync/state.json"), true, true, false},
        {QStringLiteral("old.md"), false, true, true},     // remote already a tombstone
        {QStringLiteral("other.md"), false, false, true},  // remote never had it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Fixture f;
        f.seedLocal(c.path, "bytes");
        f.client->files[c.path] = "remote bytes";
        IdxMap remote;
        if (c.remoteListed)
            remote.insert(c.path, c.remoteAlive ? Idx{kNow, 5, std::nullopt, false} : Idx::tombstone(kNow));
        f.apply({{c.path, MergeAction::delete_}}, remote);

        const QString trash = f.local(QStringLiteral("skerrownotesBackups/%1.deleted_%2").arg(c.path).arg(kNow - 5));
        EXPECT_EQ(QFile::exists(f.local(c.path)), !c.trashed);
        EXPECT_EQ(QFile::exists(trash), c.trashed);
        if (c.trashed) {
            EXPECT_EQ(readFile(trash), "bytes");
        }
        EXPECT_EQ(f.client->calls.contains(QStringLiteral("deleteRemoteFile ") + c.path), c.remoteAlive);
        QStringList expected;
        if (c.trashed) expected << QStringLiteral("🗑 Local file moved to trash ") + c.path;
        if (c.remoteAlive) expected << QStringLiteral("🗑 Remote file deleted ") + c.path;
        EXPECT_EQ(f.log, expected);
        EXPECT_TRUE(f.progress.size() == 1u);  // deletes report no progress
    }
}

TEST(ActionApplier, ADeletedNotesHistoryMovesBesideItsTrashCopy) {
    Fixture f;
    const QString note = QStringLiteral("notes/n1.json.enc");
    f.seedLocal(note, "note bytes");
    f.seedLocal(QStringLiteral("history/n1/1000.json.enc"), "old version");
    f.seedLocal(QStringLiteral("history/n2/2000.json.enc"), "someone else's");
    f.apply({{note, MergeAction::delete_}});

    const QString ts = QString::number(kNow - 5);
    EXPECT_EQ(readFile(f.local(QStringLiteral("skerrownotesBackups/notes/n1.json.enc.deleted_") + ts)), "note bytes");
    EXPECT_EQ(readFile(f.local(QStringLiteral("skerrownotesBackups/history/n1.deleted_%1/1000.json.enc").arg(ts))),
              "old version");
    EXPECT_FALSE(QFileInfo::exists(f.local(QStringLiteral("history/n1"))));
    EXPECT_EQ(readFile(f.local(QStringLiteral("history/n2/2000.json.enc"))), "someone else's");
}

TEST(ActionApplier, AFailedRemoteDeleteIsReportedAndTheNextPathStillRuns) {
    S::load(QLocale(QLocale::Chinese));
    Fixture f;
    f.client->files[QStringLiteral("a.md")] = "a";
    f.seedLocal(QStringLiteral("b.md"), "b");
    f.client->failNext(QStringLiteral("deleteRemoteFile"), FakeSyncClient::Failure::network);
    f.apply({{QStringLiteral("a.md"), MergeAction::delete_}, {QStringLiteral("b.md"), MergeAction::upload}},
            aliveRemote({QStringLiteral("a.md")}));
    EXPECT_EQ(f.errors, QStringList{QStringLiteral("远端删除失败 a.md: Network error: connection refused")});
    EXPECT_EQ(f.client->files.value(QStringLiteral("b.md")), "b");
    S::load(QLocale(QLocale::English));
}

TEST(ActionApplier, AMergedNoteIsUploadedWithoutCopyAndSaysWhenNewerBlocksWon) {
    // {language, blocks taken from the newer side, the lines logged}
    const std::vector<std::tuple<QLocale::Language, int, QStringList>> cases = {
        {QLocale::English, 0, {QStringLiteral("🔀 notes/n.json.enc (block-level merge succeeded)")}},
        {QLocale::English,
         2,
         {QStringLiteral("🔀 notes/n.json.enc (block-level merge succeeded)"),
          QStringLiteral("[BlockMerge] notes/n.json.enc: 2 block(s) taken from the newer version; the replaced "
                         "version is in the note's history")}},
        {QLocale::Chinese,
         1,
         {QStringLiteral("🔀 notes/n.json.enc (块级合并成功)"),
          QStringLiteral("[BlockMerge] notes/n.json.enc：1 个块采用了较新版本；被替换的版本保存在笔记历史中")}},
    };
    for (const auto& [language, lww, lines] : cases) {
        SCOPED_TRACE(lww);
        S::load(QLocale(language));
        Fixture f;
        const QString note = QStringLiteral("notes/n.json.enc");
        f.seedLocal(note, "L");
        f.seedLocal(QStringLiteral(".sync/base_notes/n.json.enc"), "B");
        f.client->files[note] = "R";
        f.mergeAnswer = {QByteArray("merged"), lww};
        f.apply({{note, MergeAction::conflict}});

        EXPECT_EQ(f.mergeCalls, QStringList{QStringLiteral("notes/n.json.enc local=L remote=R base=B")});
        EXPECT_EQ(readFile(f.local(note)), "merged");
        EXPECT_EQ(f.client->files.value(note), "merged");
        EXPECT_EQ(f.log, lines);
        EXPECT_TRUE(f.conflictCopies().isEmpty());
        EXPECT_TRUE(f.conflicts->load().isEmpty());
        EXPECT_FALSE(QFile::exists(f.local(QStringLiteral(".sync/merge_tmp/n.json.enc"))));
        EXPECT_EQ(f.progress.back(), (Progress{0, 1, 0, 1}));
    }
    S::load(QLocale(QLocale::English));
}

TEST(ActionApplier, ANoteNoMergeSettlesKeepsACopyWithItsRecordAndTakesTheRemoteVersion) {
    S::load(QLocale(QLocale::English));
    // A note with its own password (the merge answers none), a merge that fails, and a note
    // without a base copy.
    struct Case {
        const char* name;
        bool failMerge;
        QStringList firstLines;
    };
    const QString note = QStringLiteral("notes/n.json.enc");
    const QString copyName = QStringLiteral("notes_n.json.%1.enc").arg(kNow);
    const std::vector<Case> cases = {
        {"merge answers none", false, {}},
        {"merge fails",
         true,
         {QStringLiteral("[BlockMerge] notes/n.json.enc merge attempt failed: note does not decrypt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.seedLocal(note, "L");
        f.client->files[note] = "R";
        f.failMerge = c.failMerge;
        f.apply({{note, MergeAction::conflict}});

        EXPECT_EQ(f.mergeCalls, QStringList{QStringLiteral("notes/n.json.enc local=L remote=R base=none")});
        EXPECT_EQ(readFile(f.local(note)), "R");
        EXPECT_EQ(f.conflictCopies(), QStringList{copyName});
        EXPECT_EQ(readFile(f.local(QStringLiteral("conflicts/") + copyName)), "L");
        const QList<ConflictRecord> records = f.conflicts->load();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0], (ConflictRecord{note, f.local(QStringLiteral("conflicts/") + copyName), kNow, false}));
        const QStringList expected =
            c.firstLines + QStringList{QStringLiteral("⚠ Conflict: local copy saved to conflicts/") + copyName,
                                       QStringLiteral("↓ notes/n.json.enc (conflict: downloaded remote version)")};
        EXPECT_EQ(f.log, expected);
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile ") + note));
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty());
    }
}

TEST(ActionApplier, AConflictWhoseRemoteIsMissingKeepsTheLocalVersionWithCopyAndRecord) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    f.seedLocal(QStringLiteral("docs/a.txt"), "L");
    f.apply({{QStringLiteral("docs/a.txt"), MergeAction::conflict}});
    EXPECT_EQ(readFile(f.local(QStringLiteral("docs/a.txt"))), "L");
    EXPECT_EQ(f.conflictCopies(), QStringList{QStringLiteral("docs_a.%1.txt").arg(kNow)});
    EXPECT_EQ(f.conflicts->load().size(), 1);
    EXPECT_EQ(f.log.last(), QStringLiteral("⚠ docs/a.txt: remote file not found, conflict skipped"));
    EXPECT_EQ(f.progress.back(), (Progress{0, 1, 0, 1}));
}

TEST(ActionApplier, AConflictWhoseTwoSidesHoldTheSameBytesEndsAsNothing) {
    for (const QString& p : {QStringLiteral("a.txt"), QStringLiteral("notes/n.json.enc")}) {
        SCOPED_TRACE(p.toStdString());
        Fixture f;
        f.seedLocal(p, "same bytes");
        f.client->files[p] = "same bytes";
        f.apply({{p, MergeAction::conflict}});
        EXPECT_TRUE(f.conflictCopies().isEmpty());
        EXPECT_TRUE(f.conflicts->load().isEmpty());
        EXPECT_TRUE(f.mergeCalls.isEmpty());
        EXPECT_TRUE(f.log.isEmpty()) << f.log.join(u'\n').toStdString();
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile ") + p));
        EXPECT_EQ(readFile(f.local(p)), "same bytes");
        EXPECT_EQ(f.progress.back(), (Progress{0, 1, 0, 1}));
    }
}

// A whole download that cannot be moved over its place (a folder with a file in it stands
// there) fails the round; its temporary goes and the folder keeps its file.
TEST(ActionApplier, ADownloadThatCannotTakeItsPlaceFailsAndLeavesNoTemporary) {
    for (const MergeAction action : {MergeAction::download, MergeAction::conflict}) {
        SCOPED_TRACE(mergeActionName(action).toStdString());
        Fixture f;
        f.seedLocal(QStringLiteral("c.txt/inside.txt"), "kept");
        f.client->files[QStringLiteral("c.txt")] = "remote c";
        EXPECT_THROW(f.apply({{QStringLiteral("c.txt"), action}, {QStringLiteral("after.txt"), MergeAction::upload}}),
                     IoError);
        EXPECT_EQ(readFile(f.local(QStringLiteral("c.txt/inside.txt"))), "kept");
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile after.txt")));
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty()) << f.leftoverTemporaries().join(u' ').toStdString();
    }
}

TEST(ActionApplier, AConflictCopyThatCannotBeMadeLeavesTheFileAndFailsWithItsError) {
    Fixture f;
    f.seedLocal(QStringLiteral("a.txt"), "L");
    f.seedLocal(QStringLiteral("conflicts"), "a file where the folder should be");
    f.client->files[QStringLiteral("a.txt")] = "R";
    try {
        f.apply({{QStringLiteral("a.txt"), MergeAction::conflict}, {QStringLiteral("b.txt"), MergeAction::download}});
        ADD_FAILURE() << "applying went on after the copy failed";
    } catch (const IoError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("conflicts"))) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(f.local(QStringLiteral("a.txt"))), "L");
    EXPECT_TRUE(f.conflicts->load().isEmpty());
    EXPECT_FALSE(f.client->calls.contains(QStringLiteral("downloadFile b.txt")));
    EXPECT_TRUE(f.leftoverTemporaries().isEmpty());
}

TEST(ActionApplier, TagFilesMergeThroughTheirCallbackOrFallBackToACopy) {
    for (const bool merges : {true, false}) {
        SCOPED_TRACE(merges);
        Fixture f;
        const QString p = QStringLiteral("tags/tag_graph_v2.json");
        f.seedLocal(p, "local tags");
        f.client->files[p] = "remote tags";
        f.tagMergeAnswer = merges;
        f.apply({{p, MergeAction::conflict}});
        EXPECT_EQ(f.mergeCalls, QStringList{QStringLiteral("tag tags/tag_graph_v2.json tag_graph_v2.json")});
        EXPECT_EQ(readFile(f.local(p)), merges ? "merged tags" : "remote tags");
        EXPECT_EQ(f.conflictCopies().size(), merges ? 0 : 1);
        EXPECT_EQ(f.progress.back(), (Progress{0, 1, 0, 1}));
    }
}

TEST(ActionApplier, PathsLeavingTheVaultAreRefusedWhateverTheIndexSaid) {
    TempDir outside;
    const QString victim = outside.file(QStringLiteral("victim.txt"));
    struct Case {
        QString path;
        MergeAction action;
        bool plantLink;  // "linked" in the vault points at the outside folder
    };
    const std::vector<Case> cases = {
        {QStringLiteral("../victim.txt"), MergeAction::download, false},
        {QStringLiteral("notes/../../victim.txt"), MergeAction::conflict, false},
        {QStringLiteral("/victim.txt"), MergeAction::download, false},
        {QStringLiteral("../victim.txt"), MergeAction::delete_, false},
        {QStringLiteral("linked/victim.txt"), MergeAction::download, true},
        {QStringLiteral("linked/victim.txt"), MergeAction::delete_, true},
        {QStringLiteral("linked/victim.txt"), MergeAction::upload, true},
        {QStringLiteral("linked/victim.txt"), MergeAction::conflict, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + u' ' + mergeActionName(c.action)).toStdString());
        writeFile(victim, "outside");
        Fixture f;
        if (c.plantLink) {
            ASSERT_TRUE(QFile::link(outside.path(), f.local(QStringLiteral("linked"))));
        }
        f.client->files[c.path] = "planted";
        try {
            f.apply({{c.path, c.action}}, aliveRemote({c.path}));
            ADD_FAILURE() << "the path was taken";
        } catch (const AppError& e) {
            EXPECT_EQ(e.code(), ErrorCode::refusedLink);
        }
        EXPECT_EQ(readFile(victim), "outside");
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{QStringLiteral("victim.txt")});
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("downloadFile ") + c.path));
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("uploadFile ") + c.path));
        EXPECT_FALSE(f.client->calls.contains(QStringLiteral("deleteRemoteFile ") + c.path));
    }
}

TEST(ActionApplier, TheStopCheckAndThePathFilterLeaveTheirPathsUntouched) {
    Fixture f;
    f.client->files[QStringLiteral("a.txt")] = "a";
    f.client->files[QStringLiteral("skip.txt")] = "s";
    f.client->files[QStringLiteral("b.txt")] = "b";
    f.takesPart = [](const QString& p) { return p != u"skip.txt"; };
    f.stopAfter = 2;  // two checks pass: a.txt and skip.txt
    const ApplyOutcome out = f.apply({{QStringLiteral("a.txt"), MergeAction::download},
                                      {QStringLiteral("skip.txt"), MergeAction::download},
                                      {QStringLiteral("b.txt"), MergeAction::download}});
    EXPECT_TRUE(out.stopped);
    EXPECT_TRUE(QFile::exists(f.local(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFile::exists(f.local(QStringLiteral("skip.txt"))));
    EXPECT_FALSE(QFile::exists(f.local(QStringLiteral("b.txt"))));
    EXPECT_EQ(f.progress.front(), (Progress{0, 2, 0, 0}));  // the filtered path is not counted
    EXPECT_EQ(f.progress.back(), (Progress{0, 2, 0, 1}));
}

TEST(ActionApplier, BaseCopiesFollowTheHandledNotesAndTagFiles) {
    Fixture f;
    const QString note = QStringLiteral("notes/n.json.enc");
    const QString gone = QStringLiteral("notes/g.json.enc");
    f.client->files[note] = "remote note";
    f.seedLocal(gone, "g");
    f.seedLocal(QStringLiteral(".sync/base_notes/g.json.enc"), "old base");
    f.seedLocal(QStringLiteral(".sync/base_notes/untouched.json.enc"), "kept");
    f.apply({{note, MergeAction::download}, {gone, MergeAction::delete_}});
    f.applier->saveBaseCopies();
    EXPECT_EQ(readFile(f.local(QStringLiteral(".sync/base_notes/n.json.enc"))), "remote note");
    EXPECT_FALSE(QFile::exists(f.local(QStringLiteral(".sync/base_notes/g.json.enc"))));
    EXPECT_EQ(readFile(f.local(QStringLiteral(".sync/base_notes/untouched.json.enc"))), "kept");
}

namespace {

// A store whose transfers wait until the test lets each one end (or fail), so a test can see how
// many are in flight and what the apply step does meanwhile.
class HeldTransfersClient : public FakeSyncClient {
public:
    struct Held {
        QString path;
        Completion<void> gate;
    };
    std::vector<Held> held;  // in the order the transfers started
    int inFlight = 0;
    int mostInFlight = 0;

    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override {
        co_await hold(relativePath);
        co_await FakeSyncClient::uploadFile(vaultId, relativePath, localSource);
    }
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override {
        co_await hold(relativePath);
        co_await FakeSyncClient::downloadFile(vaultId, relativePath, localTarget);
    }

    // Lets the i-th transfer started end; with a failure it fails so instead.
    void finish(std::size_t i, std::exception_ptr failure = nullptr) {
        Completion<void> gate = held.at(i).gate;
        if (failure)
            gate.fail(failure);
        else
            gate.complete();
    }
    int waiting() const {
        int n = 0;
        for (const Held& h : held) n += h.gate.isDone() ? 0 : 1;
        return n;
    }

private:
    QCoro::Task<void> hold(QString path) {
        held.push_back({path, Completion<void>()});
        const Completion<void> gate = held.back().gate;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        std::exception_ptr failure;
        try {
            co_await gate;
        } catch (...) {
            failure = std::current_exception();
        }
        --inFlight;
        if (failure) std::rethrow_exception(failure);
    }
};

QString numbered(int i) { return QStringLiteral("notes/n%1.json.enc").arg(i, 2, 10, QLatin1Char('0')); }

struct HeldFixture : Fixture {
    std::shared_ptr<HeldTransfersClient> held = std::make_shared<HeldTransfersClient>();
    HeldFixture() { client = held; }

    // n entries of one action (paths in order), apply started and left at its first wait.
    QCoro::Task<ApplyOutcome> start(int n, MergeAction action) {
        MergeResult map;
        for (int i = 0; i < n; ++i) {
            if (action == MergeAction::upload) seedLocal(numbered(i), "local " + QByteArray::number(i));
            if (action == MergeAction::download) client->files[numbered(i)] = "remote " + QByteArray::number(i);
            map.insert(numbered(i), MergeEntry{Idx{kNow, 1, std::nullopt, false}, action});
        }
        return make().apply(std::move(map), {});
    }
};

}  // namespace

TEST(ActionApplier, TransfersRunAtMostEightAtATimeAndHandledPathsKeepTheEntriesOrder) {
    for (const MergeAction action : {MergeAction::upload, MergeAction::download}) {
        SCOPED_TRACE(mergeActionName(action).toStdString());
        HeldFixture f;
        QCoro::Task<ApplyOutcome> applying = f.start(20, action);
        const int limit = 8;
        ASSERT_EQ(ActionApplier::kMaxTransfersInFlight, limit);
        ASSERT_EQ(f.held->held.size(), std::size_t(limit));  // the ninth waits for a place
        EXPECT_EQ(f.held->waiting(), limit);
        // The last started ends first: one place frees and exactly one more transfer starts.
        f.held->finish(limit - 1);
        EXPECT_EQ(f.held->held.size(), std::size_t(limit + 1));
        EXPECT_EQ(f.held->held.back().path, numbered(limit));
        // The rest end newest first, so the order of ending is not the order of the entries.
        while (f.held->waiting() > 0) {
            for (std::size_t i = f.held->held.size(); i-- > 0;)
                if (!f.held->held[i].gate.isDone()) {
                    f.held->finish(i);
                    break;
                }
        }
        const ApplyOutcome out = run(std::move(applying));
        EXPECT_FALSE(out.stopped);
        EXPECT_EQ(f.held->mostInFlight, limit);
        EXPECT_EQ(f.held->held.size(), 20u);
        QStringList handled, expected;
        for (const BaseCopyStep& s : f.applier->handled()) handled << s.path;
        for (int i = 0; i < 20; ++i) expected << numbered(i);
        EXPECT_EQ(handled, expected);
        // Progress counts every transfer once and never goes back.
        const bool up = action == MergeAction::upload;
        EXPECT_EQ(f.progress.front(), (Progress{up ? 20 : 0, up ? 0 : 20, 0, 0}));
        EXPECT_EQ(f.progress.back(), (Progress{up ? 20 : 0, up ? 0 : 20, up ? 20 : 0, up ? 0 : 20}));
        EXPECT_EQ(f.progress.size(), 21u);
        for (std::size_t i = 1; i < f.progress.size(); ++i)
            EXPECT_EQ(f.progress[i].uploadsDone + f.progress[i].downloadsDone, int(i));
        for (int i = 0; i < 20; ++i) {
            if (up)
                EXPECT_EQ(f.client->files.value(numbered(i)), "local " + QByteArray::number(i));
            else
                EXPECT_EQ(readFile(f.local(numbered(i))), "remote " + QByteArray::number(i));
        }
    }
}

TEST(ActionApplier, AFailedTransferStartsNothingMoreAndFailsOnceTheOthersInFlightHaveEnded) {
    HeldFixture f;
    QCoro::Task<ApplyOutcome> applying = f.start(20, MergeAction::download);
    ASSERT_EQ(f.held->held.size(), 8u);
    f.held->finish(0);  // one ends well: the ninth starts
    ASSERT_EQ(f.held->held.size(), 9u);
    // Refused credentials end the round (one entry the server will not give is skipped, a lost
    // link tried again).
    f.held->finish(3, std::make_exception_ptr(AuthRequired(QStringLiteral("GET notes/n03.json.enc => network error"))));
    // The failure frees a place, but nothing more starts; the apply waits for the seven left.
    EXPECT_EQ(f.held->held.size(), 9u);
    EXPECT_EQ(f.held->waiting(), 7);
    EXPECT_FALSE(applying.isReady());
    for (std::size_t i = 0; i < f.held->held.size(); ++i)
        if (!f.held->held[i].gate.isDone()) f.held->finish(i);
    try {
        run(std::move(applying));
        ADD_FAILURE() << "the failure did not end applying";
    } catch (const AuthRequired& e) {
        EXPECT_EQ(e.message(), QStringLiteral("GET notes/n03.json.enc => network error"));
    }
    EXPECT_EQ(f.held->held.size(), 9u);
    // The transfers that ended well are in place and stay handled; the failed one is not.
    QStringList handled;
    for (const BaseCopyStep& s : f.applier->handled()) handled << s.path;
    QStringList expected;
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8}) expected << numbered(i);
    EXPECT_EQ(handled, expected);
    EXPECT_FALSE(QFile::exists(f.local(numbered(3))));
    EXPECT_EQ(readFile(f.local(numbered(8))), "remote 8");
    EXPECT_TRUE(f.leftoverTemporaries().isEmpty()) << f.leftoverTemporaries().join(u' ').toStdString();
}

TEST(ActionApplier, AStopWhileTransfersAreInFlightStartsNothingMoreAndReturnsOnceTheyHaveEnded) {
    HeldFixture f;
    QCoro::Task<ApplyOutcome> applying = f.start(20, MergeAction::upload);
    ASSERT_EQ(f.held->held.size(), 8u);  // the ninth entry waits for a place
    f.stopAfter = 0;                     // the stop comes now, while eight are in flight
    f.held->finish(0);
    EXPECT_EQ(f.held->held.size(), 8u);  // the freed place starts nothing
    EXPECT_FALSE(applying.isReady());    // the seven in flight still run
    for (std::size_t i = 1; i < 8; ++i) f.held->finish(i);
    const ApplyOutcome out = run(std::move(applying));
    EXPECT_TRUE(out.stopped);
    EXPECT_EQ(out.uploadsDone, 8);
    EXPECT_EQ(f.progress.back(), (Progress{20, 0, 8, 0}));
    EXPECT_EQ(f.client->files.size(), 8);
    EXPECT_EQ(f.applier->handled().size(), 8u);
}

namespace {

// The vault's side as the round meets it: notes whose bytes begin with "bad" do not open; a
// save can be scripted to land as the note's lock is taken (a save that won the lock first).
class ScriptedDoor : public SyncNoteDoor {
public:
    std::function<void(const QString&)> beforeHeld;
    QStringList heldPaths;
    QCoro::Task<std::optional<QString>> whyUnreadable(QString, QString file) override {
        if (readFile(file).startsWith("bad")) co_return QStringLiteral("does not decrypt with this vault's key");
        co_return std::nullopt;
    }
    QCoro::Task<void> whileHeld(QString p, std::function<void()> work) override {
        heldPaths << p;
        if (beforeHeld) std::exchange(beforeHeld, nullptr)(p);
        work();
        co_return;
    }
};

// A store whose download runs a scripted step while the bytes travel (a save on this device).
class PausingClient : public FakeSyncClient {
public:
    std::function<void()> duringDownload;
    QSet<QString> serverErrors;  // paths answered with a 500
    QCoro::Task<void> downloadFile(QString vaultId, QString relativePath, QString localTarget) override {
        if (duringDownload) std::exchange(duringDownload, nullptr)();
        if (serverErrors.contains(relativePath))
            throw IoError(QStringLiteral("GET %1 => 500 (Internal Server Error)").arg(relativePath));
        co_await FakeSyncClient::downloadFile(std::move(vaultId), std::move(relativePath), std::move(localTarget));
    }
};

IdxMap scanOf(const Fixture& f, std::initializer_list<QString> paths) {
    IdxMap m;
    for (const QString& p : paths) {
        const QFileInfo info(f.local(p));
        m.insert(p, Idx{info.lastModified().toMSecsSinceEpoch(), info.size(), sha256Of(f.local(p)), false});
    }
    return m;
}

ApplyOutcome applyWith(Fixture& f, const std::shared_ptr<SyncNoteDoor>& door, std::optional<IdxMap> scanned,
                       std::initializer_list<std::pair<QString, MergeAction>> actions, bool mends = true) {
    f.door = door;
    f.scanned = std::move(scanned);
    f.mends = mends;
    return f.apply(actions);
}

}  // namespace

TEST(ActionApplier, ANoteFromTheServerThatDoesNotOpenIsKeptAsideAndTheLocalNoteStays) {
    S::load(QLocale(QLocale::English));
    const QString note = QStringLiteral("notes/n.json.enc");
    struct Case {
        const char* name;
        MergeAction action;
        bool hasLocal;
        bool mends;  // a round that merges uploads the good local copy over the damaged one
    };
    const std::vector<Case> cases = {
        {"download over a local note", MergeAction::download, true, true},
        {"download in the pull-only round", MergeAction::download, true, false},
        {"conflict", MergeAction::conflict, true, true},
        {"new note", MergeAction::download, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (c.hasLocal) f.seedLocal(note, "good local");
        f.client->files[note] = "bad <html>502 Bad Gateway</html>";
        f.client->files[QStringLiteral("notes/ok.json.enc")] = "fine";
        auto door = std::make_shared<ScriptedDoor>();
        const ApplyOutcome out = applyWith(f, door, std::nullopt,
                                           {{note, c.action}, {QStringLiteral("notes/ok.json.enc"), MergeAction::download}},
                                           c.mends);

        EXPECT_EQ(out.downloadsDone, 2);
        EXPECT_EQ(readFile(f.local(QStringLiteral("notes/ok.json.enc"))), "fine");  // the round went on
        EXPECT_EQ(QFile::exists(f.local(note)), c.hasLocal);
        if (c.hasLocal) {
            EXPECT_EQ(readFile(f.local(note)), "good local");
        }
        EXPECT_TRUE(f.conflictCopies().isEmpty());
        const QStringList kept = QDir(quarantineDir(f.vault())).entryList(QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0], QStringLiteral("notes_n.json.enc.%1").arg(kNow));
        EXPECT_EQ(readFile(quarantineDir(f.vault()) + u'/' + kept[0]), "bad <html>502 Bad Gateway</html>");
        EXPECT_TRUE(f.log.contains(QStringLiteral("⚠ notes/n.json.enc: the server's copy could not be read (does not "
                                                  "decrypt with this vault's key); it was kept aside in .sync/quarantine "
                                                  "and your copy stays")))
            << f.log.join(u'\n').toStdString();
        EXPECT_EQ(f.applier->unreadable(), QStringList{note});
        const bool mended = c.hasLocal && c.mends;
        EXPECT_EQ(f.client->files.value(note), mended ? QByteArray("good local") : QByteArray("bad <html>502 Bad Gateway</html>"));
        EXPECT_EQ(f.applier->settled(), mended ? QStringList{note} : QStringList{});
        EXPECT_EQ(f.applier->notTaken(), c.hasLocal ? QStringList{} : QStringList{note});
        EXPECT_TRUE(f.mergeCalls.isEmpty());
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty()) << f.leftoverTemporaries().join(u' ').toStdString();
    }
}

TEST(ActionApplier, ADownloadNeverReplacesANoteSavedSinceTheScan) {
    S::load(QLocale(QLocale::English));
    const QString note = QStringLiteral("notes/n.json.enc");
    // {the save lands while the bytes travel / as the lock is taken, the merge's answer}
    struct Case {
        const char* name;
        bool duringTransfer;
        std::optional<QByteArray> merged;
    };
    const std::vector<Case> cases = {
        {"saved during the transfer, merged", true, QByteArray("merged")},
        {"saved during the transfer, no merge", true, std::nullopt},
        {"saved just before the lock, no merge", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto client = std::make_shared<PausingClient>();
        f.client = client;
        f.seedLocal(note, "scanned");
        const IdxMap scan = scanOf(f, {note});
        client->files[note] = "remote";
        auto door = std::make_shared<ScriptedDoor>();
        const auto save = [&f, note] { writeFile(f.local(note), "edited since the scan"); };
        if (c.duringTransfer)
            client->duringDownload = save;
        else
            door->beforeHeld = [save](const QString&) { save(); };
        f.mergeAnswer = {c.merged, 0};
        applyWith(f, door, scan, {{note, MergeAction::download}});

        EXPECT_EQ(door->heldPaths.front(), note);
        EXPECT_EQ(f.mergeCalls,
                  QStringList{QStringLiteral("notes/n.json.enc local=edited since the scan remote=remote base=none")});
        if (c.merged) {
            EXPECT_EQ(readFile(f.local(note)), "merged");
            EXPECT_EQ(client->files.value(note), "merged");
            EXPECT_EQ(f.applier->settled(), QStringList{note});
            EXPECT_TRUE(f.conflictCopies().isEmpty());
        } else {
            // The edit is the conflict copy, with its record; the file takes the remote version.
            ASSERT_EQ(f.conflictCopies().size(), 1);
            EXPECT_EQ(readFile(f.local(QStringLiteral("conflicts/") + f.conflictCopies()[0])), "edited since the scan");
            EXPECT_EQ(f.conflicts->load().size(), 1);
            EXPECT_EQ(readFile(f.local(note)), "remote");
        }
        EXPECT_TRUE(f.leftoverTemporaries().isEmpty()) << f.leftoverTemporaries().join(u' ').toStdString();
    }
}

TEST(ActionApplier, AnUnchangedNoteTakesTheDownloadUnderItsLock) {
    Fixture f;
    const QString note = QStringLiteral("notes/n.json.enc");
    f.seedLocal(note, "scanned");
    const IdxMap scan = scanOf(f, {note});
    f.client->files[note] = "remote";
    auto door = std::make_shared<ScriptedDoor>();
    applyWith(f, door, scan, {{note, MergeAction::download}});
    EXPECT_EQ(readFile(f.local(note)), "remote");
    EXPECT_EQ(door->heldPaths, QStringList{note});
    EXPECT_TRUE(f.mergeCalls.isEmpty());
    EXPECT_TRUE(f.conflictCopies().isEmpty());
}

TEST(ActionApplier, ADownloadTheServerWillNotGiveIsSkippedWithALineAndTheRestGoOn) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    auto client = std::make_shared<PausingClient>();
    f.client = client;
    // A name near the file system's limit takes a temporary sibling of a short name.
    const QString longName = QStringLiteral("notes/") + QString(240, u'n') + QStringLiteral(".json.enc");
    client->files[longName] = "long";
    client->files[QStringLiteral("a.txt")] = "a";
    client->files[QStringLiteral("b.txt")] = "b";
    client->serverErrors << QStringLiteral("a.txt");
    f.seedLocal(QStringLiteral("a.txt"), "mine");
    const ApplyOutcome out = f.apply({{QStringLiteral("a.txt"), MergeAction::download},
                                      {longName, MergeAction::download},
                                      {QStringLiteral("b.txt"), MergeAction::download}});
    EXPECT_EQ(out.downloadsDone, 3);
    EXPECT_EQ(readFile(f.local(longName)), "long");
    EXPECT_EQ(readFile(f.local(QStringLiteral("b.txt"))), "b");
    EXPECT_EQ(readFile(f.local(QStringLiteral("a.txt"))), "mine");
    EXPECT_EQ(f.applier->notTaken(), QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(f.log.contains(QStringLiteral("⚠ a.txt could not be downloaded and was skipped; this round goes on: "
                                              "GET a.txt => 500 (Internal Server Error)")))
        << f.log.join(u'\n').toStdString();
    EXPECT_TRUE(f.leftoverTemporaries().isEmpty());
}

namespace {

// A store whose uploads time out a number of times before one gets through.
class SlowServerClient : public FakeSyncClient {
public:
    int timeoutsLeft = 0;
    QCoro::Task<void> uploadFile(QString vaultId, QString relativePath, QString localSource) override {
        if (timeoutsLeft > 0) {
            --timeoutsLeft;
            calls << QStringLiteral("uploadFile ") + relativePath;
            throw IoError(ErrorCode::timeout, QStringLiteral("PUT %1.~sync.tmp => no answer within 30 s").arg(relativePath));
        }
        co_await FakeSyncClient::uploadFile(std::move(vaultId), std::move(relativePath), std::move(localSource));
    }
};

}  // namespace

TEST(ActionApplier, ATransferThatTimesOutIsTriedAgainWithAPauseABoundedNumberOfTimes) {
    S::load(QLocale(QLocale::English));
    // {time-outs before the server answers, whether the upload lands}
    for (const auto& [timeouts, lands] : std::vector<std::pair<int, bool>>{{0, true}, {3, true}, {4, false}}) {
        SCOPED_TRACE(timeouts);
        Fixture f;
        auto client = std::make_shared<SlowServerClient>();
        client->timeoutsLeft = timeouts;
        f.client = client;
        f.seedLocal(QStringLiteral("a.md"), "a");
        const qint64 start = f.clock->nowMs();
        if (lands) {
            f.apply({{QStringLiteral("a.md"), MergeAction::upload}});
            EXPECT_EQ(client->files.value(QStringLiteral("a.md")), "a");
        } else {
            try {
                f.apply({{QStringLiteral("a.md"), MergeAction::upload}});
                ADD_FAILURE() << "the last time-out did not end applying";
            } catch (const IoError& e) {
                EXPECT_EQ(e.code(), ErrorCode::timeout);
            }
        }
        EXPECT_EQ(int(client->calls.filter(QStringLiteral("uploadFile a.md")).size()),
                  std::min(timeouts + 1, ActionApplier::kTransferTries));
        const QStringList retries = f.log.filter(QStringLiteral("trying again"));
        ASSERT_EQ(int(retries.size()), std::min(timeouts, ActionApplier::kTransferTries - 1));
        if (!retries.isEmpty()) {
            EXPECT_EQ(retries[0], QStringLiteral("[Sync] a.md: PUT a.md.~sync.tmp => no answer within 30 s; trying again (2 of 4)"));
        }
        // The pauses double: 1 s, 2 s, 4 s on the clock.
        const qint64 paused = (qint64(1) << std::min(timeouts, 3)) - 1;
        EXPECT_EQ(f.clock->nowMs() - start, paused * ActionApplier::kRetryBackoffMs);
    }
}

TEST(ActionApplier, PastItsDeadlineTheApplyStartsNothingMoreAndTheDeadlineGrowsWithWhatItMoves) {
    S::load(QLocale(QLocale::English));
    HeldFixture f;
    QCoro::Task<ApplyOutcome> applying = f.start(20, MergeAction::download);
    ASSERT_EQ(f.held->held.size(), 8u);
    // 20 small files: the base and 2 s a file, 10 min 40 s.
    f.clock->advance(ActionApplier::kDeadlineBaseMs + 20 * ActionApplier::kDeadlinePerFileMs + 1);
    for (std::size_t i = 0; i < 8; ++i) f.held->finish(i);
    try {
        run(std::move(applying));
        ADD_FAILURE() << "the apply went on past its deadline";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), ErrorCode::timeout);
        EXPECT_EQ(e.message(), QStringLiteral("This round ran past its time limit (11 min) and stopped; what was moved is "
                                              "kept and the next round goes on"));
    }
    EXPECT_EQ(f.held->held.size(), 8u);  // nothing started after the deadline
    EXPECT_EQ(readFile(f.local(numbered(0))), "remote 0");

    // A gigabyte to move gets its time: the same wait passes the deadline of none.
    HeldFixture big;
    MergeResult map;
    for (int i = 0; i < 9; ++i) {
        big.client->files[numbered(i)] = "remote";
        map.insert(numbered(i), MergeEntry{Idx{kNow, 1LL << 30, std::nullopt, false}, MergeAction::download});
    }
    QCoro::Task<ApplyOutcome> large = big.make().apply(std::move(map), {});
    big.clock->advance(ActionApplier::kDeadlineBaseMs + 20 * ActionApplier::kDeadlinePerFileMs + 1);
    for (std::size_t i = 0; i < 8; ++i) big.held->finish(i);
    ASSERT_EQ(big.held->held.size(), 9u);  // the ninth started
    big.held->finish(8);
    EXPECT_EQ(run(std::move(large)).downloadsDone, 9);
}
