#pragma once

// Attachment entries of the derived index: the images and files a note shows
// in its top-level blocks and those it declares, one entry per resource id.

#include "core/derived/derived_index.h"
#include "core/derived/index_document.h"

#include <QString>
#include <vector>

namespace skerrow {

struct ResourceUsageData {
    QString resourceId;
    QString type;  // "image" or "file"
    QString blockId;
};

struct ResourceEntryData {
    QString resourceId;
    QString type;
};

struct NoteResourceData {
    QString noteId;
    qint64 updatedAt = 0;
    const json::Object* resources = nullptr;  // the document's "resources"; none counts as empty
    BlockList blocks;

    // Image and file blocks of the top level with a resource id, in order.
    std::vector<ResourceUsageData> resourceUsages() const;
    // The keys of "images", then of "files".
    std::vector<ResourceEntryData> declaredResources() const;
};

class ResourceIndexBuilder {
public:
    // Uses first, then declarations; a resource id already listed for the note is skipped.
    std::vector<ResourceIndexEntry> buildForNote(const NoteResourceData& data) const;
    ResourceMap buildFull(const std::vector<NoteResourceData>& records) const;
    void updateNoteInIndex(ResourceMap& map, const NoteResourceData& data) const;
    void removeNoteFromIndex(ResourceMap& map, const QString& noteId) const;
};

}  // namespace skerrow
