// The trash: moving, restoring, deleting for good, batches.

#include "enc_store_fixture.h"

#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow::test {
namespace {

class StoreTrashTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        auto inner = EncryptedRepo::fileAtomicWrite();
        auto counter = indexWrites_;
        auto write = [counter, inner](QString path, QString text) {
            if (path.endsWith(QStringLiteral("index.json.enc"))) ++*counter;
            return inner(path, text);
        };
        repo_ = makeRepo(passwordScript(), write);
        run(repo_->init(vault_));
    }

    QString notes(const QString& name) const { return vault_ + QStringLiteral("/notes/") + name; }
    QString trash(const QString& name) const { return vault_ + QStringLiteral("/.trash/") + name; }
    const IndexRecord* record(const QString& id) const {
        for (const auto& r : repo_->records())
            if (r.id == id) return &r;
        return nullptr;
    }
    QString newNote(const QString& title) { return run(repo_->create(QStringLiteral("note"), {}, title)).id; }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
    std::shared_ptr<int> indexWrites_ = std::make_shared<int>(0);
};

TEST_F(StoreTrashTest, MoveAndRestoreCarryEveryFormOfTheNote) {
    ScopedManualClock clock(1'700'000'000'000);
    const QString id = newNote(QStringLiteral("N"));
    writeFile(notes(id + QStringLiteral(".md.enc")), "legacy");
    writeFile(notes(id + QStringLiteral(".md")), "older");
    const QByteArray doc = readFile(notes(id + QStringLiteral(".json.enc")));

    clock->advance(1000);
    run(repo_->moveToTrash(id));
    for (const char* suffix : {".json.enc", ".md.enc", ".md"}) {
        EXPECT_FALSE(QFileInfo::exists(notes(id + QLatin1String(suffix)))) << suffix;
        EXPECT_TRUE(QFileInfo::exists(trash(id + QLatin1String(suffix)))) << suffix;
    }
    EXPECT_TRUE(record(id)->trashed);
    EXPECT_EQ(record(id)->updated, clock->nowMs());
    EXPECT_TRUE(run(repo_->list()).isEmpty());
    ASSERT_EQ(run(repo_->listTrash()).size(), 1);
    EXPECT_TRUE(run(repo_->readPrimaryJson(id)).has_value());  // still readable from the trash
    const json::Object index = decryptIndex(vault_);
    EXPECT_TRUE(json::getBool(json::asArray(index.at("items"), "items").at(0).as_object(), "trashed"));

    clock->advance(1000);
    run(repo_->moveToTrash(id));  // again: still trashed, stamped again
    EXPECT_EQ(record(id)->updated, clock->nowMs());

    clock->advance(1000);
    run(repo_->restoreFromTrash(id));
    EXPECT_EQ(readFile(notes(id + QStringLiteral(".json.enc"))), doc);
    EXPECT_EQ(readFile(notes(id + QStringLiteral(".md.enc"))), QByteArray("legacy"));
    EXPECT_EQ(readFile(notes(id + QStringLiteral(".md"))), QByteArray("older"));
    EXPECT_FALSE(record(id)->trashed);
    EXPECT_EQ(record(id)->updated, clock->nowMs());
    EXPECT_EQ(run(repo_->list()).size(), 1);
}

TEST_F(StoreTrashTest, RestoreWithoutTrashFilesFailsAndKeepsTheNoteTrashed) {
    const QString id = newNote(QStringLiteral("N"));
    run(repo_->moveToTrash(id));
    QFile::remove(trash(id + QStringLiteral(".json.enc")));
    EXPECT_EQ(errorOf<StateError>(repo_->restoreFromTrash(id)), QStringLiteral("Trash file missing for id=") + id);
    EXPECT_TRUE(record(id)->trashed);
    EXPECT_EQ(errorOf<StateError>(repo_->restoreFromTrash(QStringLiteral("ghost"))),
              QStringLiteral("Index missing record for id=ghost"));
}

