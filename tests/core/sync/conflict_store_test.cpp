#include "core/sync/conflict_store.h"

#include "config/s.h"
#include "core/sync/sync_status_service.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace skerrow;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

// A vault with conflicts in it: for each relative path its file holds "remote <p>" and its
// copy "local <p>", recorded in turn.
struct ConflictVault {
    TempDir dir;
    QStringList reported;
    ConflictStore store{dir.path(), [this](QString line) { reported << line; }};

    QString copyFor(const QString& relativePath, qint64 ms) {
        const QString copy = store.conflictsDir() + u'/' + conflictCopyName(relativePath, ms);
        writeFile(dir.file(relativePath), ("remote " + relativePath).toUtf8());
        writeFile(copy, ("local " + relativePath).toUtf8());
        run(store.recordConflict(relativePath, copy, ms));
        return copy;
    }
    SyncStatusState status() const { return SyncStatusService::instance().state(dir.path()); }
    QString conflictsText() const { return QString::fromUtf8(readFile(store.filePath())); }
};

}  // namespace

TEST(ConflictStore, CopyNamesKeepTheFolderAndTheExtensionAroundTheTime) {
    const struct {
        QString path;
        QString name;
    } cases[] = {
        {QStringLiteral("notes/3f2a.json.enc"), QStringLiteral("notes_3f2a.json.1700.enc")},
        {QStringLiteral("vault.meta.json"), QStringLiteral("vault.meta.1700.json")},
        {QStringLiteral("notes/attachments/a b.png"), QStringLiteral("notes_attachments_a b.1700.png")},
        {QStringLiteral("resources/README"), QStringLiteral("resources_README.1700")},
        {QStringLiteral("tag_graph_v2.json"), QStringLiteral("tag_graph_v2.1700.json")},
    };
    for (const auto& c : cases) EXPECT_EQ(conflictCopyName(c.path, 1700), c.name) << c.path.toStdString();
}

TEST(ConflictStore, RecordsAreWrittenInOrderWithTheirFourKeys) {
    ConflictVault v;
    EXPECT_TRUE(v.store.load().isEmpty());
    EXPECT_EQ(v.store.unresolvedCount(), 0);
    const QString copy = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    v.copyFor(QStringLiteral("notes/b.json.enc"), 2000);
    // The file names each copy relative to the vault; a record read back names it in full.
    EXPECT_EQ(v.conflictsText(), QStringLiteral(R"([{"originalPath":"notes/a.json.enc","conflictPath":"conflicts/notes_a.json.1000.enc",)"
                                                R"("timestamp":1000,"resolved":false},)"
                                                R"({"originalPath":"notes/b.json.enc","conflictPath":"conflicts/notes_b.json.2000.enc",)"
                                                R"("timestamp":2000,"resolved":false}])"));
    EXPECT_EQ(v.store.load().back().conflictPath, v.store.conflictsDir() + QStringLiteral("/notes_b.json.2000.enc"));
    EXPECT_EQ(v.store.unresolvedCount(), 2);
    EXPECT_EQ(v.store.load().front().toString(),
              QStringLiteral("ConflictRecord(original: notes/a.json.enc, conflict: %1, resolved: false)").arg(copy));
}

// A vault moved to another folder still finds its copies and settles them, whether its file
// names them relative to the vault or, as older files did, by the old absolute path.
TEST(ConflictStore, AMovedVaultStillFindsAndSettlesItsCopies) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "absolute paths of the old place" : "paths relative to the vault");
        ConflictVault v;
        const QString oldCopy = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
        if (older)
            writeFile(v.store.filePath(), QStringLiteral(R"([{"originalPath":"notes/a.json.enc","conflictPath":"%1","timestamp":1000}])")
                                              .arg(oldCopy)
                                              .toUtf8());
        TempDir elsewhere;
        const QString moved = elsewhere.file(QStringLiteral("moved"));
        ASSERT_TRUE(QDir().rename(v.dir.path(), moved));
        ConflictStore store(moved);
        const QList<ConflictRecord> records = store.load();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.front().conflictPath, store.conflictsDir() + QStringLiteral("/notes_a.json.1000.enc"));
        ASSERT_TRUE(QFile::exists(records.front().conflictPath));
        run(store.useConflictVersion(records.front().conflictPath));
        EXPECT_EQ(readFile(moved + QStringLiteral("/notes/a.json.enc")), "local notes/a.json.enc");
        EXPECT_EQ(store.unresolvedCount(), 0);
        EXPECT_FALSE(QFile::exists(records.front().conflictPath));
        ASSERT_TRUE(QDir().rename(moved, v.dir.path()));  // the fixture's folder goes at its end
    }
}

