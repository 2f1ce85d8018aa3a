#include "core/ai/knowledge/knowledge_analysis.h"

#include "qstring_printer.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::knowledge;

TEST(KnowledgeAnalysisTest, WeakTitles) {
    const struct {
        const char* title;
        bool weak;
    } cases[] = {
        {"Untitled", true},       {"untitled 3", true},      {"Notes12", true},        {"草稿", true},
        {"2024-05-01", true},     {"20240501 standup", true}, {"standup-2024/05/01", true}, {"20240501", true},
        {"IMG_1234", true},       {"Screen Shot 5", true},   {"123", true},            {"!!!", true},
        {"记录 #5", true},        {"", true},                {"   ", true},            {"Meeting notes", false},
        {"Notes about travel", false}, {"2024 plan", false}, {"IMG", false},           {"a", false},
        {"项目计划", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWeakTitle(QString::fromUtf8(c.title)), c.weak) << c.title;
}

TEST(KnowledgeAnalysisTest, IncompleteNotes) {
    const struct {
        const char* title;
        QStringList tags;
        bool incomplete;
    } cases[] = {
        {"Plan", {"a", "b"}, false},
        {"Plan", {"a"}, true},                         // one tag
        {"Q3", {"a", "b"}, true},                      // three units or fewer
        {"Untitled 2", {"a", "b", "c", "d", "e"}, true},  // weak
        {"Budget review", {}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(isIncomplete(QString::fromUtf8(c.title), c.tags), c.incomplete) << c.title;
}

TEST(KnowledgeAnalysisTest, TitleIssueKinds) {
    const struct {
        const char* title;
        TitleIssueType issue;
    } cases[] = {
        {"untitled", TitleIssueType::defaultTitle}, {"", TitleIssueType::defaultTitle},
        {"无标题", TitleIssueType::defaultTitle},    {"Untitled 2", TitleIssueType::lowInfo},
        {"2024/05/01", TitleIssueType::dateOnly},  {"20240501", TitleIssueType::lowInfo},
        {"img-7", TitleIssueType::importResidue},  {"截图_12", TitleIssueType::importResidue},
        {"IMG 7", TitleIssueType::lowInfo},        {"Screenshot_7", TitleIssueType::lowInfo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleIssueName(classifyTitleIssue(QString::fromUtf8(c.title))), titleIssueName(c.issue)) << c.title;
}

TEST(KnowledgeAnalysisTest, AnchorsInEnglishAndChineseText) {
    const struct {
        const char* text;
        const char* title;
        std::optional<QString> anchor;
    } cases[] = {
        {"Notes on the Budget Plan 2024", "budget plan", QStringLiteral("Budget Plan")},
        {"Notes on the Budget Plan 2024", "Budget Plan", QStringLiteral("Budget Plan")},
        {"Notes on the Budget Plan 2024", "Marketing-Budget review", QStringLiteral("Budget")},
        {"Nothing here", "AI", QStringLiteral("AI")},  // not found: the title itself
        {"anything", "", std::nullopt},
        {"我们讨论了季度预算计划和人员安排", "季度预算计划", QStringLiteral("季度预算计划")},
        {"我们讨论了季度预算和人员安排", "季度预算 总结", QStringLiteral("季度预算")},  // the longer word
        // Lower-casing "İ" gives two units: a position of the lower-cased text that falls
        // elsewhere in the text is not read ("dget"); the title itself stands.
        {"İİ budget", "Budget", QStringLiteral("Budget")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findBestAnchor(QString::fromUtf8(c.text), QString::fromUtf8(c.title)), c.anchor) << c.text << " / " << c.title;
}

TEST(KnowledgeAnalysisTest, ArchetypesAndTagStyles) {
    const struct {
        const char* name;
        std::optional<QString> archetype;
    } cases[] = {
        {"Project Alpha", QStringLiteral("project")}, {"Network", QStringLiteral("project")},  // "work"
        {"Golden", QStringLiteral("archive")},        {"学习笔记", QStringLiteral("topic")},
        {"Docs", QStringLiteral("reference")},        {"Deadline", QStringLiteral("urgent")},
        {"同事", QStringLiteral("person")},           {"City trips", QStringLiteral("place")},
        {"misc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(guessArchetype(QString::fromUtf8(c.name)), c.archetype) << c.name;

    const std::vector<TagStyleSuggestion> styles =
        analyzeTagStyles({{"t1", "Project Alpha", false}, {"t2", "Project Beta", true}, {"t3", "misc", false}});
    ASSERT_EQ(styles.size(), 1u);  // a coloured tag and one without an archetype get nothing
    EXPECT_EQ(styles[0].tagId, "t1");
    EXPECT_EQ(styles[0].archetype, "project");
    EXPECT_EQ(styles[0].reason, "Tag name suggests \"project\" category");
    EXPECT_DOUBLE_EQ(styles[0].confidence, 0.6);
    EXPECT_EQ(styles[0].status, SuggestionStatus::pending);
}

TEST(KnowledgeAnalysisTest, JsonArraysOutOfAnswers) {
    const struct {
        const char* answer;
        int objects;
        bool logged;
    } cases[] = {
        {R"([{"a":1},{"b":2}])", 2, false},
        {"```json\n[{\"a\":1}]\n```", 1, false},
        {"Here you go:\n```\n[{\"a\":1}]\n```\nDone.", 1, false},
        {"Sure! The result is [{\"a\":1}, {\"b\":2}] as asked.", 2, false},
        {"no", 0, false},
        {"[1, {\"a\":1}, \"x\"]", 1, false},  // only the objects
        {"[{\"a\":1},", 0, true},             // cut off
        {"] before [", 0, false},
        {"```json\n{\"a\":1}\n```", 0, true},  // not a list
    };
    for (const auto& c : cases) {
        log::Capture lines;
        EXPECT_EQ(int(parseJsonArray(QString::fromUtf8(c.answer)).size()), c.objects) << c.answer;
        EXPECT_EQ(lines.contains("[KnowledgeSuggestionEngine] JSON parse failed: "), c.logged) << c.answer;
    }
}

TEST(KnowledgeAnalysisTest, IntegersUnderFirstUsableKey) {
    const struct {
        const char* object;
        std::optional<qint64> value;
    } cases[] = {
        {R"({"note": 2})", 2},
        {R"({"note": "3"})", 3},
        {R"({"note": 2.9})", 2},
        {R"({"index": 4})", 4},
        {R"({"note": "x", "note_index": 5})", 5},  // a text that is no number goes on to the next key
        {R"({"note": null, "index": [1]})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractInt(json::parseObject(QString::fromUtf8(c.object)), {"note", "index", "note_index"}), c.value) << c.object;
    EXPECT_EQ(extractText(json::parseObject(R"({"reason": "", "why": "same topic"})"), {"reason", "explanation", "why"}),
              QStringLiteral("same topic"));
}

TEST(KnowledgeAnalysisTest, HostileProposalsAreCleaned) {
    EXPECT_EQ(cleanProposedTitle("  <b>Budget</b>\n  plan <script>x</script> "), "Budget plan x");
    EXPECT_EQ(cleanProposedTitle("<img src=x onerror=alert(1)>"), "");
    EXPECT_EQ(cleanProposedTitle(QString(600, QLatin1Char('a'))).size(), 500);
    EXPECT_EQ(cleanProposedTagName(" **[[work]]** "), "work");
    EXPECT_EQ(cleanProposedTagName("<i>`#ideas`</i>"), "ideas");
    EXPECT_EQ(cleanProposedTagName("***"), "");
    EXPECT_EQ(cleanProposedTagName(QString(300, QLatin1Char('t'))).size(), 100);
}

TEST(KnowledgeAnalysisTest, TaxonomyTreeQueries) {
    TaxonomyProposal p;
    p.nodes = {{"Tech", std::nullopt, {1}, false, true},  {"Frontend", QStringLiteral("Tech"), {1}, false, true},
               {"Lower", QStringLiteral("tech"), {}, false, true}, {"Orphan", QStringLiteral("Nowhere"), {}, false, true},
               {"Tech", std::nullopt, {2}, false, false}, {"Backend", QStringLiteral("Tech"), {2}, false, true}};
    auto names = [](const std::vector<TaxonomyNode*>& nodes) {
        QStringList out;
        for (const TaxonomyNode* n : nodes) out << n->name;
        return out;
    };
    EXPECT_EQ(names(p.roots()), (QStringList{"Tech", "Tech"}));
    EXPECT_EQ(names(p.childrenOf("Tech")), (QStringList{"Frontend", "Backend"}));  // both "Tech"s, case kept
    EXPECT_EQ(names(p.acceptedRoots()), QStringList{"Tech"});
    KnowledgeReport report;
    report.taxonomy = p;
    EXPECT_EQ(report.totalSuggestions(), 0);  // nodes are not suggestions
    report.titleSuggestions.emplace_back("n", "Untitled", "Plan", TitleIssueType::defaultTitle, SuggestionFields{"", 0.8});
    EXPECT_EQ(report.totalSuggestions(), 1);
    EXPECT_EQ(report.titleSuggestions[0].id.size(), 36);
}