TEST_F(StoreTrashTest, UnknownIdsAndNotesWithoutFilesAreStillTrashed) {
    const QString known = newNote(QStringLiteral("Known"));
    QFile::remove(notes(known + QStringLiteral(".json.enc")));
    run(repo_->moveToTrash(known));
    EXPECT_TRUE(record(known)->trashed);

    const QString unknown = QStringLiteral("0123456789abcdef");
    run(repo_->moveToTrash(unknown));
    const IndexRecord* placeholder = record(unknown);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->title, QStringLiteral("01234567"));
    EXPECT_EQ(placeholder->kind, QStringLiteral("note"));
    EXPECT_TRUE(placeholder->trashed);
    EXPECT_EQ(repo_->records().last().id, unknown);  // appended at the end
    EXPECT_EQ(run(repo_->listTrash()).size(), 2);
    run(repo_->deleteForever(unknown));
    EXPECT_EQ(record(unknown), nullptr);
}

TEST_F(StoreTrashTest, DeleteForeverRemovesFilesHistoryAttachmentsAndRecord) {
    const QString id = newNote(QStringLiteral("N"));
    const QString history = vault_ + QStringLiteral("/history/") + id;
    QDir().mkpath(history + QStringLiteral("/sub"));
    writeFile(history + QStringLiteral("/sub/snap.enc"), "x");
    QDir().mkpath(vault_ + QStringLiteral("/notes/attachments/") + id);
    writeFile(vault_ + QStringLiteral("/notes/attachments/") + id + QStringLiteral("/a.png.enc"), "x");
    run(repo_->moveToTrash(id));
    writeFile(notes(id + QStringLiteral(".md")), "a copy left behind");

    run(repo_->deleteForever(id));
    for (const char* suffix : {".json.enc", ".md.enc", ".md"}) {
        EXPECT_FALSE(QFileInfo::exists(trash(id + QLatin1String(suffix)))) << suffix;
        EXPECT_FALSE(QFileInfo::exists(notes(id + QLatin1String(suffix)))) << suffix;
    }
    EXPECT_FALSE(QFileInfo::exists(history));
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/notes/attachments/") + id));
    EXPECT_EQ(record(id), nullptr);
    EXPECT_TRUE(json::asArray(decryptIndex(vault_).at("items"), "items").empty());
    EXPECT_EQ(errorOf<StateError>(repo_->deleteForever(id)), QStringLiteral("Index missing record for id=") + id);
}

TEST_F(StoreTrashTest, DeleteForeverOfALiveNoteLeavesNoFileWithoutItsKey) {
    const QString id = newNote(QStringLiteral("Live"));
    writeFile(notes(id + QStringLiteral(".md.enc")), "legacy");
    run(repo_->deleteForever(id));
    EXPECT_FALSE(QFileInfo::exists(notes(id + QStringLiteral(".json.enc"))));
    EXPECT_FALSE(QFileInfo::exists(notes(id + QStringLiteral(".md.enc"))));
    EXPECT_EQ(record(id), nullptr);
}

TEST_F(StoreTrashTest, DeleteForeverKeepsTheRecordWhenAFileCannotGo) {
    const QString id = newNote(QStringLiteral("Stuck"));
    run(repo_->moveToTrash(id));
    // A non-empty folder in the place of a note file cannot be deleted as a file.
    QDir().mkpath(trash(id + QStringLiteral(".md")) + QStringLiteral("/inner"));
    EXPECT_THROW(run(repo_->deleteForever(id)), IoError);
    ASSERT_NE(record(id), nullptr);
    EXPECT_TRUE(record(id)->trashed);
}

