#pragma once

// The derived index of the open vault: for every note its searchable text, its
// tags, the attachments it uses and the links it makes, computed from the notes
// and stored encrypted as the vault blob "derived_index". Maps keep insertion
// order; queries, the search and the JSON form follow it.

#include "core/derived/derived_entries.h"
#include "utils/json.h"
#include "utils/ordered_map.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow {

using BacklinkMap = OrderedMap<std::vector<BacklinkIndexEntry>>;
using ResourceMap = OrderedMap<std::vector<ResourceIndexEntry>>;
using TagMap = OrderedMap<std::vector<TagIndexEntry>>;
using SearchMap = OrderedMap<SearchIndexEntry>;

class DerivedIndex {
public:
    static constexpr int kVersion = 1;

    // Every map empty, built now.
    DerivedIndex();
    DerivedIndex(BacklinkMap backlinks, ResourceMap resources, TagMap tags, SearchMap search,
                 std::optional<qint64> builtAt = std::nullopt, int version = kVersion);
    static DerivedIndex empty() { return DerivedIndex(); }

    // Target note id -> every link that points to it.
    BacklinkMap backlinks;
    // Resource id -> every use or declaration of that attachment.
    ResourceMap resources;
    // Tag id -> every assignment of that tag.
    TagMap tags;
    // Note id -> its search entry.
    SearchMap search;
    int version = kVersion;
    qint64 builtAt = 0;
    // The stamp the records of its change journal name ("journal_base"); 0 when none follows it.
    qint64 journalBase = 0;

    // The persisted form, keys in their fixed order.
    json::Object toJson() const;
    // Strict: a value of the wrong type anywhere is a TypeError; absent maps are empty.
    static DerivedIndex fromJson(const json::Object& json);

    // "backlink_targets", "backlink_entries", "resource_ids", "resource_entries", "tag_ids",
    // "tag_entries", "search_entries".
    json::Object stats() const;

    // ---- link graph queries ----

    // The entries filed under the note (the index's own list), or an empty list.
    const std::vector<BacklinkIndexEntry>& getBacklinksTo(const QString& noteId) const;
    // The links the note makes: in the order of their targets' keys, then of insertion.
    const std::vector<BacklinkIndexEntry>& getOutgoingLinksFrom(const QString& noteId) const;
    int getInDegree(const QString& noteId) const;
    int getOutDegree(const QString& noteId) const;
    // The tag ids holding at least one entry of the note, each once, in the order of the tag map.
    QStringList getTagsForNote(const QString& noteId) const;

    // Every change of backlinks must drop the reverse view of them.
    void dropOutgoingCache() { outgoing_.reset(); }
    bool hasOutgoingCache() const { return outgoing_.has_value(); }

private:
    void buildOutgoingIndex() const;

    // Source note id -> its links; built on first need, never persisted.
    mutable std::optional<OrderedMap<std::vector<BacklinkIndexEntry>>> outgoing_;
};

}  // namespace skerrow