TEST(ConflictStore, StoredRecordsReadWithTheirDefaultsOrNotAtAll) {
    const struct {
        QByteArray file;
        int records;
        int unresolved;
    } cases[] = {
        {R"([{"originalPath":"a","conflictPath":"/c/a","timestamp":5}])", 1, 1},  // no "resolved"
        {R"([{"originalPath":"a","conflictPath":"/c/a","timestamp":5.7,"resolved":true}])", 1, 0},
        {R"([{"originalPath":"a","conflictPath":"/c/a","timestamp":"5"}])", 0, 0},
        {R"([{"originalPath":"a","conflictPath":"/c/a","timestamp":5},7])", 0, 0},
        {R"({"originalPath":"a"})", 0, 0},
        {"not json", 0, 0},
    };
    for (const auto& c : cases) {
        ConflictVault v;
        writeFile(v.store.filePath(), c.file);
        const QList<ConflictRecord> records = v.store.load();
        EXPECT_EQ(records.size(), c.records) << c.file.toStdString();
        EXPECT_EQ(v.store.unresolvedCount(), c.unresolved) << c.file.toStdString();
        if (c.records == 1) {
            EXPECT_EQ(records.front().timestamp, 5);
        }
        EXPECT_EQ(readFile(v.store.filePath()), c.file) << "reading leaves the file as it is";
    }
}

// Keeping the file's version settles one conflict at a time: the record marked, its copy gone,
// and the status counts what is left (synced once none is).
TEST(ConflictStore, ResolvingSetsTheStatusByWhatIsLeft) {
    ConflictVault v;
    const QString first = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    const QString second = v.copyFor(QStringLiteral("notes/a.json.enc"), 2000);  // the same file twice
    const QString third = v.copyFor(QStringLiteral("vault.meta.json"), 3000);

    const struct {
        QString copy;
        SyncStatus status;
        int count;
    } steps[] = {
        {second, SyncStatus::conflict, 2},
        {first, SyncStatus::conflict, 1},
        {third, SyncStatus::synced, 0},
    };
    for (const auto& s : steps) {
        run(v.store.resolveConflict(s.copy));
        EXPECT_FALSE(QFile::exists(s.copy)) << s.copy.toStdString();
        EXPECT_EQ(v.status().status, s.status) << s.copy.toStdString();
        EXPECT_EQ(v.status().conflictCount, s.count) << s.copy.toStdString();
        EXPECT_EQ(v.store.unresolvedCount(), s.count);
    }
    EXPECT_TRUE(v.status().lastSyncAt.has_value());
    // Settled records stay in the file, marked.
    const QList<ConflictRecord> records = v.store.load();
    ASSERT_EQ(records.size(), 3);
    for (const ConflictRecord& r : records) EXPECT_TRUE(r.resolved) << r.toString().toStdString();
    EXPECT_EQ(readFile(v.dir.file(QStringLiteral("notes/a.json.enc"))), QByteArray("remote notes/a.json.enc"));
}

