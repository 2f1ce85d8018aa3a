#include "core/sticker/sticker_pack_registry.h"

#include <array>

namespace skerrow {

namespace {

const std::array<StickerPack, 4>& packs() {
    static const std::array<StickerPack, 4> kPacks = {{
        {QStringLiteral("builtin.stickers"),
         QStringLiteral("Stickers"),
         QStringLiteral("贴纸"),
         QStringLiteral("⭐"),
         {QStringLiteral("star"), QStringLiteral("heart"), QStringLiteral("check"), QStringLiteral("flag"),
          QStringLiteral("idea"), QStringLiteral("pin")}},
        {QStringLiteral("builtin.stamps"), QStringLiteral("Stamps"), QStringLiteral("印章"), QStringLiteral("🔖"), {}},
        {QStringLiteral("builtin.tape"),
         QStringLiteral("Tape"),
         QStringLiteral("胶带"),
         QStringLiteral("▭"),
         {QStringLiteral("tape")}},
        {QStringLiteral("builtin.stickyNotes"),
         QStringLiteral("Sticky Notes"),
         QStringLiteral("便签"),
         QStringLiteral("🟨"),
         {QStringLiteral("sticky-note-yellow"), QStringLiteral("sticky-note-pink"), QStringLiteral("sticky-note-green"),
          QStringLiteral("sticky-note-blue")}},
    }};
    return kPacks;
}

}  // namespace

std::span<const StickerPack> StickerPackRegistry::allPacks() { return packs(); }

const StickerPack* StickerPackRegistry::byId(const QString& id) {
    for (const StickerPack& p : packs())
        if (p.id == id) return &p;
    return nullptr;
}

QString StickerPackRegistry::packIdOf(const QString& pickerPackId) {
    if (pickerPackId == QLatin1String("builtin-basics")) return QStringLiteral("builtin.stickers");
    if (pickerPackId == QLatin1String("builtin-sticky")) return QStringLiteral("builtin.stickyNotes");
    if (pickerPackId == QLatin1String("builtin-tape")) return QStringLiteral("builtin.tape");
    if (byId(pickerPackId)) return pickerPackId;
    return {};
}

}  // namespace skerrow
