#include "core/ai/embedding/embedding_service.h"

#include "ai_standin.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "utils/atomic_file.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::emb;
using test::AiStandIn;
using test::run;

namespace {

EmbeddingStore::Binding bindingFor(const QString& root) {
    const QString metaPath = QDir(root).filePath(QStringLiteral("meta.json"));
    EmbeddingStore::Binding b;
    b.vaultRoot = root;
    b.key = QByteArray(32, 'k');
    b.readMeta = [metaPath]() -> std::optional<QByteArray> {
        if (!QFile::exists(metaPath)) return std::nullopt;
        return test::readFile(metaPath);
    };
    b.writeMeta = [metaPath](QByteArray bytes) -> QCoro::Task<void> { co_await fileio::writeAtomic(metaPath, bytes); };
    return b;
}

EmbedNote note(const QString& id, const QString& topic, qint64 updated = 1) {
    EmbedNote n;
    n.id = id;
    n.title = id;
    n.updatedMs = updated;
    n.body = topic;
    return n;
}

// The stand-in as the AI service's embedding target, with this embedding model.
class EmbeddingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setChatProvider(
            OpenAiCompatibleProvider::create({standin.v1(), QStringLiteral("sk-test"), QStringLiteral("chat")}));
        AiService::instance().setModels(QStringLiteral("chat"), QStringLiteral("emb-1"));
        run(store.init(bindingFor(dir.path())));
    }
    void TearDown() override {
        run(store.dispose());
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setModels({}, {});
    }
    int embedRequests() {
        int n = 0;
        for (const auto& r : standin.requests()) n += r.path.endsWith(QLatin1String("/embeddings"));
        return n;
    }
    QStringList sentTexts() {
        QStringList out;
        for (const auto& r : standin.requests())
            if (r.path.endsWith(QLatin1String("/embeddings")))
                for (const QJsonValue& v : r.json().value("input").toArray()) out << v.toString();
        return out;
    }

    AiStandIn standin;
    test::TempDir dir;
    EmbeddingStore store;
    QHash<QString, QString> docs;
    EmbeddingService service{store, [this](QString id) -> QCoro::Task<std::optional<QString>> {
                                 if (!docs.contains(id)) co_return std::nullopt;
                                 co_return docs.value(id);
                             }};
};

}  // namespace

TEST(EmbedText, TitleDocumentOrBodyCutBeforeAPair) {
    const QString emoji = QStringLiteral("😀");  // one surrogate pair
    const struct {
        const char* name;
        QString title;
        std::optional<QString> doc;
        QString body;
        QString expected;
    } cases[] = {
        {"title and document", "T", QString("doc text"), "body", "T\ndoc text"},
        {"empty document: body without front matter", "T", QString(), "---\na: 1\n---\n\n  body", "T\nbody"},
        {"no document: unclosed front matter kept", "", std::nullopt, "---\nno end", "---\nno end"},
        {"9000 units cut to 8000", "T", QString(9000, 'x'), "", "T\n" + QString(7998, 'x')},
        {"a pair across the cut stays out", "", QString(7999, 'x') + emoji + "tail", "", QString(7999, 'x')},
        {"a pair just inside stays whole", "", QString(7998, 'x') + emoji + "tail", "", QString(7998, 'x') + emoji},
    };
    for (const auto& c : cases) EXPECT_EQ(embedText(c.title, c.doc, c.body), c.expected) << c.name;
}

TEST_F(EmbeddingServiceTest, PasswordAndMaskedNotesAreNeverReadOrSentAndUpToDateOnesAreSkipped) {
    EmbedNote locked = note("locked", "secretword");
    locked.hasPassword = true;
    docs["locked"] = "secretword";
    EmbedNote masked = note("masked", "placeholder");
    masked.masked = true;
    QList<std::optional<EmbedProgress>> progress;
    service.onProgress = [&progress](std::optional<EmbedProgress> p) { progress << p; };
    EXPECT_EQ(run(service.generateForAll({note("a", "apple"), locked, masked})), 1);
    EXPECT_EQ(store.ids(), QStringList{"a"});
    ASSERT_EQ(progress.size(), 4);
    EXPECT_EQ(progress[1]->total, 3);
    EXPECT_FALSE(progress.back().has_value());
    for (const QString& t : sentTexts())
        EXPECT_FALSE(t.contains("secret") || t.contains("placeholder")) << t.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(EmbeddingStore::folderOf(dir.path())).filePath("vectors.bin.enc")));

    const int before = embedRequests();
    EXPECT_FALSE(run(service.generateForNote(note("a", "apple", 1))));
    EXPECT_EQ(embedRequests(), before) << "up to date: no request";
    // Edited after its vector was made: embedded again from the new text.
    EXPECT_TRUE(run(service.generateForNote(note("a", "pear", 2))));
    EXPECT_EQ(embedRequests(), before + 1);
    EXPECT_TRUE(sentTexts().last().contains("pear"));
}

