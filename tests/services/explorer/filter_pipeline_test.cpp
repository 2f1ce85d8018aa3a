#include "services/explorer/filter_pipeline.h"
#include "core/tags/tag_names.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

namespace {

constexpr qint64 kDay = 86'400'000;

struct Spec {
    QString id;
    QString title;
    QStringList tags = {};
    bool pinned = false;
    NoteKind kind = NoteKind::note;
    std::optional<qint64> created = std::nullopt;
    std::optional<qint64> updated = std::nullopt;
    bool hidden = false;
    bool hasNp = false;
    std::optional<QString> body = std::nullopt;  // none: masked
};

Entry make(const Spec& s) {
    NoteMetaOptions o;
    o.hidden = s.hidden;
    o.hasNp = s.hasNp;
    o.updatedMs = s.updated;
    auto e = std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + s.id + QStringLiteral(".md.enc"),
                                         NoteMeta(s.title, s.pinned, s.kind, s.created, s.tags, o),
                                         s.body.value_or(kMaskedBody), s.updated, !s.body.has_value());
    return e;
}

QStringList ids(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->id();
    return out;
}

SearchHits hitsFor(std::initializer_list<std::pair<const char*, bool>> hits) {
    SearchHits out;
    for (const auto& [id, content] : hits) {
        SearchResult r;
        r.noteId = QString::fromUtf8(id);
        r.contentMatch = content;
        out.insert(r.noteId, r);
    }
    return out;
}

}  // namespace

TEST(FilterPipelineTest, EmptyQueryWithoutFiltersKeepsTheListAndItsOrder) {
    const EntryList notes = {make({"c", "C"}), make({"a", "A"}), make({"b", "B"})};
    EXPECT_EQ(ids(baseFiltered(notes, normalizeQuery("   "), {}, {}, kNames)), (QStringList{"c", "a", "b"}));
}

TEST(FilterPipelineTest, KeywordMatchReadsTitleTagsHitsAndOnlyLoadedBodies) {
    const EntryList notes = {
        make({"t", "Weekly PLAN"}),
        make({"g", "x", {"planning"}}),
        make({"m", "y", {}, false, NoteKind::note, {}, {}, false, false, std::nullopt}),  // masked
        make({"h", "z"}),                                                               // full-text hit only
        make({"l", "w", {}, false, NoteKind::note, {}, {}, false, false, QStringLiteral("the plan is")}),
    };
    const QString q = normalizeQuery(" Plan ");
    EXPECT_EQ(q, "plan");
    EXPECT_EQ(ids(baseFiltered(notes, q, hitsFor({{"h", false}}), {}, kNames)), (QStringList{"t", "g", "h", "l"}));
    // The placeholder of a masked note is never note text.
    EXPECT_FALSE(matchesKeyword(*make({"m", "y"}), normalizeQuery("encrypted"), {}, kNames));
    // Title, blank and tags are one text: a query may run from the title into the tags.
    EXPECT_TRUE(matchesKeyword(*make({"s", "Trip", {"Lisbon", "May"}}), normalizeQuery("trip lis"), {}, kNames));
    EXPECT_TRUE(matchesKeyword(*make({"s", "Trip", {"Lisbon", "May"}}), normalizeQuery("lisbon,may"), {}, kNames));
    EXPECT_FALSE(matchesKeyword(*make({"s", "Trip"}), normalizeQuery("trip lis"), {}, kNames));
}

