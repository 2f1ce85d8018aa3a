#include "core/tags/tag_service_v2.h"
#include "tag_service_test_access.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagService : public test::TagServiceFixture {};

// A recommendation provider answering from a fixed list.
class FixedProvider : public TagRecommendationProvider {
public:
    FixedProvider(QString id, QList<TagRecommendation> answer, bool fail = false)
        : id_(std::move(id)), answer_(std::move(answer)), fail_(fail) {}
    QString providerId() const override { return id_; }
    QCoro::Task<QList<TagRecommendation>> suggest(QString, QStringList, QString) override {
        if (fail_) throw StateError(QStringLiteral("offline"));
        co_return QList<TagRecommendation>(answer_);
    }

private:
    QString id_;
    QList<TagRecommendation> answer_;
    bool fail_;
};

// A provider whose answer comes when the test says so.
class WaitingProvider : public TagRecommendationProvider {
public:
    QString providerId() const override { return QStringLiteral("rule"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString, QStringList, QString) override {
        co_await answer;
        TagRecommendation r;
        r.tagId = QStringLiteral("late");
        r.confidence = 0.9;
        r.source = QStringLiteral("rule");
        co_return QList<TagRecommendation>{r};
    }
    Completion<void> answer;
};

TagRecommendation rec(const char* id, double confidence, const char* source) {
    TagRecommendation r;
    r.tagId = s(id);
    r.confidence = confidence;
    r.source = s(source);
    return r;
}

}  // namespace

TEST_F(TagService, ChangesSaveThenAnnounceAndDocumentsRoundTrip) {
    ScopedManualClock clock(5'000);
    load();
    const TagNode work = run(service().createTag(s("Work"), s("work")));
    EXPECT_EQ(work.createdAt, 5'000);
    run(service().createTag(s("Meeting"), s("meeting"), {s("work")}));
    run(service().renameTag(s("meeting"), s("Meetings")));
    run(service().updateTagAliases(s("meeting"), {s("mtg")}));
    run(service().updateTagDescription(s("meeting"), s("calls")));
    run(service().setStyle(s("work"), TagStyle::semanticStyle(SemanticColor::work)));
    run(service().removeParent(s("work"), s("nobody")));  // saves and announces all the same
    settle();
    const QList<TagUpdateEvent> expected = {
        TagUpdateEvent::tagCreated(s("work")),    TagUpdateEvent::tagCreated(s("meeting")),
        TagUpdateEvent::tagUpdated(s("meeting")), TagUpdateEvent::tagUpdated(s("meeting")),
        TagUpdateEvent::tagUpdated(s("meeting")), TagUpdateEvent::styleUpdated(s("work")),
        TagUpdateEvent::tagUpdated(s("work"))};
    EXPECT_EQ(events, expected);

    EXPECT_EQ(doc(s("tag_graph_v2")),
              QByteArray(R"({"version":3,"tags":{"work":{"tag_id":"work","name":"Work","created_at":5000},)"
                         R"("meeting":{"tag_id":"meeting","name":"Meetings","parents":["work"],"created_at":5000,)"
                         R"("aliases":["mtg"],"description":"calls"}},"inference_version":1})"));
    EXPECT_EQ(doc(s("tag_styles_v2")), QByteArray(R"({"work":{"semantic":"work","variant":"soft"}})"));

    // Another vault, then back: everything comes from the files.
    test::TempDir other;
    run(service().loadForVault(other.path()));
    EXPECT_TRUE(service().allTags().isEmpty());
    EXPECT_TRUE(service().tagStyles().isEmpty());
    load();
    ASSERT_TRUE(service().getTag(s("meeting")));
    EXPECT_EQ(service().getTag(s("meeting"))->aliases, QStringList{s("mtg")});
    EXPECT_EQ(service().getStyle(s("work")), TagStyle::semanticStyle(SemanticColor::work));
    EXPECT_EQ(service().getParents(s("meeting")), QStringList{s("work")});
}

TEST_F(TagService, RefusedChangesRaiseAndLeaveFilesAndEventsAlone) {
    load();
    run(service().createTag(s("A"), s("a")));
    run(service().createTag(s("B"), s("b"), {s("a")}));
    settle();
    events.clear();
    const QByteArray before = doc(s("tag_graph_v2"));
    try {
        run(service().createTag(s("C"), s("c"), {s("ghost")}));
        FAIL();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), s("Parent tag not found: ghost"));
    }
    try {
        run(service().createTag(s("A"), s("a"), {s("b")}));  // a under b under a
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), s("Creating tag would cause cycle: [a, b, a]"));
    }
    EXPECT_TRUE(service().getTag(s("a"))->parents.isEmpty());
    EXPECT_THROW(run(service().renameTag(s("ghost"), s("x"))), ArgumentError);
    try {
        run(service().addParent(s("a"), s("b")));
        FAIL();
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cycle detected: a \u2192 b \u2192 a"));
    }
    run(service().updateTagDescription(s("ghost"), s("x")));  // no tag: nothing at all
    settle();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(doc(s("tag_graph_v2")), before);
}

