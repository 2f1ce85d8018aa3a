// Note ids from outside never reach files outside the vault's note folders.

#include "enc_store_fixture.h"

#include "services/note_id.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow::test {
namespace {

TEST(NoteIdTest, DecidesWhichIdsMayNameFiles) {
    const QString safe[] = {
        QStringLiteral("3f2b8c1e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"), QStringLiteral("note"), QStringLiteral("a.b"),
        QStringLiteral("..a"), QStringLiteral("笔记"), QStringLiteral("with space"), QString(200, QLatin1Char('x')),
    };
    for (const QString& id : safe) EXPECT_TRUE(isSafeNoteId(id)) << id.toStdString();

    const QString unsafe[] = {
        QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
        QStringLiteral("a\\b"), QStringLiteral("C:x"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("a\nb"), QStringLiteral("tab\t"), QString(QChar(0x7F)), QString(QChar(0x85)),
        QString(201, QLatin1Char('x')), QString(67, QChar(0x7B14)),  // 201 bytes of UTF-8
        QString(QChar(0xD800)),                                         // a lone surrogate
    };
    for (const QString& id : unsafe) {
        EXPECT_FALSE(isSafeNoteId(id)) << id.toStdString();
        EXPECT_THROW(requireSafeNoteId(id), ArgumentError) << id.toStdString();
    }
    try {
        requireSafeNoteId(QStringLiteral("../\n"));
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid note id: ../\\u000a"));
    }
}

class StorePathsTest : public StoreTest {
protected:
    void SetUp() override {
        vault_ = freshVaultCopy();
        // Files right outside the vault, named the way an escaping id would reach them.
        writeFile(tmp_.file(QStringLiteral("victim.json.enc")), "outside");
        writeFile(tmp_.file(QStringLiteral("victim.md")), "outside");
        QDir().mkpath(tmp_.file(QStringLiteral("victim")));
        writeFile(tmp_.file(QStringLiteral("victim/keep.txt")), "outside");
        outside_ = treeStateOutside();
        repo_ = openVault(vault_);
    }

    QMap<QString, QString> treeStateOutside() const {
        QMap<QString, QString> all = treeState(tmp_.path());
        for (auto it = all.begin(); it != all.end();)
            it = it.key().startsWith(QStringLiteral("vault")) ? all.erase(it) : std::next(it);
        return all;
    }

    QString vault_;
    std::shared_ptr<EncryptedRepo> repo_;
    QMap<QString, QString> outside_;
};

TEST_F(StorePathsTest, OperationsRefuseIdsThatWouldLeaveTheVault) {
    // From "notes" or ".trash", "../../victim" names a file next to the vault.
    const QString ids[] = {QStringLiteral("../../victim"), QStringLiteral("../victim"), QStringLiteral(".."),
                           QStringLiteral("a/../../../victim"), QStringLiteral("C:\\victim")};
    for (const QString& id : ids) {
        const std::string name = id.toStdString();
        EXPECT_THROW(run(repo_->readPrimaryJson(id)), ArgumentError) << name;
        EXPECT_THROW(run(repo_->writePrimaryJson(id, json::Object{})), ArgumentError) << name;
        EXPECT_THROW(repo_->primaryJsonExists(id), ArgumentError) << name;
        EXPECT_THROW(run(repo_->moveToTrash(id)), ArgumentError) << name;
        EXPECT_THROW(run(repo_->restoreFromTrash(id)), ArgumentError) << name;
        EXPECT_THROW(run(repo_->deleteForever(id)), ArgumentError) << name;
        EXPECT_EQ(run(repo_->batchMoveToTrash({id})).failedIds, QStringList{id}) << name;
        IndexRecord r;
        r.id = id;
        r.title = QStringLiteral("t");
        EXPECT_THROW(repo_->insertIndexRecord(r), ArgumentError) << name;
    }
    EXPECT_TRUE(repo_->records().isEmpty());
    EXPECT_EQ(treeStateOutside(), outside_);
}

TEST_F(StorePathsTest, RecordsWithUnsafeIdsAreSkippedWhenMergedOrLoaded) {
    const QString good = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Good"))).id;
    json::Array items = repo_->exportIndexItemsForSync();
    IndexRecord evil;
    evil.id = QStringLiteral("../../victim");
    evil.title = QStringLiteral("Evil");
    evil.trashed = true;
    evil.wraps = repo_->records().first().wraps;
    items.emplace_back(evil.toJson());

    log::Capture logs;
    run(repo_->mergeIndexFromSync(items));
    EXPECT_EQ(repo_->records().size(), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("[EncStore] mergeIndexFromSync: skipping record with unsafe id: ../../victim")));

    // The same record smuggled into the index file is left out on loading.
    json::Object index;
    index.emplace("version", 1);
    index.emplace("items", items);
    writeFile(vault_ + QStringLiteral("/index.json.enc"),
              crypto::encryptTextWithDek(*repo_->masterKey(), json::write(index)).toUtf8());
    auto reopened = openVault(vault_);
    ASSERT_EQ(reopened->records().size(), 1);
    EXPECT_EQ(reopened->records().first().id, good);
    EXPECT_TRUE(logs.contains(QStringLiteral("skipping record with unsafe id: ../../victim")));

    // Whatever the trash operations do, nothing outside the vault is touched.
    run(reopened->moveToTrash(good));
    EXPECT_EQ(run(reopened->deleteAllTrashed()), 1);
    EXPECT_EQ(run(reopened->pruneOrphanedRecords()), 0);
    EXPECT_EQ(treeStateOutside(), outside_);
}

}  // namespace
}  // namespace skerrow::test
