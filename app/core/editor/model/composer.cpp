#include "core/editor/model/composer.h"

namespace skerrow::kit {

void Composer::setSelection(const std::optional<DocumentSelection>& selection, SelectionChangeType type,
                            SelectionChangeReason reason) {
    current_ = {selection, type, reason};
    if (holdDepth_ > 0) {
        pending_ = true;
        return;
    }
    notify();
}

void Composer::notify() {
    pending_ = false;
    if (everNotified_ && lastNotified_ == current_.selection) return;
    everNotified_ = true;
    lastNotified_ = current_.selection;
    const SelectionChange change = current_;
    const auto listeners = listeners_;
    for (const auto& [id, l] : listeners)
        if (listeners_.contains(id)) l(change);
}

Composer::ListenerId Composer::addListener(Listener l) {
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(l));
    return id;
}

void Composer::removeListener(ListenerId id) { listeners_.erase(id); }

void Composer::holdNotifications() { ++holdDepth_; }

void Composer::releaseNotifications() {
    if (holdDepth_ == 0) return;
    if (--holdDepth_ == 0 && pending_) notify();
}

void Composer::setInteractionMode(bool on) {
    if (on == interactionMode_) return;
    interactionMode_ = on;
    const auto listeners = interactionListeners_;
    for (const auto& [id, l] : listeners)
        if (interactionListeners_.contains(id)) l(on);
}

Composer::ListenerId Composer::addInteractionListener(InteractionListener l) {
    const ListenerId id = nextListener_++;
    interactionListeners_.emplace(id, std::move(l));
    return id;
}

void Composer::removeInteractionListener(ListenerId id) { interactionListeners_.erase(id); }

}  // namespace skerrow::kit
