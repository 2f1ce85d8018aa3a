#include "services/explorer/search_controller.h"

#include "qstring_printer.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <deque>

using namespace skerrow;
using namespace skerrow::explorer;

namespace {

// Answers each search when the test says so, in any order.
class ScriptedEmbeddingSearch : public EmbeddingSearch {
public:
    struct Call {
        QString text;
        int limit;
        double floor;
        Completion<std::vector<SemanticHit>> answer;
    };
    bool available = true;
    std::deque<Call> calls;

    bool isAvailable() const override { return available; }
    QCoro::Task<std::vector<SemanticHit>> search(QString text, int limit, double floor) override {
        calls.push_back({text, limit, floor, {}});
        Completion<std::vector<SemanticHit>> answer = calls.back().answer;
        co_return co_await answer;
    }
};

Entry note(const QString& id, const QString& title, std::optional<QString> body = std::nullopt) {
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"),
                                       NoteMeta(title, false, NoteKind::note, 1, {}), body.value_or(kMaskedBody),
                                       std::nullopt, !body.has_value());
}

class SearchControllerTest : public ::testing::Test {
protected:
    SearchControllerTest() {
        search->calls.clear();
        controller.setEmbeddingSearch(search);
        notes = {note("a", "Garden plans"), note("b", "Recipes", QStringLiteral("my garden soup")),
                 note("c", "Travel", std::nullopt)};
    }
    QCoro::Task<void> start(const QString& text, SemanticSettings s = {}) {
        return controller.runSemanticSearch(text, s, [this] { return notes; }, [this] { return field; });
    }
    std::shared_ptr<ScriptedEmbeddingSearch> search = std::make_shared<ScriptedEmbeddingSearch>();
    SearchController controller;
    EntryList notes;
    QString field;
};

}  // namespace

TEST_F(SearchControllerTest, FloorByPrecision) {
    EXPECT_DOUBLE_EQ(similarityFloor("broad"), 0.4);
    EXPECT_DOUBLE_EQ(similarityFloor("precise"), 0.7);
    EXPECT_DOUBLE_EQ(similarityFloor("balanced"), 0.55);
    EXPECT_DOUBLE_EQ(similarityFloor("whatever"), 0.55);
    field = "garden";
    SemanticSettings s;
    s.precision = "precise";
    s.maxResults = 7;
    auto t = start(" garden ", s);
    ASSERT_EQ(search->calls.size(), 1u);
    EXPECT_EQ(search->calls[0].text, "garden");  // trimmed, not lower-cased
    EXPECT_EQ(search->calls[0].limit, 7);
    EXPECT_DOUBLE_EQ(search->calls[0].floor, 0.7);
    EXPECT_TRUE(controller.semanticSearching());
    search->calls[0].answer.complete({});
    EXPECT_FALSE(controller.semanticSearching());
}

TEST_F(SearchControllerTest, BonusesAreClampedAndOnlyLoadedBodiesCount) {
    field = "Garden";
    auto t = start("Garden");
    // c's stored text might hold the word, but its body is not loaded: no bonus.
    search->calls[0].answer.complete({{"c", 0.6}, {"b", 0.58}, {"a", 0.95}, {"gone", 0.9}});
    const std::vector<SemanticHit> expected = {{"a", 1.0}, {"gone", 0.9}, {"b", 0.63}, {"c", 0.6}};
    ASSERT_EQ(controller.semanticResults().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(controller.semanticResults()[i].first, expected[i].first);
        EXPECT_NEAR(controller.semanticResults()[i].second, expected[i].second, 1e-9);
    }
}

TEST_F(SearchControllerTest, LateAnswersOfEarlierSearchesAreDropped) {
    field = "gar";
    auto first = start("gar");
    field = "garden";
    auto second = start("garden");
    ASSERT_EQ(search->calls.size(), 2u);
    // The newer search answers first, the older one after it.
    search->calls[1].answer.complete({{"a", 0.8}});
    search->calls[0].answer.complete({{"c", 0.9}});
    ASSERT_EQ(controller.semanticResults().size(), 1u);
    EXPECT_EQ(controller.semanticResults()[0].first, "a");
    EXPECT_FALSE(controller.semanticSearching());

    // An answer for a text the field no longer holds is dropped as well.
    auto third = start("garden");
    field = "travel";
    search->calls[2].answer.complete({{"b", 0.9}});
    EXPECT_EQ(controller.semanticResults()[0].first, "a");

    // Clearing drops what is still on its way.
    field = "garden";
    auto fourth = start("garden");
    controller.clearSemantic();
    search->calls[3].answer.complete({{"b", 0.9}});
    EXPECT_TRUE(controller.semanticResults().empty());
}

TEST_F(SearchControllerTest, FailuresAndUnavailableServiceClearTheResults) {
    field = "garden";
    auto ok = start("garden");
    search->calls[0].answer.complete({{"a", 0.8}});
    ASSERT_FALSE(controller.semanticResults().empty());
    auto failing = start("garden");
    search->calls[1].answer.fail(std::make_exception_ptr(IoError(QStringLiteral("network down"))));
    EXPECT_TRUE(controller.semanticResults().empty());
    EXPECT_FALSE(controller.semanticSearching());

    auto again = start("garden");
    search->calls[2].answer.complete({{"a", 0.8}});
    search->available = false;
    auto off = start("garden");
    EXPECT_EQ(search->calls.size(), 3u);  // nothing asked
    EXPECT_TRUE(controller.semanticResults().empty());
    auto blank = start("   ");
    EXPECT_TRUE(controller.semanticResults().empty());
}

TEST_F(SearchControllerTest, FullTextHitsAreAskedOncePerQuery) {
    int asked = 0;
    bool ready = true;
    controller.setFullTextSearch([&](const QString& q, int limit) -> std::optional<std::vector<SearchResult>> {
        if (!ready) return std::nullopt;
        ++asked;
        EXPECT_EQ(limit, 50);
        SearchResult first{"a", "A", std::nullopt, 1, true, false};
        SearchResult again{"a", "A", std::nullopt, 2, true, true};
        return std::vector<SearchResult>{first, again, {"b", q, std::nullopt, 1, false, true}};
    });
    EXPECT_EQ(controller.hitsFor("plan").size(), 2);
    EXPECT_TRUE(controller.hitsFor("plan").value("a").contentMatch);  // the later hit of an id wins
    EXPECT_EQ(asked, 1);
    controller.hitsFor("plans");
    EXPECT_EQ(asked, 2);
    controller.invalidateHits();
    controller.hitsFor("plans");
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(controller.hitsFor("").isEmpty());
    ready = false;
    EXPECT_TRUE(controller.hitsFor("plans").isEmpty());
}
