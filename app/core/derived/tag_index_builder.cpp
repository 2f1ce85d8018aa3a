#include "core/derived/tag_index_builder.h"

#include "core/derived/entry_lists.h"

namespace skerrow {

std::vector<TagAssignmentData> NoteTagData::assignments() const {
    std::vector<TagAssignmentData> out;
    if (!tags) return out;
    const json::Array* items = json::optArray(*tags, "assignments");
    if (!items) return out;
    for (const json::Value& v : *items) {
        if (!v.is_object()) continue;
        const json::Object& o = v.get_object();
        TagAssignmentData a;
        a.tagId = json::stringOr(o, "tag_id", {});
        a.kind = json::stringOr(o, "kind", a.kind);
        a.source = json::stringOr(o, "source", a.source);
        a.confidence = json::optDouble(o, "confidence");
        a.confirmed = json::optBool(o, "confirmed").value_or(true);
        if (!a.tagId.isEmpty()) out.push_back(std::move(a));
    }
    return out;
}

std::vector<TagAssignmentData> NoteTagData::legacyTags() const {
    std::vector<TagAssignmentData> out;
    if (!tags) return out;
    const json::Array* items = json::optArray(*tags, "tag_ids");
    if (!items) return out;
    for (const json::Value& v : *items) {
        if (!v.is_string() || v.get_string().empty()) continue;
        TagAssignmentData a;
        a.tagId = json::toQString(v.get_string());
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<TagAssignmentData> NoteTagData::allTags() const {
    std::vector<TagAssignmentData> out = assignments();
    return out.empty() ? legacyTags() : out;
}

std::vector<FiledTagEntry> TagIndexBuilder::buildForNote(const NoteTagData& data) const {
    std::vector<FiledTagEntry> out;
    for (const TagAssignmentData& a : data.allTags())
        out.push_back(FiledTagEntry{a.tagId, TagIndexEntry{data.noteId, data.updatedAt, a.isStatic(), a.confidence}});
    return out;
}

TagMap TagIndexBuilder::buildFull(const std::vector<NoteTagData>& records) const {
    TagMap map;
    for (const NoteTagData& r : records) entrylists::appendFiled(map, buildForNote(r));
    return map;
}

void TagIndexBuilder::updateNoteInIndex(TagMap& map, const NoteTagData& data) const {
    std::vector<FiledTagEntry> entries = buildForNote(data);
    entrylists::removeNote(map, data.noteId);
    entrylists::appendFiled(map, std::move(entries));
}

void TagIndexBuilder::removeNoteFromIndex(TagMap& map, const QString& noteId) const {
    entrylists::removeNote(map, noteId);
}

}  // namespace skerrow
