#include "core/tags/tag_node.h"

namespace skerrow {

namespace {

QStringList textElements(const json::Object& o, std::string_view key) {
    QStringList out;
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_array()) return out;
    for (const auto& v : it->value().get_array())
        if (v.is_string()) out.push_back(json::toQString(v.get_string()));
    return out;
}

}  // namespace

TagNode TagNode::copyWith(const Changes& c) const {
    TagNode n = *this;
    if (c.aliases) n.aliases = *c.aliases;
    if (c.description) n.description = *c.description;
    if (c.lastUsedAt) n.lastUsedAt = c.lastUsedAt;
    if (c.deletedAt) n.deletedAt = c.deletedAt;
    if (c.sortOrder) n.sortOrder = c.sortOrder;
    if (c.clearDeletedAt) n.deletedAt.reset();
    if (c.clearSortOrder) n.sortOrder.reset();
    return n;
}

json::Object TagNode::toJson() const {
    json::Object o;
    o["tag_id"] = json::str(tagId);
    o["name"] = json::str(name);
    if (!parents.isEmpty()) o["parents"] = json::strArray(parents);
    if (styleId) o["style_id"] = json::str(*styleId);
    if (createdAt) o["created_at"] = std::int64_t(*createdAt);
    if (lastUsedAt) o["last_used_at"] = std::int64_t(*lastUsedAt);
    if (!aliases.isEmpty()) o["aliases"] = json::strArray(aliases);
    if (description) o["description"] = json::str(*description);
    if (deletedAt) o["deleted_at"] = std::int64_t(*deletedAt);
    if (sortOrder) o["sort_order"] = std::int64_t(*sortOrder);
    return o;
}

TagNode TagNode::fromJson(const json::Object& o) {
    TagNode n;
    n.tagId = json::stringOr(o, "tag_id", QString());
    n.name = json::stringOr(o, "name", QString());
    n.parents = textElements(o, "parents");
    n.styleId = json::optString(o, "style_id");
    n.createdAt = json::optInt(o, "created_at");
    n.lastUsedAt = json::optInt(o, "last_used_at");
    n.aliases = textElements(o, "aliases");
    n.description = json::optString(o, "description");
    n.deletedAt = json::optInt(o, "deleted_at");
    n.sortOrder = json::optInt(o, "sort_order");
    return n;
}

}  // namespace skerrow