TEST(ConflictStore, ResolvingACopyWithoutARecordChangesNothing) {
    ConflictVault v;
    v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    const QString stray = v.store.conflictsDir() + QStringLiteral("/stray.1.txt");
    writeFile(stray, "stray");
    SyncStatusService::instance().setError(v.dir.path(), QStringLiteral("Server error"));
    const QString before = v.conflictsText();

    run(v.store.resolveConflict(stray));
    EXPECT_TRUE(QFile::exists(stray));
    EXPECT_EQ(v.conflictsText(), before);
    EXPECT_EQ(v.status().status, SyncStatus::error);
}

// Putting the local version back: the copy over the file, the version it replaced kept beside
// as "<file>.before_conflict_resolve", the record settled.
TEST(ConflictStore, UsingTheLocalVersionPutsTheCopyBackAndKeepsTheReplacedOne) {
    ConflictVault v;
    const QString copy = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    v.copyFor(QStringLiteral("notes/b.json.enc"), 2000);
    const QString file = v.dir.file(QStringLiteral("notes/a.json.enc"));
    writeFile(file + QStringLiteral(".before_conflict_resolve"), "an older backup");

    run(v.store.useConflictVersion(copy));
    EXPECT_EQ(readFile(file), QByteArray("local notes/a.json.enc"));
    EXPECT_EQ(readFile(file + QStringLiteral(".before_conflict_resolve")), QByteArray("remote notes/a.json.enc"));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(v.store.load().front().resolved);
    EXPECT_EQ(v.status().status, SyncStatus::conflict);
    EXPECT_EQ(v.status().conflictCount, 1);
}

// Its last owner gone while the settlement waits on its writes (the dialog closed, the engine
// replaced): the store lives on until the settlement ends, which is never left half made.
TEST(ConflictStore, ASettlementWhoseOwnersWentEndsWhole) {
    ConflictVault v;
    const QString copy = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    const QString file = v.dir.file(QStringLiteral("notes/a.json.enc"));
    auto owned = std::make_shared<ConflictStore>(v.dir.path());
    const std::weak_ptr<ConflictStore> weak = owned;
    QCoro::Task<void> settling = owned->useConflictVersion(copy);
    ASSERT_FALSE(settling.isReady());
    owned.reset();
    EXPECT_FALSE(weak.expired());
    run(std::move(settling));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(readFile(file), QByteArray("local notes/a.json.enc"));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(v.store.load().front().resolved);
}

TEST(ConflictStore, UsingTheLocalVersionFailsWithoutChangingAnythingWhenItCannot) {
    enum class Setup { noRecord, fileMissing, pathLeavesVault, copyGone };
    const struct {
        Setup setup;
        std::optional<ErrorCode> error;  // none: no failure, and nothing changes either
    } cases[] = {
        {Setup::noRecord, ErrorCode::notFound},
        {Setup::fileMissing, ErrorCode::io},
        {Setup::pathLeavesVault, ErrorCode::refusedLink},
        {Setup::copyGone, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.setup));
        ConflictVault v;
        QString copy = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
        const QString file = v.dir.file(QStringLiteral("notes/a.json.enc"));
        const QString outside =
            QDir(v.dir.path()).absoluteFilePath(QStringLiteral("../outside-%1.txt").arg(int(c.setup)));
        switch (c.setup) {
            case Setup::noRecord:
                copy = v.store.conflictsDir() + QStringLiteral("/unknown.1.txt");
                writeFile(copy, "unknown");
                break;
            case Setup::fileMissing:
                QFile::remove(file);
                break;
            case Setup::pathLeavesVault:
                writeFile(outside, "outside");
                writeFile(v.store.filePath(),
                          QStringLiteral(R"([{"originalPath":"../outside-%1.txt","conflictPath":"%2",)"
                                         R"("timestamp":1000}])")
                              .arg(int(c.setup))
                              .arg(copy)
                              .toUtf8());
                break;
            case Setup::copyGone:
                QFile::remove(copy);
                break;
        }
        const QByteArray conflictsBefore = readFile(v.store.filePath());
        std::optional<ErrorCode> failed;
        try {
            run(v.store.useConflictVersion(copy));
        } catch (const std::exception& e) {
            failed = errorCode(e);
        }
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(readFile(v.store.filePath()), conflictsBefore);
        EXPECT_EQ(QFile::exists(copy), c.setup != Setup::copyGone);
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".before_conflict_resolve")));
        if (c.setup == Setup::pathLeavesVault) {
            EXPECT_EQ(readFile(outside), QByteArray("outside"));
            QFile::remove(outside);
        }
    }
}

