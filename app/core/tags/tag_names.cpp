#include "core/tags/tag_names.h"

#include "core/tags/tag_service_v2.h"

namespace skerrow {

QString ServiceTagNames::displayName(const QString& tagId) const {
    if (service_ && service_->isLoaded()) {
        if (auto tag = service_->getTag(tagId)) return tag->name;
    }
    return tagId;
}

QString ServiceTagNames::ensureTag(const QString& name) {
    return service_ && service_->isLoaded() ? service_->ensureTagSync(name) : name;
}

}  // namespace skerrow
