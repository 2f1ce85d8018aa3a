// The materializer and the user sticker pictures over a real vault and a real library:
// a sticker placed from the library reaches the vault under its hash, a vault copy is used only
// when its bytes hash to its name, and the clipboard text reads back only its own form.

#include "core/decoration/decoration_materializer.h"
#include "core/decoration/decoration_clipboard.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/user_sticker_image.h"
#include "gtest_qtry.h"
#include "image_compare.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

Decoration userSticker(const QString& id, const QString& resourceId, const char* extras = nullptr) {
    Decoration d;
    d.id = id;
    d.resourceId = resourceId;
    if (extras) d.extras = json::parseObject(QString::fromUtf8(extras));
    return d;
}

class DecorationMaterializerTest : public ::testing::Test, protected test::MaterialLibraryRig {
protected:
    void SetUp() override { ASSERT_TRUE(run(library->init())); }
    MaterializerSources sources(EncryptedRepo* repo) {
        MaterializerSources s;
        MaterialLibraryService* lib = library.get();
        s.sha256ForResourceId = [lib](QString id) { return lib->sha256ForResourceId(std::move(id)); };
        s.readBytes = [lib](QString id) { return lib->readBytes(std::move(id)); };
        s.writeDecorationBlob = [repo, this](QString sha, QByteArray bytes) {
            ++writes;
            if (!repo) throw StateError(QStringLiteral("no vault open"));
            return repo->writeDecorationBlob(std::move(sha), std::move(bytes));
        };
        return s;
    }

    int writes = 0;
};

}  // namespace

TEST_F(DecorationMaterializerTest, StampsLibraryStickersWithTheHashOfTheirBytesAndWritesTheVaultCopy) {
    test::TestVault vault;
    const QByteArray png = test::pngBytes(Qt::red);
    const QString hash = sha256Hex(png);
    const QString id = run(library->addPng(png)).second->resourceId;
    const QList<Decoration> list{
        userSticker("a", id),
        userSticker("b", id, R"({"sha256":"ABCDEF"})"),  // not a valid hash: done again
        userSticker("c", QStringLiteral("user-not-in-library")),
        userSticker("d", QStringLiteral("sticker-star")),
    };
    const MaterializeResult r = run(DecorationMaterializer::materializeInsertedUserStickers(list, true, sources(&vault.store())));
    ASSERT_TRUE(r.changed);
    ASSERT_EQ(r.decorations.size(), 4);
    EXPECT_EQ(r.decorations[0].extraText("sha256"), hash);
    EXPECT_EQ(r.decorations[1].extraText("sha256"), hash);
    EXPECT_EQ(r.decorations[0].copyWith({.extras = list[0].extras, .clearExtras = true}),
              list[0].copyWith({.clearExtras = true})) << "only the extras change";
    EXPECT_EQ(r.decorations[2], list[2]) << "a picture the library lacks stays as it was, tried again later";
    EXPECT_EQ(r.decorations[3], list[3]);
    EXPECT_EQ(writes, 2) << "written for each decoration";
    EXPECT_EQ(vault.store().readDecorationBlob(hash), png);

    // Stamped ones cost nothing the next time, even through the lazy pass.
    writes = 0;
    const MaterializeResult again = run(DecorationMaterializer::lazyBackfill(r.decorations.mid(0, 2), true, sources(&vault.store())));
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(writes, 0);
}

TEST_F(DecorationMaterializerTest, OffListsWithoutStickersAndAMissingVaultChangeNothing) {
    const QString id = run(library->addPng(test::pngBytes(Qt::blue))).second->resourceId;
    const QList<Decoration> list{userSticker("a", id)};
    EXPECT_FALSE(run(DecorationMaterializer::materializeInsertedUserStickers(list, false, sources(nullptr))).changed);
    EXPECT_FALSE(run(DecorationMaterializer::materializeInsertedUserStickers({userSticker("s", "sticker-star")}, true,
                                                                            sources(nullptr)))
                     .changed);
    EXPECT_EQ(writes, 0);
    log::Capture capture;
    const MaterializeResult r = run(DecorationMaterializer::materializeInsertedUserStickers(list, true, sources(nullptr)));
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.decorations, list);
    EXPECT_TRUE(capture.contains(QStringLiteral("[DecorationMaterializer] materialize failed for user-")));
    EXPECT_TRUE(capture.contains(QStringLiteral("…(41): no vault open")));
    EXPECT_EQ(DecorationMaterializer::redact(QStringLiteral("user-abcdefg")), QStringLiteral("user-abcdefg"));
    EXPECT_EQ(DecorationMaterializer::redactError(QString(130, 'x')), QString(120, 'x') + QStringLiteral("…"));
    EXPECT_FALSE(DecorationMaterializer::isValidSha256Hex(QString(64, 'A')));
    EXPECT_TRUE(DecorationMaterializer::isValidSha256Hex(QString(64, 'a')));
}

