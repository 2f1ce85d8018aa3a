#include "core/tags/tag_rename.h"

#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"

namespace skerrow {

QCoro::Task<TagRenameOutcome> TagRename::run(TagServiceV2& service, QString oldId, QString newId) {
    newId = newId.trimmed();
    if (newId.isEmpty() || newId == oldId) co_return TagRenameOutcome{TagRenameStatus::unchanged, {}, 0};
    const TagNode* old = service.graph().node(oldId);
    if (!old || !old->isLive()) co_return TagRenameOutcome{TagRenameStatus::missing, {}, 0};
    if (const TagNode* taken = service.graph().node(newId))
        co_return TagRenameOutcome{taken->isLive() ? TagRenameStatus::exists : TagRenameStatus::binned, {}, 0};
    const TagNode before = *old;

    int renamed = 0;
    if (service.onRenameTagInNotes) {
        const auto hook = service.onRenameTagInNotes;  // the field may be replaced while we wait
        const TagRenameInNotesResult notes = co_await hook(oldId, newId);
        if (notes.failed > 0) {
            const QString reason =
                notes.error.isEmpty() ? QStringLiteral("%1 notes could not be changed").arg(notes.failed) : notes.error;
            co_return TagRenameOutcome{TagRenameStatus::failed, reason, 0};
        }
        renamed = notes.renamed;
    }

    TagNode node = TagNode::make(newId, newId, before.parents);
    node.aliases = before.aliases;
    node.lastUsedAt = before.lastUsedAt;
    node.description = before.description;
    node.createdAt = before.createdAt;
    // One save for the whole change; a failed save has told the user and the change stands.
    service.beginBatch();
    co_await service.addTagNode(node);
    co_await service.setStyle(newId, service.getStyle(oldId));
    for (const QString& child : service.getChildren(oldId)) {
        co_await service.removeParent(child, oldId);
        try {
            co_await service.addParent(child, newId);
        } catch (const std::exception&) {
            // A refused parent (a cycle) leaves the child without the old one.
        }
    }
    const bool binned = co_await service.deleteTag(oldId);
    try {
        co_await service.endBatch();
    } catch (const std::exception&) {
    }
    co_return TagRenameOutcome{binned ? TagRenameStatus::renamed : TagRenameStatus::oldKept, {}, renamed};
}

QCoro::Task<CreatedTag> createOrReuseTag(TagServiceV2& service, QString name) {
    const QString id = name.trimmed();
    if (id.isEmpty()) co_return CreatedTag{};
    if (const TagNode* n = service.graph().node(id)) {
        if (n->isLive()) co_return CreatedTag{id, TagCreation::existing};
        co_await service.restoreTag(id);
        co_return CreatedTag{id, TagCreation::restored};
    }
    co_await service.createTag(id, id);
    co_return CreatedTag{id, TagCreation::created};
}

}  // namespace skerrow
