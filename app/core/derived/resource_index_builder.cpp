#include "core/derived/resource_index_builder.h"

#include "core/derived/entry_lists.h"

#include <QSet>

namespace skerrow {

namespace {

QString keyOf(const ResourceIndexEntry& e) { return e.resourceId; }

}  // namespace

std::vector<ResourceUsageData> NoteResourceData::resourceUsages() const {
    std::vector<ResourceUsageData> out;
    for (const json::Object* block : blocks) {
        const QString type = json::stringOr(*block, "type", {});
        if (type != QLatin1String("image") && type != QLatin1String("file")) continue;
        const json::Object* attrs = json::optObject(*block, "attrs");
        const std::optional<QString> id = attrs ? json::optString(*attrs, "resource_id") : std::nullopt;
        if (!id) continue;
        out.push_back(ResourceUsageData{*id, type, json::stringOr(*block, "id", {})});
    }
    return out;
}

std::vector<ResourceEntryData> NoteResourceData::declaredResources() const {
    std::vector<ResourceEntryData> out;
    if (!resources) return out;
    for (const auto& [key, type] : {std::pair{"images", "image"}, std::pair{"files", "file"}}) {
        const json::Object* declared = json::optObject(*resources, key);
        if (!declared) continue;
        for (const auto& member : *declared)
            out.push_back(ResourceEntryData{json::toQString(member.key()), QString::fromLatin1(type)});
    }
    return out;
}

std::vector<ResourceIndexEntry> ResourceIndexBuilder::buildForNote(const NoteResourceData& data) const {
    std::vector<ResourceIndexEntry> out;
    QSet<QString> seen;
    for (const ResourceUsageData& use : data.resourceUsages()) {
        if (seen.contains(use.resourceId)) continue;
        seen.insert(use.resourceId);
        out.push_back(ResourceIndexEntry{data.noteId, data.updatedAt, use.resourceId, use.type, use.blockId});
    }
    for (const ResourceEntryData& declared : data.declaredResources()) {
        if (seen.contains(declared.resourceId)) continue;
        seen.insert(declared.resourceId);
        out.push_back(ResourceIndexEntry{data.noteId, data.updatedAt, declared.resourceId, declared.type, std::nullopt});
    }
    return out;
}

ResourceMap ResourceIndexBuilder::buildFull(const std::vector<NoteResourceData>& records) const {
    ResourceMap map;
    for (const NoteResourceData& r : records) entrylists::append(map, buildForNote(r), keyOf);
    return map;
}

void ResourceIndexBuilder::updateNoteInIndex(ResourceMap& map, const NoteResourceData& data) const {
    std::vector<ResourceIndexEntry> entries = buildForNote(data);
    entrylists::removeNote(map, data.noteId);
    entrylists::append(map, std::move(entries), keyOf);
}

void ResourceIndexBuilder::removeNoteFromIndex(ResourceMap& map, const QString& noteId) const {
    entrylists::removeNote(map, noteId);
}

}  // namespace skerrow
