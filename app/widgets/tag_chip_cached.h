#pragma once

// The window-wide cache of tag chip styles by tag id. Nothing fills it yet; whatever sets a
// tag's style calls invalidate for the tag after storing the new style, so no stale entry
// outlives a style change.

#include "core/tags/tag_style.h"
#include "utils/app_api.h"

#include <QHash>
#include <QString>
#include <optional>

namespace skerrow {

class SKERROW_APP_API TagChipCache {
public:
    struct CachedStyle {
        TagStyle style;
        qint64 storedAtMs = 0;
    };

    static void put(const QString& tagId, CachedStyle entry);
    static std::optional<CachedStyle> get(const QString& tagId);
    // Drops the tag's entry; nothing for a tag without one.
    static void invalidate(const QString& tagId);
    static int size();
    static void clear();

private:
    static QHash<QString, CachedStyle>& map();
};

}  // namespace skerrow
