// Questions over all notes: retrieval by meaning when it is available, else the notes library
// built from the note list of a real vault; what reaches the prompt and what reaches the log.

#include "core/ai/chat/ai_chat_controller.h"

#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/providers/openai_compatible_provider.h"
#include "services/session/knowledge_vault_session.h"
#include "qstring_printer.h"
#include "standin_embedding_search.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/log.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// The vault's door as the chat reads it: its notes as the test's note list holds them (a masked
// entry locked), search by meaning through the stand-in search once given, the notes' texts
// read from the real vault.
class ListedVault final : public SessionKnowledgeVault {
public:
    ListedVault(const QList<std::shared_ptr<NoteEntry>>& list, std::shared_ptr<VaultSession> session)
        : SessionKnowledgeVault(std::move(session)), list_(list) {}
    std::vector<AiNoteDigest> noteDigests(qsizetype, int) const override {
        std::vector<AiNoteDigest> out;
        for (const std::shared_ptr<NoteEntry>& e : list_)
            out.push_back({e->id(), e->title(), e->text, e->masked || e->meta.hasNp});
        return out;
    }
    bool meaningSearchAvailable() const override { return search && search->isAvailable(); }
    QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searchByMeaning(QString text, int limit, double floor) override {
        if (!search) co_return std::nullopt;
        const std::shared_ptr<StandinEmbeddingSearch> held = search;
        QCoro::Task<std::vector<explorer::SemanticHit>> searching = held->search(std::move(text), limit, floor);
        std::vector<AiMeaningHit> out;
        for (const auto& [id, score] : co_await std::move(searching)) out.emplace_back(id, score);
        co_return out;
    }

    std::shared_ptr<StandinEmbeddingSearch> search;

private:
    const QList<std::shared_ptr<NoteEntry>>& list_;
};

class ChatRetrieval : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setChatProvider(OpenAiCompatibleProvider::create({standIn.v1(), {}, QStringLiteral("stand-in")}));
        AiService::instance().setModels(QStringLiteral("stand-in"), QStringLiteral("stand-in-embed"));
        chat.hooks.getNoteId = [this] { return openId; };
        chat.hooks.getNoteTitle = [] { return QStringLiteral("Open note"); };
        chat.hooks.getNoteContent = [] { return QStringLiteral("live text of the open note"); };
        door = std::make_shared<ListedVault>(list, vault.sessionShared());
        chat.vault = door;
        chat.toggleChip(ContextChipType::allNotes);
    }
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        AiService::instance().setModels({}, {});
    }
    // A note of the vault as the note list holds it: its entry with its body (or masked).
    QString add(const TestNote& note, bool masked = false) {
        const QString id = vault.add(note);
        ids << id;
        embedded.emplace_back(id, note.title + QLatin1Char('\n') + note.tags.join(QLatin1Char(',')));
        const RagNotes one = ragNotesOf(vault.session(), {id}, masked ? QSet<QString>{id} : QSet<QString>{});
        std::shared_ptr<NoteEntry> entry = one.entries.value(id);
        if (!masked) entry->text = note.body;
        list << entry;
        return id;
    }
    bool answered() { return AiStandIn::waitFor([&] { return !chat.isStreaming() && chat.messages().size() >= 2; }); }
    AiStandIn::Request lastChat() {
        AiStandIn::Request out;
        for (const AiStandIn::Request& r : standIn.requests())
            if (r.path.endsWith(QLatin1String("/chat/completions"))) out = r;
        return out;
    }

    ScopedLocalization locale{QStringLiteral("en")};
    AiStandIn standIn;
    TestVault vault;
    AiChatController chat{AiService::instance()};
    QList<std::shared_ptr<NoteEntry>> list;
    QStringList ids;
    std::shared_ptr<ListedVault> door;
    std::vector<std::pair<QString, QString>> embedded;
    QString openId;
};

}  // namespace

