#include "core/ai/topics/ai_topic_service.h"

#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/ai/topics/topic_activity.h"
#include "core/ai/topics/topic_insight_service.h"
#include "ai_standin.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::topics;
using test::run;

namespace {

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title, NoteKind kind = NoteKind::note,
                                QStringList tags = {}, qint64 updatedMs = 1'000) {
    NoteMeta meta(title, false, kind, updatedMs, std::move(tags));
    meta.updatedMs = updatedMs;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"), std::move(meta),
                                       QStringLiteral("body of ") + title, updatedMs);
}

// The chat provider on the AI stand-in, for the test's lifetime.
struct ProviderGuard {
    explicit ProviderGuard(const QString& base) {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({base, QStringLiteral("sk-x"), QStringLiteral("m"), 0.2, 100}));
    }
    ~ProviderGuard() { AiService::instance().setChatProvider(nullptr); }
};

// An answer classifying every note of the prompt as the role.
QString answerAll(const QString& prompt, const QString& role) {
    const int n = int(prompt.count(QStringLiteral("--- Note ")));
    QStringList items;
    for (int i = 0; i < n; ++i) items << QStringLiteral(R"({"role":"%1","confidence":0.9,"reason":"r"})").arg(role);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

}  // namespace

TEST(AiTopicService, RulesFollowKindThenKeywordsInTitleAndTags) {
    AiTopicService s;
    struct Case {
        NoteKind kind;
        QString title;
        QStringList tags;
        TopicRole role;
        double confidence;
        QString reason;
    };
    const std::vector<Case> cases{
        {NoteKind::meeting, "Standup", {}, TopicRole::project, 0.6, "用户设定为会议"},
        {NoteKind::task, "My blog", {}, TopicRole::task, 0.7, "用户设定为任务"},
        {NoteKind::journal, "x", {}, TopicRole::diary, 0.7, "用户设定为日志"},
        {NoteKind::note, "Weekly plan", {}, TopicRole::project, 0.4, "关键词匹配"},
        {NoteKind::note, "My blog", {}, TopicRole::diary, 0.4, "关键词匹配"},
        {NoteKind::note, "Books", {"Reading Notes"}, TopicRole::reference, 0.4, "关键词匹配"},
        {NoteKind::note, "买菜待办", {}, TopicRole::task, 0.4, "关键词匹配"},
        {NoteKind::note, "Holiday", {"misc"}, TopicRole::other, 0.3, "未匹配任何特征"},
    };
    for (const Case& c : cases) {
        const TopicClassification got = s.classify(*note("n1", c.title, c.kind, c.tags));
        EXPECT_EQ(got.role, c.role) << c.title.toStdString();
        EXPECT_DOUBLE_EQ(got.confidence, c.confidence) << c.title.toStdString();
        EXPECT_EQ(got.reason, c.reason) << c.title.toStdString();
        EXPECT_EQ(got.source, TopicClassificationSource::rule);
    }
}

