#pragma once

// The built-in sticker packs that decoration preferences name by id (favourite packs). The
// sticker picker groups its stickers under its own pack names; packIdOf maps those here.

#include <QString>
#include <QStringList>
#include <span>

namespace skerrow {

struct StickerPack {
    QString id;
    QString nameEn;
    QString nameZh;
    QString icon;         // a glyph
    QStringList itemIds;  // the picker's sticker ids of this pack

    QString displayName(bool chinese) const { return chinese ? nameZh : nameEn; }
};

class StickerPackRegistry {
public:
    // "builtin.stickers", "builtin.stamps", "builtin.tape", "builtin.stickyNotes", in order.
    static std::span<const StickerPack> allPacks();
    // The pack of that id, or none.
    static const StickerPack* byId(const QString& id);
    // The registry pack of a picker pack id ("builtin-basics", "builtin-sticky", "builtin-tape");
    // a registry id is answered as it is; an empty text for anything else.
    static QString packIdOf(const QString& pickerPackId);
};

}  // namespace skerrow
