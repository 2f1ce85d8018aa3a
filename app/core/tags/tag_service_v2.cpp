#include "core/tags/tag_service_v2.h"

#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

namespace skerrow {

TagServiceV2& TagServiceV2::instance() {
    static TagServiceV2 service;
    return service;
}

void TagServiceV2::bindLoadedGraph(const QList<TagNode>& nodes) {
    nodes_.clear();
    for (const auto& node : nodes) addTag(node);
    loaded_ = true;
}

void TagServiceV2::setGraphSaver(GraphSaver saver) { saver_ = std::move(saver); }

int TagServiceV2::indexOf(const QString& tagId) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].tagId == tagId) return int(i);
    return -1;
}

std::optional<TagNode> TagServiceV2::getTag(const QString& tagId) const {
    const int i = indexOf(tagId);
    if (i < 0) return std::nullopt;
    return nodes_[std::size_t(i)];
}

QList<TagNode> TagServiceV2::allTags() const {
    QList<TagNode> out;
    for (const auto& node : nodes_)
        if (node.isLive()) out.push_back(node);
    return out;
}

void TagServiceV2::addTag(const TagNode& node) {
    // A node of the same id is replaced where it stands.
    const int i = indexOf(node.tagId);
    if (i >= 0)
        nodes_[std::size_t(i)] = node;
    else
        nodes_.push_back(node);
}

QString TagServiceV2::resolveOrCreate(const QString& name, Qt::CaseSensitivity cs) {
    for (const auto& node : nodes_)
        if (node.isLive() && node.name.compare(name, cs) == 0) return node.tagId;
    // A live tag already stored under this id carries another name now (it was
    // renamed); creating a tag under the id would replace it and lose its
    // parents, aliases and style, so the name keeps pointing at that tag.
    const int existing = indexOf(name);
    if (existing >= 0 && nodes_[std::size_t(existing)].isLive()) return name;

    TagNode node;
    node.tagId = name;
    node.name = name;
    node.createdAt = Clock::current().nowMs();
    addTag(node);
    save();
    return name;
}

QString TagServiceV2::ensureTagSync(const QString& name) { return resolveOrCreate(name, Qt::CaseSensitive); }

QString TagServiceV2::resolveOrCreateTagId(const QString& name) { return resolveOrCreate(name, Qt::CaseInsensitive); }

void TagServiceV2::save() {
    if (batchMode_) {
        batchSavePending_ = true;
        return;
    }
    if (!saver_) {
        log::info(QStringLiteral("TagServiceV2"), QStringLiteral("_save: no persister set!"));
        return;
    }
    try {
        saver_();
    } catch (const std::exception& e) {
        // Saving never fails towards the caller that changed a tag.
        log::error(QStringLiteral("TagServiceV2"), QStringLiteral("Save error: %1").arg(errorText(e)));
    }
}

void TagServiceV2::beginBatch() {
    batchMode_ = true;
    batchSavePending_ = false;
}

void TagServiceV2::endBatch() {
    batchMode_ = false;
    if (batchSavePending_) {
        batchSavePending_ = false;
        save();
    }
}

void TagServiceV2::resetForTesting() {
    nodes_.clear();
    saver_ = nullptr;
    loaded_ = false;
    batchMode_ = false;
    batchSavePending_ = false;
}

}  // namespace skerrow
