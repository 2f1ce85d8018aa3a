#include "core/ai/topics/topic_discovery_service.h"

#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/ai/topics/topic_insight_service.h"
#include "ai_standin.h"
#include "test_support.h"

#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::topics;
using Server = test::AiStandIn;

namespace {

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title, QStringList tags = {}, bool locked = false) {
    NoteMeta meta(title, false, NoteKind::note, 1'000, std::move(tags));
    meta.hasNp = locked;
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md.enc"), std::move(meta),
                                       QStringLiteral("secret body of ") + title, 1'000);
}

const TopicDiscoveryService::TagsOf legacyTags = [](const NoteEntry& n) { return n.meta.legacyTags(); };

// The providers of the test, gone with it.
struct Providers {
    Providers(std::shared_ptr<AiProvider> chat, std::shared_ptr<AiProvider> embedding = nullptr,
              QString embeddingModel = QStringLiteral("emb")) {
        AiService::instance().setChatProvider(std::move(chat));
        AiService::instance().setEmbeddingProvider(std::move(embedding));
        AiService::instance().setModels(QStringLiteral("chat-m"), std::move(embeddingModel));
    }
    ~Providers() {
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setEmbeddingProvider(nullptr);
        AiService::instance().setModels({}, {});
    }
};

std::shared_ptr<AiProvider> openAi(const QString& base) {
    return OpenAiCompatibleProvider::create({base, QStringLiteral("sk-abcdefgh1234"), QStringLiteral("chat-m"), 0.2, 100});
}

// A chat provider without embeddings.
class ChatOnly : public AiProvider {
public:
    QString id() const override { return QStringLiteral("anthropic"); }
    QCoro::Task<AiResult> complete(AiRequest) override { co_return AiResult{QStringLiteral("{}")}; }
};

// Each text's vector by its first letter: a, b, c point three ways; any other is orthogonal to all.
QJsonObject embedByText() {
    return Server::on(Server::vectors({{"a", QJsonArray{1, 0.1, 0}}, {"b", QJsonArray{0, 1, 0.1}},
                                       {"c", QJsonArray{0.1, 0, 1}}, {"", QJsonArray{0, 0, 0}}}),
                      QStringLiteral("/embeddings"));
}

QJsonObject chat(const QString& content) { return Server::on(Server::pieces({content}), QStringLiteral("/chat/completions")); }

QStringList allSentText(Server& server) {
    QStringList out;
    for (const Server::Request& r : server.requests()) {
        for (const QJsonValue& v : r.json().value("input").toArray()) out << v.toString();
        out << r.userPrompt();
    }
    return out;
}

}  // namespace

TEST(AiServiceEmbedding, TheSeparateProviderEmbedsElseTheChatProviderAndNoneGivesNothing) {
    EXPECT_FALSE(AiService::instance().supportsEmbedding());
    EXPECT_FALSE(test::run(AiService::instance().embed({{"x"}, "m"})).has_value());
    Server chat, embedding;
    chat.keep(Server::answer(200, R"({"data":[{"index":0,"embedding":[1,2]}],"object":"list"})"));
    embedding.keep(Server::answer(200, R"({"data":[{"embedding":[3,4.5]},{"embedding":[5,6]}],"model":"served"})"));
    {
        Providers p(std::make_shared<ChatOnly>());
        EXPECT_FALSE(AiService::instance().supportsEmbedding());
        EXPECT_FALSE(test::run(AiService::instance().embed({{"x"}, "m"})).has_value());
    }
    {
        Providers p(std::make_shared<ChatOnly>(), openAi(embedding.v1()));
        EXPECT_TRUE(AiService::instance().supportsEmbedding());
        const std::optional<AiEmbedResult> r = test::run(AiService::instance().embed({{"one", "two"}, "emb"}));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->vectors.size(), 2u);
        EXPECT_EQ(r->vectors[0], (std::vector<double>{3, 4.5}));
        EXPECT_EQ(r->dims, 2);
        EXPECT_EQ(r->model, QStringLiteral("served"));
        ASSERT_EQ(embedding.count("/embeddings"), 1);
        const Server::Request sent = embedding.requests()[0];
        EXPECT_EQ(sent.path, QStringLiteral("/v1/embeddings"));
        EXPECT_EQ(sent.json().value("model").toString(), QStringLiteral("emb"));
        EXPECT_EQ(sent.json().value("input").toArray(), (QJsonArray{"one", "two"}));
    }
    {
        Providers p(openAi(chat.v1()), nullptr, QString());
        EXPECT_EQ(AiService::instance().embeddingModel(), QStringLiteral("chat-m"));
        const std::optional<AiEmbedResult> r = test::run(AiService::instance().embed({{"x"}, "m"}));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->model, QStringLiteral("m"));
        EXPECT_EQ(chat.count("/embeddings"), 1);
    }
}

