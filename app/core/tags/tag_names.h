#pragma once

// The tag service's answer to the note model's questions about tag names.

#include "models/tag_assignment.h"

namespace skerrow {

class TagServiceV2;

// Names from the given tag service; without one, or until it has loaded a vault's tags, ids
// stand for themselves and names are kept as ids.
class ServiceTagNames final : public TagNames {
public:
    explicit ServiceTagNames(TagServiceV2* service = nullptr) : service_(service) {}
    void setService(TagServiceV2* service) { service_ = service; }
    QString displayName(const QString& tagId) const override;
    QString ensureTag(const QString& name) override;

private:
    TagServiceV2* service_;
};

}  // namespace skerrow
