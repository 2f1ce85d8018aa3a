#include "core/tags/rule_provider.h"
#include "core/tags/tag_service_v2.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

const TagRecommendation* find(const QList<TagRecommendation>& list, const char* id) {
    for (const auto& r : list)
        if (r.tagId == s(id)) return &r;
    return nullptr;
}

class RuleProvider : public ::testing::Test {
protected:
    void SetUp() override { service().resetForTesting(); }
    void TearDown() override { service().resetForTesting(); }
    TagServiceV2& service() { return service_; }
    TagServiceV2 service_;
    RuleBasedProvider provider{service_};
};

NoteTagSets notesWith(int total, std::initializer_list<std::pair<int, QStringList>> groups) {
    NoteTagSets out;
    for (const auto& [n, tags] : groups)
        for (int i = 0; i < n; ++i) out.push_back({QString::number(out.size()), tags});
    while (int(out.size()) < total) out.push_back({QString::number(out.size()), {s("filler")}});
    return out;
}

}  // namespace

TEST_F(RuleProvider, KeywordsMatchWholeWordsAndChineseByContainment) {
    auto r = provider.suggestNow(QString(), {}, s("Weekly meeting"));
    const auto* work = find(r, "Work");
    ASSERT_TRUE(work);
    EXPECT_DOUBLE_EQ(work->confidence, 0.6);
    EXPECT_EQ(work->reasons, QStringList{s("Contains keyword \"meeting\"")});
    EXPECT_EQ(work->evidenceText(), s("{keywords: [meeting]}"));
    EXPECT_EQ(work->source, s("rule"));

    EXPECT_TRUE(provider.suggestNow(s("debugging the parser"), {}, QString()).isEmpty());
    r = provider.suggestNow(s("fix the bug"), {}, QString());
    ASSERT_TRUE(find(r, "Tech") && find(r, "Debug"));
    EXPECT_NEAR(find(r, "Tech")->confidence, 0.7, 1e-9);
    EXPECT_NEAR(find(r, "Debug")->confidence, 0.7, 1e-9);

    EXPECT_TRUE(find(provider.suggestNow(s("明天的会议"), {}, QString()), "工作"));
    // A tag the note has is never proposed, by any source.
    EXPECT_FALSE(find(provider.suggestNow(s("meeting project todo"), {s("Work"), s("Meeting")}, QString()), "Work"));
}

TEST_F(RuleProvider, TagLibraryUsesNamesAliasesCountsAndRecentUse) {
    ScopedManualClock clock(10 * 86'400'000LL);
    TagNode roadmap = TagNode::make(s("Roadmap"), s("rm"));
    TagNode x = TagNode::make(s("x"), s("x"));  // one character: never proposed
    TagNode ai = TagNode::make(s("Artificial Intelligence"), s("ai"));
    ai.aliases = {s("ML")};
    service().bindLoadedGraph({roadmap, x, ai});
    auto r = provider.matchTagLibrary(s("the roadmap for ml and x"), {});
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].tagId, s("rm"));
    EXPECT_DOUBLE_EQ(r[0].confidence, 0.65);
    EXPECT_EQ(r[0].reasons, QStringList{s("Tag name \"Roadmap\" found in content")});
    EXPECT_EQ(r[1].evidenceText(), s("{library_match: ML, tag_id: ai}"));

    // 40 notes counted, 20 carry it: common, so less sure; used yesterday adds 0.05.
    roadmap.lastUsedAt = 9 * 86'400'000LL;
    service().bindLoadedGraph({roadmap});
    NoteTagSets notes = notesWith(40, {{20, {s("rm")}}});
    service().inferHierarchyFromNotes(notes);
    r = provider.matchTagLibrary(s("roadmap"), {});
    ASSERT_EQ(r.size(), 1);
    EXPECT_DOUBLE_EQ(r[0].confidence, 0.5);
}

