#pragma once

// Everything a user can place from the sticker picker: four built-in packs defined here
// (stickers, stamps, tape, sticky notes), the pack of the user's own library, the older ids
// that notes still store, and the rule that turns a picked entry into a decoration.

#include "core/decoration/decoration_data.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MaterialLibraryService;
class RecentUsageService;

enum class StickerCategory { basic, mood, season, stickyNote };

struct StickerSpec {
    QString id;                   // the resource id a placed decoration keeps
    std::optional<QString> icon;  // an icon name of the icon font; none for tape and user images
    StickerCategory category = StickerCategory::basic;
    std::optional<json::Object> params;  // default extras
    std::optional<QString> packId;       // none in the placeholder catalogue
};

struct StickerPack {
    QString id;
    std::function<QString()> label;  // the name in the current language, asked each time it shows
    QString icon;
    QList<StickerSpec> items;
    QString nameEn;
    QString nameZh;

    QString displayName(bool chinese) const { return chinese ? nameZh : nameEn; }
};

inline const QString kUserLibraryPackId = QStringLiteral("user.library");

// "builtin.stickers", "builtin.stamps", "builtin.tape", "builtin.stickyNotes", newly built.
QList<StickerPack> buildBuiltInPacks();
StickerPack buildMaterialLibraryPack(const QList<StickerSpec>& items = {});
// Sixteen specs without a pack: earlier catalogue ids that stay resolvable for display.
const QList<StickerSpec>& placeholderStickers();

class StickerPackRegistry {
public:
    // The four built-in packs, then the (empty) library pack; built once.
    static QList<StickerPack> allPacks();
    static const StickerPack* byId(const QString& id);
    // The first spec of that id in the registry's packs, or none; "user-" ids are never found.
    static std::optional<StickerSpec> findSpecByResourceId(const QString& resourceId);

    // The registry's packs other than the library's, then the library's current pack.
    static QCoro::Task<QList<StickerPack>> currentAllPacks(MaterialLibraryService& library);
    // Favourites first in their list's order (an id's later place counts), then the rest in
    // registry order; ids naming no pack are ignored.
    static QList<StickerPack> orderedByFavorites(const QStringList& favoriteIds);
    // The current packs by packScore, highest first; equal scores keep their order.
    static QCoro::Task<QList<StickerPack>> orderedByScore(const QStringList& favoriteIds, MaterialLibraryService& library,
                                                          RecentUsageService& recent);
    // The library pack -1; any other 100 per recent hit, 50 as a favourite, 10 per base weight.
    static int packScore(const StickerPack& pack, const QStringList& favoriteIds, const QStringList& recentIds);
    // Orders given packs by packScore (stable).
    static QList<StickerPack> sortedByScore(QList<StickerPack> packs, const QStringList& favoriteIds,
                                            const QStringList& recentIds);
};

// The icon name of a resource id: the first pack spec of that id (even when it has none, as
// tape), else the placeholder catalogue's, else none.
std::optional<QString> iconForResourceId(const QString& resourceId);
// The code point of an icon name in the icon font ("Skerrow Tag Icons").
std::optional<char32_t> stickerGlyphCodePoint(const QString& iconName);
QString stickerIconFontFamily();

// The extras a decoration made from the spec starts with; none when that is empty.
std::optional<json::Object> defaultExtrasOfSpec(const StickerSpec& spec, bool withPackId = true);
// A new decoration (empty id: the caller gives one) free at (0, 0), unscaled.
Decoration buildDecorationFromSpec(const StickerSpec& spec);
// The decoration a picker tile draws: id "preview-" + spec id, no "pack_id".
Decoration previewDecoration(const StickerSpec& spec);
// The name of a spec shown on its tile, in the current language.
QString stickerSpecName(const StickerSpec& spec);

// Ids an earlier picker stored ("star", "idea", "tape", ...): the catalogue id drawn for
// them, or none. Stored ids are never rewritten.
std::optional<QString> catalogueIdOfLegacySticker(const QString& resourceId);
// The decoration as it is drawn: a legacy id resolved to its catalogue spec, the spec's
// default extras under the stored ones. Anything else comes back as it is.
Decoration decorationForDrawing(const Decoration& d);

// Hands the catalogue's lookups to the decoration painters (they sit below this layer).
void installStickerCatalogueIntoVisuals();

}  // namespace skerrow
