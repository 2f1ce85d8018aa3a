#include "services/explorer/list_query.h"

#include "config/s.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/search_controller.h"

namespace skerrow::explorer {

ListQuery::Batch::Batch(ListQuery& query) : query_(query) { ++query_.batchDepth_; }

ListQuery::Batch::~Batch() {
    if (--query_.batchDepth_ == 0 && query_.pending_) {
        query_.pending_ = false;
        const auto copy = query_.listeners_;
        for (const auto& [id, l] : copy) l();
    }
}

void ListQuery::changed() {
    ++revision_;
    Batch batch(*this);
    pending_ = true;
}

void ListQuery::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    query_ = normalizeQuery(text);
    changed();
}

void ListQuery::setFilters(const ListFilters& filters) {
    if (filters == filters_) return;
    filters_ = filters;
    changed();
}

void ListQuery::setFocus(FocusFilter focus) {
    if (focus == filters_.focus) return;
    filters_.focus = focus;
    changed();
}

void ListQuery::clearAllFilters() {
    ListFilters cleared = filters_;
    clearFilters(cleared);
    setFilters(cleared);
}

void ListQuery::setSortBy(NoteSortBy sortBy) {
    if (sortBy == sortBy_) return;
    sortBy_ = sortBy;
    changed();
}

void ListQuery::setWeights(const SearchWeights& weights) {
    weights_ = weights;
    changed();
}

NoteKind ListQuery::effectiveKindOf(const NoteEntry& entry) {
    return effectiveKind(entry, localizedOrEnglish(QStringLiteral("Today"), QStringLiteral("今天")).toLower());
}

const EntryList& ListQuery::filtered(const NoteCatalog& catalog, SearchController& search) {
    return filtered(catalog.notes(), catalog.revision(), search);
}

const EntryList& ListQuery::filtered(const EntryList& notes, quint64 notesRevision, SearchController& search) {
    // Reading the hits may search (once per query), which moves the hits revision.
    const SearchHits& hits = search.hitsFor(query_);
    const bool semanticOn =
        search.semanticAvailable() && (!query_.isEmpty() || !search.semanticResults().empty());
    const FilteredKey key{notesRevision, revision_, search.hitsRevision(),
                          semanticOn ? search.semanticRevision() : 0, semanticOn};
    if (key == filteredKey_) return filtered_;
    if (semanticOn) {
        filtered_ = semanticMerged(notes, query_, hits, search.semanticResults(), &keywordHitIds_);
    } else {
        filtered_ = baseFiltered(notes, query_, hits, filters_);
    }
    filteredKey_ = key;
    displayedValid_ = false;
    return filtered_;
}

const EntryList& ListQuery::displayed(const NoteCatalog& catalog, SearchController& search, const QDateTime& now) {
    return displayed(catalog.notes(), catalog.revision(), search, now);
}

const EntryList& ListQuery::displayed(const EntryList& notes, quint64 notesRevision, SearchController& search,
                                      const QDateTime& now) {
    const EntryList& base = filtered(notes, notesRevision, search);
    // Today and the last seven days depend on the clock: those are never reused.
    const bool timeBound = filters_.focus == FocusFilter::today || filters_.focus == FocusFilter::recent7;
    if (displayedValid_ && !timeBound && displayedKey_ == filteredKey_ && displayedDate_ == now.date())
        return displayed_;
    displayed_ = displayPipeline(base, filters_, now, effectiveKindOf);
    ++displayedSeq_;
    displayedKey_ = filteredKey_;
    displayedDate_ = now.date();
    displayedValid_ = true;
    return displayed_;
}

EntryList ListQuery::titlesOrder(const NoteCatalog& catalog, SearchController& search, const QDateTime& now,
                                 const SizeOf& sizeOf) {
    return titlesOrder(catalog.notes(), catalog.revision(), search, now, sizeOf);
}

EntryList ListQuery::titlesOrder(const EntryList& notes, quint64 notesRevision, SearchController& search,
                                 const QDateTime& now, const SizeOf& sizeOf) {
    const EntryList& shown = displayed(notes, notesRevision, search, now);
    // The panel and the list body both ask for it in one refresh; a large vault's sort is done once.
    const bool memo = query_.isEmpty() && sortBy_ != NoteSortBy::fileSize;
    const TitlesKey key{displayedSeq_, revision_};
    SortKeys keys;
    if (memo) {
        keys = sortKeysOf(shown, sortBy_);
        if (titlesKey_ == key && keys == titlesKeys_) return titles_;
    }
    EntryList list = shown;
    ++titlesSorted_;
    sortForTitles(list, query_, search.hitsFor(query_), weights_, sortBy_, sizeOf);
    if (memo) {
        titlesKey_ = key;
        titlesKeys_ = std::move(keys);
        titles_ = list;
    } else {
        titlesKey_.reset();
        titlesKeys_ = {};
        titles_.clear();
    }
    return list;
}

ListQuery::SortKeys ListQuery::sortKeysOf(const EntryList& list, NoteSortBy sortBy) {
    SortKeys keys;
    keys.entries.reserve(list.size());
    const bool byTitle = sortBy == NoteSortBy::title;
    if (byTitle) keys.titles.reserve(qsizetype(list.size()));
    for (const Entry& e : list) {
        const NoteMeta& m = e->meta;
        const quint8 flags = quint8((m.pinned ? 1 : 0) | (m.updatedMs ? 2 : 0) | (m.createdMs ? 4 : 0) |
                                    (m.remindAtMs ? 8 : 0));
        keys.entries.push_back(EntrySortKeys{e.get(), m.updatedMs.value_or(0), m.createdMs.value_or(0),
                                             m.remindAtMs.value_or(0), flags});
        if (byTitle) keys.titles.push_back(m.title);
    }
    return keys;
}

int ListQuery::addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void ListQuery::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

}  // namespace skerrow::explorer