TEST(AiServiceEmbedding, AnEmptyModelSendsNothingAndFailuresKeepTheKeyOut) {
    Server server;
    server.keep(Server::answer(401, R"({"error":{"message":"bad key sk-abcdefgh1234"}})"));
    Providers p(openAi(server.v1()));
    try {
        test::run(AiService::instance().embed({{"x"}, ""}));
        ADD_FAILURE() << "no failure";
    } catch (const AiProviderException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No embedding model specified"));
    }
    EXPECT_EQ(server.count(), 0);
    try {
        test::run(AiService::instance().embed({{"x"}, "emb"}));
        ADD_FAILURE() << "no failure";
    } catch (const AiProviderException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Status 401"))) << e.message().toStdString();
        EXPECT_EQ(e.statusCode(), 401);
        EXPECT_FALSE(e.message().contains(QStringLiteral("abcdefgh1234")));
    }
    server.keep(Server::answer(200, R"({"data":[{"embedding":["x"]}]})"));
    EXPECT_THROW(test::run(AiService::instance().embed({{"x"}, "emb"})), AiProviderException);
}

TEST(TopicDiscovery, CosineAndGreedyGroupsCompareWithTheSeedOnlyAndSmallGroupsStayTaken) {
    EXPECT_DOUBLE_EQ(TopicDiscoveryService::cosineSimilarity({1, 0}, {1, 0}), 1);
    EXPECT_DOUBLE_EQ(TopicDiscoveryService::cosineSimilarity({1, 0}, {0, 1}), 0);
    EXPECT_DOUBLE_EQ(TopicDiscoveryService::cosineSimilarity({1, 0}, {1, 0, 0}), 0);
    EXPECT_DOUBLE_EQ(TopicDiscoveryService::cosineSimilarity({0, 0}, {1, 0}), 0);
    // s is 0.7 like p and q, which are less than 0.65 like each other (cos 90°).
    const double c = 0.7, s = std::sqrt(1 - 0.49);
    std::vector<std::pair<QString, std::vector<double>>> v{
        {"seed", {1, 0, 0}}, {"p", {c, s, 0}}, {"q", {c, -s, 0}},
        // a pair: x seeds with y; z is like y but y's group is dropped, so z is alone too
        {"x", {0, 0, 1}}, {"y", {0, 0.5, 0.9}}, {"z", {0, 0.8, 0.6}},
    };
    EXPECT_LT(TopicDiscoveryService::cosineSimilarity(v[1].second, v[2].second), 0.65);
    const auto groups = TopicDiscoveryService::greedyCluster(v);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (QStringList{"seed", "p", "q"}));
}

TEST(TopicDiscovery, NamingAnswersAreReadOrDropped) {
    struct Case {
        QString answer;
        bool named;
        QString name, reason;
        double confidence;
    };
    const std::vector<Case> cases{
        {R"(  {"name": "Garden work", "reason": "all about plants", "confidence": 0.8} )", true, "Garden work", "all about plants", 0.8},
        {R"(Sure: {"name":"Travel","confidence":1.5})", true, "Travel", "", 1.5},
        {R"({"name": "Books"})", true, "Books", "", 0.5},
        {R"({"reason": "no name", "confidence": 0.9})", false, "", "", 0},
        {R"({"name": ""})", false, "", "", 0},
        {R"({"name": "Dots", "confidence": 1.2.3})", false, "", "", 0},
    };
    for (const Case& c : cases) {
        const auto got = TopicDiscoveryService::parseNaming(c.answer, {"a", "b", "c"});
        ASSERT_EQ(got.has_value(), c.named) << c.answer.toStdString();
        if (!got) continue;
        EXPECT_EQ(got->name, c.name);
        EXPECT_EQ(got->reason, c.reason);
        EXPECT_DOUBLE_EQ(got->confidence, c.confidence);
        EXPECT_EQ(got->noteIds, (QStringList{"a", "b", "c"}));
    }
}

TEST(TopicDiscovery, GatesBeforeAnyRequest) {
    TopicDiscoveryService& d = TopicDiscoveryService::instance();
    const TopicDiscoveryService::Notes three{note("1", "a1"), note("2", "a2"), note("3", "a3")};
    // No provider: nothing, at once.
    DiscoveryResult r = test::run(d.discoverTopics(three, legacyTags));
    EXPECT_TRUE(r.clusters.empty());
    EXPECT_EQ(r.notesSent + r.embeddingsObtained + r.rawClusterCount, 0);
    Server server;
    server.keep(embedByText());
    {
        Providers p(openAi(server.v1()));
        r = test::run(d.discoverTopics({note("1", "a1"), note("2", "a2")}, legacyTags));
        EXPECT_EQ(r.notesSent, 0);
        EXPECT_EQ(server.count(), 0);
    }
    Providers p(std::make_shared<ChatOnly>());
    try {
        test::run(d.discoverTopics(three, legacyTags));
        ADD_FAILURE() << "no failure";
    } catch (const AiProviderException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Embedding not available. Discovery requires an embedding model."));
    }
}

