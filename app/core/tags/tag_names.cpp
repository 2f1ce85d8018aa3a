#include "core/tags/tag_names.h"

#include "core/tags/tag_service_v2.h"

namespace skerrow {

namespace {

ServiceTagNames& sessionNames() {
    static ServiceTagNames names;
    return names;
}

}  // namespace

QString ServiceTagNames::displayName(const QString& tagId) const {
    if (service_ && service_->isLoaded()) {
        if (auto tag = service_->getTag(tagId)) return tag->name;
    }
    return tagId;
}

QString ServiceTagNames::ensureTag(const QString& name) {
    return service_ && service_->isLoaded() ? service_->ensureTagSync(name) : name;
}

TagNames& tagServiceNames() { return sessionNames(); }

void installSessionTagService(TagServiceV2* service) { sessionNames().setService(service); }

}  // namespace skerrow
