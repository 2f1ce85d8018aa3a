#include "widgets/tag_chip_cached.h"

namespace skerrow {

QHash<QString, TagChipCache::CachedStyle>& TagChipCache::map() {
    static QHash<QString, CachedStyle> entries;  // UI thread only
    return entries;
}

void TagChipCache::put(const QString& tagId, CachedStyle entry) { map().insert(tagId, std::move(entry)); }

std::optional<TagChipCache::CachedStyle> TagChipCache::get(const QString& tagId) {
    const auto it = map().constFind(tagId);
    if (it == map().constEnd()) return std::nullopt;
    return *it;
}

void TagChipCache::invalidate(const QString& tagId) { map().remove(tagId); }

int TagChipCache::size() { return int(map().size()); }

void TagChipCache::clear() { map().clear(); }

}  // namespace skerrow
