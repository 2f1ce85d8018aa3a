#include "core/derived/backlinks_builder.h"

#include "core/derived/entry_lists.h"

namespace skerrow {

namespace {

QString keyOf(const BacklinkIndexEntry& e) { return e.targetNoteId; }

const json::Object& objectOrEmpty(const json::Value& v, std::string_view what) {
    static const json::Object none;
    return v.is_null() ? none : json::asObject(v, what);
}

}  // namespace

std::vector<RefDeclData> NoteRefData::declaredRefs() const {
    std::vector<RefDeclData> out;
    if (!refs) return out;
    const json::Object* declared = json::optObject(*refs, "declared");
    if (!declared) return out;
    for (const auto& member : *declared) {
        const json::Object& decl = objectOrEmpty(member.value(), "declared");
        json::optString(decl, "mode");  // must be a text when present
        const json::Object* targetPtr = json::optObject(decl, "target");
        static const json::Object noTarget;
        const json::Object& target = targetPtr ? *targetPtr : noTarget;
        RefDeclData d;
        d.refId = json::toQString(member.key());
        d.targetNoteId = json::stringOr(target, "note_id", {});
        d.targetBlockId = json::optString(target, "block_id");
        d.context = json::optString(decl, "context");
        if (!d.targetNoteId.isEmpty()) out.push_back(std::move(d));
    }
    return out;
}

std::vector<BacklinkIndexEntry> BacklinksBuilder::buildForNote(const NoteRefData& data) const {
    std::vector<BacklinkIndexEntry> out;
    for (RefDeclData& d : data.declaredRefs())
        out.push_back(BacklinkIndexEntry{data.noteId, data.updatedAt, std::move(d.targetNoteId),
                                         std::move(d.targetBlockId), std::move(d.refId), std::move(d.context)});
    return out;
}

BacklinkMap BacklinksBuilder::buildFull(const std::vector<NoteRefData>& records) const {
    BacklinkMap map;
    for (const NoteRefData& r : records) entrylists::append(map, buildForNote(r), keyOf);
    return map;
}

void BacklinksBuilder::updateNoteInIndex(BacklinkMap& map, const NoteRefData& data) const {
    std::vector<BacklinkIndexEntry> entries = buildForNote(data);
    entrylists::removeNote(map, data.noteId);
    entrylists::append(map, std::move(entries), keyOf);
}

void BacklinksBuilder::removeNoteFromIndex(BacklinkMap& map, const QString& noteId) const {
    entrylists::removeNote(map, noteId);
}

}  // namespace skerrow