TEST_F(TagService, DeleteRestoreAndTheRecycleBin) {
    load();
    run(service().createTag(s("Old"), s("old")));
    run(service().setStyle(s("old"), TagStyle::semanticStyle(SemanticColor::danger)));
    int calls = 0;
    int failed = 1;
    service().onRemoveTagFromNotes = [&](QString) -> QCoro::Task<TagRemovalResult> {
        ++calls;
        co_return TagRemovalResult{2, failed};
    };
    EXPECT_FALSE(run(service().deleteTag(s("old"))));
    EXPECT_TRUE(service().getTag(s("old"))->isLive());
    EXPECT_TRUE(run(service().deleteTag(s("old"), true)));
    EXPECT_FALSE(service().getTag(s("old"))->isLive());
    EXPECT_EQ(calls, 2);
    run(service().restoreTag(s("old")));
    failed = 0;
    EXPECT_TRUE(run(service().deleteTag(s("old"))));
    run(service().permanentlyDeleteTag(s("old")));
    EXPECT_FALSE(service().getTag(s("old")));
    EXPECT_FALSE(service().tagStyles().contains(s("old")));

    // createTag over a soft-deleted id revives it as a new live tag.
    run(service().createTag(s("Z"), s("z")));
    service().onRemoveTagFromNotes = nullptr;
    EXPECT_TRUE(run(service().deleteTag(s("z"))));
    run(service().createTag(s("Z2"), s("z")));
    EXPECT_TRUE(service().getTag(s("z"))->isLive());
    run(service().deleteTag(s("z")));
    run(service().emptyRecycleBin());
    EXPECT_TRUE(service().getDeletedTags().isEmpty());
    settle();
    const QList<TagUpdateType> types = [&] {
        QList<TagUpdateType> t;
        for (const auto& e : events) t.push_back(e.type);
        return t;
    }();
    using T = TagUpdateType;
    EXPECT_EQ(types, (QList<T>{T::tagCreated, T::styleUpdated, T::tagDeleted, T::tagCreated, T::tagDeleted,
                               T::tagDeleted, T::tagCreated, T::tagDeleted, T::tagCreated, T::tagDeleted,
                               T::tagDeleted}));
}

TEST_F(TagService, ResolvingNamesCreatesOnlyWhenNeeded) {
    load();
    run(service().createTag(s("work"), s("w1")));
    EXPECT_EQ(service().ensureTagSync(s("Work")), s("Work"));
    EXPECT_EQ(service().resolveOrCreateTagId(s("WORK")), s("w1"));
    // A renamed tag keeps its id: the old name still points at it, nothing is replaced.
    run(service().createTag(s("draft"), s("draft"), {s("w1")}));
    run(service().renameTag(s("draft"), s("Drafts")));
    EXPECT_EQ(service().ensureTagSync(s("draft")), s("draft"));
    EXPECT_EQ(service().getTag(s("draft"))->parents, QStringList{s("w1")});
    settle();
    EXPECT_TRUE(doc(s("tag_graph_v2")).contains(R"("Work":{"tag_id":"Work","name":"Work")"));
}

