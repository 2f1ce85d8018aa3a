#pragma once

// What dropping a tag does to its parents, decided before anything is written: onto a row it
// moves the tag under that row's tag (or, appending, adds that tag as one more parent); onto the
// root area it makes the tag a root. A refusal names why and changes nothing.

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class TagGraph;
class TagServiceV2;

enum class TagDropKind {
    madeRoot,       // dropped on the root area
    added,          // the target is now a parent (the only one when moved)
    alreadyMember,  // appending a parent the tag has: nothing to do
    cycle,          // the target lies below the tag
    targetMissing,  // no live tag has the target id
    draggedMissing, // the dragged tag has no record: nothing happens
};

struct TagDropPlan {
    TagDropKind kind = TagDropKind::draggedMissing;
    QString dragged;
    QString target;
    QStringList parents;  // the dragged tag's parents after the drop (madeRoot, added)
    bool changes() const { return kind == TagDropKind::madeRoot || kind == TagDropKind::added; }
};

TagDropPlan planTagDrop(const TagGraph& graph, const QString& dragged, const std::optional<QString>& target,
                        bool appendMode);

// The message for the bar under the window ("Added ..." etc.); empty for draggedMissing.
QString tagDropMessage(const TagDropPlan& plan);

struct TagDropOutcome {
    TagDropPlan plan;
    bool stored = false;
    QString error;  // a refusal met while writing (the graph changed meanwhile) or a failed save
};

// Plans and writes the drop in one save. A refusal at write time keeps the parents as they were.
QCoro::Task<TagDropOutcome> applyTagDrop(TagServiceV2& service, QString dragged, std::optional<QString> target,
                                         bool appendMode);

// Whether dragged is an ancestor of target along manual parent links (binned tags included);
// loops end.
bool tagIsAncestor(const TagGraph& graph, const QString& dragged, const QString& target);

// Whether a row of tag rowId accepts a drag of dragged, with the row's last append flag.
bool tagRowAcceptsDrag(const TagGraph& graph, const QString& dragged, const QString& rowId, bool appendFlag);

}  // namespace skerrow
