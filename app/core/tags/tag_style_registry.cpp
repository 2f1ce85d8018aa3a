#include "core/tags/tag_style_registry.h"

#include "core/tags/tag_style_presets.h"

namespace skerrow {

TagStyle TagStyleRegistry::getStyle(const QString& tagId, const std::optional<QString>& parentId,
                                    const std::optional<QString>& name) const {
    if (const TagStyle* own = styles_.find(tagId)) return *own;
    if (parentId) {
        const TagStyle* parent = styles_.find(*parentId);
        if (parent && parent->dynamic && parent->dynamic->hierarchyBased &&
            parent->dynamic->hierarchyBased->inheritFromParent)
            return *parent;
    }
    return SmartPresets::suggestForName(name.value_or(tagId));
}

json::Object TagStyleRegistry::toJson() const {
    json::Object o;
    for (const auto& [id, style] : styles_) o[json::str(id)] = style.toJson();
    return o;
}

TagStyleRegistry TagStyleRegistry::fromJson(const json::Object& json) {
    TagStyleRegistry r;
    for (const auto& m : json)
        if (m.value().is_object()) r.styles_.insert(json::toQString(m.key()), TagStyle::fromJson(m.value().get_object()));
    return r;
}

TagStyleRegistry TagStyleRegistry::fromLegacyTagStyles(const json::Object& json) {
    TagStyleRegistry r;
    for (const auto& m : json) {
        if (!m.value().is_object()) continue;
        const json::Object& o = m.value().get_object();
        TagStyle s;
        s.colorHex = json::optString(o, "color").value_or(QStringLiteral("#9E9E9E"));
        s.variant = json::isFalse(o, "filled") ? PillVariant::outlined : PillVariant::filled;
        r.styles_.insert(json::toQString(m.key()), s);
    }
    return r;
}

}  // namespace skerrow
