#pragma once

// Tag entries of the derived index: one per tag assignment of a note, filed
// under the tag id.

#include "core/derived/derived_index.h"

#include <QString>
#include <vector>

namespace skerrow {

struct TagAssignmentData {
    QString tagId;
    QString kind = QStringLiteral("static");
    QString source = QStringLiteral("user");
    std::optional<double> confidence;
    bool confirmed = true;

    bool isStatic() const { return kind == QLatin1String("static") || confirmed; }
};

struct NoteTagData {
    QString noteId;
    qint64 updatedAt = 0;
    const json::Object* tags = nullptr;  // the document's "tags" object; none counts as empty

    // The objects of "assignments" with a tag id.
    std::vector<TagAssignmentData> assignments() const;
    // The non-empty strings of "tag_ids", each a static user assignment.
    std::vector<TagAssignmentData> legacyTags() const;
    // assignments(), or legacyTags() when there are none.
    std::vector<TagAssignmentData> allTags() const;
};

class TagIndexBuilder {
public:
    std::vector<FiledTagEntry> buildForNote(const NoteTagData& data) const;
    TagMap buildFull(const std::vector<NoteTagData>& records) const;
    void updateNoteInIndex(TagMap& map, const NoteTagData& data) const;
    void removeNoteFromIndex(TagMap& map, const QString& noteId) const;
};

}  // namespace skerrow