TEST(AiTopicService, OverrideWinsOverCacheAndNoteMapWinsOverBoth) {
    ScopedManualClock clock(5'000);
    AiTopicService s;
    auto n = note("abc", "Weekly plan");
    const auto [c, primary] = s.setUserOverride(QStringLiteral("abc"), TopicRole::idea);
    EXPECT_EQ(s.changeCount(), 1);
    EXPECT_EQ(json::write(primary), QStringLiteral(R"({"role":"idea","override":true,"confirmed_at":5000})"));
    EXPECT_EQ(s.classify(*n).role, TopicRole::idea);
    EXPECT_EQ(s.classify(*n).source, TopicClassificationSource::user);
    EXPECT_DOUBLE_EQ(s.classify(*n).confidence, 1.0);
    // The note's own map (a choice made on another computer) comes first.
    n->meta.aiTopic = json::parseObject(R"({"role":"diary","override":true,"confirmed_at":1})");
    EXPECT_EQ(s.classify(*n).role, TopicRole::diary);
    // A map without "override" is no choice.
    n->meta.aiTopic = json::parseObject(R"({"role":"task"})");
    EXPECT_EQ(s.classify(*n).role, TopicRole::idea);
}

TEST(AiTopicService, ParsesFencedArraysClampsAndRescuesLoneObjects) {
    std::vector<std::shared_ptr<NoteEntry>> chunk{note("aaaaaaaa1", "a"), note("bbbbbbbb2", "b"), note("cccccccc3", "c")};
    const QString longReason(80, QLatin1Char('x'));
    auto got = AiTopicService::parseBatchResponse(
        QStringLiteral("Sure:\n```json\n[{\"role\":\"task\",\"confidence\":1.7,\"reason\":\"%1\"}, 3, {\"role\":\"bogus\"}]\n```")
            .arg(longReason),
        chunk, QStringLiteral("m"), 9);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].noteId, QStringLiteral("aaaaaaaa1"));
    EXPECT_DOUBLE_EQ(got[0].confidence, 1.0);
    EXPECT_EQ(got[0].reason.size(), 50);
    EXPECT_EQ(got[1].noteId, QStringLiteral("cccccccc3"));  // the number kept its place
    EXPECT_EQ(got[1].role, TopicRole::other);
    EXPECT_DOUBLE_EQ(got[1].confidence, 0.5);
    got = AiTopicService::parseBatchResponse(QStringLiteral("Note 2 bbbbbbbb: {\"role\": \"idea\", \"confidence\": 0.8}\nnothing else"),
                                             chunk, std::nullopt, 9);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].noteId, QStringLiteral("bbbbbbbb2"));
    EXPECT_EQ(got[0].role, TopicRole::idea);
}

TEST(AiTopicService, CacheBlobRoundTripsAndAnUnreadableBlobIsNeverWrittenOver) {
    QByteArray stored;
    int writes = 0;
    AiTopicService::Hooks h;
    h.readBlob = [&]() -> std::optional<QByteArray> {
        if (stored.isEmpty()) return std::nullopt;
        return stored;
    };
    h.blobPresent = [&] { return !stored.isEmpty(); };
    h.writeBlob = [&](QByteArray bytes) -> QCoro::Task<void> {
        ++writes;
        stored = bytes;
        co_return;
    };
    {
        AiTopicService s(h);
        s.load();
        s.setUserOverride(QStringLiteral("n1"), TopicRole::reference);
        run(s.settle());
    }
    ASSERT_EQ(writes, 1);
    const json::Object root = json::parseObject(QString::fromUtf8(stored));
    EXPECT_EQ(json::getString(root, "schema"), QStringLiteral("ai_topic_cache_v1"));
    {
        AiTopicService s(h);
        s.load();
        EXPECT_FALSE(s.cacheSetAside());
        ASSERT_EQ(s.cache().count(QStringLiteral("n1")), 1u);
        EXPECT_EQ(s.classify(*note("n1", "Holiday")).role, TopicRole::reference);
    }
    for (const QByteArray& bad : {QByteArray(R"({"schema":"other","entries":{}})"), QByteArray("{not json")}) {
        stored = bad;
        AiTopicService s(h);
        s.load();
        EXPECT_TRUE(s.cacheSetAside());
        s.setUserOverride(QStringLiteral("n2"), TopicRole::task);
        run(s.saveCache());
        EXPECT_EQ(stored, bad);  // kept as it was
    }
    // A blob that is there but does not open (no bytes) is kept too.
    h.readBlob = []() -> std::optional<QByteArray> { return std::nullopt; };
    h.blobPresent = [] { return true; };
    AiTopicService s(h);
    s.load();
    EXPECT_TRUE(s.cacheSetAside());
}

