#pragma once

// What the user asks of the note list: the search text, the filters, the focus
// filter and the sort key, with the one list every view narrows. Changes made
// inside a batch are announced once, when the outermost batch ends. The
// filtered and displayed lists are memoised per revision of the notes, the
// query, the hits and the filters, so the many reads of one build cost one pass.

#include "core/tags/tag_names.h"
#include "services/explorer/filter_pipeline.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::explorer {

class NoteCatalog;
class SearchController;

class ListQuery {
public:
    using Listener = std::function<void()>;

    // Changes inside are announced once, when the outermost guard goes.
    class Batch {
    public:
        explicit Batch(ListQuery& query);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        ListQuery& query_;
    };

    const QString& searchText() const { return searchText_; }
    // Trimmed and lower-cased.
    const QString& query() const { return query_; }
    void setSearchText(const QString& text);

    const ListFilters& filters() const { return filters_; }
    void setFilters(const ListFilters& filters);
    void setFocus(FocusFilter focus);
    // The filter panel's reset: the focus filter, the query and the sort key stay.
    void clearAllFilters();
    int activeFilterCount() const { return explorer::activeFilterCount(filters_); }

    NoteSortBy sortBy() const { return sortBy_; }
    void setSortBy(NoteSortBy sortBy);

    const SearchWeights& weights() const { return weights_; }
    void setWeights(const SearchWeights& weights);

    quint64 revision() const { return revision_; }

    // The notes that pass the query and the base filters, or the merged keyword and
    // semantic result when semantic search is available and there is a query or hits. When
    // every note passes, the notes given themselves (and likewise the displayed list, its
    // filtered list): copies of every note's entry were 3.2 MB at 100,000 notes.
    const EntryList& filtered(const EntryList& notes, quint64 notesRevision, SearchController& search);
    const EntryList& filtered(const NoteCatalog& catalog, SearchController& search);
    // The filtered list through the display stages (hidden, focus, kind, task, pinned only).
    const EntryList& displayed(const EntryList& notes, quint64 notesRevision, SearchController& search,
                               const QDateTime& now);
    const EntryList& displayed(const NoteCatalog& catalog, SearchController& search, const QDateTime& now);
    // Titles and cards: the displayed list by score, pinned first, then the sort key. Without a
    // query it is memoised with the displayed list and the entries' sort keys (file sizes change
    // on disk: that order is sorted each time).
    EntryList titlesOrder(const NoteCatalog& catalog, SearchController& search, const QDateTime& now,
                          const SizeOf& sizeOf = {});
    EntryList titlesOrder(const EntryList& notes, quint64 notesRevision, SearchController& search,
                          const QDateTime& now, const SizeOf& sizeOf = {});
    // The same, shared with the memo (a list model holding it keeps no copy of its own).
    std::shared_ptr<const EntryList> sharedTitlesOrder(const NoteCatalog& catalog, SearchController& search,
                                                       const QDateTime& now, const SizeOf& sizeOf = {});
    std::shared_ptr<const EntryList> sharedTitlesOrder(const EntryList& notes, quint64 notesRevision,
                                                       SearchController& search, const QDateTime& now,
                                                       const SizeOf& sizeOf = {});
    // Tests: how many times titlesOrder sorted.
    quint64 titlesSorted() const { return titlesSorted_; }
    // Ids the last merge took from the keyword matches.
    const QSet<QString>& keywordHitIds() const { return keywordHitIds_; }
    // The kind the kind filter uses, in the current language's words.
    static NoteKind effectiveKindOf(const NoteEntry& entry, const TagNames& names);
    // The names of the listed vault's tags, which the query and the kinds read; none: ids
    // stand for themselves. Kept by the list's engine, which binds them to its session.
    void setTagNames(const TagNames* names);
    const TagNames& tagNames() const { return names_ ? *names_ : ids_; }

    int addListener(Listener listener);
    void removeListener(int id);

private:
    void changed();

    const TagNames* names_ = nullptr;
    ServiceTagNames ids_;
    QString searchText_;
    QString query_;
    ListFilters filters_;
    NoteSortBy sortBy_ = NoteSortBy::updated;
    SearchWeights weights_;
    quint64 revision_ = 0;
    int batchDepth_ = 0;
    bool pending_ = false;

    struct FilteredKey {
        quint64 notes = ~0ull, query = 0, hits = 0, semantic = 0;
        bool semanticOn = false;
        friend bool operator==(const FilteredKey&, const FilteredKey&) = default;
    };
    FilteredKey filteredKey_;
    EntryList filtered_;  // empty while every note passed
    bool filteredAll_ = false;
    QSet<QString> keywordHitIds_;
    FilteredKey displayedKey_;
    QDate displayedDate_;
    bool displayedValid_ = false;
    EntryList displayed_;  // empty while the whole filtered list is shown
    bool displayedAll_ = false;
    quint64 displayedSeq_ = 0;  // grows with every new displayed list

    // What the titles order was sorted from: the displayed list and every entry's sort keys
    // (entries change in place when a note is written).
    struct TitlesKey {
        quint64 displayed = 0, query = 0;
        friend bool operator==(const TitlesKey&, const TitlesKey&) = default;
    };
    // Two independent 64-bit digests of every entry's sort keys in order (the entry, pin, times,
    // reminder, and its title for the title sort): the keys themselves were 40 bytes a note.
    struct SortKeys {
        quint64 first = 0, second = 0;
        std::size_t count = 0;
        friend bool operator==(const SortKeys&, const SortKeys&) = default;
    };
    static SortKeys sortKeysOf(const EntryList& list, NoteSortBy sortBy);
    std::optional<TitlesKey> titlesKey_;
    quint64 titlesSorted_ = 0;
    SortKeys titlesKeys_;
    std::shared_ptr<const EntryList> titles_;

    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};

}  // namespace skerrow::explorer