TEST_F(TagService, BatchModeCollectsGraphAndStyleSaves) {
    load();
    service().beginBatch();
    run(service().setStyle(s("x"), TagStyle()));
    run(service().createTag(s("X"), s("x")));
    settle();
    EXPECT_FALSE(exists(s("tag_graph_v2.json")));
    EXPECT_FALSE(exists(s("tag_styles_v2.json")));
    service().recordTagUsage(s("x"));  // other documents are not deferred
    settle();
    EXPECT_TRUE(exists(s("tag_usage.json")));
    run(service().endBatch());
    EXPECT_TRUE(exists(s("tag_graph_v2.json")));
    EXPECT_TRUE(exists(s("tag_styles_v2.json")));
    QFile::remove(vault.file(s("tag_graph_v2.json")));
    service().beginBatch();
    run(service().endBatch());  // nothing owed
    EXPECT_FALSE(exists(s("tag_graph_v2.json")));
}

TEST_F(TagService, BeforeAnyVaultChangesWorkAndNothingIsWritten) {
    log::Capture capture;
    run(service().createTag(s("A"), s("a")));
    settle();
    EXPECT_EQ(events, QList<TagUpdateEvent>{TagUpdateEvent::tagCreated(s("a"))});
    EXPECT_TRUE(capture.contains(s("[TagServiceV2] _save: no persister set!")));
    EXPECT_FALSE(service().isLoaded());
}

TEST_F(TagService, LegacyStylesAreReadWhenThereAreNoStylesAndNeverWritten) {
    const QByteArray legacy = R"({"a":{"color":"#112233"},"b":{"filled":false}})";
    test::writeFile(vault.file(s("tag_styles.json")), legacy);
    test::writeFile(vault.file(s("tag_graph_v2.json")), R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"}}})");
    load();
    EXPECT_TRUE(service().isLoaded());
    EXPECT_EQ(*service().getStyle(s("a")).colorHex, s("#112233"));
    EXPECT_EQ(service().getStyle(s("b")).variant, PillVariant::outlined);
    ASSERT_TRUE(service().getTag(s("b")));
    EXPECT_EQ(service().getTag(s("b"))->name, s("b"));
    settle();
    EXPECT_EQ(doc(s("tag_styles")), legacy);
    EXPECT_EQ(doc(s("tag_styles_v2")),
              QByteArray(R"({"a":{"color_hex":"#112233","variant":"filled"},"b":{"color_hex":"#9E9E9E","variant":"outlined"}})"));
    // With styles of its own the vault no longer consults the legacy file.
    run(service().setStyle(s("a"), TagStyle()));
    load();
    EXPECT_FALSE(service().getStyle(s("a")).colorHex);
}

TEST_F(TagService, UsageCountsAndRecentTags) {
    load();
    service().recordTagUsage(QString());
    for (int i = 0; i < 51; ++i) service().recordTagUsage(QStringLiteral("t%1").arg(i));
    service().recordTagUsage(s("t10"));
    service().recordTagUsage(s("t10"));
    EXPECT_EQ(service().getRecentTags(100).size(), 50);
    EXPECT_EQ(service().getRecentTags(2), (QStringList{s("t10"), s("t50")}));
    EXPECT_FALSE(service().getRecentTags(100).contains(s("t0")));
    EXPECT_EQ(service().getHotTags(1), QStringList{s("t10")});
    EXPECT_EQ(service().getTagUsageCount(s("t10")), 3);
    settle();
    load();
    EXPECT_EQ(service().getTagUsageCount(s("t10")), 3);
    EXPECT_EQ(service().getRecentTags(1), QStringList{s("t10")});
}

TEST_F(TagService, SuggestionCooldownOfSevenDays) {
    ScopedManualClock clock(1'000'000'000'000);
    load();
    TagSuggestion sug;
    sug.tagId = s("idea");
    sug.confidence = 0.6;
    const QString note = s("n1");
    service().rejectSuggestion(note, s("idea"));  // nothing stored: no rejection recorded
    EXPECT_FALSE(service().suggestionStore().rejectedAt(note, s("idea")));
    service().processSuggestion(note, sug);
    sug.confidence = 0.9;
    service().processSuggestion(note, sug);  // still proposed: only the confidence changes
    ASSERT_EQ(service().getPendingSuggestions(note).size(), 1);
    EXPECT_DOUBLE_EQ(service().getPendingSuggestions(note)[0].confidence, 0.9);

    service().rejectSuggestion(note, s("idea"));
    EXPECT_TRUE(service().getPendingSuggestions(note).isEmpty());
    clock->advance(6 * 86'400'000LL);
    service().processSuggestion(note, sug);
    EXPECT_TRUE(service().getPendingSuggestions(note).isEmpty());
    clock->advance(86'400'000LL);
    service().processSuggestion(note, sug);
    ASSERT_EQ(service().getPendingSuggestions(note).size(), 1);
    const auto all = service().suggestionStore().all(note);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].state, TagSuggestionState::superseded);
    EXPECT_EQ(all[0].supersededBy, s("idea"));
    // Exactly a week old: past the cooldown but not yet cleaned; a millisecond later it goes.
    EXPECT_TRUE(service().suggestionStore().rejectedAt(note, s("idea")));
    clock->advance(1);
    service().processSuggestion(note, sug);
    EXPECT_FALSE(service().suggestionStore().rejectedAt(note, s("idea")));
    settle();
    EXPECT_TRUE(events.contains(TagUpdateEvent::suggestionDismissed(s("idea"))));
    load();
    EXPECT_EQ(service().suggestionStore().all(note).size(), 2);
}