TEST_F(RuleProvider, HierarchyProposesAncestorsAndSiblings) {
    service().bindLoadedGraph({TagNode::make(s("a"), s("a")), TagNode::make(s("b"), s("b"), {s("a")}),
                               TagNode::make(s("c"), s("c"), {s("a")})});
    const auto r = provider.suggestNow(QString(), {s("b")}, QString());
    ASSERT_TRUE(find(r, "a") && find(r, "c"));
    EXPECT_DOUBLE_EQ(find(r, "a")->confidence, 0.6);
    EXPECT_EQ(find(r, "a")->reasons, QStringList{s("Parent of \"b\" tag")});
    EXPECT_DOUBLE_EQ(find(r, "c")->confidence, 0.4);
    EXPECT_EQ(find(r, "c")->reasons, QStringList{s("Sibling of \"b\" (under \"a\")")});
}

TEST_F(RuleProvider, StructureCountsEveryMatch) {
    auto r = provider.matchStructure(s("- [ ] one\n- [ ] two\n- [x] three\n"), {});
    const auto* tasks = find(r, "Tasks");
    ASSERT_TRUE(tasks);
    EXPECT_EQ(tasks->evidence.at("match_count").as_int64(), 3);
    EXPECT_NEAR(tasks->confidence, 0.65, 1e-9);
    EXPECT_TRUE(find(r, "Done"));

    r = provider.matchStructure(s("```python\nx = 1\n```\n## Summary\nsee https://x.org and [[Other]] $a$"), {});
    EXPECT_TRUE(find(r, "Python"));
    EXPECT_TRUE(find(r, "Summary"));
    EXPECT_TRUE(find(r, "Reference"));
    EXPECT_TRUE(find(r, "Math"));
    // The fence counts for its language once and twice for the bare fence pattern.
    EXPECT_EQ(find(r, "Tech")->evidence.at("match_count").as_int64(), 3);
    EXPECT_EQ(find(r, "Tech")->reasons,
              (QStringList{s("Document structure: ```(?:py|python)"), s("Document structure: ```")}));
}

TEST_F(RuleProvider, CoOccurrenceFromCountsAndFromTheStaticTable) {
    service().bindLoadedGraph({TagNode::make(s("a"), s("a")), TagNode::make(s("b"), s("b"))});
    auto& graph = const_cast<TagGraph&>(service().graph());
    graph.rebuildCounts(notesWith(4, {{2, {s("a"), s("b")}}, {2, {s("a")}}}));
    EXPECT_TRUE(provider.matchDataDrivenCoOccurrence({s("a")}).isEmpty());  // under 5 notes
    graph.rebuildCounts(notesWith(10, {{2, {s("a"), s("b")}}, {3, {s("a")}}}));
    const auto r = provider.matchDataDrivenCoOccurrence({s("a")});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].tagId, s("b"));
    EXPECT_NEAR(r[0].confidence, 0.32, 1e-9);
    EXPECT_EQ(r[0].reasons, QStringList{s("Often used with \"a\" (40% co-occurrence)")});

    const auto st = provider.matchStaticCoOccurrence({s("Meeting"), s("Project")});
    QStringList ids;
    for (const auto& x : st) ids.push_back(x.tagId);
    EXPECT_EQ(ids, (QStringList{s("Work"), s("Notes"), s("Planning")}));
    EXPECT_EQ(st[0].reasons, QStringList{s("Often appears with \"Meeting\"")});
    EXPECT_DOUBLE_EQ(st[2].confidence, 0.55);
}