TEST_F(DecorationMaterializerTest, AVaultCopyIsUsedOnlyWhenItHashesToItsNameAndThenGoesBackIntoTheLibrary) {
    test::TestVault vault;
    const QByteArray png = test::pngBytes(Qt::green, {8, 4});
    const QString hash = sha256Hex(png);
    run(vault.store().writeDecorationBlob(hash, png));
    // A blob file put under a name that is not its hash (tampered, or copied by hand).
    const QByteArray other = test::pngBytes(Qt::yellow);
    run(vault.store().writeDecorationBlob(sha256Hex(other), other));
    const QString wrongName = sha256Hex(QByteArray("something else"));
    const QString blobs = vault.path() + QStringLiteral("/decoration_blobs/");
    ASSERT_TRUE(QFile::copy(blobs + sha256Hex(other) + QStringLiteral(".png.enc.json"),
                            blobs + wrongName + QStringLiteral(".png.enc.json")));

    EncryptedRepo* repo = &vault.store();
    UserStickerImages images(*library, {[](const QString&) { return std::optional<bool>(false); },
                                        [repo](const QString& sha) { return repo->readDecorationBlob(sha); }});
    const QString note = QStringLiteral("note-1");
    const UserStickerPicture good = run(images.load(QStringLiteral("user-elsewhere"), hash, note));
    EXPECT_EQ(good.state, UserStickerLoadState::loaded);
    EXPECT_EQ(good.image.size(), QSize(8, 4));
    const UserStickerPicture bad = run(images.load(QStringLiteral("user-tampered"), wrongName, note));
    EXPECT_EQ(bad.state, UserStickerLoadState::waitingForSync) << "the placeholder shows";
    EXPECT_EQ(run(images.load(QStringLiteral("user-none"), QString(), note)).state, UserStickerLoadState::permanentlyMissing);
    // An empty note id skips the vault (exports, previews).
    EXPECT_EQ(run(images.load(QStringLiteral("user-elsewhere"), hash, QString())).state, UserStickerLoadState::waitingForSync);
    // The good copy was put back into this machine's library, once.
    QTRY_COMPARE(run(library->listItems()).size(), 1);
    EXPECT_EQ(run(library->listItems()).front().sha256, hash);
    run(images.load(QStringLiteral("user-elsewhere-2"), hash, note));
    QCoreApplication::processEvents();
    EXPECT_EQ(run(library->listItems()).size(), 1);

    // A note with its own password that is locked never reads the library or the vault.
    UserStickerImages locked(*library, {[](const QString&) { return std::optional<bool>(true); }, {}});
    EXPECT_EQ(run(locked.load(QStringLiteral("user-elsewhere"), hash, note)).state, UserStickerLoadState::npLocked);
}

TEST_F(DecorationMaterializerTest, WithoutAVaultALoadEndsInsteadOfStayingLoading) {
    const QByteArray png = test::pngBytes(Qt::blue, {6, 3});
    const AddPngResult added = run(library->addPng(png));
    ASSERT_TRUE(added.second) << added.first.value_or(QString()).toStdString();
    UserStickerImages images(*library);  // the machine's: no vault
    const QString note = QStringLiteral("note-1");
    const UserStickerPicture known = run(images.load(added.second->resourceId, QString(), note));
    EXPECT_EQ(known.state, UserStickerLoadState::loaded) << "the library is the machine's, not the vault's";
    EXPECT_EQ(known.image.size(), QSize(6, 3));
    const QString hash = sha256Hex(QByteArray("elsewhere"));
    EXPECT_EQ(run(images.load(QStringLiteral("user-elsewhere"), hash, note)).state, UserStickerLoadState::waitingForSync);
    EXPECT_EQ(run(images.load(QStringLiteral("user-none"), QString(), note)).state, UserStickerLoadState::permanentlyMissing);
    // The painters' path: the first ask starts the load, a later ask finds its end state.
    EXPECT_EQ(images.picture(QStringLiteral("user-elsewhere"), hash, note).state, UserStickerLoadState::loading);
    QTRY_COMPARE(images.picture(QStringLiteral("user-elsewhere"), hash, note).state, UserStickerLoadState::waitingForSync);
}

