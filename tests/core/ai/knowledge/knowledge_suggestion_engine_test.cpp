#include "core/ai/knowledge/knowledge_suggestion_engine.h"
#include "core/ai/ai_service.h"

#include "ai_service_scope.h"
#include "ai_standin.h"
#include "organizer_answers.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style.h"
#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/vault_session.h"
#include "test_support.h"
#include "settle.h"
#include "test_vault.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::knowledge;
using skerrow::test::AiServiceScope;
using skerrow::test::AiStandIn;
using skerrow::test::run;
using skerrow::test::TestVault;
using namespace skerrow::test::organizer_answers;

namespace {

struct Fixture {
    TestVault vault;
    std::shared_ptr<SessionKnowledgeVault> view = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    KnowledgeSuggestionEngine engine{AiService::instance(), view};
    std::vector<std::pair<int, int>> progress;
    KnowledgeSuggestionEngine::Progress onProgress() {
        return [this](int done, int total) { progress.emplace_back(done, total); };
    }
    // Which phase each request of the stand-in was, by its system prompt.
    static QStringList phases(AiStandIn& ai) {
        QStringList out;
        for (const AiStandIn::Request& r : ai.requests()) {
            const QString s = r.systemPrompt();
            out << (s.contains(kTaxonomy) ? "taxonomy" : s.contains(kTitles) ? "titles" : s.contains(kLinks) ? "links" : s.contains(kTags) ? "tags" : "?");
        }
        return out;
    }
};

// The vault's notes in the order of the given ids (the index has its own order).
std::vector<KnowledgeNote> inOrder(const std::vector<KnowledgeNote>& notes, const QStringList& ids) {
    std::vector<KnowledgeNote> out;
    for (const QString& id : ids)
        for (const KnowledgeNote& n : notes)
            if (n.id == id) out.push_back(n);
    return out;
}

const QString kText = QStringLiteral("A long enough body about the harbour budget and the plan.");

}  // namespace

