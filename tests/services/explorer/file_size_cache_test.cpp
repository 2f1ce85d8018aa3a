#include "services/explorer/file_size_cache.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::writeFile;

namespace {

Entry entry(const QString& path, qint64 updated) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(path, NoteMeta("t", false, NoteKind::note, 1, {}, o), kMaskedBody, updated, true);
}

}  // namespace

TEST(FileSizeCacheTest, SizesAreReadAgainOnlyForNotesWrittenSince) {
    test::TempDir dir;
    writeFile(dir.file("a.json.enc"), QByteArray(10, 'x'));
    writeFile(dir.file("b.json.enc"), QByteArray(20, 'x'));
    const Entry a = entry(dir.file("a.md.enc"), 1);
    const Entry b = entry(dir.file("b.md.enc"), 1);
    const Entry missing = entry(dir.file("gone.md.enc"), 1);
    FileSizeCache cache;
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
    sortForTitles(list, {}, {}, {}, NoteSortBy::fileSize, cache.sizer());
    EXPECT_EQ(list.front(), a);
    EXPECT_EQ(list.back(), missing);
}
