#include "core/sticker/material_library_service.h"
#include "core/sticker/recent_usage_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/encoding.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

QByteArray fileOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList ids(const QList<StickerPack>& packs) {
    QStringList out;
    for (const StickerPack& p : packs) out << p.id;
    return out;
}

}  // namespace

TEST(RecentUsage, AFreshVaultHasNoListAndTheFirstRecordWritesIt) {
    test::TempDir vault;
    RecentUsageService usage;
    usage.init(vault.path());
    EXPECT_TRUE(run(usage.getRecent()).isEmpty());
    EXPECT_TRUE(run(usage.recordUsage(QStringLiteral("stamp-done"))));
    EXPECT_EQ(fileOf(vault.file(QStringLiteral(".decoration_usage.json"))), QByteArray(R"(["stamp-done"])"));
    EXPECT_FALSE(QFileInfo::exists(vault.file(QStringLiteral(".decoration_usage.json.tmp"))));
}

TEST(RecentUsage, ARepeatMovesToTheFrontAndTheListKeepsFifty) {
    test::TempDir vault;
    RecentUsageService usage;
    usage.init(vault.path());
    for (int i = 0; i < 51; ++i) ASSERT_TRUE(run(usage.recordUsage(QStringLiteral("id-%1").arg(i))));
    QStringList list = run(usage.getRecent());
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), QStringLiteral("id-50"));
    EXPECT_EQ(list.last(), QStringLiteral("id-1")) << "the oldest went";
    ASSERT_TRUE(run(usage.recordUsage(QStringLiteral("id-20"))));
    list = run(usage.getRecent());
    EXPECT_EQ(list.size(), 50);
    EXPECT_EQ(list.first(), QStringLiteral("id-20"));
    EXPECT_EQ(list.count(QStringLiteral("id-20")), 1);
    // What a second service reads from the file is the same.
    RecentUsageService other;
    other.init(vault.path());
    EXPECT_EQ(run(other.getRecent()), list);
}

TEST(RecentUsage, FilesOfOtherShapesReadAsTheirTextElements) {
    struct Case {
        QByteArray text;
        QStringList expected;
    };
    const QList<Case> cases = {
        {R"({"a":1})", {}},
        {R"([1,"sticker-star",null])", {QStringLiteral("sticker-star")}},
        {R"("stamp-done")", {}},
        {R"(["b", "a"])", {QStringLiteral("b"), QStringLiteral("a")}},
    };
    for (const Case& c : cases) {
        test::TempDir vault;
        writeFile(vault.file(QStringLiteral(".decoration_usage.json")), c.text);
        RecentUsageService usage;
        usage.init(vault.path());
        EXPECT_EQ(run(usage.getRecent()), c.expected) << c.text.toStdString();
    }
}

TEST(RecentUsage, ADamagedFileKeepsTheCachedListAndIsReadAgainOnceMended) {
    test::TempDir vault;
    const QString path = vault.file(QStringLiteral(".decoration_usage.json"));
    RecentUsageService usage;
    usage.init(vault.path());
    ASSERT_TRUE(run(usage.recordUsage(QStringLiteral("sticker-star"))));
    writeFile(path, "[\"sticker-heart\", ");  // cut off, another size
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("sticker-star")});
    writeFile(path, R"(["tape-pink-solid"])");
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("tape-pink-solid")}) << "changed on disk: read again";
}

TEST(RecentUsage, AnUnchangedFileIsNotReadAgain) {
    test::TempDir vault;
    const QString path = vault.file(QStringLiteral(".decoration_usage.json"));
    writeFile(path, R"(["aa"])");
    const QDateTime stamp = QFileInfo(path).lastModified();
    RecentUsageService usage;
    usage.init(vault.path());
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("aa")});
    // Same size and time, other bytes: the cache answers.
    writeFile(path, R"(["bb"])");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("aa")});
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("bb")});
}

TEST(RecentUsage, NothingIsRecordedUnboundOrForAnEmptyId) {
    test::TempDir vault;
    RecentUsageService usage;
    EXPECT_FALSE(run(usage.recordUsage(QStringLiteral("sticker-star"))));
    EXPECT_TRUE(run(usage.getRecent()).isEmpty());
    usage.init(vault.path());
    EXPECT_FALSE(run(usage.recordUsage(QString())));
    EXPECT_FALSE(QFileInfo::exists(vault.file(QStringLiteral(".decoration_usage.json"))));
    usage.dispose();
    EXPECT_FALSE(run(usage.recordUsage(QStringLiteral("sticker-star"))));
    EXPECT_FALSE(QFileInfo::exists(vault.file(QStringLiteral(".decoration_usage.json"))));
}

TEST(RecentUsage, AFailedWriteKeepsTheOldFileAndTheCache) {
    test::TempDir vault;
    const QString path = vault.file(QStringLiteral(".decoration_usage.json"));
    RecentUsageService usage;
    usage.init(vault.path());
    ASSERT_TRUE(run(usage.recordUsage(QStringLiteral("sticker-star"))));
    fileio::setWriteStepHook([](fileio::WriteStep step, const QString&) {
        if (step == fileio::WriteStep::write) throw IoError(QStringLiteral("refused"));
    });
    EXPECT_FALSE(run(usage.recordUsage(QStringLiteral("stamp-done"))));
    fileio::setWriteStepHook({});
    EXPECT_EQ(fileOf(path), QByteArray(R"(["sticker-star"])"));
    EXPECT_EQ(run(usage.getRecent()), QStringList{QStringLiteral("sticker-star")});
}

