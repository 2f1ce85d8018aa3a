#include "ui/sidebar/views/topic_discovery_dialog.h"

#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "core/ai/topics/topic_insight_service.h"
#include "ai_standin.h"
#include "services/explorer/selection_model.h"
#include "settle.h"
#include "test_support.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/views/topic_board_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::topics;
using Server = test::AiStandIn;
using Page = TopicDiscoveryDialog::Page;

namespace {

explorer::Entry note(const QString& id, const QString& title) {
    NoteMeta meta(title, false, NoteKind::note, 1'000, {});
    return std::make_shared<NoteEntry>(QStringLiteral("/v/notes/") + id + QStringLiteral(".md"), std::move(meta),
                                       QString(), 1'000);
}

const bool englishTexts = [] {
    S::load(QLocale(QStringLiteral("en")));
    return true;
}();

struct Providers {
    explicit Providers(std::shared_ptr<AiProvider> chat) {
        AiService::instance().setChatProvider(std::move(chat));
        AiService::instance().setModels(QStringLiteral("m"), QStringLiteral("emb"));
    }
    ~Providers() {
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setModels({}, {});
    }
};

class ChatOnly : public AiProvider {
public:
    QString id() const override { return QStringLiteral("anthropic"); }
    QCoro::Task<AiResult> complete(AiRequest) override { co_return AiResult{}; }
};

// Titles beginning "a" and "b" embed two ways; each group is named after its first letter.
void twoGroups(Server& server) {
    server.keep(Server::on(Server::vectors({{"a", QJsonArray{1, 0}}, {"", QJsonArray{0, 1}}}), QStringLiteral("/embeddings")));
    server.keep(Server::on(Server::pieces({QStringLiteral(R"({"name":"Beta","confidence":1})")}), QStringLiteral("/chat/completions")));
    server.keep(Server::on(Server::pieces({QStringLiteral(R"({"name":"Alpha","reason":"a things","confidence":0.875})")}),
                           QStringLiteral("/chat/completions"), QStringLiteral("- a")));
}

explorer::EntryList sixNotes() {
    return {note("1", "a one"), note("2", "a two"), note("3", "a three"),
            note("4", "b one"), note("5", "b two"), note("6", "")};
}

bool settled(TopicDiscoveryDialog& d) { return test::settle([&] { return !d.running(); }, 60000); }

}  // namespace

TEST(TopicDiscoveryDialog, SaysWhatIsMissingBeforeAnyRequest) {
    struct Case {
        bool provider;
        QString message;
    };
    for (const Case& c : std::vector<Case>{
             {false, "AI provider not configured.\nPlease go to Settings → AI to set up a provider."},
             {true, "Current AI provider does not support embeddings.\nDiscovery requires an embedding model."}}) {
        std::optional<Providers> p;
        if (c.provider) p.emplace(std::make_shared<ChatOnly>());
        TopicDiscoveryDialog d(sixNotes(), {}, {});
        EXPECT_EQ(d.page(), Page::error);
        ASSERT_TRUE(d.errorMessage());
        EXPECT_EQ(*d.errorMessage(), c.message);
        auto* retry = d.findChild<QAbstractButton*>(QStringLiteral("discoveryRetry"));
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
        EXPECT_FALSE(d.findChild<QToolButton*>(QStringLiteral("discoveryRediscover"))->isVisibleTo(&d));
    }
}

TEST(TopicDiscoveryDialog, FewNotesShowNoClustersWithZeroDiagnostics) {
    Server server;
    Providers p(OpenAiCompatibleProvider::create({server.v1(), {}, "m", 0.2, 100}));
    TopicDiscoveryDialog d({note("1", "a"), note("2", "b")}, {}, {});
    ASSERT_TRUE(settled(d));
    EXPECT_EQ(d.page(), Page::empty);
    EXPECT_EQ(d.diagnosticsText(), QStringLiteral("Diagnostics:\n• Notes sent: 0\n• Embeddings obtained: 0\n"
                                                  "• Raw clusters (≥3 notes, similarity ≥0.65): 0"));
    EXPECT_EQ(server.count(), 0);
}

TEST(TopicDiscoveryDialog, ShowsCardsAppliesEachClusterOnceAndARunClearsTheCount) {
    Server server;
    twoGroups(server);
    Providers p(OpenAiCompatibleProvider::create({server.v1(), {}, "m", 0.2, 100}));
    setPlatformChineseForTests(false);
    std::vector<std::pair<QString, QStringList>> applied;
    TopicDiscoveryDialog d(sixNotes(), {}, [&](QString tag, QStringList ids) { applied.emplace_back(tag, ids); });
    EXPECT_EQ(d.page(), Page::running);
    ASSERT_TRUE(settled(d));
    ASSERT_EQ(d.page(), Page::clusters);
    ASSERT_EQ(d.clusters()->size(), 1u);  // b has two notes with text: dropped
    EXPECT_EQ(d.clusters()->at(0).name, QStringLiteral("Alpha"));
    EXPECT_EQ(TopicDiscoveryDialog::confidenceText(0.875), QStringLiteral("88%"));
    EXPECT_EQ(TopicDiscoveryDialog::confidenceText(1), QStringLiteral("100%"));
    auto* confidence = d.findChild<QLabel*>(QStringLiteral("discoveryConfidence"));
    ASSERT_TRUE(confidence);
    EXPECT_EQ(confidence->text(), QStringLiteral("88%"));
    EXPECT_TRUE(d.findChild<QToolButton*>(QStringLiteral("discoveryRediscover"))->isVisibleTo(&d));

    auto* add = d.findChild<QToolButton*>(QStringLiteral("discoveryApply0"));
    ASSERT_TRUE(add);
    add->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].first, QStringLiteral("Alpha"));
    EXPECT_EQ(applied[0].second, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(d.appliedText(), QStringLiteral("1 tag(s) applied"));
    QApplication::processEvents();
    EXPECT_FALSE(d.findChild<QToolButton*>(QStringLiteral("discoveryApply0")));
    d.applyCluster(0);  // once per run
    EXPECT_EQ(applied.size(), 1u);

    d.toggleExpanded(0);
    EXPECT_EQ(d.noteLines(0), (QStringList{"a one", "a two", "a three"}));
    test::run(d.runDiscovery());
    EXPECT_TRUE(d.applied().empty());
    EXPECT_TRUE(d.expanded().empty());
    EXPECT_EQ(d.appliedText(), QString());
    setPlatformChineseForTests(std::nullopt);
}

TEST(TopicDiscoveryDialog, TwoAppliedClustersCountTwo) {
    Server server;
    twoGroups(server);
    Providers p(OpenAiCompatibleProvider::create({server.v1(), {}, "m", 0.2, 100}));
    explorer::EntryList notes = sixNotes();
    notes.back() = note("6", "b three");
    notes.push_back(note("7", ""));  // no text: never embedded
    int calls = 0;
    TopicDiscoveryDialog d(notes, {}, [&](QString, QStringList) { ++calls; });
    ASSERT_TRUE(settled(d));
    ASSERT_EQ(d.clusters()->size(), 2u);
    d.applyCluster(0);
    d.applyCluster(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(d.appliedText(), QStringLiteral("2 tag(s) applied"));
    auto* label = d.findChild<QLabel*>(QStringLiteral("discoveryApplied"));
    EXPECT_EQ(label->text(), QStringLiteral("2 tag(s) applied"));
}

TEST(TopicDiscoveryDialog, AFailedRunShowsTheErrorAndALateAnswerChangesNothing) {
    Server server;
    server.keep(Server::answer(500, R"({"error":{"message":"boom"}})"));
    Providers p(OpenAiCompatibleProvider::create({server.v1(), {}, "m", 0.2, 100}));
    {
        TopicDiscoveryDialog d(sixNotes(), {}, {});
        ASSERT_TRUE(settled(d));
        EXPECT_EQ(d.page(), Page::error);
        EXPECT_TRUE(d.errorMessage()->startsWith(QStringLiteral("Embedding failed: ")));
    }
    twoGroups(server);
    auto* d = new TopicDiscoveryDialog(sixNotes(), {}, {});
    EXPECT_TRUE(d->running());
    delete d;  // the answer arrives after the dialog went
    // The embedding batch, then the naming of the one group of three.
    EXPECT_TRUE(server.waitForRequests(2));
    test::settle([] { return false; }, 200);
}

TEST(TopicBoardWidget, TheDockOpensDiscoveryOverAllTheBoardsNotes) {
    auto context = std::make_shared<sidebar::RowContext>();
    explorer::SelectionModel selection;
    TopicBoardWidget board(context, selection);
    std::vector<QString> tags;
    TopicBoardWidget::Hooks h;
    h.applyTag = [&](QString tag, QStringList) { tags.push_back(tag); };
    h.tagsOf = [](const NoteEntry& n) { return n.meta.legacyTags(); };
    board.setHooks(std::move(h));
    NoteMeta meta(QStringLiteral("t"), false, NoteKind::note, 1, {"Topic"});
    board.setInput({{std::make_shared<NoteEntry>(QStringLiteral("/v/notes/t.md"), meta, QString(), 1)}, {}, false});
    auto* button = board.findChild<QToolButton*>(QStringLiteral("topicDiscover"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Discover Topics"));
    TopicDiscoveryDialog* dialog = board.showDiscoveryDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->page(), Page::error);  // no provider here
    dialog->close();
    QApplication::processEvents();
}