TEST_F(EmbeddingServiceTest, ARebuildKeepsWhatFailedAndDropsUnlistedNotes) {
    ASSERT_EQ(run(service.generateForAll({note("a", "apple"), note("b", "bread"), note("gone", "x")})), 3);
    const std::span<const float> oldSpan = store.vector("a");
    const std::vector<float> oldA(oldSpan.begin(), oldSpan.end());
    standin.queue(AiStandIn::answer(503, R"({"error":{"message":"busy"}})"));
    EXPECT_EQ(run(service.reEmbedAll({note("a", "cherry", 5), note("b", "bread", 5)})), 1);
    EXPECT_EQ(store.ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(std::vector<float>(store.vector("a").begin(), store.vector("a").end()), oldA) << "the failed note keeps its vector";
    EXPECT_TRUE(store.hasUpToDate("b", "emb-1", 5));
    EXPECT_FALSE(store.hasUpToDate("a", "emb-1", 5)) << "tried again later";
    EXPECT_FALSE(store.isDirty());
}

TEST_F(EmbeddingServiceTest, AModelChangePurgesTheOtherModelsVectors) {
    ASSERT_EQ(run(service.generateForAll({note("a", "apple"), note("b", "bread")})), 2);
    AiService::instance().setModels(QStringLiteral("chat"), QStringLiteral("emb-2"));
    EXPECT_TRUE(run(service.generateForNote(note("a", "apple"))));
    EXPECT_EQ(store.ids(), QStringList{"a"});
    EXPECT_TRUE(store.hasUpToDate("a", "emb-2", 1));
    for (const auto& r : standin.requests())
        if (r.path.endsWith("/embeddings")) {
            EXPECT_FALSE(r.json().value("model").toString().isEmpty());
        }
}

TEST_F(EmbeddingServiceTest, WorkerAndInPlaceSearchesGiveTheSameHits) {
    const QStringList topics{"apple", "bread", "cherry", "dates", "eggs"};
    QList<EmbedNote> notes;
    for (int i = 0; i < 51; ++i)
        notes << note(QStringLiteral("n%1").arg(i), topics[i % 5] + ", " + topics[(i + 1) % 5]);
    ASSERT_EQ(run(service.generateForAll(notes)), 51);
    std::optional<AiEmbedResult> q = run(AiService::instance().embed({{"x\napple"}, "emb-1"}));
    ASSERT_TRUE(q);
    const std::vector<float> qf(q->vectors[0].begin(), q->vectors[0].end());
    const QList<Hit> onWorker = run(service.search("x\napple", 10, 0.1));
    ASSERT_FALSE(onWorker.isEmpty());
    EXPECT_EQ(onWorker, store.search(qf, {}, 10, 0.1));
    store.remove("n50");
    const QList<Hit> inPlace = run(service.search("x\napple", 10, 0.1));
    EXPECT_EQ(inPlace, store.search(qf, {}, 10, 0.1));
    EXPECT_TRUE(run(service.search("   ", 10, 0)).isEmpty());

    const QList<Hit> related = service.findRelated("n0", 50);
    ASSERT_FALSE(related.isEmpty());
    for (const Hit& h : related) {
        EXPECT_NE(h.id, "n0");
        EXPECT_GE(h.score, 0.55);
    }
    EXPECT_LE(service.findRelated("n0").size(), 5);
}

TEST_F(EmbeddingServiceTest, WithoutAnEmbeddingModelNothingIsAskedButRemovalStillWrites) {
    ASSERT_TRUE(run(service.generateForNote(note("a", "apple"))));
    run(store.flush());
    AiService::instance().setModels(QStringLiteral("chat"), QString());
    const int before = embedRequests();
    EXPECT_FALSE(run(service.generateForNote(note("b", "bread"))));
    EXPECT_EQ(run(service.generateForAll({note("b", "bread")})), 0);
    EXPECT_EQ(run(service.reEmbedAll({note("b", "bread")})), 0);
    EXPECT_TRUE(run(service.search("bread", 5, 0)).isEmpty());
    EXPECT_TRUE(service.findRelated("a").isEmpty());
    EXPECT_EQ(embedRequests(), before);
    run(service.removeForNote("a"));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(store.isDirty());
    EXPECT_FALSE(QFile::exists(QDir(EmbeddingStore::folderOf(dir.path())).filePath("vectors.bin.enc")));
}
