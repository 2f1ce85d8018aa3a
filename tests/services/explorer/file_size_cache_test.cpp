#include "services/explorer/file_size_cache.h"
#include "core/tags/tag_names.h"

#include "qstring_printer.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;
using skerrow::test::run;
using skerrow::test::writeFile;

namespace {

Entry entry(const QString& id, qint64 updated) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(NoteId(id), QStringLiteral("/v"), NoteMeta("t", false, NoteKind::note, 1, {}, o),
                                       kMaskedBody, updated, true);
}

// Sizes as a store answers them: the bytes of "<id>.json.enc" in one folder, 0 without one.
FileSizeCache::Reader folderReader(const QString& folder) {
    return [folder](const NoteId& id) {
        const QFileInfo info(QDir(folder).filePath(id.toString() + QStringLiteral(".json.enc")));
        return info.isFile() ? info.size() : qint64(0);
    };
}

}  // namespace

TEST(FileSizeCacheTest, SizesAreReadAgainOnlyForNotesWrittenSince) {
    test::TempDir dir;
    writeFile(dir.file("a.json.enc"), QByteArray(10, 'x'));
    writeFile(dir.file("b.json.enc"), QByteArray(20, 'x'));
    const Entry a = entry("a", 1);
    const Entry b = entry("b", 1);
    const Entry missing = entry("gone", 1);
    FileSizeCache cache;
    cache.setReader(folderReader(dir.path()));
    run(cache.warm({a, b, missing}));
    EXPECT_EQ(cache.cached(*a), 10);
    EXPECT_EQ(cache.cached(*b), 20);
    EXPECT_EQ(cache.cached(*missing), 0);

    writeFile(dir.file("a.json.enc"), QByteArray(30, 'x'));
    EXPECT_EQ(cache.sizeOf(*a), 10);  // the same updated time: the remembered size
    a->meta.updatedMs = 2;
    EXPECT_EQ(cache.cached(*a), std::nullopt);
    EXPECT_EQ(cache.sizeOf(*a), 30);

    EntryList list = {a, b, missing};
    sortForTitles(list, {}, {}, {}, NoteSortBy::fileSize, kNames, cache.sizer());
    EXPECT_EQ(list.front(), a);
    EXPECT_EQ(list.back(), missing);
}

// Two vaults may hold notes of one id (a copied vault): sizes read from the one left behind,
// even by a warm-up still running when the reader changed, are not taken for the other's.
TEST(FileSizeCacheTest, SizesOfTheVaultLeftBehindAreNotTakenForNotesOfTheSameIds) {
    test::TempDir first, second;
    writeFile(first.file("n.json.enc"), QByteArray(50, 'x'));
    writeFile(second.file("n.json.enc"), QByteArray(7, 'x'));
    const Entry note = entry("n", 1);
    FileSizeCache cache;
    cache.setReader(folderReader(first.path()));
    EXPECT_EQ(cache.sizeOf(*note), 50);
    cache.setReader(folderReader(second.path()));
    EXPECT_EQ(cache.cached(*note), std::nullopt);

    cache.setReader(folderReader(first.path()));
    auto warming = cache.warm({note});  // reads the first folder on a worker
    cache.setReader(folderReader(second.path()));
    run(std::move(warming));
    EXPECT_EQ(cache.cached(*note), std::nullopt);
    EXPECT_EQ(cache.sizeOf(*note), 7);
}

// The store answers a note's stored size by its id: the bytes of its primary document; 0 for
// an id it has no document of, or one the note id rule refuses.
TEST(FileSizeCacheTest, TheStoreGivesTheSizeOfANotesPrimaryDocumentById) {
    test::TestVault vault;
    const QString id = vault.add({.title = QStringLiteral("Sized"), .body = QStringLiteral("some words to store")});
    const QFileInfo file(QDir(vault.path()).filePath(QStringLiteral("notes/") + id + QStringLiteral(".json.enc")));
    ASSERT_TRUE(file.isFile());
    ASSERT_GT(file.size(), 0);
    EXPECT_EQ(vault.store().primaryJsonSize(id), file.size());
    EXPECT_EQ(vault.store().primaryJsonSize(QStringLiteral("missing")), 0);
    EXPECT_EQ(vault.store().primaryJsonSize(QStringLiteral("../notes/") + id), 0);
}