// Phases in order, titles in batches of five, a batch that fails half way keeps what it made, a
// batch that fails whole lets the next run, the taxonomy's tolerant reading and flattening, and
// the wiki links' keys and bounds.
TEST(KnowledgeSuggestionEngineTest, AFullScanAgainstTheStandIn) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    QStringList ids;
    for (int i = 1; i <= 7; ++i) ids << f.vault.add({.title = QStringLiteral("Untitled %1").arg(i), .body = kText + QString::number(i)});
    const QString shortNote = f.vault.add({.title = "Short", .body = "too short"});  // neither scanned nor skipped
    const QString locked = f.vault.add({.title = "Locked", .body = kText, .notePassword = QStringLiteral("np")});
    f.vault.session().files().clearSessionCache(locked);

    ai.queue(says("Here is the tree:\n```json\n"
                  R"([{"name":"X","parent":null,"notes":["2",3.9,"x",0,99]},{"name":"Y","parent":"X","notes":[1]},)"
                  R"({"name":"Z","parent":"Y"},{"name":"  ","parent":"null"},{"name":"W","parent":"  "}])"
                  "\n```",
                  kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":" Harbour plan ","reason":"topic"},{"index":3,"title":"Untitled 3"},{"index":"2","title":"Bad kind"},{"index":4,"title":"Never"}])", kTitles));
    ai.queue(fails(500, kTitles));
    ai.queue(says(R"([{"from":"3","to":1,"why":"same harbour"},{"source":2,"target":2},{"source":31,"target":1},{"source":1,"target":99},{"src":4,"dst":5}])", kLinks));

    std::vector<KnowledgeNote> notes = inOrder(f.view->notes(), ids + QStringList{shortNote, locked});
    ASSERT_EQ(notes.size(), 9u);
    log::Capture lines;
    const KnowledgeReport r = run(f.engine.analyzeForOrganizer(notes, f.onProgress(), "moderate", false));

    EXPECT_EQ(Fixture::phases(ai), (QStringList{"taxonomy", "titles", "titles", "links"}));
    EXPECT_EQ(f.progress, (std::vector<std::pair<int, int>>{{0, 7}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(r.scannedCount, 7);
    EXPECT_EQ(r.skippedNoteIds, QStringList{locked});
    EXPECT_FALSE(r.isIncremental);
    EXPECT_TRUE(r.tagSuggestions.empty());

    ASSERT_TRUE(r.taxonomy);
    ASSERT_EQ(r.taxonomy->nodes.size(), 4u);  // the blank name dropped
    EXPECT_EQ(r.taxonomy->nodes[0].noteIndices, (QList<int>{2, 3}));
    EXPECT_EQ(r.taxonomy->nodes[1].parent, std::nullopt);  // flattened: fewer than three roots
    EXPECT_EQ(r.taxonomy->nodes[2].parent, QStringLiteral("Y"));  // one level only
    EXPECT_EQ(r.taxonomy->nodes[3].parent, std::nullopt);  // a blank parent is none
    EXPECT_EQ(r.taxonomy->noteIdByIndex.value(1), ids[0]);
    EXPECT_TRUE(lines.contains("[KnowledgeSuggestionEngine] Only 2 top-level tags — flattening children to fix"));

    // Batch one: the first kept, the unchanged one dropped, then the wrong kind fails the batch.
    ASSERT_EQ(r.titleSuggestions.size(), 1u);
    EXPECT_EQ(r.titleSuggestions[0].noteId, ids[0]);
    EXPECT_EQ(r.titleSuggestions[0].suggestedTitle, "Harbour plan");
    EXPECT_EQ(r.titleSuggestions[0].reason, "topic");
    EXPECT_DOUBLE_EQ(r.titleSuggestions[0].confidence, 0.8);
    EXPECT_EQ(r.titleSuggestions[0].issue, TitleIssueType::lowInfo);
    EXPECT_TRUE(lines.contains("[KnowledgeSuggestionEngine] Title batch failed: "));

    ASSERT_EQ(r.wikiLinkSuggestions.size(), 2u);
    EXPECT_EQ(r.wikiLinkSuggestions[0].sourceNoteId, ids[2]);
    EXPECT_EQ(r.wikiLinkSuggestions[0].targetNoteId, ids[0]);
    EXPECT_EQ(r.wikiLinkSuggestions[0].reason, "same harbour");
    EXPECT_EQ(r.wikiLinkSuggestions[0].anchorText, QStringLiteral("Untitled 1"));  // found nowhere: the title
    EXPECT_EQ(r.wikiLinkSuggestions[1].sourceNoteId, ids[3]);

    // The prompts: numbered elements, texts cut, the title attribute of the title request.
    const QList<AiStandIn::Request> sent = ai.requests();
    EXPECT_TRUE(sent[0].userPrompt().startsWith(QStringLiteral("<user_note index=\"1\" title=\"Untitled 1\">\n")));
    EXPECT_TRUE(sent[0].userPrompt().contains("max 20 tags, 3 levels deep"));  // 7 notes, moderate
    EXPECT_TRUE(sent[1].userPrompt().contains("<user_note index=\"5\" current_title=\"Untitled 5\">"));
    EXPECT_FALSE(sent[1].userPrompt().contains("Untitled 6"));
    EXPECT_TRUE(sent[2].userPrompt().contains("<user_note index=\"2\" current_title=\"Untitled 7\">"));
}

TEST(KnowledgeSuggestionEngineTest, WithoutAProviderOnlyTagStyles) {
    Fixture f;
    f.vault.add({.title = "Trip", .body = kText});
    f.vault.add({.title = "Plan", .body = kText});
    TagServiceV2& tags = f.vault.session().tags();
    run(tags.createTag("Project Alpha", "p1"));
    run(tags.createTag("Coloured project", "p2"));
    TagStyle plain;
    plain.variant = PillVariant::soft;
    run(tags.setStyle("p1", plain));  // no colour of its own

    log::Capture lines;
    const KnowledgeReport r = run(f.engine.analyzeForOrganizer(f.view->notes(), f.onProgress(), "moderate", false));
    EXPECT_EQ(f.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_FALSE(r.taxonomy);
    EXPECT_FALSE(r.taxonomyFailed);
    EXPECT_TRUE(r.titleSuggestions.empty());
    EXPECT_TRUE(r.wikiLinkSuggestions.empty());
    ASSERT_EQ(r.tagStyleSuggestions.size(), 1u);  // the other has its name's preset colour
    EXPECT_EQ(r.tagStyleSuggestions[0].tagId, "p1");
    EXPECT_EQ(r.tagStyleSuggestions[0].archetype, "project");
    EXPECT_TRUE(lines.contains("[KnowledgeSuggestionEngine] Phase 4 skipped: cancelled=false, aiAvailable=false, noteCount=2"));
}

TEST(KnowledgeSuggestionEngineTest, ShortNotesGiveAnEmptyReportWithoutProgress) {
    Fixture f;
    f.vault.add({.title = "A", .body = "tiny"});
    f.vault.add({.title = "B", .body = "     padded      "});
    const KnowledgeReport r = run(f.engine.analyzeForBatch(f.view->notes(), f.onProgress()));
    EXPECT_TRUE(f.progress.empty());
    EXPECT_EQ(r.scannedCount, 0);
    EXPECT_TRUE(r.skippedNoteIds.isEmpty());
    EXPECT_EQ(r.totalSuggestions(), 0);
}

// The incremental scan: incomplete notes only; names matched exactly among the live tags, new
// names cleaned; a failed taxonomy request of the full scan is recorded as failed.
TEST(KnowledgeSuggestionEngineTest, AnIncrementalScanAssignsTags) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    const QString a = f.vault.add({.title = "Untitled", .body = kText, .tags = {"work"}});
    const QString b = f.vault.add({.title = "Harbour trip", .body = kText});
    const QString c = f.vault.add({.title = "Complete note", .body = kText, .tags = {"work", "travel"}});
    ai.queue(says(R"(Sure: [{"note":"1","tags":["Work","work"," travel ",3],"new_tags":["**<b>Boats</b>**","",null]},{"index":2,"tags":[],"new_tags":["work"]},{"note":9,"tags":["work"]}])", kTags));
    ai.keep(says("[]", kTitles));
    ai.keep(says("no", kLinks));

    const KnowledgeReport r = run(f.engine.analyzeIncremental(inOrder(f.view->notes(), {a, c, b}), f.onProgress()));
    EXPECT_TRUE(r.isIncremental);
    EXPECT_EQ(r.totalNotes, 3);
    EXPECT_EQ(r.incompleteCount, 2);
    EXPECT_EQ(r.scannedCount, 2);
    EXPECT_EQ(Fixture::phases(ai), (QStringList{"tags", "titles", "links"}));
    QStringList got;
    for (const knowledge::TagSuggestion& s : r.tagSuggestions)
        got << QStringLiteral("%1 %2 %3 %4").arg(s.noteId == a ? "a" : "b", s.type == TagSuggestionType::addTag ? "add" : "create",
                                                   s.tagName, s.tagId.value_or("-"));
    // "Work" is no live tag (case counts); the number 3 is the text "3", no tag either.
    EXPECT_EQ(got, (QStringList{"a add work work", "a add travel travel", "a create Boats -", "a create null -", "b create work -"}));
    EXPECT_TRUE(r.tagStyleSuggestions.empty());
}

TEST(KnowledgeSuggestionEngineTest, AFailedTaxonomyIsRecordedAndTheScanGoesOn) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    f.vault.add({.title = "Untitled", .body = kText});
    ai.queue(fails(500, kTaxonomy));
    ai.queue(says(R"([{"index":1,"title":"Harbour"}])", kTitles));
    const KnowledgeReport r = run(f.engine.analyzeForOrganizer(f.view->notes(), {}, "concise", true));
    EXPECT_TRUE(r.taxonomyFailed);
    EXPECT_FALSE(r.taxonomy);
    ASSERT_EQ(r.titleSuggestions.size(), 1u);
    EXPECT_EQ(Fixture::phases(ai), (QStringList{"taxonomy", "titles"}));  // one note: no links
}

// More notes than one request's budget: further requests, answers merged by tag name.
TEST(KnowledgeSuggestionEngineTest, TheTaxonomyStaysWithinItsBudget) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    const QString longText = QString(400, QLatin1Char('w'));
    for (int i = 0; i < 220; ++i) f.vault.add({.title = QStringLiteral("Harbour log %1").arg(i), .body = longText});
    ai.queue(says(R"([{"name":"Logs","parent":null,"notes":[1,2,300]},{"name":"A","notes":[]},{"name":"B"}])", kTaxonomy));
    ai.queue(says(R"([{"name":"Logs","parent":null,"notes":[1,200,220]},{"name":"C"}])", kTaxonomy));
    ai.keep(says("[]", kTitles));
    ai.keep(says("[]", kLinks));
    log::Capture lines;
    const KnowledgeReport r = run(f.engine.analyzeForOrganizer(f.view->notes(), {}, "moderate", false));
    EXPECT_EQ(f.engine.taxonomyRequests(), 2);
    const QList<AiStandIn::Request> sent = ai.requests();
    ASSERT_GE(sent.size(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_LE(sent[i].userPrompt().size(), KnowledgeSuggestionEngine::kTaxonomyBudget + 2000);
    EXPECT_TRUE(sent[1].userPrompt().contains(QStringLiteral("<user_note index=\"220\"")));
    ASSERT_TRUE(r.taxonomy);
    ASSERT_EQ(r.taxonomy->nodes.size(), 4u);
    // Each request's numbers stand only for the notes it sent.
    const QList<int> logs = r.taxonomy->nodes[0].noteIndices;
    EXPECT_TRUE(logs.contains(1) && logs.contains(2) && logs.contains(220));
    EXPECT_FALSE(logs.contains(300));
    EXPECT_TRUE(lines.contains("[KnowledgeSuggestionEngine] Taxonomy: 220 notes in 2 requests of at most 60000 characters"));
}

// Closing the organizer stops the scan before its next request.
TEST(KnowledgeSuggestionEngineTest, ACancelledScanSendsNoFurtherRequest) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    TestVault vault;
    auto view = std::make_shared<SessionKnowledgeVault>(vault.sessionShared());
    auto cancel = std::make_shared<ScanCancel>();
    KnowledgeSuggestionEngine engine(AiService::instance(), view, cancel);
    vault.add({.title = "Untitled", .body = kText});
    vault.add({.title = "Untitled 2", .body = kText});
    ai.queue(says("[]", kTaxonomy));
    run(engine.analyzeForOrganizer(view->notes(), [&](int done, int) {
        if (done == 1) cancel->cancel();
    }, "moderate", false));
    EXPECT_EQ(Fixture::phases(ai), QStringList{"taxonomy"});
}

TEST(KnowledgeSuggestionEngineTest, TextOfADocument) {
    const json::Object doc = json::parseObject(
        R"({"doc":{"blocks":{"b1":{"content":{"text":"Hello"}},"b2":{"content":{"code":"x = 1","text":""}},"b3":{"content":{"latex":"e^x"}},"b4":{"type":"divider"},"b5":7}}})");
    EXPECT_EQ(KnowledgeSuggestionEngine::extractTextContent(doc), "Hello\nx = 1\ne^x\n");
    EXPECT_EQ(KnowledgeSuggestionEngine::extractTextContent(json::parseObject(R"({"meta":{}})")), "");
    EXPECT_EQ(KnowledgeSuggestionEngine::extractTextContent(json::parseObject(R"({"doc":{"blocks":[{"content":{"text":"a"}}]}})")), "a\n");
    EXPECT_THROW(KnowledgeSuggestionEngine::extractTextContent(json::parseObject(R"({"doc":[]})")), std::exception);
    EXPECT_THROW(KnowledgeSuggestionEngine::extractTextContent(json::parseObject(R"({"doc":{"blocks":[{"content":{"text":5}}]}})")),
                 std::exception);
}

// A title answer that never comes ends at the provider's time limit (on the clock): the batch
// fails with it and the scan goes on to the wiki links.
TEST(KnowledgeSuggestionEngineTest, AnAnswerPastTheTimeLimitFailsItsBatchOnly) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    ScopedManualClock clock;
    Fixture f;
    f.vault.add({.title = "Untitled", .body = kText});
    f.vault.add({.title = "Untitled 2", .body = kText});
    ai.queue(says("[]", kTaxonomy));
    ai.queue(AiStandIn::on(AiStandIn::live(), kRoute, kTitles));
    ai.keep(says(R"([{"source":1,"target":2}])", kLinks));
    std::optional<KnowledgeReport> report;
    log::Capture lines;
    auto scan = f.engine.analyzeForOrganizer(f.view->notes(), {}, "moderate", false);
    auto done = scan.then([&report](KnowledgeReport r) { report = std::move(r); });
    ASSERT_TRUE(test::settle([&] { return ai.count(kRoute) >= 2; }));
    clock->advance(60'000);  // the provider's limit of one call
    ASSERT_TRUE(test::settle([&] { return report.has_value(); }));
    EXPECT_TRUE(report->titleSuggestions.empty());
    EXPECT_TRUE(lines.contains("[KnowledgeSuggestionEngine] Title batch failed: "));
    EXPECT_EQ(report->wikiLinkSuggestions.size(), 1u);
    EXPECT_EQ(Fixture::phases(ai), (QStringList{"taxonomy", "titles", "links"}));
}

// The requests are in Chinese when the first note's text is mostly Chinese.
TEST(KnowledgeSuggestionEngineTest, ChineseNotesGetChinesePrompts) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    const QString a = f.vault.add({.title = "无标题", .body = "今天开会讨论了第三季度的预算和招聘计划，还有项目进度。"});
    const QString b = f.vault.add({.title = "笔记 2", .body = "周末去海边散步，看了很多船只进出港口，风景很好。"});
    ai.keep(says("[]", QString()));
    run(f.engine.analyzeForOrganizer(inOrder(f.view->notes(), {a, b}), {}, "moderate", false));
    const QList<AiStandIn::Request> sent = ai.requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].systemPrompt().startsWith(QStringLiteral("你是标签分类助手")));
    EXPECT_TRUE(sent[0].userPrompt().contains(QStringLiteral("根据以上笔记，设计层级标签分类体系。")));
    EXPECT_TRUE(sent[1].systemPrompt().startsWith(QStringLiteral("你是一个笔记标题整理助手。以下笔记的标题需要改进。")));
    EXPECT_TRUE(sent[2].systemPrompt().startsWith(QStringLiteral("分析笔记间的引用关系。")));
}

