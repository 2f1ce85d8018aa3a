#pragma once

// Tags whose names differ only in letter case, in white space, underscores, hyphens, full stops
// or slashes between their parts, or in half- or full-width round brackets: the groups the
// duplicate clean-up offers. Pure, no vault.

#include "core/vault/knowledge_vault.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace skerrow::knowledge {

// The name lower-cased, separator runs and round brackets removed.
QString duplicateKey(const QString& name);

struct DuplicateGroup {
    QString key;
    QStringList tagIds;  // in tag order; the first is the one proposed to keep
};

// Groups of two or more tags, in order of first appearance.
std::vector<DuplicateGroup> findDuplicateGroups(const std::vector<KnowledgeTag>& tags);
// Every id of every group but the group's first.
QSet<QString> duplicatePreselection(const std::vector<DuplicateGroup>& groups);

// How many notes carry each tag. A note's list entries may be ids or names (a renamed tag is
// listed by its name), so each goes through resolve (by id, then by name) before it counts;
// a note counts once per tag.
QHash<QString, int> noteCountsByTagId(const std::vector<KnowledgeNote>& notes,
                                      const std::function<QString(const QString&)>& resolve);

}  // namespace skerrow::knowledge