TEST(AiTopicService, BatchSendsChunksOfFiveApartOnTheClockSkipsAFailureAndLocked) {
    ScopedManualClock clock(100'000);
    test::AiStandIn server;
    ProviderGuard provider(server.v1());
    // Every chunk holds five notes; the second chunk's call fails.
    const QJsonObject five = test::AiStandIn::pieces({answerAll(QStringLiteral("--- Note ").repeated(5), QStringLiteral("idea"))});
    server.queue(five);
    server.queue(test::AiStandIn::answer(500, "{\"error\":{\"message\":\"boom\"}}"));
    server.keep(five);
    int writes = 0;
    AiTopicService::Hooks h;
    h.writeBlob = [&](QByteArray) -> QCoro::Task<void> {
        ++writes;
        co_return;
    };
    AiTopicService s(h);
    std::vector<std::shared_ptr<NoteEntry>> notes;
    for (int i = 0; i < 60; ++i) notes.push_back(note(QStringLiteral("note%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("T%1").arg(i), NoteKind::note, {}, 1'000 + i));
    notes[59]->meta.hasNp = true;  // the newest is locked
    for (int i = 0; i < 60; i += 2) notes[std::size_t(i)]->masked = true;  // list entries: bodies not loaded
    s.setUserOverride(QStringLiteral("note58"), TopicRole::task);
    const int before = s.changeCount();
    auto task = s.classifyBatch(notes, {QStringLiteral("note00")});
    ASSERT_TRUE(test::settle([&] { return s.changeCount() == before + 1; }));
    EXPECT_TRUE(server.requests()[0].userPrompt().contains(QStringLiteral("(id: note00)")));  // preferred first
    EXPECT_TRUE(server.requests()[0].userPrompt().contains(QStringLiteral("(id: note57)")));  // then newest
    EXPECT_EQ(server.requests()[0].json().value("temperature").toDouble(), 0.2);
    test::drain();
    EXPECT_EQ(server.count(), 1);  // the pause waits for the clock
    for (int chunk = 2; chunk <= 10; ++chunk) {
        // The clock also holds each call's time limit, so step it in pauses until the next chunk goes
        // (well inside that limit).
        ASSERT_TRUE(test::advanceUntil(*clock, [&] { return server.count() == chunk; }, AiTopicService::kChunkPauseMs,
                                       50 * AiTopicService::kChunkPauseMs));
    }
    ASSERT_TRUE(test::settle([&] { return !s.batchRunning(); }));
    EXPECT_EQ(server.count(), 10);  // 50 at most, five at a time
    EXPECT_EQ(s.changeCount(), before + 9);  // the failing chunk stored nothing
    EXPECT_EQ(writes, 1 + 9);
    for (const test::AiStandIn::Request& r : server.requests()) {
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("note59"))) << "a locked note was sent";
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("(id: note58)")));
        EXPECT_FALSE(r.userPrompt().contains(QStringLiteral("body of")));
    }
    EXPECT_EQ(s.classify(*notes[59]).source, TopicClassificationSource::rule);
    EXPECT_EQ(s.classify(*notes[58]).role, TopicRole::task);
    EXPECT_EQ(s.classify(*notes[0]).source, TopicClassificationSource::ai);
}

TEST(AiTopicService, NothingWithoutAProvider) {
    AiTopicService s;
    run(s.classifyBatch({note("a", "a")}, {}));
    EXPECT_EQ(s.changeCount(), 0);
}