TEST_F(TagService, RejectionsOlderThanAWeekGoAtLoad) {
    ScopedManualClock clock(1'000'000'000'000);
    const qint64 week = 604'800'000;
    test::writeFile(vault.file(s("tag_suggestions.json")),
                    QStringLiteral(R"({"suggestions":{},"rejections":{"n":{"old":%1,"edge":%2}}})")
                        .arg(1'000'000'000'000 - week - 1)
                        .arg(1'000'000'000'000 - week + 1)
                        .toUtf8());
    load();
    EXPECT_FALSE(service().suggestionStore().rejectedAt(s("n"), s("old")));
    EXPECT_TRUE(service().suggestionStore().rejectedAt(s("n"), s("edge")));
}

TEST_F(TagService, RecommendationsInterleaveTwoRulesWithOneAiAndStoreConfidentOnes) {
    load();
    service().setRecommendationProviders({
        std::make_shared<FixedProvider>(s("rule"), QList<TagRecommendation>{rec("r1", 0.9, "rule"), rec("r2", 0.8, "rule"),
                                                                            rec("r3", 0.7, "rule"), rec("r4", 0.6, "rule"),
                                                                            rec("t", 0.6, "rule"), rec("r1", 0.3, "rule"),
                                                                            rec("low", 0.49, "rule")}),
        std::make_shared<FixedProvider>(s("broken"), QList<TagRecommendation>{}, true),
        std::make_shared<FixedProvider>(s("ai"), QList<TagRecommendation>{rec("x1", 0.95, "ai"), rec("x2", 0.5, "ai"),
                                                                          rec("t", 0.9, "ai")}),
    });
    log::Capture capture;
    const auto merged = run(service().getRecommendations(s("text"), {}, s("note"), s("title")));
    QStringList order;
    for (const auto& r : merged) order.push_back(r.tagId + QLatin1Char(':') + r.source);
    EXPECT_EQ(order, (QStringList{s("r1:rule"), s("r2:rule"), s("x1:ai"), s("r3:rule"), s("r4:rule"), s("x2:ai"),
                                  s("t:ai"), s("low:rule")}));
    EXPECT_DOUBLE_EQ(merged[6].confidence, 0.6);
    EXPECT_TRUE(capture.contains(s("[TagServiceV2] Provider broken error: offline")));
    const auto pending = service().getPendingSuggestions(s("note"));
    EXPECT_EQ(pending.size(), 7);  // everything from 0.5 up
    EXPECT_EQ(pending[0].tagId, s("x1"));
}