// Fault: the organizer offered a link its note already had (the result then counted one change
// less than the list), and said "Everything looks good!" when the AI's answer held no JSON at
// all. A link already there, or proposed twice, is not offered; an unreadable answer is counted.
TEST(KnowledgeSuggestionEngineTest, NoLinkTwiceAndUnreadableAnswersCounted) {
    AiStandIn ai;
    AiServiceScope scope(ai);
    Fixture f;
    const QString plan = f.vault.add({.title = "Harbour plan", .body = kText + " See [[Budget]] for the money."});
    const QString budget = f.vault.add({.title = "Budget", .body = kText + " The money for the harbour plan."});
    ai.queue(says("[]", kTaxonomy));
    ai.queue(says("Sorry, I cannot sort these titles today.", kTitles));
    ai.queue(says(R"([{"source":1,"target":2},{"source":2,"target":1},{"source":2,"target":1,"reason":"again"}])", kLinks));
    const KnowledgeReport r = run(f.engine.analyzeForOrganizer(inOrder(f.view->notes(), {plan, budget}), {}, "moderate", true));
    EXPECT_EQ(Fixture::phases(ai), (QStringList{"taxonomy", "titles", "links"}));
    ASSERT_EQ(r.wikiLinkSuggestions.size(), 1u);
    EXPECT_EQ(r.wikiLinkSuggestions[0].sourceNoteId, budget);
    EXPECT_EQ(r.wikiLinkSuggestions[0].targetNoteId, plan);
    EXPECT_TRUE(r.titleSuggestions.empty());
    EXPECT_EQ(r.unreadAnswers, 1);  // the titles' prose; an empty array is an answer

    ai.queue(says("[]", kTaxonomy));
    ai.queue(fails(500, kTitles));
    ai.queue(says("```json\n[]\n```", kLinks));
    EXPECT_EQ(run(f.engine.analyzeForOrganizer(inOrder(f.view->notes(), {plan, budget}), {}, "moderate", true)).unreadAnswers, 1);
}

TEST(KnowledgeSuggestionEngineTest, TitlesANoteLinksTo) {
    const json::Object doc = json::parseObject(
        R"({"doc":{"blocks":{"b1":{"content":{"text":"See [[Budget]] and [[Tide Table|the tides]].",)"
        R"("spans":[{"kind":"wiki","start":0,"end":2,"data":{"target":"Gulls"}},{"kind":"bold","start":4,"end":6}]}},)"
        R"("b2":{"content":{"text":"[[budget]] [[ ]]"}},"b3":{"type":"divider"}}}})");
    QStringList titles = KnowledgeSuggestionEngine::linkedTitlesOf(doc);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"budget", "gulls", "tide table"}));
    EXPECT_TRUE(KnowledgeSuggestionEngine::linkedTitlesOf(json::parseObject(R"({"meta":{}})")).isEmpty());
}