// The fixed tables' tags follow the note's language: a note written in Chinese gets their
// Chinese names, as the vault's own tag of that name or alias when there is one; an English
// note, or a Chinese word in an English note, keeps the English names.
TEST_F(RuleProvider, AChineseNoteIsOfferedChineseTags) {
    TagNode work = TagNode::make(s("工作"), s("t-work"));
    TagNode tasks = TagNode::make(s("Todo list"), s("t-tasks"));
    tasks.aliases = {s("任务")};
    service().bindLoadedGraph({work, tasks});
    struct Case {
        const char* title;
        const char* content;
        QStringList noteTags;
        QStringList offered;  // in the proposals
        QStringList absent;
    };
    const Case cases[] = {
        // Keyword and structure tags by the vault's tags of those names, a new tag by its name.
        {"周会", "明天的会议\n- [ ] 准备报告\n```\nx\n```", {}, {s("t-work"), s("t-tasks"), s("技术")},
         {s("Work"), s("Tasks"), s("Tech")}},
        // The companions of the note's own tags too; a tag the note has is never offered.
        {"周会纪要", "讨论了下周的安排", {s("Meeting"), s("t-work")}, {s("笔记")}, {s("Work"), s("Notes"), s("t-work")}},
        {"", "一个 API 的想法", {}, {s("想法"), s("个人"), s("开发")}, {s("Ideas"), s("Personal")}},
        {"Weekly meeting", "notes about the client report", {}, {s("Work")}, {s("t-work"), s("工作")}},
        {"Weekly sync", "we talked about the 会议 room and the printer", {}, {s("Work")}, {s("t-work")}},
    };
    for (const Case& c : cases) {
        const auto r = provider.suggestNow(s(c.content), c.noteTags, s(c.title));
        QStringList ids;
        for (const auto& x : r) ids << x.tagId;
        for (const QString& id : c.offered) EXPECT_TRUE(ids.contains(id)) << c.content << " lacks " << id.toStdString();
        for (const QString& id : c.absent) EXPECT_FALSE(ids.contains(id)) << c.content << " has " << id.toStdString();
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << c.content;
    }
    EXPECT_TRUE(RuleBasedProvider::writtenInChinese(s("明天的会议 about API")));
    EXPECT_FALSE(RuleBasedProvider::writtenInChinese(s("the 会 meeting minutes")));
    EXPECT_FALSE(RuleBasedProvider::writtenInChinese(QString()));
}

TEST_F(RuleProvider, SuggestKeepsTheMostConfidentPerTag) {
    // "Work" from keywords (0.6) and from the static table (0.55): one entry, 0.6.
    const auto r = provider.suggestNow(s("meeting"), {s("Meeting")}, QString());
    int works = 0;
    for (const auto& x : r) works += x.tagId == s("Work");
    EXPECT_EQ(works, 1);
    EXPECT_DOUBLE_EQ(find(r, "Work")->confidence, 0.6);
    for (int i = 1; i < r.size(); ++i) EXPECT_GE(r[i - 1].confidence, r[i].confidence);
}

// The text is searched without the expression now: a name is found exactly where
// "\bname\b" (ignoring case) finds it in the lower-cased text, for names of word characters,
// of other ASCII characters and beyond ASCII, next to underscores, digits, punctuation, letters
// beyond ASCII and the long s that the expression takes for an "s".
TEST_F(RuleProvider, NamesAreFoundWhereTheBoundaryExpressionFindsThem) {
    const char* const names[] = {"api", "c++", "c#", "node.js", "to-do", "machine learning", "sql", "ask",
                                 "k8s", "café", "σοφία", "_id", "3d", "x y", "++"};
    const char* const texts[] = {"api_key api2 3api", "use the API.", "C++ and c++x", "c# code, c#d", "node.js!",
                                 "a to-do list", "machine  learning / Machine Learning", "aſk the ſql", "xſql",
                                 "K8S and k8s", "café au lait", "cafés", "ΣΟΦΊΑ", "σοφίας", "_id=1", "a 3d view",
                                 "x y z", "a ++ b", "naïveapi ïapi", "KELVIN \u212A8s"};
    for (const char* name : names) {
        service().bindLoadedGraph({TagNode::make(s(name), s("t"))});
        const QRegularExpression expression(QStringLiteral("\\b") + QRegularExpression::escape(s(name).toLower()) +
                                                QStringLiteral("\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
        for (const char* text : texts) {
            const QString lower = s(text).toLower();
            EXPECT_EQ(!provider.matchTagLibrary(lower, {}).isEmpty(), expression.match(lower).hasMatch())
                << name << " in " << text;
        }
    }
}