// A tag both sides suggest in another case is one suggestion: the rules' entry, marked the AI's.
TEST_F(TagService, RecommendationsOfOneTagInTwoCasesAreOne) {
    load();
    service().setRecommendationProviders({
        std::make_shared<FixedProvider>(s("rule"), QList<TagRecommendation>{rec("Finance", 0.8, "rule")}),
        std::make_shared<FixedProvider>(s("ai"), QList<TagRecommendation>{rec("finance", 0.9, "ai"), rec("FINANCE", 0.7, "ai"),
                                                                          rec("budget", 0.6, "ai")}),
    });
    const auto merged = run(service().getRecommendations(s("text"), {}, s("note"), s("title")));
    QStringList order;
    for (const auto& r : merged) order.push_back(r.tagId + QLatin1Char(':') + r.source);
    EXPECT_EQ(order, (QStringList{s("Finance:ai"), s("budget:ai")}));
}

TEST_F(TagService, InferenceRunsFromNotesAndVerdictsPersist) {
    load();
    for (const char* t : {"c", "p", "o"}) run(service().createTag(s(t), s(t)));
    NoteTagSets notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back({QString::number(i), i < 8 ? QStringList{s("c"), s("p")} : i < 16 ? QStringList{s("p")}
                                                                                          : QStringList{s("o")}});
    service().inferHierarchyFromNotes(notes);
    EXPECT_EQ(service().pendingInferredCount(), 1);
    settle();
    load();
    EXPECT_EQ(service().graph().getEffectiveParent(s("c")), s("p"));
    run(service().confirmInferredEdge(s("c"), s("p")));
    load();
    EXPECT_EQ(service().getParents(s("c")), QStringList{s("p")});
    EXPECT_EQ(service().pendingInferredCount(), 0);
}

TEST_F(TagService, MiscellaneousReads) {
    EXPECT_EQ(TagServiceV2::parseHex(s("#1e88e5")).rgba(), 0xFF1E88E5u);
    EXPECT_EQ(TagServiceV2::parseHex(s("80FF0000")).rgba(), 0x80FF0000u);
    EXPECT_EQ(TagServiceV2::parseHex(s("nothex")).rgba(), 0xFF9E9E9Eu);
    EXPECT_EQ(TagServiceV2::parseHex(s("FFF")).rgba(), 0x00000FFFu);
    const auto counts = service().getTagNoteCounts({{s("a"), {s("x"), s("y")}}, {s("b"), {s("x")}}});
    EXPECT_EQ(counts.value(s("x")), 2);
    EXPECT_EQ(counts.keys(), (std::vector<QString>{s("x"), s("y")}));

    ScopedManualClock clock(100);
    load();
    run(service().createTag(s("A"), s("a")));
    run(service().markTagUsed(s("a")));
    EXPECT_EQ(service().getRecentlyUsedTags().size(), 1);
    settle();
    events.clear();
    service().notifyTagsChanged({s("note-7"), s("h1"), s("h2"), 100});
    EXPECT_TRUE(events.isEmpty());  // queued: never inside the call
    QCoreApplication::processEvents();
    EXPECT_EQ(events.back(), TagUpdateEvent::tagUpdated(s("note-7")));
}

// A recommendation asked as the vault closes may answer after its service is gone (a closed
// session's parts are freed from the event loop): it ends with nothing and touches nothing.
TEST(TagServiceRecommendations, AnAnswerArrivingAfterTheServiceIsGoneEndsWithNothing) {
    auto provider = std::make_shared<WaitingProvider>();
    std::optional<QList<TagRecommendation>> got;
    {
        auto service = std::make_unique<TagServiceV2>();
        service->setRecommendationProviders({provider});
        auto asking = [](TagServiceV2& tags, std::optional<QList<TagRecommendation>>& out) -> QCoro::Task<void> {
            out = co_await tags.getRecommendations(s("text"), {}, s("note"), s("title"), true);
        };
        QCoro::Task<void> running = asking(*service, got);
        Q_UNUSED(running);
        EXPECT_FALSE(got.has_value());
        service.reset();
    }
    provider->answer.complete();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->isEmpty());
}
