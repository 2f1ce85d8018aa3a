#pragma once

// Search entries of the derived index, and the keyword search over them: every
// note's folded title is scanned, its text answered from the index's postings
// (search_postings.h; a text packed since they were built is scanned), scored 10
// for a title hit, 1 for a text hit and 20 more when the title equals the query.

#include "core/derived/derived_index.h"
#include "core/derived/index_document.h"

#include <QString>
#include <vector>

namespace skerrow {

struct NoteSearchData {
    QString noteId;
    qint64 updatedAt = 0;
    QString title;
    BlockList blocks;
};

struct SearchResult {
    QString noteId;
    QString title;
    std::optional<QString> snippet;  // only when the plain text matched
    int score = 0;
    bool titleMatch = false;
    bool contentMatch = false;

    // "note_id", "title", "snippet" (when present), "score", "title_match", "content_match".
    json::Object toJson() const;
    friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

class SearchIndexBuilder {
public:
    static constexpr int kSnippetContext = 50;

    SearchIndexEntry buildForNote(const NoteSearchData& data) const;
    // One entry per record in order; a later record of the same note replaces the earlier.
    SearchMap buildFull(const std::vector<NoteSearchData>& records) const;
    // Replaces the note's entry in its place, or appends it.
    void updateNoteInIndex(SearchMap& map, const NoteSearchData& data) const;

    // The dictionary the map's texts are packed against (its first entry's), or none.
    static std::shared_ptr<const SearchTextDictionary> dictionaryOf(const SearchMap& map);
    // Packs every entry against one dictionary sampled from the map's own texts, and indexes them.
    static void packTogether(SearchMap& map);
    // Gives the entries packed against the map's dictionary their places in postings built from
    // their texts, held by the dictionary (nothing when the map has none).
    static void indexTogether(SearchMap& map);
    // Packs an entry about to join the map against the map's dictionary.
    static void packLike(const SearchMap& map, SearchIndexEntry& entry);

    // The hits for the query (not trimmed; empty gives none), highest score first, notes of
    // equal score in map order, at most limit of them.
    std::vector<SearchResult> search(const SearchMap& map, const QString& query, int limit) const;

private:
    static QString extractPlainText(const BlockList& blocks);
    static QStringList extractHeadings(const BlockList& blocks);
    static void extractTableText(const json::Object& table, QString& out);
    // The text around a hit that findInText gave: 50 units either side, "..." where cut,
    // white-space runs made one space.
    static QString snippetOf(const SearchIndexEntry::TextFound& found);
};

}  // namespace skerrow
