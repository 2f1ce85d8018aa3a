#include "services/explorer/list_query.h"

#include "qstring_printer.h"
#include "services/explorer/search_controller.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

Entry note(const QString& id, const QString& title, bool pinned = false, bool hidden = false) {
    NoteMetaOptions o;
    o.hidden = hidden;
    o.updatedMs = 1000;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"),
                                       NoteMeta(title, pinned, NoteKind::note, 1, {}, o), kMaskedBody, 1000, true);
}

QStringList ids(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->id();
    return out;
}

class AlwaysAvailable : public EmbeddingSearch {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<std::vector<SemanticHit>> search(QString, int, double) override { co_return {{"c", 0.9}}; }
};

}  // namespace

TEST(ListQueryTest, ChangesInABatchAreAnnouncedOnce) {
    ListQuery q;
    int heard = 0;
    q.addListener([&] { ++heard; });
    {
        ListQuery::Batch batch(q);
        q.setSearchText(" Plan ");
        ListFilters f;
        f.pinnedOnly = true;
        q.setFilters(f);
        q.setSortBy(NoteSortBy::title);
        EXPECT_EQ(heard, 0);
    }
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(q.query(), "plan");
    q.setSortBy(NoteSortBy::title);  // unchanged: nothing announced
    EXPECT_EQ(heard, 1);
    q.setFocus(FocusFilter::today);
    EXPECT_EQ(heard, 2);
    q.clearAllFilters();
    EXPECT_EQ(q.filters().focus, FocusFilter::today);
    EXPECT_FALSE(q.filters().pinnedOnly);
    EXPECT_EQ(heard, 3);
}

TEST(ListQueryTest, FilteredIsComputedOncePerRevisionAndSearchesOncePerQuery) {
    SearchController search;
    int searched = 0;
    search.setFullTextSearch([&](const QString&, int) -> std::optional<std::vector<SearchResult>> {
        ++searched;
        return std::vector<SearchResult>{{"b", "B", std::nullopt, 1, false, true}};
    });
    const EntryList notes = {note("a", "plan A"), note("b", "other"), note("c", "other", false, true)};
    ListQuery q;
    q.setSearchText("plan");
    const EntryList* first = &q.filtered(notes, 1, search);
    EXPECT_EQ(ids(*first), (QStringList{"a", "b"}));
    EXPECT_EQ(&q.filtered(notes, 1, search), first);
    EXPECT_EQ(searched, 1);
    // The hidden note passes the query but not the display stages.
    q.setSearchText("other");
    EXPECT_EQ(ids(q.filtered(notes, 1, search)), (QStringList{"b", "c"}));
    EXPECT_EQ(ids(q.displayed(notes, 1, search, QDateTime::currentDateTime())), (QStringList{"b"}));
    EXPECT_EQ(searched, 2);
    // A new revision of the notes is read again.
    const EntryList more = {note("a", "other"), note("b", "other")};
    EXPECT_EQ(ids(q.filtered(more, 2, search)), (QStringList{"a", "b"}));
}

TEST(ListQueryTest, SemanticResultsMergeAfterKeywordMatches) {
    SearchController search;
    search.setEmbeddingSearch(std::make_shared<AlwaysAvailable>());
    const EntryList notes = {note("a", "plan"), note("b", "x"), note("c", "y", true)};
    ListQuery q;
    q.setSearchText("plan");
    EXPECT_EQ(ids(q.filtered(notes, 1, search)), (QStringList{"a"}));
    auto run = search.runSemanticSearch("plan", {}, [&] { return notes; }, [&] { return q.searchText(); });
    EXPECT_EQ(ids(q.filtered(notes, 1, search)), (QStringList{"a", "c"}));
    EXPECT_EQ(q.keywordHitIds(), QSet<QString>{"a"});
    // Pinned only comes back in the display stages, even for a merged list.
    ListFilters f;
    f.pinnedOnly = true;
    q.setFilters(f);
    EXPECT_EQ(ids(q.displayed(notes, 1, search, QDateTime::currentDateTime())), (QStringList{"c"}));
}
