#pragma once

// One tag of the vault's tag graph.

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

    bool isLive() const { return !deletedAt.has_value(); }
};

}  // namespace skerrow