TEST_F(ChatRetrieval, TheLibraryGivesTitlesOnlyForNotesKeptFromTheAi) {
    add({QStringLiteral("Tides"), QStringLiteral("High water at six."), {}});
    const QString secret = add({.title = QStringLiteral("Safe"), .body = QStringLiteral("The code is 4711."),
                                .notePassword = QStringLiteral("own password")});
    // Opened this session: its list entry holds its body, yet the library must not send it.
    vault.session().notes().rememberNotePassword(secret, QStringLiteral("own password"));
    list.back()->text = QStringLiteral("The code is 4711.");
    add({QStringLiteral("Diary"), QStringLiteral("Dear diary, a secret."), {}}, true);
    openId = add({QStringLiteral("Open note"), QStringLiteral("stored text"), {}});
    standIn.queue(AiStandIn::pieces({QStringLiteral("From your notes: six.")}));
    log::Capture logged;
    run(chat.sendWithRag(QStringLiteral("When is high water near the pier?")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("When is high water near the pier?"));
    EXPECT_EQ(chat.messages()[1].content, QStringLiteral("From your notes: six."));
    const QString system = lastChat().systemPrompt();
    EXPECT_TRUE(system.contains(QStringLiteral("\n--- Notes Library ---\n\n## Tides\nHigh water at six.\n")));
    EXPECT_TRUE(system.contains(QStringLiteral("\n## Safe\n\n## Diary\n")));
    EXPECT_FALSE(system.contains(QLatin1String("4711")));
    EXPECT_FALSE(system.contains(QLatin1String("secret")));
    // The open note gives its live text, not the list's copy.
    EXPECT_TRUE(system.contains(QStringLiteral("\n## Open note\nlive text of the open note\n")));
    EXPECT_FALSE(system.contains(QLatin1String("stored text")));
    // The log tells lengths and counts, never the question or a note.
    EXPECT_FALSE(logged.lines().isEmpty());
    for (const QString& line : logged.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("high water"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("live text"))) << line.toStdString();
    }
    EXPECT_TRUE(logged.contains(QStringLiteral("question length=33")));
}

TEST_F(ChatRetrieval, RetrievalAnswersFromItsSourcesAndFallsBackWithoutThem) {
    add({QStringLiteral("Harbour walk"), QStringLiteral("We walked along the harbour wall."), {QStringLiteral("harbour")}});
    add({QStringLiteral("Budget"), QStringLiteral("Numbers of the month."), {QStringLiteral("budget")}});
    auto search = std::make_shared<StandinEmbeddingSearch>();
    run(search->index(embedded));
    door->search = search;
    standIn.keep(AiStandIn::on(AiStandIn::pieces({QStringLiteral("You walked the wall.")}), QStringLiteral("/chat/completions")));
    run(chat.sendWithRag(QStringLiteral("harbour")));
    ASSERT_TRUE(answered());
    EXPECT_EQ(chat.messages().back().content, QStringLiteral("You walked the wall."));
    AiStandIn::Request asked = lastChat();
    EXPECT_TRUE(asked.systemPrompt().startsWith(QStringLiteral("You are a knowledge assistant")));
    EXPECT_TRUE(asked.userPrompt().contains(QStringLiteral("<context source=\"Harbour walk\"")));
    EXPECT_TRUE(asked.userPrompt().contains(QStringLiteral("We walked along the harbour wall.")));
    EXPECT_FALSE(asked.userPrompt().contains(QLatin1String("Numbers of the month")));

    // Nothing close enough: the library answers instead.
    chat.clearHistory();
    run(chat.sendWithRag(QStringLiteral("zebra quantum")));
    ASSERT_TRUE(answered());
    ASSERT_EQ(chat.messages().size(), 2);
    EXPECT_EQ(chat.messages()[0].content, QStringLiteral("zebra quantum"));
    EXPECT_TRUE(lastChat().systemPrompt().contains(QStringLiteral("--- Notes Library ---")));

    // No note list: the library too (an empty one).
    chat.clearHistory();
    list.clear();
    run(chat.sendWithRag(QStringLiteral("harbour")));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(lastChat().systemPrompt().contains(QStringLiteral("--- Notes Library ---")));
    EXPECT_TRUE(lastChat().systemPrompt().startsWith(QStringLiteral("You are a helpful AI writing assistant for a note-taking app.")));

    // No provider: the not-available message and no question listed.
    chat.clearHistory();
    AiService::instance().setChatProvider(nullptr);
    run(chat.sendWithRag(QStringLiteral("harbour")));
    ASSERT_EQ(chat.messages().size(), 1);
    EXPECT_EQ(chat.messages()[0].errorMessage, QStringLiteral("AI service not available. Please configure in Settings."));
}
