// The "ai" step runs the open vault's embedding index: indexed once the list shows, the note
// list's semantic section asking it, the search field told its progress, and the settings
// followed (AI off: stopped; another embedding model: indexed again with it).

#include "main/ai_step.h"

#include "ai_standin.h"
#include "config/app_settings.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "l10n/app_localizations.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "vault_session_support.h"

#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

// Awaits the index's load (the drain would close it).
QCoro::Task<void> loadedOf(EmbeddingIndex& index) {
    Completion<void> loaded = index.loaded();
    co_await loaded;
}

class AiStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        settings.aiEnabled = true;
        settings.aiProviderType = QStringLiteral("openai");
        settings.aiBaseUrl = standin.v1();
        settings.aiApiKey = QStringLiteral("sk-test");
        settings.aiModel = QStringLiteral("chat");
        settings.aiEmbeddingModel = QStringLiteral("emb-1");
        listener = search.addListener([this] {
            if (search.indexProgress() && (progress.empty() || progress.back() != search.indexProgress()))
                progress.push_back(search.indexProgress());
        });
    }
    void TearDown() override {
        search.removeListener(listener);
        AiService::instance().init(AiConfig{});
        S::setCurrent(nullptr);
    }
    QString create(VaultSession& s, const QString& title, const QString& body) {
        return run(s.notes().create({title, body, {}, {}})).noteId;
    }
    QString sent() {
        QString all;
        for (const auto& r : standin.requests())
            if (r.path.endsWith(QLatin1String("/embeddings"))) all += QString::fromUtf8(r.body);
        return all;
    }
    bool indexed(VaultSession& s, const QStringList& ids, const QString& model) {
        for (const QString& id : ids)
            if (!s.embeddings().store().hasUpToDate(id, model, s.notes().record(id)->updated)) return false;
        return true;
    }

    AiStandIn standin;
    test::TempDir dir;
    AppSettings settings;
    explorer::SearchController search;
    std::vector<std::optional<explorer::IndexProgress>> progress;
    int listener = 0;
    AiStep step{[this]() -> const AppSettings& { return settings; }, [this] { return &search; }};
};

}  // namespace

TEST_F(AiStepTest, TheVaultIsIndexedAndTheListsSemanticSearchAsksItsIndex) {
    test::TestVaultSession s(dir.path(), QStringLiteral("vault pw"));
    const QString apples = create(*s, "Apples", "apple, orchard, harvest");
    const QString bread = create(*s, "Bread", "sourdough, bread, oven");
    const QString secret = create(*s, "Diary", "secretword confession");
    run(s->notes().setNotePassword({secret, QStringLiteral("np"), {}, {}}));
    EXPECT_FALSE(search.semanticAvailable());

    run(step.startFor(s.shared()));
    EXPECT_TRUE(search.semanticAvailable()) << "the seam is the session's index";
    ASSERT_TRUE(test::settle([&] { return indexed(*s, {apples, bread}, "emb-1") && !search.indexProgress(); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (explorer::IndexProgress{2, 2}));
    EXPECT_FALSE(s->embeddings().store().ids().contains(secret));
    EXPECT_FALSE(sent().contains("secretword")) << "a password note's text is never sent";

    run(search.runSemanticSearch(QStringLiteral("apple"), {}, {}, {}));
    ASSERT_FALSE(search.semanticResults().empty());
    EXPECT_EQ(search.semanticResults().front().first, apples);
    EXPECT_EQ(search.semanticResults().size(), 1u) << "bread shares no word with the query";

    step.stopFor();
    EXPECT_FALSE(search.semanticAvailable()) << "the closed vault's index answers no more";
}

TEST_F(AiStepTest, TheIndexFollowsTheSettings) {
    settings.aiEnabled = false;
    step.applySettings();
    test::TestVaultSession s(dir.path(), QStringLiteral("vault pw"));
    const QStringList ids{create(*s, "Apples", "apple"), create(*s, "Bread", "bread")};
    run(step.startFor(s.shared()));
    run(loadedOf(s->embeddings()));
    EXPECT_FALSE(search.semanticAvailable());
    EXPECT_EQ(s->embeddings().store().count(), 0);
    EXPECT_TRUE(sent().isEmpty()) << "AI off: nothing sent";
    EXPECT_FALSE(search.indexProgress());

    settings.aiEnabled = true;
    step.applySettings();
    ASSERT_TRUE(test::settle([&] { return indexed(*s, ids, "emb-1") && !search.indexProgress(); }));
    EXPECT_TRUE(search.semanticAvailable());

    // Another model: the first one's vectors cannot be compared with its own.
    settings.aiEmbeddingModel = QStringLiteral("emb-2");
    step.applySettings();
    ASSERT_TRUE(test::settle([&] { return indexed(*s, ids, "emb-2") && !search.indexProgress(); }));
    EXPECT_EQ(s->embeddings().store().count(), 2);

    // The model cleared: no search by meaning, and a note written now is not sent.
    settings.aiEmbeddingModel.clear();
    step.applySettings();
    EXPECT_FALSE(search.semanticAvailable());
    const int before = int(sent().size());
    run(s->notes().replace({ids[0], QStringLiteral("walrus"), {}}));
    run(s->embeddings().settled());
    EXPECT_EQ(int(sent().size()), before);
}

// A model name typed letter by letter: the index drops its vectors and asks once, for the
// name the settings came to rest on.
TEST_F(AiStepTest, AModelTypedLetterByLetterIsIndexedOnceWhenTheSettingsAreStill) {
    test::TestVaultSession s(dir.path(), QStringLiteral("vault pw"));
    const QStringList ids{create(*s, "Apples", "apple"), create(*s, "Bread", "bread")};
    run(step.startFor(s.shared()));
    ASSERT_TRUE(test::settle([&] { return indexed(*s, ids, "emb-1") && !search.indexProgress(); }));
    for (const char* typed : {"e", "em", "emb", "emb-", "emb-9"}) {
        settings.aiEmbeddingModel = QString::fromLatin1(typed);
        step.applySettings();
    }
    ASSERT_TRUE(test::settle([&] { return indexed(*s, ids, "emb-9") && !search.indexProgress(); }));
    QStringList models;
    const QRegularExpression model(QStringLiteral("\"model\"\\s*:\\s*\"([^\"]*)\""));
    for (auto it = model.globalMatch(sent()); it.hasNext();) {
        const QString m = it.next().captured(1);
        if (!models.contains(m)) models << m;
    }
    EXPECT_EQ(models, (QStringList{QStringLiteral("emb-1"), QStringLiteral("emb-9")}));
    // AI off stops the index at once, with no wait.
    settings.aiEnabled = false;
    step.applySettings();
    EXPECT_FALSE(search.semanticAvailable());
}

TEST_F(AiStepTest, ANoteIsEmbeddedAgainWhenTheWindowLeavesIt) {
    test::TestVaultSession s(dir.path(), QStringLiteral("vault pw"));
    const QString a = create(*s, "Apples", "apple");
    const QString b = create(*s, "Bread", "bread");
    run(step.startFor(s.shared()));
    ASSERT_TRUE(test::settle([&] { return indexed(*s, {a, b}, "emb-1") && !search.indexProgress(); }));
    step.noteShown(a);
    run(s->notes().replace({a, QStringLiteral("pomegranate seeds"), {}}));
    run(s->embeddings().settled());
    EXPECT_FALSE(sent().contains("pomegranate"));
    step.noteShown(QString());  // the last tab closed
    ASSERT_TRUE(test::settle([&] { return indexed(*s, {a}, "emb-1"); }));
    EXPECT_TRUE(sent().contains("pomegranate seeds"));
}
