#pragma once

// The per-vault map from tag id to its stored style, and the styles of tags
// nobody styled: inherited from a parent that passes its style on, or guessed
// from the tag's name.

#include "utils/ordered_map.h"
#include "core/tags/tag_style.h"

#include <QString>
#include <optional>

namespace skerrow {

class TagStyleRegistry {
public:
    // The tag's own style; else its primary parent's style when that passes it on
    // (hierarchy rules with inherit set); else the guess from the name (or the id).
    TagStyle getStyle(const QString& tagId, const std::optional<QString>& parentId,
                      const std::optional<QString>& name) const;
    void registerStyle(const QString& tagId, const TagStyle& style) { styles_.insert(tagId, style); }
    void remove(const QString& tagId) { styles_.remove(tagId); }
    const OrderedMap<TagStyle>& all() const { return styles_; }
    const TagStyle* find(const QString& tagId) const { return styles_.find(tagId); }
    int size() const { return styles_.size(); }
    bool isEmpty() const { return styles_.isEmpty(); }

    // The "tag_styles_v2" document: tag id to style object, in order.
    json::Object toJson() const;
    // Entries whose value is not an object are skipped; a style that fails to read fails the whole read.
    static TagStyleRegistry fromJson(const json::Object& json);
    // The legacy {"tag": {"color": hex, "filled": bool}} file.
    static TagStyleRegistry fromLegacyTagStyles(const json::Object& json);

private:
    OrderedMap<TagStyle> styles_;
};

}  // namespace skerrow
