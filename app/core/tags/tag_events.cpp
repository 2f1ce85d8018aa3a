#include "core/tags/tag_events.h"

namespace skerrow {

void TagEvents::post(const TagUpdateEvent& event) {
    QMetaObject::invokeMethod(this, [this, event] { emit updates(event); }, Qt::QueuedConnection);
}

void TagEvents::post(const TagsChangedEvent& event) {
    QMetaObject::invokeMethod(this, [this, event] { emit tagsChanged(event); }, Qt::QueuedConnection);
}

void TagEvents::postSuggestionsChanged() {
    QMetaObject::invokeMethod(this, [this] { emit suggestionsChanged(); }, Qt::QueuedConnection);
}

}  // namespace skerrow