TEST(RecentUsage, TwoQuickRecordsBothLand) {
    test::TempDir vault;
    RecentUsageService usage;
    usage.init(vault.path());
    auto first = usage.recordUsage(QStringLiteral("sticker-star"));
    auto second = usage.recordUsage(QStringLiteral("stamp-done"));
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_TRUE(run(std::move(second)));
    EXPECT_EQ(fileOf(vault.file(QStringLiteral(".decoration_usage.json"))), QByteArray(R"(["stamp-done","sticker-star"])"));
}

TEST(PackOrder, PackScoreTable) {
    const QList<StickerPack> packs = StickerPackRegistry::allPacks();
    auto pack = [&](const QString& id) { return *std::find_if(packs.begin(), packs.end(), [&](const StickerPack& p) { return p.id == id; }); };
    StickerPack library = buildMaterialLibraryPack({StickerSpec{QStringLiteral("user-1"), std::nullopt, StickerCategory::basic, std::nullopt, kUserLibraryPackId}});
    struct Case {
        StickerPack pack;
        QStringList favourites;
        QStringList recent;
        int score;
    };
    const QList<Case> cases = {
        {pack("builtin.stickers"), {}, {}, 40},
        {pack("builtin.stamps"), {}, {}, 30},
        {pack("builtin.tape"), {}, {}, 20},
        {pack("builtin.stickyNotes"), {}, {}, 10},
        {pack("builtin.stickyNotes"), {QStringLiteral("builtin.stickyNotes")}, {}, 60},
        // Two distinct hits, one repeated: each spec once.
        {pack("builtin.stamps"), {}, {QStringLiteral("stamp-done"), QStringLiteral("stamp-new"), QStringLiteral("stamp-done")}, 230},
        {pack("builtin.stamps"), {QStringLiteral("builtin.stamps")}, {QStringLiteral("stamp-done")}, 180},
        {library, {kUserLibraryPackId}, {QStringLiteral("user-1")}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StickerPackRegistry::packScore(c.pack, c.favourites, c.recent), c.score) << c.pack.id.toStdString();
}

TEST(PackOrder, OrdersByFavouritesAndByScore) {
    struct Case {
        QStringList favourites;
        QStringList recent;
        QStringList byFavourites;
        QStringList byScore;
    };
    const QString st = QStringLiteral("builtin.stickers"), sa = QStringLiteral("builtin.stamps"),
                  ta = QStringLiteral("builtin.tape"), sn = QStringLiteral("builtin.stickyNotes"), li = kUserLibraryPackId;
    const QList<Case> cases = {
        {{}, {}, {st, sa, ta, sn, li}, {st, sa, ta, sn, li}},
        {{ta, sa}, {}, {ta, sa, st, sn, li}, {sa, ta, st, sn, li}},
        // The later place of a twice-named favourite counts; an unknown id is ignored.
        {{sn, QStringLiteral("nope"), ta, sn}, {}, {ta, sn, st, sa, li}, {ta, sn, st, sa, li}},
        // One recent hit beats a favourite and the base weight together.
        {{st}, {QStringLiteral("tape-pink-solid")}, {st, sa, ta, sn, li}, {ta, st, sa, sn, li}},
        {{}, {QStringLiteral("stamp-done")}, {st, sa, ta, sn, li}, {sa, st, ta, sn, li}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids(StickerPackRegistry::orderedByFavorites(c.favourites)), c.byFavourites) << c.favourites.join(',').toStdString();
        EXPECT_EQ(ids(StickerPackRegistry::sortedByScore(StickerPackRegistry::allPacks(), c.favourites, c.recent)), c.byScore)
            << c.favourites.join(',').toStdString() << " / " << c.recent.join(',').toStdString();
    }
}

TEST(PackOrder, OrderedByScoreReadsTheVaultsUsageAndTheLibrarysCurrentPack) {
    test::TempDir data, vault;
    AppPaths::setAppDataDirOverride(data.path());
    CredentialStore store(QStringLiteral("skerrow-notes-test-") + uuidV4());
    MaterialLibraryService library(store);
    ASSERT_TRUE(run(library.init()));
    RecentUsageService usage;
    usage.init(vault.path());
    ASSERT_TRUE(run(usage.recordUsage(QStringLiteral("sticky-note-pink"))));
    const QList<StickerPack> packs = run(StickerPackRegistry::orderedByScore({}, library, usage));
    EXPECT_EQ(ids(packs), (QStringList{QStringLiteral("builtin.stickyNotes"), QStringLiteral("builtin.stickers"),
                                       QStringLiteral("builtin.stamps"), QStringLiteral("builtin.tape"), kUserLibraryPackId}));
    AppPaths::setAppDataDirOverride({});
}