TEST(FilterPipelineTest, ScoresFollowTheWeights) {
    const SearchWeights w;
    EXPECT_EQ(countOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(countOccurrences("AbAb", "ab"), 2);
    EXPECT_EQ(countOccurrences("abc", ""), 0);
    // A pinned note with one title occurrence and nothing else: 5 + 0.5.
    EXPECT_DOUBLE_EQ(searchScore(*make({"p", "Plan", {}, true}), "plan", {}, w, kNames), 5.5);
    // A hit without a content match adds no body weight, whatever the loaded body holds.
    const Entry loaded = make({"b", "x", {"plan"}, false, NoteKind::note, {}, {}, false, false, "plan plan"});
    EXPECT_DOUBLE_EQ(searchScore(*loaded, "plan", hitsFor({{"b", false}}), w, kNames), 3.0);
    EXPECT_DOUBLE_EQ(searchScore(*loaded, "plan", hitsFor({{"b", true}}), w, kNames), 4.0);
    EXPECT_DOUBLE_EQ(searchScore(*loaded, "plan", {}, w, kNames), 5.0);
}

TEST(FilterPipelineTest, BaseFilters) {
    const QDateTime start(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime end(QDate(2024, 3, 31), QTime(23, 59));
    const EntryList notes = {
        make({"start", "a", {}, false, NoteKind::note, start.toMSecsSinceEpoch()}),
        make({"end", "b", {}, false, NoteKind::note, end.toMSecsSinceEpoch()}),
        make({"before", "c", {}, false, NoteKind::note, start.toMSecsSinceEpoch() - 1}),
        // No created time: judged by the updated time.
        make({"upd", "d", {}, true, NoteKind::note, std::nullopt, start.addDays(3).toMSecsSinceEpoch(), false, true}),
    };
    ListFilters f;
    f.dateRange = DateRange{start, end};
    EXPECT_EQ(ids(baseFiltered(notes, {}, {}, f, kNames)), (QStringList{"start", "end", "upd"}));
    f = {};
    f.lockedFilter = false;
    EXPECT_EQ(ids(baseFiltered(notes, {}, {}, f, kNames)), (QStringList{"start", "end", "before"}));
    f.lockedFilter = true;
    EXPECT_EQ(ids(baseFiltered(notes, {}, {}, f, kNames)), (QStringList{"upd"}));
    f = {};
    f.pinnedOnly = true;
    EXPECT_EQ(ids(baseFiltered(notes, {}, {}, f, kNames)), (QStringList{"upd"}));
}

TEST(FilterPipelineTest, DisplayStages) {
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0));
    const auto at = [&](int daysAgo) { return now.addDays(-daysAgo).toMSecsSinceEpoch(); };
    Entry task = make({"task", "t", {}, false, NoteKind::task, {}, at(1)});
    Entry done = make({"done", "t", {}, false, NoteKind::task, {}, at(1)});
    done->meta.taskStatus = QStringLiteral("completed");
    done->meta.taskPriority = QStringLiteral("high");
    const EntryList notes = {
        make({"today", "a", {}, false, NoteKind::note, {}, at(0)}),
        make({"six", "b", {}, true, NoteKind::note, {}, at(6)}),
        make({"seven", "c", {}, false, NoteKind::note, {}, at(7)}),
        make({"hidden", "d", {}, false, NoteKind::note, {}, at(0), true}),
        make({"todo", "my todo list", {}, false, NoteKind::note, {}, at(2)}),
        task,
        done,
    };
    const KindOf kindOf = [](const NoteEntry& e) { return effectiveKind(e, "today", kNames); };
    struct Case {
        const char* name;
        ListFilters filters;
        QStringList expected;
    };
    ListFilters hidden;
    hidden.showHidden = true;
    ListFilters today;
    today.focus = FocusFilter::today;
    ListFilters recent;
    recent.focus = FocusFilter::recent7;
    ListFilters pinned;
    pinned.focus = FocusFilter::pinned;
    ListFilters kind;
    kind.kindFilter = NoteKind::task;
    ListFilters pending;
    pending.taskStatusFilter = QStringLiteral("pending");
    ListFilters high;
    high.taskPriorityFilter = QStringLiteral("high");
    const Case cases[] = {
        {"none", {}, {"today", "six", "seven", "todo", "task", "done"}},
        {"hidden", hidden, {"today", "six", "seven", "hidden", "todo", "task", "done"}},
        {"today", today, {"today"}},
        {"recent7", recent, {"six", "todo", "task", "done"}},
        {"pinned", pinned, {"six"}},
        // The effective kind: a plain note with task words counts as a task.
        {"kind", kind, {"todo", "task", "done"}},
        // A task without status passes "pending"; a plain note never passes a task filter.
        {"pending", pending, {"task"}},
        {"priority", high, {"done"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(displayPipeline(notes, c.filters, now, kindOf)), c.expected) << c.name;
}

TEST(FilterPipelineTest, EffectiveKindOfPlainNotes) {
    struct Case {
        const char* title;
        QStringList tags;
        std::optional<QString> body;
        NoteKind kind;
        NoteKind expected;
    };
    const Case cases[] = {
        {"2024-03-07 notes", {}, {}, NoteKind::note, NoteKind::journal},
        {"2024年3月", {}, {}, NoteKind::note, NoteKind::journal},
        {"Shopping", {}, QStringLiteral("- [ ] milk\n"), NoteKind::note, NoteKind::note},
        {"Shopping", {}, QStringLiteral("- [ ] milk\n* [x] eggs\n"), NoteKind::note, NoteKind::task},
        {"Weekly sync", {}, {}, NoteKind::note, NoteKind::journal},  // journal before meeting
        {"Team standup", {}, {}, NoteKind::note, NoteKind::meeting},
        {"x", {"roadmap"}, {}, NoteKind::note, NoteKind::project},
        {"User guide", {}, {}, NoteKind::note, NoteKind::reference},
        {"Thoughts", {}, QStringLiteral("\n  Today I walked\nmore"), NoteKind::note, NoteKind::journal},
        {"Thoughts", {}, {}, NoteKind::note, NoteKind::note},
        {"my todo", {}, {}, NoteKind::meeting, NoteKind::meeting},  // a stored kind stays
    };
    for (const Case& c : cases) {
        const Entry e = make({"n", c.title, c.tags, false, c.kind, {}, {}, false, false, c.body});
        EXPECT_EQ(effectiveKind(*e, "today", kNames), c.expected) << c.title;
    }
}

TEST(FilterPipelineTest, SemanticMergeListsKeywordMatchesFirstAndEachNoteOnce) {
    const EntryList notes = {make({"a", "alpha plan"}), make({"b", "beta"}), make({"c", "gamma plan"})};
    QSet<QString> keyword;
    const std::vector<SemanticHit> semantic = {{"c", 0.9}, {"gone", 0.8}, {"b", 0.7}};
    EXPECT_EQ(ids(semanticMerged(notes, "plan", {}, semantic, &keyword, kNames)), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(keyword, (QSet<QString>{"a", "c"}));
    EXPECT_EQ(ids(semanticMerged(notes, {}, {}, semantic, &keyword, kNames)), (QStringList{"c", "b"}));
    EXPECT_TRUE(keyword.isEmpty());
}

TEST(FilterPipelineTest, Comparators) {
    Entry older = make({"o", "b", {}, false, NoteKind::note, 5, 10});
    Entry newer = make({"n", "A", {}, false, NoteKind::note, std::nullopt, 20});
    EXPECT_LT(compareBySort(*newer, *older, NoteSortBy::updated), 0);
    EXPECT_LT(compareBySort(*newer, *older, NoteSortBy::created), 0);  // 20 (updated) against 5
    EXPECT_LT(compareBySort(*newer, *older, NoteSortBy::title), 0);
    older->meta.remindAtMs = 100;
    EXPECT_LT(compareBySort(*older, *newer, NoteSortBy::remindAt), 0);  // with a reminder first
    older->meta.remindAtMs.reset();
    EXPECT_LT(compareBySort(*newer, *older, NoteSortBy::remindAt), 0);  // then newest updated
    const SizeOf size = [](const NoteEntry& e) { return e.id() == "o" ? 100 : 5; };
    EXPECT_LT(compareBySort(*older, *newer, NoteSortBy::fileSize, size), 0);
}

TEST(FilterPipelineTest, ScanOrderPutsNumberedPinsFirstAndLeavesUnnumberedEqual) {
    EntryList notes = {
        make({"plain-old", "x", {}, false, NoteKind::note, {}, 1}),
        make({"pin-none-1", "x", {}, true, NoteKind::note, {}, 1}),
        make({"plain-new", "x", {}, false, NoteKind::note, {}, 9}),
        make({"pin-3", "x", {}, true, NoteKind::note, {}, 1}),
        make({"pin-none-2", "x", {}, true, NoteKind::note, {}, 50}),
        make({"pin-0", "x", {}, true, NoteKind::note, {}, 1}),
    };
    sortScanOrder(notes, [](const NoteEntry& e) -> std::optional<qint64> {
        if (e.id() == "pin-3") return 3;
        if (e.id() == "pin-0") return 0;
        return std::nullopt;
    });
    EXPECT_EQ(ids(notes), (QStringList{"pin-0", "pin-3", "pin-none-1", "pin-none-2", "plain-new", "plain-old"}));
}

TEST(FilterPipelineTest, TitlesOrderByScoreThenPinnedThenSortKey) {
    EntryList notes = {
        make({"b", "beta", {}, false}),
        make({"plan2", "plan plan", {}, false}),
        make({"a", "Alpha", {}, false}),
        make({"p", "zeta", {}, true}),
    };
    sortForTitles(notes, {}, {}, {}, NoteSortBy::title, kNames);
    EXPECT_EQ(ids(notes), (QStringList{"p", "a", "b", "plan2"}));
    sortForTitles(notes, "plan", {}, {}, NoteSortBy::title, kNames);
    EXPECT_EQ(ids(notes), (QStringList{"plan2", "p", "a", "b"}));  // 10, then 0.5 for the pin
}

TEST(FilterPipelineTest, FilterCountAndClearing) {
    ListFilters f;
    EXPECT_EQ(activeFilterCount(f), 0);
    f.tagFilter = {"work"};
    f.kindFilter = NoteKind::task;
    f.dateRange = DateRange{};
    f.pinnedOnly = true;
    f.lockedFilter = false;  // the same group as pinned only
    f.taskPriorityFilter = QStringLiteral("high");
    f.taskStatusFilter = QStringLiteral("pending");
    f.focus = FocusFilter::today;
    EXPECT_EQ(activeFilterCount(f), 6);
    clearFilters(f);
    EXPECT_EQ(activeFilterCount(f), 0);
    EXPECT_EQ(f.focus, FocusFilter::today);
}

TEST(FilterPipelineTest, EnumNamesRoundTrip) {
    EXPECT_EQ(enumText(ListMode::titles), "ListMode.titles");
    EXPECT_EQ(enumFromName<NavDimension>("topics"), NavDimension::topics);
    EXPECT_EQ(enumFromName<NavDimension>("Topics"), std::nullopt);
    EXPECT_EQ(enumName(ActivityItem::more), "more");
}
