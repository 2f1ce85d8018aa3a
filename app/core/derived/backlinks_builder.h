#pragma once

// Link entries of the derived index from a note's declared references
// ("refs" / "declared"), each filed under the note it points to. Canvas links
// are added by the derived service.

#include "core/derived/derived_index.h"

#include <QString>
#include <vector>

namespace skerrow {

struct RefDeclData {
    QString refId;
    QString targetNoteId;
    std::optional<QString> targetBlockId;
    std::optional<QString> context;
};

struct NoteRefData {
    QString noteId;
    qint64 updatedAt = 0;
    const json::Object* refs = nullptr;  // the document's "refs"; none counts as empty

    // The declarations in stored order; those without a target note id are left out.
    std::vector<RefDeclData> declaredRefs() const;
};

class BacklinksBuilder {
public:
    std::vector<BacklinkIndexEntry> buildForNote(const NoteRefData& data) const;
    BacklinkMap buildFull(const std::vector<NoteRefData>& records) const;
    void updateNoteInIndex(BacklinkMap& map, const NoteRefData& data) const;
    void removeNoteFromIndex(BacklinkMap& map, const QString& noteId) const;
};

}  // namespace skerrow
