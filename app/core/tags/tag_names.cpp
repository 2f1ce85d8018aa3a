#include "core/tags/tag_names.h"

#include "core/tags/tag_service_v2.h"

namespace skerrow {

namespace {

class ServiceNames final : public TagNames {
public:
    QString displayName(const QString& tagId) const override {
        const TagServiceV2& service = TagServiceV2::instance();
        if (service.isLoaded()) {
            if (auto tag = service.getTag(tagId)) return tag->name;
        }
        return tagId;
    }
    QString ensureTag(const QString& name) override {
        TagServiceV2& service = TagServiceV2::instance();
        return service.isLoaded() ? service.ensureTagSync(name) : name;
    }
};

}  // namespace

TagNames& tagServiceNames() {
    static ServiceNames names;
    return names;
}

}  // namespace skerrow
