#include "core/sticker/sticker_pack_registry.h"

#include "widgets/sticker_picker_dialog.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(StickerPackRegistry, FourBuiltInPacksInOrder) {
    QStringList ids;
    for (const StickerPack& p : StickerPackRegistry::allPacks()) ids << p.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("builtin.stickers"), QStringLiteral("builtin.stamps"),
                                QStringLiteral("builtin.tape"), QStringLiteral("builtin.stickyNotes")}));
    EXPECT_EQ(StickerPackRegistry::byId(QStringLiteral("builtin.tape"))->displayName(true), QStringLiteral("胶带"));
    EXPECT_EQ(StickerPackRegistry::byId(QStringLiteral("nope")), nullptr);
}

TEST(StickerPackRegistry, EveryPickerStickerBelongsToTheMappedPack) {
    for (const StickerSpec& s : builtInStickers()) {
        const QString id = StickerPackRegistry::packIdOf(s.packId);
        ASSERT_FALSE(id.isEmpty()) << s.packId.toStdString();
        EXPECT_TRUE(StickerPackRegistry::byId(id)->itemIds.contains(s.id)) << s.id.toStdString();
    }
    EXPECT_EQ(StickerPackRegistry::packIdOf(QStringLiteral("builtin.stamps")), QStringLiteral("builtin.stamps"));
    EXPECT_TRUE(StickerPackRegistry::packIdOf(QStringLiteral("other")).isEmpty());
}
