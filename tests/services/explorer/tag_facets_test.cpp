#include "services/explorer/tag_facets.h"
#include "core/tags/tag_names.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "qstring_printer.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;

// The tests' notes carry plain tags or no vault's names: ids stand for themselves.
const skerrow::ServiceTagNames kNames;

namespace {

Entry note(const QString& title, QStringList tags, qint64 updated = 0) {
    NoteMetaOptions o;
    o.updatedMs = updated;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + title + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, updated, std::move(tags), o), kMaskedBody,
                                       updated, true);
}

QStringList titles(const EntryList& list) {
    QStringList out;
    for (const Entry& e : list) out << e->meta.title;
    return out;
}

QStringList keysOf(const OrderedMap<qint64>& m) {
    QStringList out;
    for (const auto& [k, v] : m) out << k;
    return out;
}

OrderedMap<qint64> counts(std::initializer_list<std::pair<const char*, qint64>> list) {
    OrderedMap<qint64> m;
    for (const auto& [k, v] : list) m.insert(QString::fromUtf8(k), v);
    return m;
}

}  // namespace

TEST(TagFacetsTest, CountsFollowFirstMeetingAndSkipDateLabels) {
    const EntryList notes = {note("a", {"Work", "今天", "Plans"}), note("b", {"Home", "Work"}), note("c", {"This Month"})};
    const OrderedMap<qint64> c = countListedTags(notes, kNames);
    EXPECT_EQ(keysOf(c), (QStringList{"Work", "Plans", "Home"}));
    EXPECT_EQ(c.value("Work"), 2);
    EXPECT_EQ(c.value("Plans"), 1);
}

TEST(TagFacetsTest, ResultsAreAnOrIgnoringCaseNewestFirst) {
    const EntryList notes = {note("old", {"WORK"}, 100), note("new", {"travel"}, 300), note("none", {"Home"}, 200),
                             note("mid", {"work", "Travel"}, 250)};
    EXPECT_EQ(titles(tagFilterResults(notes, {"Work", "travel"}, kNames)), (QStringList{"new", "mid", "old"}));
    EXPECT_TRUE(tagFilterResults(notes, {}, kNames).empty());
    EXPECT_TRUE(tagFilterResults(notes, {"gone"}, kNames).empty());  // a selection that matches nothing
}

TEST(TagFacetsTest, SemanticGroupsFollowTheFamilyOrderUncategorizedLast) {
    ScopedLocalization en{QStringLiteral("en")};
    const OrderedMap<qint64> c = counts({{"zeta", 1}, {"gym", 2}, {"Zeta", 3}, {"alpha", 1}, {"misc", 4}, {"desk", 1}});
    const auto styleOf = [](const QString& tag) {
        if (tag == "gym") return TagStyle::semanticStyle(SemanticColor::health);
        if (tag == "misc") return TagStyle::semanticStyle(SemanticColor::info);  // not a family
        if (tag == "desk") return TagStyle::semanticStyle(SemanticColor::work);
        return TagStyle::semanticStyle(SemanticColor::learning);
    };
    const QList<FacetGroup> groups = groupBySemanticColor(c, styleOf, Brightness::light);
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0].label, "Work");
    EXPECT_EQ(groups[1].label, "Learning");
    EXPECT_EQ(groups[1].tags, (QStringList{"Zeta", "alpha", "zeta"}));  // by character code
    EXPECT_EQ(groups[1].total, 5);
    EXPECT_EQ(groups[2].label, "Health");
    EXPECT_EQ(groups[2].color, semanticPalette(SemanticColor::health).light);
    EXPECT_EQ(groups[3].id, "uncategorized");
    EXPECT_EQ(groups[3].tags, QStringList{"misc"});
    EXPECT_EQ(groupBySemanticColor(c, styleOf, Brightness::dark)[3].color, QColor::fromRgba(0xFF9CA3AF));
}