TEST(TopicDiscovery, GroupsSixtyNotesInBatchesNamesThemAndSkipsAFailingBatch) {
    Server server;
    // The second batch fails; the others are answered.
    server.queue(embedByText());
    server.queue(Server::on(Server::answer(500, R"({"error":{"message":"overloaded"}})"), QStringLiteral("/embeddings")));
    server.keep(embedByText());
    // The group of "a" notes is named, the other is not.
    server.keep(chat(QStringLiteral("I cannot name this.")));
    server.keep(Server::on(Server::pieces({QStringLiteral(R"({"name": "Garden", "reason": "plants", "confidence": 0.875})")}),
                           QStringLiteral("/chat/completions"), QStringLiteral("- a")));
    Providers p(openAi(server.v1()));
    setPlatformChineseForTests(false);
    TopicDiscoveryService::Notes notes;
    for (int i = 0; i < 30; ++i) notes.push_back(note(QStringLiteral("a%1").arg(i), QStringLiteral("a%1").arg(i), {"plants"}));
    for (int i = 0; i < 30; ++i) notes.push_back(note(QStringLiteral("b%1").arg(i), QStringLiteral("b%1").arg(i)));
    notes.push_back(note("a-late", "a-late"));  // the 61st: never sent
    notes.insert(notes.begin() + 5, note("empty", ""));  // no text: no vector
    notes.insert(notes.begin() + 6, note("locked", "a-locked", {"plants"}, true));  // never sent

    const DiscoveryResult r = test::run(TopicDiscoveryService::instance().discoverTopics(notes, legacyTags));
    EXPECT_EQ(r.notesSent, 60);
    EXPECT_EQ(server.count("/embeddings"), 6);
    // 60 looked at, one without text, ten in the failed batch.
    EXPECT_EQ(r.embeddingsObtained, 49);
    EXPECT_EQ(r.rawClusterCount, 2);
    ASSERT_EQ(r.clusters.size(), 1u);  // the b group's answer names nothing
    EXPECT_EQ(r.clusters[0].name, QStringLiteral("Garden"));
    EXPECT_DOUBLE_EQ(r.clusters[0].confidence, 0.875);
    EXPECT_FALSE(r.clusters[0].noteIds.contains(QStringLiteral("a-late")));
    const QList<Server::Request> seen = server.requests();
    EXPECT_EQ(seen[0].json().value("input").toArray().at(0).toString(), QStringLiteral("a0\nplants"));
    EXPECT_EQ(seen[0].json().value("model").toString(), QStringLiteral("emb"));
    for (const QString& sent : allSentText(server)) {
        EXPECT_FALSE(sent.contains(QStringLiteral("a-locked"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("a-late"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("secret body"))) << sent.toStdString();
    }
    const Server::Request& naming = seen[seen.size() - 2];
    EXPECT_TRUE(naming.userPrompt().startsWith(QStringLiteral("These ")));
    EXPECT_TRUE(naming.userPrompt().contains(QStringLiteral("  Tags: plants\n")));
    EXPECT_DOUBLE_EQ(naming.json().value("temperature").toDouble(), 0.3);
    EXPECT_EQ(naming.json().value("max_tokens").toInt(), 128);
    setPlatformChineseForTests(std::nullopt);
}

TEST(TopicDiscovery, NoVectorAfterAFailureFailsWithTheErrorAndTooFewVectorsGiveNothing) {
    Server server;
    server.keep(Server::answer(503, R"({"error":{"message":"down"}})"));
    Providers p(openAi(server.v1()));
    const TopicDiscoveryService::Notes notes{note("1", "a1"), note("2", "a2"), note("3", "a3")};
    try {
        test::run(TopicDiscoveryService::instance().discoverTopics(notes, legacyTags));
        ADD_FAILURE() << "no failure";
    } catch (const AiProviderException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Embedding failed: Status 503")))
            << e.message().toStdString();
    }
    // Two vectors: no grouping and no naming request.
    server.keep(Server::on(Server::answer(200, R"({"data":[{"index":0,"embedding":[1,0]},{"index":1,"embedding":[1,0]}]})"),
                           QStringLiteral("/embeddings")));
    server.keep(chat(QStringLiteral("{\"name\":\"x\"}")));
    const DiscoveryResult r = test::run(TopicDiscoveryService::instance().discoverTopics(notes, legacyTags));
    EXPECT_EQ(r.embeddingsObtained, 2);
    EXPECT_EQ(r.rawClusterCount, 0);
    EXPECT_EQ(server.count("/chat/completions"), 0);
}
