// The orders in which the sticker panel shows the packs: favourites first while the usage is
// loading, then by a score of recent use.

#include "core/sticker/material_library_service.h"
#include "core/sticker/recent_usage_service.h"
#include "core/sticker/sticker_catalogue.h"

#include <QHash>
#include <algorithm>

namespace skerrow {

namespace {

int baseWeight(const QString& packId) {
    if (packId == QLatin1String("builtin.stickers")) return 4;
    if (packId == QLatin1String("builtin.stamps")) return 3;
    if (packId == QLatin1String("builtin.tape")) return 2;
    if (packId == QLatin1String("builtin.stickyNotes")) return 1;
    return 0;
}

}  // namespace

QCoro::Task<QList<StickerPack>> StickerPackRegistry::currentAllPacks(MaterialLibraryService& library) {
    auto asking = library.currentPack();
    StickerPack libraryPack = co_await std::move(asking);
    QList<StickerPack> out;
    for (const StickerPack& p : allPacks())
        if (p.id != kUserLibraryPackId) out << p;
    out << libraryPack;
    co_return out;
}

QList<StickerPack> StickerPackRegistry::orderedByFavorites(const QStringList& favoriteIds) {
    QHash<QString, int> place;
    for (int i = 0; i < favoriteIds.size(); ++i) place.insert(favoriteIds[i], i);
    QList<StickerPack> favourites, others;
    for (const StickerPack& p : allPacks()) (place.contains(p.id) ? favourites : others) << p;
    std::stable_sort(favourites.begin(), favourites.end(),
                     [&](const StickerPack& a, const StickerPack& b) { return place.value(a.id) < place.value(b.id); });
    return favourites + others;
}

int StickerPackRegistry::packScore(const StickerPack& pack, const QStringList& favoriteIds, const QStringList& recentIds) {
    if (pack.id == kUserLibraryPackId) return -1;
    return 100 * RecentUsageService::recentHitsInPack(pack, recentIds) + (favoriteIds.contains(pack.id) ? 50 : 0) +
           10 * baseWeight(pack.id);
}

QList<StickerPack> StickerPackRegistry::sortedByScore(QList<StickerPack> packs, const QStringList& favoriteIds,
                                                      const QStringList& recentIds) {
    QHash<QString, int> scores;
    for (const StickerPack& p : packs) scores.insert(p.id, packScore(p, favoriteIds, recentIds));
    std::stable_sort(packs.begin(), packs.end(),
                     [&](const StickerPack& a, const StickerPack& b) { return scores.value(a.id) > scores.value(b.id); });
    return packs;
}

QCoro::Task<QList<StickerPack>> StickerPackRegistry::orderedByScore(const QStringList& favoriteIds,
                                                                    MaterialLibraryService& library,
                                                                    RecentUsageService& recent) {
    auto packing = currentAllPacks(library);
    QList<StickerPack> packs = co_await std::move(packing);
    auto reading = recent.getRecent();
    const QStringList recentIds = co_await std::move(reading);
    co_return sortedByScore(std::move(packs), favoriteIds, recentIds);
}

}  // namespace skerrow