TEST_F(StoreTrashTest, DeleteAllTrashedCountsAndKeepsWhatCouldNotBeDeleted) {
    *indexWrites_ = 0;
    EXPECT_EQ(run(repo_->deleteAllTrashed()), 0);
    EXPECT_EQ(*indexWrites_, 0);

    const QString live = newNote(QStringLiteral("Live"));
    const QString a = newNote(QStringLiteral("A"));
    const QString b = newNote(QStringLiteral("B"));
    const QString stuck = newNote(QStringLiteral("Stuck"));
    for (const QString& id : {a, b, stuck}) run(repo_->moveToTrash(id));
    QDir().mkpath(trash(stuck + QStringLiteral(".md")) + QStringLiteral("/inner"));
    QDir().mkpath(vault_ + QStringLiteral("/history/") + a);

    EXPECT_EQ(run(repo_->deleteAllTrashed()), 2);
    EXPECT_EQ(record(a), nullptr);
    EXPECT_EQ(record(b), nullptr);
    ASSERT_NE(record(stuck), nullptr);  // kept, so that it can be deleted later
    EXPECT_TRUE(record(stuck)->trashed);
    EXPECT_NE(record(live), nullptr);
    EXPECT_TRUE(QFileInfo::exists(notes(live + QStringLiteral(".json.enc"))));
    EXPECT_FALSE(QFileInfo::exists(vault_ + QStringLiteral("/history/") + a));
    EXPECT_EQ(json::asArray(decryptIndex(vault_).at("items"), "items").size(), 2u);

    QDir(trash(stuck + QStringLiteral(".md"))).removeRecursively();
    EXPECT_EQ(run(repo_->deleteAllTrashed()), 1);
    EXPECT_EQ(record(stuck), nullptr);
}

TEST_F(StoreTrashTest, BatchTrashesWithOneTimeAndOneIndexWrite) {
    ScopedManualClock clock(1'700'000'000'000);
    const QString a = newNote(QStringLiteral("A"));
    const QString b = newNote(QStringLiteral("B"));
    *indexWrites_ = 0;
    clock->advance(3000);
    const TrashBatchReport report =
        run(repo_->batchMoveToTrash({a, QStringLiteral("../escape"), b, QStringLiteral("never-seen")}));
    EXPECT_EQ(report.failedIds, QStringList{QStringLiteral("../escape")});
    EXPECT_EQ(report.moved, 3);
    EXPECT_EQ(*indexWrites_, 1);
    for (const QString& id : {a, b, QStringLiteral("never-seen")}) {
        ASSERT_NE(record(id), nullptr);
        EXPECT_TRUE(record(id)->trashed);
        EXPECT_EQ(record(id)->updated, clock->nowMs());
    }
    EXPECT_TRUE(QFileInfo::exists(trash(a + QStringLiteral(".json.enc"))));

    const TrashBatchReport empty = run(repo_->batchMoveToTrash({}));
    EXPECT_TRUE(empty.failedIds.isEmpty());
    EXPECT_EQ(empty.moved, 0);
    EXPECT_EQ(*indexWrites_, 1);
}

TEST_F(StoreTrashTest, ALockedVaultRefusesChangesButListsTrashWithoutFailing) {
    const QString id = newNote(QStringLiteral("N"));
    auto locked = makeRepo(passwordScript(std::nullopt));
    EXPECT_THROW(run(locked->init(vault_)), StateError);
    const QString refused = QStringLiteral("Vault not unlocked: modifications prohibited");
    EXPECT_EQ(errorOf<StateError>(locked->moveToTrash(id)), refused);
    EXPECT_EQ(errorOf<StateError>(locked->batchMoveToTrash({id})), refused);
    EXPECT_EQ(errorOf<StateError>(locked->restoreFromTrash(id)), refused);
    EXPECT_EQ(errorOf<StateError>(locked->deleteForever(id)), refused);
    EXPECT_EQ(errorOf<StateError>(locked->deleteAllTrashed()), refused);
    EXPECT_TRUE(run(locked->listTrash()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(notes(id + QStringLiteral(".json.enc"))));
}

}  // namespace
}  // namespace skerrow::test
