#pragma once

// One tag of the vault's tag graph.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace skerrow {

struct TagNode {
    QString tagId;
    QString name;
    QStringList parents;  // manual parents; the first is the primary parent
    std::optional<QString> styleId;
    std::optional<qint64> createdAt;
    std::optional<qint64> lastUsedAt;
    QStringList aliases;
    std::optional<QString> description;
    std::optional<qint64> deletedAt;  // set while the tag is in the recycle bin
    std::optional<qint64> sortOrder;

    static TagNode make(const QString& name, const QString& tagId, const QStringList& parents = {}) {
        TagNode n;
        n.tagId = tagId;
        n.name = name;
        n.parents = parents;
        return n;
    }

    bool isLive() const { return !deletedAt.has_value(); }

    // Changes that leave id, name, parents, style id and creation time alone.
    struct Changes {
        std::optional<QStringList> aliases;
        std::optional<std::optional<QString>> description;  // an inner none clears it
        std::optional<qint64> lastUsedAt;
        std::optional<qint64> deletedAt;
        std::optional<qint64> sortOrder;
        bool clearDeletedAt = false;
        bool clearSortOrder = false;
    };
    TagNode copyWith(const Changes& changes) const;

    // "tag_id", "name", then "parents", "style_id", "created_at", "last_used_at",
    // "aliases", "description", "deleted_at", "sort_order" when set (lists when not empty).
    json::Object toJson() const;
    // Lists keep their text elements only; a field of the wrong type is a TypeError.
    static TagNode fromJson(const json::Object& json);
};

}  // namespace skerrow
