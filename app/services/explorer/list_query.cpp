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

NoteKind ListQuery::effectiveKindOf(const NoteEntry& entry, const TagNames& names) {
    return effectiveKind(entry, localizedOrEnglish(QStringLiteral("Today"), QStringLiteral("今天")).toLower(), names);
}

void ListQuery::setTagNames(const TagNames* names) {
    if (names_ == names) return;
    names_ = names;
    ++revision_;  // what was matched by the other names is not reused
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
    if (key == filteredKey_) return filteredAll_ ? notes : filtered_;
    if (semanticOn) {
        filtered_ = semanticMerged(notes, query_, hits, search.semanticResults(), &keywordHitIds_, tagNames());
    } else {
        filtered_ = baseFiltered(notes, query_, hits, filters_, tagNames());
    }
    // The base filters keep the notes' order, so as many as given are the notes themselves.
    filteredAll_ = !semanticOn && filtered_.size() == notes.size();
    if (filteredAll_) filtered_ = EntryList();
    filteredKey_ = key;
    displayedValid_ = false;
    return filteredAll_ ? notes : filtered_;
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
        return displayedAll_ ? base : displayed_;
    displayed_ = displayPipeline(base, filters_, now,
                                 [&names = tagNames()](const NoteEntry& e) { return effectiveKindOf(e, names); });
    // The display stages keep the order too.
    displayedAll_ = displayed_.size() == base.size();
    if (displayedAll_) displayed_ = EntryList();
    ++displayedSeq_;
    displayedKey_ = filteredKey_;
    displayedDate_ = now.date();
    displayedValid_ = true;
    return displayedAll_ ? base : displayed_;
}

EntryList ListQuery::titlesOrder(const NoteCatalog& catalog, SearchController& search, const QDateTime& now,
                                 const SizeOf& sizeOf) {
    return *sharedTitlesOrder(catalog.notes(), catalog.revision(), search, now, sizeOf);
}

EntryList ListQuery::titlesOrder(const EntryList& notes, quint64 notesRevision, SearchController& search,
                                 const QDateTime& now, const SizeOf& sizeOf) {
    return *sharedTitlesOrder(notes, notesRevision, search, now, sizeOf);
}

std::shared_ptr<const EntryList> ListQuery::sharedTitlesOrder(const NoteCatalog& catalog, SearchController& search,
                                                              const QDateTime& now, const SizeOf& sizeOf) {
    return sharedTitlesOrder(catalog.notes(), catalog.revision(), search, now, sizeOf);
}

std::shared_ptr<const EntryList> ListQuery::sharedTitlesOrder(const EntryList& notes, quint64 notesRevision,
                                                              SearchController& search, const QDateTime& now,
                                                              const SizeOf& sizeOf) {
    const EntryList& shown = displayed(notes, notesRevision, search, now);
    // The panel and the list body both ask for it in one refresh; a large vault's sort is done once.
    const bool memo = query_.isEmpty() && sortBy_ != NoteSortBy::fileSize;
    const TitlesKey key{displayedSeq_, revision_};
    SortKeys keys;
    if (memo) {
        keys = sortKeysOf(shown, sortBy_);
        if (titles_ && titlesKey_ == key && keys == titlesKeys_) return titles_;
    }
    auto list = std::make_shared<EntryList>(shown);
    ++titlesSorted_;
    sortForTitles(*list, query_, search.hitsFor(query_), weights_, sortBy_, tagNames(), sizeOf);
    if (memo) {
        titlesKey_ = key;
        titlesKeys_ = std::move(keys);
        titles_ = list;
    } else {
        titlesKey_.reset();
        titlesKeys_ = {};
        titles_.reset();
    }
    return list;
}

ListQuery::SortKeys ListQuery::sortKeysOf(const EntryList& list, NoteSortBy sortBy) {
    constexpr std::size_t kSeedA = 0x243F6A8885A308D3ull, kSeedB = 0x13198A2E03707344ull;
    SortKeys keys;
    keys.count = list.size();
    const bool byTitle = sortBy == NoteSortBy::title;
    for (const Entry& e : list) {
        const NoteMeta& m = e->meta;
        const quint64 flags = (m.pinned ? 1 : 0) | (m.updatedMs ? 2 : 0) | (m.createdMs ? 4 : 0) | (m.remindAtMs ? 8 : 0);
        const quint64 fields[] = {quint64(quintptr(e.get())), quint64(m.updatedMs.value_or(0)),
                                  quint64(m.createdMs.value_or(0)), quint64(m.remindAtMs.value_or(0)), flags};
        quint64 a = qHashBits(fields, sizeof fields, kSeedA);
        quint64 b = qHashBits(fields, sizeof fields, kSeedB);
        if (byTitle) {
            a ^= qHash(m.title, kSeedA) * 0x9E3779B97F4A7C15ull;
            b ^= qHash(m.title, kSeedB) * 0xC2B2AE3D27D4EB4Full;
        }
        // In order: the same keys in another order are another list.
        keys.first = (keys.first ^ a) * 0x100000001B3ull + (keys.first >> 29);
        keys.second = (keys.second + b) * 0xFF51AFD7ED558CCDull ^ (keys.second >> 31);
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