TEST(TopicInsightService, RequestsCarryRolesAndTitlesButNothingOfLockedNotes) {
    test::AiStandIn server;
    ProviderGuard provider(server.v1());
    setPlatformChineseForTests(false);
    server.keep(test::AiStandIn::pieces({QStringLiteral("  An overview.  ")}));
    auto open = note("open1", "Open plan");
    auto locked = note("lock1", "Secret plan");
    locked->meta.hasNp = true;
    std::vector<NoteDigest> digests{NoteDigest::of(*open, TopicRole::project), NoteDigest::of(*locked, TopicRole::task)};
    const TopicInsight insight = run(TopicInsightService::instance().generateInsight(digests, QStringLiteral("work")));
    EXPECT_EQ(insight.text, QStringLiteral("An overview."));
    EXPECT_EQ(TopicInsightService::instance().insightFor(QStringLiteral("work"))->text, QStringLiteral("An overview."));
    ASSERT_EQ(server.count(), 1);
    const QString prompt = server.requests()[0].userPrompt();
    EXPECT_EQ(prompt, QStringLiteral("Topic: work\nNote count: 1\n\n- [project] Open plan\n  body of Open plan"));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Secret"))) << prompt.toStdString();
    EXPECT_EQ(server.requests()[0].systemPrompt(), TopicInsightService::insightSystemPrompt(false));
    EXPECT_TRUE(server.requests()[0].systemPrompt().startsWith(QStringLiteral("You are a topic analysis assistant.")));
    EXPECT_EQ(server.requests()[0].json().value("temperature").toDouble(), 0.4);

    const QString summary = run(TopicInsightService::instance().phaseSummary(QStringLiteral("This Week"), digests, QStringLiteral("work")));
    EXPECT_EQ(summary, QStringLiteral("An overview."));
    ASSERT_EQ(server.count(), 2);
    EXPECT_EQ(server.requests()[1].userPrompt(), QStringLiteral("Topic \"work\" notes in This Week:\n- [project] Open plan"));
    EXPECT_EQ(server.requests()[1].systemPrompt(),
              QStringLiteral("Summarize this phase in one sentence (max 40 words). Output only the summary. ALWAYS respond in English."));
    EXPECT_EQ(server.requests()[1].json().value("temperature").toDouble(), 0.3);
    // Only locked notes: nothing to summarise, nothing sent.
    EXPECT_EQ(run(TopicInsightService::instance().phaseSummary(QStringLiteral("x"), {digests[1]}, QStringLiteral("work"))), QString());
    EXPECT_EQ(server.count(), 2);
    setPlatformChineseForTests(std::nullopt);
}

// The platform in Chinese: both prompts in Chinese; the insight lists the 20 newest of 35 but
// states all 35.
TEST(TopicInsightService, ChinesePromptsAndTheTwentyNewest) {
    setPlatformChineseForTests(true);
    std::vector<NoteDigest> digests;
    for (int i = 0; i < 35; ++i) {
        NoteDigest d;
        d.title = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        d.role = TopicRole::idea;
        d.updatedMs = i * 1000;
        digests.push_back(d);
    }
    const QString insight = TopicInsightService::insightPrompt(digests, QStringLiteral("工作"), true);
    EXPECT_TRUE(insight.startsWith(QStringLiteral("主题名称: 工作\n笔记数量: 35\n\n- [idea] n34\n- [idea] n33\n"))) << insight.toStdString();
    EXPECT_TRUE(insight.endsWith(QStringLiteral("- [idea] n15")));
    EXPECT_FALSE(insight.contains(QStringLiteral("n14")));
    EXPECT_TRUE(TopicInsightService::insightSystemPrompt(true).startsWith(QStringLiteral("你是主题分析助手。")));
    EXPECT_TRUE(TopicInsightService::insightSystemPrompt(true).endsWith(QStringLiteral("5. 不超过200字。")));
    EXPECT_EQ(TopicInsightService::summaryPrompt(QStringLiteral("本周"), {digests[0]}, QStringLiteral("工作"), true),
              QStringLiteral("主题「工作」在 本周 的笔记：\n- [idea] n00"));
    EXPECT_EQ(TopicInsightService::summarySystemPrompt(true), QStringLiteral("用一句话总结这个阶段的重点和进展，不超过40字。只输出总结。必须使用中文回复。"));
    setPlatformChineseForTests(std::nullopt);
}

namespace {

// A rolling seven days: strictly after now − 604,800 s; a note without a creation time counts
// by its change.
TEST(TopicActivity, CountsStrictlyAfterTheSevenDayCut) {
    const qint64 now = 1'800'000'000'000;
    const qint64 day = 86'400'000;
    auto oldButEdited = note("a", "a", NoteKind::note, {}, now);
    oldButEdited->meta.createdMs = now - 8 * day;
    auto atTheCut = note("b", "b", NoteKind::note, {}, now - kActivityWindowMs);
    atTheCut->meta.createdMs = now - kActivityWindowMs;
    auto justInside = note("c", "c", NoteKind::note, {}, now - kActivityWindowMs + 1);
    justInside->meta.createdMs.reset();
    const TopicActivity a = computeActivity({oldButEdited, atTheCut, justInside, nullptr}, now);
    EXPECT_EQ(a.updated, 2);
    EXPECT_EQ(a.created, 1);  // only the one without a creation time, by its change
    EXPECT_EQ(a.total, 3);
}

}  // namespace
