#include "services/session/embedding_index.h"

#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "l10n/app_localizations.h"
#include "services/session/note_catalogue.h"
#include "services/session/related_notes.h"
#include "vault_session_support.h"

#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

const QString kPassword = QStringLiteral("vault password 1");

// Events processed until the condition holds; the bound only catches a hang.
// The stored vector as values, whether the store hands out a pointer or a view.
template <typename V>
std::vector<float> copyOf(const V& v) {
    if constexpr (std::is_pointer_v<V>)
        return *v;
    else
        return std::vector<float>(v.begin(), v.end());
}

// Awaits the index's load (the drain would close it).
QCoro::Task<void> loadedOf(EmbeddingIndex& index) {
    Completion<void> loaded = index.loaded();
    co_await loaded;
}

class EmbeddingIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        AiService::instance().setChatProvider(
            OpenAiCompatibleProvider::create({standin.v1(), QStringLiteral("sk-test"), QStringLiteral("chat")}));
        AiService::instance().setModels(QStringLiteral("chat"), QStringLiteral("emb-1"));
    }
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setModels({}, {});
        S::setCurrent(nullptr);
    }
    QString create(VaultSession& s, const QString& title, const QString& body) {
        return run(s.notes().create({title, body, {}, {}})).noteId;
    }
    QList<emb::EmbedNote> notesOf(VaultSession& s, const QStringList& ids) {
        QList<emb::EmbedNote> out;
        for (const QString& id : ids) out << *s.embeddings().noteOf(id);
        return out;
    }
    QString sent() {
        QString all;
        for (const auto& r : standin.requests())
            if (r.path.endsWith(QLatin1String("/embeddings"))) all += QString::fromUtf8(r.body);
        return all;
    }

    AiStandIn standin;
    test::TempDir dir;
};

}  // namespace

TEST_F(EmbeddingIndexTest, APasswordOrTheTrashTakesANoteOutAtOnceAndARestorePutsItBack) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QString a = create(*s, "Apples", "apple orchard harvest");
    const QString b = create(*s, "Bread", "sourdough bread loaf");
    const QString c = create(*s, "Secret", "secretword plans");
    EXPECT_EQ(run(index.generateForAll(notesOf(*s, {a, b, c}))), 3);
    EXPECT_TRUE(sent().contains("sourdough bread loaf")) << "the document's text is embedded";

    run(s->notes().setNotePassword({c, QStringLiteral("np"), {}, {}}));
    EXPECT_FALSE(index.store().ids().contains(c)) << "gone as the password is set";
    ASSERT_TRUE(test::settle([&] { return !index.store().isDirty(); }));
    standin.requests();
    const int before = int(sent().size());
    EXPECT_EQ(run(index.generateForAll(notesOf(*s, {a, b, c}))), 0);
    EXPECT_FALSE(sent().mid(before).contains("secretword"));

    run(s->notes().trash(a));
    EXPECT_FALSE(index.store().ids().contains(a));
    run(s->notes().restore(a));
    ASSERT_TRUE(test::settle([&] { return index.store().ids().contains(a); }));
}

TEST_F(EmbeddingIndexTest, TheCloseWritesTheSealedIndexThatTheNextOpenReads) {
    QString a, b;
    {
        test::TestVaultSession s(dir.path(), kPassword);
        a = create(*s, "Apples", "apple, fruit");
        b = create(*s, "More apples", "apple, fruit, orchard");
        EXPECT_EQ(run(s->embeddings().generateForAll(notesOf(*s, {a, b}))), 2);
        s->embeddings().store().put(a, copyOf(s->embeddings().store().vector(a)), "emb-1", 1LL << 50);  // unwritten
        s.close();
        const int drainEmb = int(s.steps().indexOf("drain:embeddings"));
        ASSERT_GE(drainEmb, 0);
        EXPECT_LT(s.steps().indexOf("drain:derived"), drainEmb);
        EXPECT_LT(drainEmb, s.steps().indexOf("drain:store"));
    }
    const QString folder = emb::EmbeddingStore::folderOf(dir.path());
    EXPECT_TRUE(test::readFile(folder + "/vectors.bin.enc").startsWith("SEVE"));
    EXPECT_FALSE(QFile::exists(folder + "/vectors.bin"));
    EXPECT_FALSE(QFile::exists(folder + "/vectors.meta.json"));

    test::TestVaultSession s(dir.path(), kPassword);
    run(loadedOf(s->embeddings()));
    EXPECT_EQ(s->embeddings().store().count(), 2);
    EXPECT_TRUE(s->embeddings().store().hasUpToDate(a, "emb-1", 1LL << 50)) << "the last change was flushed at close";
    const auto related = run(relatedNotesOf(*s)->findRelated(a));
    ASSERT_TRUE(related.has_value());
    ASSERT_EQ(related->size(), 1u);
    EXPECT_EQ(related->front().noteId, b);
}

