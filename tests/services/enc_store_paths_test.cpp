// Note ids from outside never reach files outside the vault's note folders.

#include "enc_store_fixture.h"

#include "models/note_id.h"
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
    EXPECT_TRUE(logs.contains(QStringLiteral("../../victim"))) << "the skipped record is reported by its id";

    // The same record smuggled into the index file is left out on loading.
    json::Object index;
    index.emplace("version", 1);
    index.emplace("items", items);
    writeFile(vault_ + QStringLiteral("/index.json.enc"),
              crypto::encryptTextWithDek(*repo_->masterKey(), json::write(index)).toUtf8());
    auto reopened = openVault(vault_);
    ASSERT_EQ(reopened->records().size(), 1);
    EXPECT_EQ(reopened->records().first().id, good);
    EXPECT_EQ(logs.lines().filter(QStringLiteral("../../victim")).size(), 2);

    // Whatever the trash operations do, nothing outside the vault is touched.
    run(reopened->moveToTrash(good));
    EXPECT_EQ(run(reopened->deleteAllTrashed()), 1);
    EXPECT_EQ(run(reopened->pruneOrphanedRecords()), 0);
    EXPECT_EQ(treeStateOutside(), outside_);
}

// Puts the working folder back when the test ends.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& dir) : old_(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(dir)); }
    ~ScopedCurrentDir() { QDir::setCurrent(old_); }

private:
    QString old_;
};

TEST_F(StoreTest, AVaultOpenedByARelativePathKeepsEveryWriteInside) {
    const QString kept = tmp_.file(QStringLiteral("kept/vault"));
    copyTree(preparedVault(), kept);
    QDir().mkpath(tmp_.file(QStringLiteral("work/sub")));
    ASSERT_TRUE(QFile::link(kept, tmp_.file(QStringLiteral("work/linked"))));
    const QMap<QString, QString> before = treeState(tmp_.path());
    ScopedCurrentDir cwd(tmp_.file(QStringLiteral("work")));

    struct Case {
        QString path;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("created"), tmp_.file(QStringLiteral("work/created"))},  // made by the opening
        {QStringLiteral("./sub/../../kept/vault"), kept},
        {QStringLiteral("linked"), kept},  // the vault folder behind a link
    };
    const QByteArray small = "derived index";
    const QByteArray large(300 * 1024, 'x');  // encrypted and decrypted on a worker
    for (const Case& c : cases) {
        const std::string name = c.path.toStdString();
        QString id;
        {
            auto repo = openVault(c.path);
            id = run(repo->create(QStringLiteral("note"), {}, QStringLiteral("Relative"))).id;
            json::Object doc = *run(repo->readPrimaryJson(id));
            doc["extra"] = json::str(c.path);
            run(repo->writePrimaryJson(id, doc));
            run(repo->writeVaultBlob(QStringLiteral("derived/small"), small));
            run(repo->writeVaultBlob(QStringLiteral("derived/large"), large));
            EXPECT_EQ(repo->readVaultBlob(QStringLiteral("derived/small")), small) << name;
            EXPECT_EQ(run(repo->readLargeVaultBlob(QStringLiteral("derived/large"))), large) << name;
        }
        // Read back through the absolute path of the folder the case names.
        auto reopened = openVault(c.folder);
        const std::optional<json::Object> doc = run(reopened->readPrimaryJson(id));
        ASSERT_TRUE(doc) << name;
        EXPECT_EQ(json::getString(*doc, "extra"), c.path) << name;
        EXPECT_EQ(reopened->readVaultBlob(QStringLiteral("derived/small")), small) << name;
        EXPECT_EQ(run(reopened->readLargeVaultBlob(QStringLiteral("derived/large"))), large) << name;
    }

    // Only the two vault folders changed; the link is still a link.
    QMap<QString, QString> after = treeState(tmp_.path());
    for (auto it = after.begin(); it != after.end();) {
        const bool inVault = it.key().startsWith(QStringLiteral("kept/vault/")) ||
                             it.key() == QStringLiteral("work/created") ||
                             it.key().startsWith(QStringLiteral("work/created/"));
        it = inVault ? after.erase(it) : std::next(it);
    }
    QMap<QString, QString> expected = before;
    for (auto it = expected.begin(); it != expected.end();)
        it = it.key().startsWith(QStringLiteral("kept/vault/")) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(QFileInfo(tmp_.file(QStringLiteral("work/linked"))).isSymLink());
}

}  // namespace
}  // namespace skerrow::test
