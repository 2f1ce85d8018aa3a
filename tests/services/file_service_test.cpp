#include "services/notes/file_service.h"

#include "core/cache/image_lru_cache.h"
#include "enc_store_fixture.h"
#include "qstring_printer.h"
#include "utils/errors.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// A file service and image cache of the test's own (no vault session is open).
class FileServiceTest : public StoreTest {
protected:
    ImageLruCache images;
    FileService fs{&images};
};

}  // namespace

TEST_F(FileServiceTest, NoStoreGivesTheFixedError) {
    EXPECT_EQ(errorOf<StateError>(fs.readPlainDirect("x")), "FileService not initialized");
    EXPECT_EQ(errorOf<StateError>(fs.resolveResource("x", "r")), "FileService not initialized");
    EXPECT_THROW(fs.repo(), StateError);
    // The cache-or-null read answers nothing instead.
    fs.cacheNpPassword("x", "pw");
    EXPECT_EQ(run(fs.readWithCacheOrNull("x")), std::nullopt);
    EXPECT_EQ(fs.getCachedNpPassword("x"), std::nullopt);  // dropped after the failed read
}

TEST_F(FileServiceTest, WriteAtomicCreatesFoldersAndLeavesNoTemporaryFile) {
    const QString path = tmp_.file("one/two/file.txt");
    run(FileService::writeAtomic(path, QStringLiteral("héllo")));
    EXPECT_EQ(readFile(path), QStringLiteral("héllo").toUtf8());
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    run(FileService::writeAtomic(path, QStringLiteral("again")));
    EXPECT_EQ(readFile(path), "again");
}

TEST_F(FileServiceTest, InitOpensTheVaultAndEmptiesThePasswordCache) {
    fs.cacheNpPassword("n1", "old vault's password");
    run(fs.init(freshVaultCopy(), promptFrom(passwordScript())));
    EXPECT_TRUE(fs.repo().isUnlocked());
    EXPECT_EQ(fs.getCachedNpPassword("n1"), std::nullopt);

    // A failed opening leaves no store behind.
    EXPECT_THROW(run(fs.init(freshVaultCopy(), promptFrom(passwordScript(QStringLiteral("wrong"))))), StateError);
    EXPECT_FALSE(fs.hasRepo());
}

TEST_F(FileServiceTest, NotePasswordReadsAndCache) {
    auto repo = openVault(freshVaultCopy());
    fs.injectRepo(repo);
    const IndexRecord rec = run(repo->create("note", {}, "Locked", QStringLiteral("secret body")));
    run(repo->setNotePassword(rec.id, "np-pass", std::nullopt));

    EXPECT_TRUE(fs.hasNotePassword(rec.id));
    EXPECT_EQ(run(fs.readWithCacheOrNull(rec.id)), std::nullopt);  // nothing cached: the store is not asked
    EXPECT_THROW(run(fs.readWithPasswordAndCache(rec.id, "wrong")), AppError);
    EXPECT_EQ(fs.getCachedNpPassword(rec.id), std::nullopt);
    EXPECT_EQ(run(fs.readWithPasswordAndCache(rec.id, "np-pass")), "secret body");
    EXPECT_EQ(fs.getCachedNpPassword(rec.id), "np-pass");
    EXPECT_EQ(run(fs.readWithCacheOrNull(rec.id)), "secret body");

    fs.cacheNpPassword(rec.id, "stale");
    EXPECT_EQ(run(fs.readWithCacheOrNull(rec.id)), std::nullopt);
    EXPECT_EQ(fs.getCachedNpPassword(rec.id), std::nullopt);

    fs.cacheNpPassword(rec.id, "np-pass");
    fs.injectRepo(repo);
    EXPECT_EQ(fs.getCachedNpPassword(rec.id), std::nullopt);
}

TEST_F(FileServiceTest, ResolveResourceThroughTheImageCache) {
    auto repo = openVault(freshVaultCopy());
    fs.injectRepo(repo);
    const IndexRecord open = run(repo->create("note", {}, "Open"));
    run(repo->saveAttachment(QByteArray("PNGDATA"), open.id, "pic.png"));

    EXPECT_EQ(run(fs.resolveResource(open.id, "pic.png"))->bytes, "PNGDATA");
    // The second resolution is served from the cache: the file is gone and it still answers.
    QDir(repo->attachmentsRoot() + "/" + open.id).removeRecursively();
    EXPECT_EQ(run(fs.resolveResource(open.id, "pic.png"))->bytes, "PNGDATA");

    const IndexRecord locked = run(repo->create("note", {}, "Locked"));
    run(repo->saveAttachment(QByteArray("SECRET"), locked.id, "s.png"));
    run(repo->setNotePassword(locked.id, "np", std::nullopt));
    images.put(ImageLruCache::cacheKey(locked.id, "s.png"), "SECRET");
    EXPECT_EQ(run(fs.resolveResource(locked.id, "s.png")), std::nullopt);
    EXPECT_EQ(images.get(ImageLruCache::cacheKey(locked.id, "s.png")), std::nullopt);
    EXPECT_EQ(errorOf<StateError>(fs.resolveResourceOrThrow(locked.id, "s.png")),
              QStringLiteral("resolveResource dropped: noteId=%1 resourceId=s.png action=resolveResource").arg(locked.id));

    fs.cacheNpPassword(locked.id, "np");
    EXPECT_EQ(run(fs.resolveResource(locked.id, "s.png"))->bytes, "SECRET");
}

TEST(ImageLruCache, EvictsLeastRecentlyUsedBeyondTheBudget) {
    ImageLruCache c;
    const QByteArray big(40 * 1024 * 1024, 'x');
    c.put("a/1", big);
    c.put("a/2", big);
    ASSERT_TRUE(c.get("a/1"));  // a/1 becomes the most recent
    c.put("b/1", big);          // 120 MiB: the least recently used (a/2) goes
    EXPECT_FALSE(c.get("a/2"));
    EXPECT_TRUE(c.get("a/1"));
    EXPECT_EQ(c.totalBytes(), 80 * 1024 * 1024);
    c.evictForNote("a");
    EXPECT_FALSE(c.get("a/1"));
    EXPECT_TRUE(c.get("b/1"));
    c.put("huge", QByteArray(101 * 1024 * 1024, 'y'));  // larger than the whole budget
    EXPECT_FALSE(c.get("huge"));
    c.clear();
    EXPECT_EQ(c.totalBytes(), 0);
}

TEST(ImageLruCache, AKeyPutAgainCountsOnceAndANoteIsMatchedByItsWholeId) {
    ImageLruCache c;
    constexpr qint64 MiB = 1024 * 1024;
    c.put("a/1", QByteArray(60 * MiB, 'x'));
    c.put("a/2", QByteArray(50 * MiB, 'x'));  // 110 MiB: the first goes
    EXPECT_FALSE(c.get("a/1"));
    c.put("a/2", QByteArray(10 * MiB, 'y'));  // replaced, not added to
    EXPECT_EQ(c.totalBytes(), 10 * MiB);
    EXPECT_EQ(c.size(), 1);
    EXPECT_EQ(c.get("a/2")->at(0), 'y');
    // "a" is not a prefix of "ab/…": the separator belongs to the note's part of the key.
    c.put(ImageLruCache::cacheKey("ab", "r"), "x");
    c.evictForNote("a");
    EXPECT_FALSE(c.get("a/2"));
    EXPECT_TRUE(c.get("ab/r"));
    EXPECT_EQ(c.totalBytes(), 1);
    c.clear();
}