TEST(TagFacetsTest, DomainGroupsDropUnlistedTagsAndKeepSharedOnesInBoth) {
    ScopedLocalization zh{QStringLiteral("zh")};
    TagDomain work{.id = "d1", .label = "工作", .labelEn = "Work", .tagIds = {"office", "plans", "gone"}, .sortOrder = 1};
    TagDomain idle{.id = "d2", .label = "闲置", .tagIds = {"nowhere"}, .sortOrder = 2};
    TagDomain life{.id = "d3", .label = "生活", .tagIds = {"plans", "home"}, .sortOrder = 3};
    const OrderedMap<qint64> c = counts({{"plans", 2}, {"office", 1}, {"home", 3}, {"loose", 1}});
    const QList<FacetGroup> groups = groupByDomains(c, {work, idle, life}, Brightness::light);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].label, "工作");
    EXPECT_EQ(groups[0].tags, (QStringList{"office", "plans"}));
    EXPECT_EQ(groups[1].tags, (QStringList{"home", "plans"}));
    EXPECT_EQ(groups[1].total, 5);  // a note on two tags of the group counts twice
    EXPECT_EQ(groups[2].label, "未分类");
    EXPECT_EQ(groups[2].tags, QStringList{"loose"});
}

TEST(TagFacetsTest, UsageSectionsKeepListedTagsAndSuggestTheRest) {
    TagServiceV2 service;
    const OrderedMap<qint64> none = counts({{"a", 5}, {"b", 9}, {"c", 1}});
    // Nothing recorded yet: every listed tag is a suggestion, most carried first.
    UsageLists empty = usageLists(none, service);
    EXPECT_TRUE(empty.recent.isEmpty());
    EXPECT_EQ(empty.suggested, (QStringList{"b", "a", "c"}));
    for (int i = 0; i < 3; ++i) service.recordTagUsage("a");
    service.recordTagUsage("elsewhere");
    service.recordTagUsage("b");
    const UsageLists lists = usageLists(none, service);
    EXPECT_EQ(lists.recent, (QStringList{"b", "a"}));  // "elsewhere" is not listed
    EXPECT_EQ(lists.hot, (QStringList{"a", "b"}));
    EXPECT_EQ(lists.suggested, QStringList{"c"});
    // Past the 20 most recent and most used, a tag is suggested again.
    for (int i = 0; i < 25; ++i)
        for (int k = 0; k < 5; ++k) service.recordTagUsage(QStringLiteral("t%1").arg(i));
    EXPECT_EQ(usageLists(none, service).suggested, (QStringList{"b", "a", "c"}));
}

TEST(TagFacetsTest, AgeTextsCutTowardsZero) {
    const QDateTime now(QDate(2025, 6, 30), QTime(12, 0));
    struct Case {
        qint64 minutesAgo;
        const char* text;
    } cases[] = {
        {0, "0m"},   {59, "59m"},          {60, "1h"},         {23 * 60 + 59, "23h"}, {24 * 60, "1d"},
        {7 * 1440, "1w"}, {29 * 1440, "4w"}, {30 * 1440, "1mo"}, {364 * 1440, "12mo"}, {-30, "-30m"},
    };
    for (const Case& c : cases) EXPECT_EQ(relativeAge(now.addSecs(-60 * c.minutesAgo), now), c.text) << c.minutesAgo;
    EXPECT_EQ(relativeAge(now.addDays(-365), now), "24/06");
}

TEST(TagFacetsTest, NotesOfATagIgnoreCase) {
    const EntryList notes = {note("a", {"Work"}, 1), note("b", {"work"}, 2), note("c", {"workshop"}, 3)};
    EXPECT_EQ(titles(notesOfTag(notes, "WORK", kNames)), (QStringList{"b", "a"}));
}

TEST(TagFacetsTest, TagCardHoldsTheSixMostUsedAndTheSheetTheRest) {
    const QStringList all = {"a", "b", "B", "c", "d", "e", "f", "Lab notes", "label-lab"};
    const QHash<QString, int> freq = {{"a", 1}, {"b", 5}, {"B", 5}, {"c", 4}, {"d", 3}, {"e", 2}, {"f", 2}, {"label-lab", 9}};
    const TagCardTags t = tagCardTags(all, freq);
    EXPECT_EQ(t.chips, (QStringList{"label-lab", "B", "b", "c", "d", "e"}));  // equal counts: upper case first
    EXPECT_EQ(t.rest, (QStringList{"a", "f", "Lab notes"}));
    EXPECT_EQ(matchingTags(t.rest, "  Lab "), QStringList{"Lab notes"});
    EXPECT_EQ(matchingTags(t.rest, "   "), t.rest);
    EXPECT_TRUE(tagCardTags(all.mid(0, 6), freq).rest.isEmpty());
}
