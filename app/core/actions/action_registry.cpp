#include "core/actions/action_registry.h"

namespace skerrow {

void ActionRegistry::registerAll(const QList<ActionDef>& defs) {
    QList<ActionDefPtr> shared;
    shared.reserve(defs.size());
    for (const ActionDef& d : defs) shared.append(std::make_shared<const ActionDef>(d));
    registerAll(shared);
}

void ActionRegistry::registerAll(const QList<ActionDefPtr>& defs) {
    for (const ActionDefPtr& d : defs) {
        if (!d) continue;
        auto it = index_.constFind(d->name);
        if (it != index_.constEnd()) {
            defs_[*it] = d;
        } else {
            index_.insert(d->name, defs_.size());
            defs_.push_back(d);
        }
    }
}

ActionDefPtr ActionRegistry::get(const QString& name) const {
    auto it = index_.constFind(name);
    return it == index_.constEnd() ? nullptr : defs_[*it];
}

QList<ActionDefPtr> ActionRegistry::allActions() const { return QList<ActionDefPtr>(defs_.begin(), defs_.end()); }

QList<ActionDefPtr> ActionRegistry::aiVisibleActions() const {
    QList<ActionDefPtr> out;
    for (const ActionDefPtr& d : defs_)
        if (!d->hiddenFromAi) out.append(d);
    return out;
}

}  // namespace skerrow