TEST(DecorationClipboardTest, CopiesInMemoryAndThroughTheSystemText) {
    Decoration d;
    d.id = QStringLiteral("d1");
    d.resourceId = QStringLiteral("sticker-heart");
    d.extras = json::parseObject(R"({"tint_color":"#E53935"})");
    DecorationClipboard& clip = DecorationClipboard::instance();
    clip.copy(d);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("skerrow-deco://") + json::write(d.toJson()));
    EXPECT_EQ(run(clip.tryPasteFromSystem()), d);
    QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
    EXPECT_EQ(clip.tryPaste(), d) << "the in-memory copy outlives the system clipboard";
    for (const char* text : {"plain words", "skerrow-deco://{not json", "skerrow-deco://[1,2]",
                             R"(skerrow-deco://{"id":"x","kind":"sticker","anchor":{"rel":"free"},"transform":{}})",
                             R"( skerrow-deco://{"id":"x","kind":"sticker","resource_id":"r","anchor":{"rel":"free"},"transform":{}})"}) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        EXPECT_EQ(run(clip.tryPasteFromSystem()), std::nullopt) << text;
    }
    QGuiApplication::clipboard()->setText(
        QStringLiteral(R"(skerrow-deco://{"id":"x","kind":"sticker","resource_id":"r","anchor":{"rel":"free"},"transform":{}})"));
    EXPECT_TRUE(run(clip.tryPasteFromSystem()));
}

// A library sticker placed on a whiteboard (no note's decoration list carries it): it reaches the
// vault under its hash before it is placed, so a machine whose library lacks it shows the vault's
// copy for the board's note. Without a vault, or for a sticker of the app's own packs or one
// already copied, the decoration is placed as it came and nothing is written.
TEST_F(DecorationMaterializerTest, AStickerPlacedOnABoardTakesItsPictureIntoTheVault) {
    test::TestVault vault;
    const QByteArray png = test::pngBytes(Qt::magenta, {6, 10});
    const QString hash = sha256Hex(png);
    const QString id = run(library->addPng(png)).second->resourceId;
    UserStickerImages images(*library);
    const Decoration picked = userSticker("", id, R"({"pack_id":"my_library"})");
    EXPECT_EQ(run(images.withVaultCopy(picked)), picked) << "no vault open";

    EncryptedRepo* repo = &vault.store();
    UserStickerVault bound;
    bound.noteLocked = [](const QString&) { return std::optional<bool>(false); };
    bound.readDecorationBlob = [repo](const QString& sha) { return repo->readDecorationBlob(sha); };
    bound.writeDecorationBlob = [repo, this](QString sha, QByteArray bytes) {
        ++writes;
        return repo->writeDecorationBlob(std::move(sha), std::move(bytes));
    };
    UserStickerImages vaults(*library, bound);
    const Decoration placed = run(vaults.withVaultCopy(picked));
    EXPECT_EQ(placed.extraText("sha256"), hash);
    EXPECT_EQ(placed.extraText("pack_id"), QStringLiteral("my_library")) << "the other extras stay";
    EXPECT_EQ(placed.copyWith({.clearExtras = true}), picked.copyWith({.clearExtras = true}));
    EXPECT_EQ(vault.store().readDecorationBlob(hash), png);
    EXPECT_EQ(writes, 1);

    for (const Decoration& same : {placed, userSticker("", QStringLiteral("sticker-star"))})
        EXPECT_EQ(run(vaults.withVaultCopy(same)), same);
    EXPECT_EQ(writes, 1);

    // Another machine: its library lacks the sticker, the board's note reads the vault's copy.
    ASSERT_TRUE(run(library->removeItem(id)));
    vaults.clear();
    const UserStickerPicture shown = run(vaults.load(id, hash, QStringLiteral("board-note")));
    EXPECT_EQ(shown.state, UserStickerLoadState::loaded);
    EXPECT_EQ(shown.image.size(), QSize(6, 10));
}
