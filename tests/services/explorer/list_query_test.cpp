#include "services/explorer/list_query.h"

#include "core/tags/tag_service_v2.h"

#include "qstring_printer.h"
#include "services/explorer/search_controller.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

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

// The list reads a note's tags by the names of the vault it lists: a tag id named otherwise in
// another vault matches by that vault's name alone, in the query and in the kind a plain note is
// given, and names handed in later are not answered from what was matched by the earlier ones.
TEST(ListQueryTest, TagsAreReadByTheNamesOfTheListedVault) {
    test::TempDir firstFolder, secondFolder;
    TagServiceV2 first, second;
    test::run(first.loadForVault(firstFolder.path()));
    test::run(first.createTag(QStringLiteral("Work"), QStringLiteral("t-1")));
    test::run(second.loadForVault(secondFolder.path()));
    test::run(second.createTag(QStringLiteral("Meeting notes"), QStringLiteral("t-1")));
    const ServiceTagNames firstNames(&first), secondNames(&second);
    NoteTags tags;
    tags.addUserTag(QStringLiteral("t-1"));
    NoteMetaOptions o;
    o.tagsV2 = tags;
    o.updatedMs = 1000;
    const Entry tagged = std::make_shared<NoteEntry>(QStringLiteral("/v/notes/t.md.enc"),
                                                     NoteMeta(QStringLiteral("Tagged"), false, NoteKind::note, 1, {}, o),
                                                     kMaskedBody, 1000, true);
    const EntryList notes = {tagged, note("u", "Untagged")};
    SearchController search;
    ListQuery q;
    q.setSearchText("meeting");
    EXPECT_TRUE(q.filtered(notes, 1, search).empty());  // without names the id stands
    q.setTagNames(&firstNames);
    EXPECT_TRUE(q.filtered(notes, 1, search).empty());
    q.setTagNames(&secondNames);
    EXPECT_EQ(ids(q.filtered(notes, 1, search)), QStringList{"t"});
    EXPECT_EQ(entryTags(*tagged, firstNames), QStringList{"Work"});
    EXPECT_EQ(entryTags(*tagged, secondNames), QStringList{"Meeting notes"});
    EXPECT_EQ(ListQuery::effectiveKindOf(*tagged, secondNames), NoteKind::meeting);
    EXPECT_EQ(ListQuery::effectiveKindOf(*tagged, firstNames), NoteKind::note);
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

TEST(ListQueryTest, TheTitlesOrderIsSortedOnceAndFollowsEntriesChangedInPlace) {
    struct Case {
        const char* name;
        NoteSortBy sortBy;
        std::function<void(const EntryList&)> change;
    };
    const std::vector<Case> cases = {
        {"a note written", NoteSortBy::updated, [](const EntryList& n) { n[2]->meta.updatedMs = 9000; }},
        {"a note pinned", NoteSortBy::updated, [](const EntryList& n) { n[1]->meta.pinned = true; }},
        {"a note renamed", NoteSortBy::title, [](const EntryList& n) { n[0]->meta.title = QStringLiteral("aardvark"); }},
        {"a reminder set", NoteSortBy::remindAt, [](const EntryList& n) { n[2]->meta.remindAtMs = 5; }},
        // Unset and 0 are different keys.
        {"a creation time of 0 set", NoteSortBy::created, [](const EntryList& n) { n[1]->meta.createdMs = 0; }},
        {"nothing", NoteSortBy::created, [](const EntryList&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryList notes = {note("a", "Cherry"), note("b", "Banana"), note("c", "Apple")};
        for (int i = 0; i < 3; ++i) notes[std::size_t(i)]->meta.updatedMs = 1000 + i;
        SearchController search;
        ListQuery q;
        q.setSortBy(c.sortBy);
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList first = ids(q.titlesOrder(notes, 1, search, now));
        EXPECT_EQ(ids(q.titlesOrder(notes, 1, search, now)), first);
        EXPECT_EQ(q.titlesSorted(), 1u);
        c.change(notes);
        ListQuery fresh;
        fresh.setSortBy(c.sortBy);
        EXPECT_EQ(ids(q.titlesOrder(notes, 1, search, now)), ids(fresh.titlesOrder(notes, 1, search, now)));
        EXPECT_EQ(q.titlesSorted(), std::string(c.name) == "nothing" ? 1u : 2u);
    }
    // A new sort key, or another list, is sorted again.
    const EntryList notes = {note("a", "Cherry"), note("b", "Banana")};
    SearchController search;
    ListQuery q;
    const QDateTime now = QDateTime::currentDateTime();
    q.titlesOrder(notes, 1, search, now);
    q.setSortBy(NoteSortBy::title);
    EXPECT_EQ(ids(q.titlesOrder(notes, 1, search, now)), (QStringList{"b", "a"}));
    EXPECT_EQ(ids(q.titlesOrder(EntryList{notes[0]}, 2, search, now)), QStringList{"a"});
    EXPECT_EQ(q.titlesSorted(), 3u);
}

// When nothing is filtered out the notes given stand for the filtered and the displayed lists
// (no copy of every entry); a query or filter that drops a note gives its own list, and going
// back to none gives the notes again, never a list left from before.
TEST(ListQueryTest, WithNothingFilteredOutTheListsAreTheNotesThemselves) {
    SearchController search;
    const EntryList notes = {note("a", "plan A", true), note("b", "other"), note("c", "plan C", false, true)};
    const QDateTime now = QDateTime::currentDateTime();
    struct Step {
        const char* name;
        QString text;
        bool pinnedOnly, showHidden;
        QStringList filtered, displayed;
        bool filteredIsNotes, displayedIsNotes;
    };
    const std::vector<Step> steps = {
        {"nothing asked, hidden shown", {}, false, true, {"a", "b", "c"}, {"a", "b", "c"}, true, true},
        {"nothing asked, hidden not shown", {}, false, false, {"a", "b", "c"}, {"a", "b"}, true, false},
        {"a query", "plan", false, true, {"a", "c"}, {"a", "c"}, false, false},
        {"pinned only", {}, true, true, {"a"}, {"a"}, false, false},
        {"nothing again", {}, false, true, {"a", "b", "c"}, {"a", "b", "c"}, true, true},
    };
    ListQuery q;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        q.setSearchText(step.text);
        ListFilters f;
        f.pinnedOnly = step.pinnedOnly;
        f.showHidden = step.showHidden;
        q.setFilters(f);
        for (int read = 0; read < 2; ++read) {  // the memo's answer is the same
            EXPECT_EQ(ids(q.filtered(notes, 1, search)), step.filtered);
            EXPECT_EQ(&q.filtered(notes, 1, search) == &notes, step.filteredIsNotes);
            EXPECT_EQ(ids(q.displayed(notes, 1, search, now)), step.displayed);
            EXPECT_EQ(&q.displayed(notes, 1, search, now) == &notes, step.displayedIsNotes);
        }
    }
    // The notes changed in another list: that list is read, not the one before.
    const EntryList fewer = {notes[1]};
    EXPECT_EQ(ids(q.filtered(fewer, 2, search)), QStringList{"b"});
    EXPECT_EQ(&q.displayed(fewer, 2, search, now), &fewer);
    EXPECT_EQ(ids(q.titlesOrder(notes, 3, search, now)), (QStringList{"a", "b", "c"}));
}

// The memoised titles order is one list shared with whoever holds it: asked again it is the same
// list, and a change of the notes' keys gives a new one while the holder's stays as it was. A
// query's order is not memoised: each answer is a list of its own.
TEST(ListQueryTest, TheMemoisedTitlesOrderIsSharedNotCopied) {
    const EntryList notes = {note("a", "Cherry"), note("b", "Banana"), note("c", "plan Apple")};
    SearchController search;
    ListQuery q;
    q.setSortBy(NoteSortBy::title);
    const QDateTime now = QDateTime::currentDateTime();
    const std::shared_ptr<const EntryList> held = q.sharedTitlesOrder(notes, 1, search, now);
    EXPECT_EQ(ids(*held), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(q.sharedTitlesOrder(notes, 1, search, now), held);
    notes[0]->meta.title = QStringLiteral("Aardvark");
    const std::shared_ptr<const EntryList> resorted = q.sharedTitlesOrder(notes, 1, search, now);
    EXPECT_NE(resorted, held);
    EXPECT_EQ(ids(*resorted), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(ids(*held), (QStringList{"b", "a", "c"}));
    q.setSearchText("plan");
    const std::shared_ptr<const EntryList> found = q.sharedTitlesOrder(notes, 1, search, now);
    EXPECT_EQ(ids(*found), QStringList{"c"});
    EXPECT_NE(q.sharedTitlesOrder(notes, 1, search, now), found);
}
