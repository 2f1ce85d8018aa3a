#pragma once

// The actions of one tool-calling set-up by name, in registration order. Definitions are shared,
// never changed after registration.

#include "core/actions/action_def.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace skerrow {

using ActionDefPtr = std::shared_ptr<const ActionDef>;

class ActionRegistry {
public:
    // Each under its name in list order; a name already present is replaced in its place.
    void registerAll(const QList<ActionDef>& defs);
    void registerAll(const QList<ActionDefPtr>& defs);
    ActionDefPtr get(const QString& name) const;
    QList<ActionDefPtr> allActions() const;
    // allActions without those hidden from the AI.
    QList<ActionDefPtr> aiVisibleActions() const;
    qsizetype size() const { return static_cast<qsizetype>(defs_.size()); }

private:
    std::vector<ActionDefPtr> defs_;
    QHash<QString, std::size_t> index_;
};

}  // namespace skerrow