namespace {

struct ProgressLog {
    std::vector<std::optional<std::pair<int, int>>> seen;
    void operator()(const std::optional<emb::EmbedProgress>& p) {
        seen.push_back(p ? std::optional(std::pair(p->current, p->total)) : std::nullopt);
    }
};

int embedRequests(AiStandIn& standin) {
    int n = 0;
    for (const auto& r : standin.requests())
        if (r.path.endsWith(QLatin1String("/embeddings"))) ++n;
    return n;
}

qint64 updatedOf(VaultSession& s, const QString& id) { return s.notes().record(id)->updated; }

}  // namespace

TEST_F(EmbeddingIndexTest, TheVaultRunCountsWhatNeedsEmbeddingAndLeavesPasswordNotesOut) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QString a = create(*s, "Apples", "apple orchard harvest");
    const QString b = create(*s, "Bread", "sourdough bread loaf");
    const QString c = create(*s, "Secret", "secretword plans");
    run(s->notes().setNotePassword({c, QStringLiteral("np"), {}, {}}));
    run(loadedOf(index));
    // A vector a peer left behind for a note now under its own password.
    ASSERT_TRUE(index.store().put(c, std::vector<float>(64, 0.5f), "emb-1", 1LL << 50));

    ProgressLog progress;
    const int listener = index.addProgressListener(std::ref(progress));
    EXPECT_EQ(run(index.indexAll()), 2);
    index.removeProgressListener(listener);
    using P = std::optional<std::pair<int, int>>;
    EXPECT_EQ(progress.seen, (std::vector<P>{P({1, 2}), P({2, 2}), std::nullopt}));
    EXPECT_FALSE(index.indexing());
    EXPECT_TRUE(index.store().ids().contains(a));
    EXPECT_TRUE(index.store().ids().contains(b));
    EXPECT_FALSE(index.store().ids().contains(c)) << "a locked note's vector goes";
    EXPECT_FALSE(index.store().isDirty()) << "written at the end of the run";
    EXPECT_FALSE(sent().contains("secretword"));

    const int before = embedRequests(standin);
    EXPECT_EQ(run(index.indexAll()), 0);
    EXPECT_EQ(embedRequests(standin), before) << "everything up to date: no request";
}

TEST_F(EmbeddingIndexTest, AnEditedNoteIsEmbeddedAgainWhenLeftAndAnotherWritersEditAtOnce) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QString a = create(*s, "Apples", "apple orchard harvest");
    const QString b = create(*s, "Bread", "sourdough bread loaf");
    ASSERT_EQ(run(index.indexAll()), 2);

    index.noteShown(a);
    run(s->notes().replace({a, QStringLiteral("zebra stripes savanna"), {}}));
    run(index.settled());
    EXPECT_FALSE(sent().contains("zebra")) << "not while the user is on it";
    EXPECT_FALSE(index.store().hasUpToDate(a, "emb-1", updatedOf(*s, a)));

    index.noteShown(b);
    run(index.settled());
    EXPECT_TRUE(sent().contains("zebra stripes savanna")) << "embedded again once left";
    EXPECT_TRUE(index.store().hasUpToDate(a, "emb-1", updatedOf(*s, a)));

    // Written while the user is on another note (an import, sync, an outside edit).
    run(s->notes().replace({a, QStringLiteral("glacier ice fjord"), {}}));
    run(index.settled());
    EXPECT_TRUE(sent().contains("glacier ice fjord"));
    EXPECT_TRUE(index.store().hasUpToDate(a, "emb-1", updatedOf(*s, a)));
    EXPECT_FALSE(index.store().isDirty());
}

