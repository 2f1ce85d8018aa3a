#pragma once

// What the note list shows, as pure functions of the notes and the query: the
// keyword match and score, the base filters, the merge with semantic hits, the
// display stages (hidden, focus, kind, task, pinned only), the effective kind
// of plain notes, the comparators and the filter count. Nothing here reads a
// file or holds state; `ListQuery` memoises what these compute.

#include "core/derived/search_index_builder.h"
#include "models/note_model.h"
#include "services/explorer/explorer_types.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow::explorer {

using Entry = std::shared_ptr<NoteEntry>;
using EntryList = std::vector<Entry>;

// Inclusive at both ends.
struct DateRange {
    QDateTime start;
    QDateTime end;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

struct SearchWeights {
    double title = 5;
    double tag = 3;
    double body = 1;
    double pin = 0.5;
};

// The filter panel's filters and the focus filter; only the views that offer it apply tagFilter.
struct ListFilters {
    bool pinnedOnly = false;
    bool showHidden = false;
    std::optional<bool> lockedFilter;  // true: only notes with a note password; false: only without
    std::optional<NoteKind> kindFilter;
    std::optional<QString> taskStatusFilter;
    std::optional<QString> taskPriorityFilter;
    std::optional<DateRange> dateRange;
    QSet<QString> tagFilter;
    FocusFilter focus = FocusFilter::none;
    friend bool operator==(const ListFilters&, const ListFilters&) = default;
};

using SearchHits = QHash<QString, SearchResult>;  // note id -> full-text hit
using SemanticHit = std::pair<QString, double>;   // note id, score

// The search field's text as a query: trimmed and lower-cased.
QString normalizeQuery(const QString& text);

// The body placeholder of a note not yet opened; never read as note text.
inline const QString kMaskedBody = QStringLiteral("(Encrypted)");

// The note's id ("<id>" of "<vault>/notes/<id>.md.enc").
QString entryId(const NoteEntry& entry);
// The tag names a row shows (legacy list or the public static assignments, named by names: the
// names of the vault the list shows).
QStringList entryTags(const NoteEntry& entry, const TagNames& names);

// Non-overlapping occurrences of query in lower-cased text; 0 for an empty query.
int countOccurrences(const QString& text, const QString& query);

// Title and tags, the full-text hits, or the loaded body.
bool matchesKeyword(const NoteEntry& entry, const QString& query, const SearchHits& hits, const TagNames& names);
double searchScore(const NoteEntry& entry, const QString& query, const SearchHits& hits, const SearchWeights& weights,
                   const TagNames& names);

// The kind the kind filter tests: the stored kind, or for a plain note the kind its words
// suggest. todayWord is the current language's word for today, in lower case.
NoteKind effectiveKind(const NoteEntry& entry, const QString& todayWord, const TagNames& names);

// The base list: in notes order, each note that passes pinned only, the date range, the
// locked filter and the query.
EntryList baseFiltered(const EntryList& notes, const QString& query, const SearchHits& hits,
                       const ListFilters& filters, const TagNames& names);

// Keyword matches in list order, then semantic-only hits in score order, each note once;
// keywordIds receives the ids taken from the keyword matches.
EntryList semanticMerged(const EntryList& notes, const QString& query, const SearchHits& hits,
                         const std::vector<SemanticHit>& semantic, QSet<QString>* keywordIds, const TagNames& names);

// The display stages: hidden, focus (with one "now"), kind, task, pinned only.
using KindOf = std::function<NoteKind(const NoteEntry&)>;
EntryList displayPipeline(const EntryList& filtered, const ListFilters& filters, const QDateTime& now,
                          const KindOf& kindOf);
bool passesFocus(const NoteEntry& entry, FocusFilter focus, const QDateTime& now);
bool passesTaskFilters(const NoteEntry& entry, const ListFilters& filters);

// Negative, zero or positive as a sorts before, with or after b. sizeOf gives the stored
// size (fileSize only; without it every size is equal).
using SizeOf = std::function<qint64(const NoteEntry&)>;
int compareBySort(const NoteEntry& a, const NoteEntry& b, NoteSortBy sortBy, const SizeOf& sizeOf = {});

// The scan order: pinned first, pinned by pin number (none: 1,048,576), the rest newest updated first.
using PinNumberOf = std::function<std::optional<qint64>(const NoteEntry&)>;
void sortScanOrder(EntryList& notes, const PinNumberOf& pinNumber);

// Titles and cards: by score when there is a query, then pinned first, then by the sort key.
// Scores and sizes are computed once per note, not per comparison.
void sortForTitles(EntryList& notes, const QString& query, const SearchHits& hits, const SearchWeights& weights,
                   NoteSortBy sortBy, const TagNames& names, const SizeOf& sizeOf = {});

// Filter groups in force, 0 to 6; clearing leaves the focus filter.
int activeFilterCount(const ListFilters& filters);
void clearFilters(ListFilters& filters);

}  // namespace skerrow::explorer