// A dialog settling one conflict while a round records others: each change is made on what the
// file holds in its turn, so none is lost.
TEST(ConflictStore, ARecordAndAResolutionAtOnceLoseNeither) {
    ConflictVault v;
    const QString first = v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    ConflictStore dialog(v.dir.path());
    ConflictStore round(v.dir.path());

    QCoro::Task<void> settling = dialog.resolveConflict(first);
    QCoro::Task<void> second = round.recordConflict(QStringLiteral("notes/b.json.enc"), QStringLiteral("/c/b.2"), 2000);
    QCoro::Task<void> third = round.recordConflict(QStringLiteral("notes/c.json.enc"), QStringLiteral("/c/c.3"), 3000);
    run(std::move(settling));
    run(std::move(second));
    run(std::move(third));

    const QList<ConflictRecord> records = v.store.load();
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[0].resolved);
    EXPECT_EQ(records[1].originalPath, QStringLiteral("notes/b.json.enc"));
    EXPECT_EQ(records[2].originalPath, QStringLiteral("notes/c.json.enc"));
    EXPECT_EQ(v.store.unresolvedCount(), 2);
}

// A conflicts file that does not read counts as empty, and the next record keeps it beside under
// a name of its own (and says so in the sync log) rather than writing over it.
TEST(ConflictStore, AnUnreadableConflictsFileIsSetAsideBeforeANewRecord) {
    ScopedLocalization english(QStringLiteral("en"));
    ConflictVault v;
    const QByteArray damaged = R"([{"originalPath":"notes/x.json.enc","conflictPath":"/c/x","timest)";
    writeFile(v.store.filePath(), damaged);
    EXPECT_TRUE(v.store.load().isEmpty());

    v.copyFor(QStringLiteral("notes/a.json.enc"), 1000);
    const QStringList aside = QDir(v.dir.file(QStringLiteral(".sync")))
                                  .entryList({QStringLiteral("conflicts.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    const QString asidePath = v.dir.file(QStringLiteral(".sync/") + aside.front());
    EXPECT_EQ(readFile(asidePath), damaged);
    ASSERT_EQ(v.store.load().size(), 1);
    EXPECT_EQ(v.reported,
              QStringList{QStringLiteral("[Sync] %1 could not be read; set aside as %2 and a new one started")
                              .arg(v.store.filePath(), asidePath)});
}

TEST(ConflictStore, ACopyNamedOutsideTheVaultIsNeverDeletedNorRead) {
    TempDir outside;
    const QString victim = outside.file(QStringLiteral("victim.txt"));
    writeFile(victim, "not the vault's");
    ConflictVault v;
    const QString relative = QDir(v.dir.path()).relativeFilePath(victim);
    for (const QString& stored : {relative, victim}) {
        SCOPED_TRACE(stored.toStdString());
        writeFile(v.dir.file(QStringLiteral("notes/a.json.enc")), "remote");
        writeFile(v.store.filePath(),
                  QStringLiteral(R"([{"originalPath":"notes/a.json.enc","conflictPath":"%1","timestamp":1}])").arg(stored).toUtf8());
        const QList<ConflictRecord> records = v.store.load();
        ASSERT_EQ(records.size(), 1);
        EXPECT_THROW(run(v.store.useConflictVersion(records.front().conflictPath)), AppError);
        EXPECT_EQ(readFile(v.dir.file(QStringLiteral("notes/a.json.enc"))), "remote");
        run(v.store.resolveConflict(records.front().conflictPath));
        EXPECT_EQ(readFile(victim), "not the vault's");
    }
}