TEST_F(EmbeddingIndexTest, AFailedRequestMidRunKeepsTheOthersAndTheNextRunFillsTheGap) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QStringList ids{create(*s, "Apples", "apple"), create(*s, "Bread", "bread"), create(*s, "Cheese", "cheese")};
    QJsonArray first;
    for (int i = 0; i < 64; ++i) first.append(i == 0 ? 1.0 : 0.0);
    const QJsonObject ok{
        {"data", QJsonArray{QJsonObject{{"object", "embedding"}, {"index", 0}, {"embedding", first}}}}};
    standin.queue(AiStandIn::answer(200, QJsonDocument(ok).toJson(QJsonDocument::Compact)));
    standin.queue(AiStandIn::answer(503, R"({"error":{"message":"busy"}})"));
    EXPECT_EQ(run(index.indexAll()), 2);
    int missing = 0;
    for (const QString& id : ids) missing += !index.store().ids().contains(id);
    EXPECT_EQ(missing, 1) << "only the note whose request failed";
    EXPECT_FALSE(index.indexing()) << "the progress line goes";

    EXPECT_EQ(run(index.indexAll()), 1);
    for (const QString& id : ids) EXPECT_TRUE(index.store().ids().contains(id));
}

TEST_F(EmbeddingIndexTest, AModelChangeIndexesEveryNoteAgainWithTheNewModel) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QString a = create(*s, "Apples", "apple");
    const QString b = create(*s, "Bread", "bread");
    ASSERT_EQ(run(index.indexAll()), 2);
    standin.requests();
    AiService::instance().setModels(QStringLiteral("chat"), QStringLiteral("emb-2"));
    const int before = embedRequests(standin);
    EXPECT_EQ(run(index.indexAll()), 2);
    EXPECT_EQ(embedRequests(standin), before + 2);
    for (const QString& id : {a, b}) EXPECT_TRUE(index.store().hasUpToDate(id, "emb-2", updatedOf(*s, id)));
    EXPECT_EQ(index.store().count(), 2);
}

TEST_F(EmbeddingIndexTest, ANewRunOrTheCloseEndsTheRunInProgress) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    for (int i = 0; i < 4; ++i) create(*s, QStringLiteral("Note %1").arg(i), QStringLiteral("word%1").arg(i));
    run(loadedOf(index));
    QCoro::Task<int> first = index.indexAll();
    QCoro::Task<int> second = index.indexAll();
    EXPECT_LE(run(std::move(first)), 1) << "the first stops at its next note";
    run(std::move(second));
    EXPECT_EQ(index.store().count(), 4);
    EXPECT_FALSE(index.indexing());
}

TEST_F(EmbeddingIndexTest, ALockedNotesLeftoverVectorIsNeverAHitNorRelated) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    const QString a = create(*s, "Apples", "apple, fruit");
    const QString b = create(*s, "More apples", "apple, fruit, orchard");
    const QString c = create(*s, "Locked apples", "apple, fruit");
    run(s->notes().setNotePassword({c, QStringLiteral("np"), {}, {}}));
    ASSERT_EQ(run(index.indexAll()), 2);
    // As a peer's index could still hold it until the next run.
    ASSERT_TRUE(index.store().put(c, copyOf(index.store().vector(a)), "emb-1", 1LL << 50));

    const auto related = run(index.findRelated(a));
    ASSERT_TRUE(related.has_value());
    ASSERT_EQ(related->size(), 1u);
    EXPECT_EQ(related->front().noteId, b);
    const QList<emb::Hit> hits = run(index.search(QStringLiteral("apple"), 10, 0.3));
    ASSERT_EQ(hits.size(), 2);
    for (const emb::Hit& h : hits) EXPECT_NE(h.id, c);
}

TEST_F(EmbeddingIndexTest, TheCloseEndsARunInProgressAndKeepsWhatItStored) {
    test::TestVaultSession s(dir.path(), kPassword);
    EmbeddingIndex& index = s->embeddings();
    for (int i = 0; i < 4; ++i) create(*s, QStringLiteral("Note %1").arg(i), QStringLiteral("word%1").arg(i));
    run(loadedOf(index));
    QCoro::Task<int> running = index.indexAll();
    ASSERT_TRUE(index.indexing());
    s.close();
    EXPECT_FALSE(index.indexing()) << "the progress line goes with the vault";
    EXPECT_LE(run(std::move(running)), 1) << "no note after the close";
    test::TestVaultSession again(dir.path(), kPassword);
    run(loadedOf(again->embeddings()));
    EXPECT_FALSE(QFile::exists(emb::EmbeddingStore::folderOf(dir.path()) + "/vectors.bin.enc.bad"));
    const int kept = again->embeddings().store().count();
    EXPECT_LE(kept, 1);
    EXPECT_EQ(run(again->embeddings().indexAll()), 4 - kept) << "the next open embeds what the closed run left";
    EXPECT_EQ(again->embeddings().store().count(), 4);
}
