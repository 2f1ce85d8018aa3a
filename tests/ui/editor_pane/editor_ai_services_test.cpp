#include "ui/editor_pane/editor_ai_services.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "services/session/embedding_index.h"
#include "services/session/note_catalogue.h"
#include "test_support.h"
#include "vault_session_support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

// The language first: the session's start reads it.
struct EnglishScope {
    EnglishScope() { S::setCurrent(std::make_unique<AppLocalizationsEn>()); }
    ~EnglishScope() { S::setCurrent(nullptr); }
};

QStringList titlesOf(const std::vector<RagSource>& sources) {
    QStringList out;
    for (const RagSource& s : sources) out << s.title;
    return out;
}

// A pane's AI over a vault whose notes lie, by the stand-in's scripted vectors, close to the
// word "harbour" or to "budget".
class WritingWithNotes : public ::testing::Test {
protected:
    void SetUp() override {
        AiService::instance().setModels(QStringLiteral("stand-in"), QStringLiteral("stand-in-embed"));
        const QJsonArray harbour{1, 0}, budget{0, 1};
        standin.keep(AiStandIn::on(AiStandIn::vectors({{"Harbour", harbour}, {"harbour", harbour}, {"Budget", budget}}),
                                   QStringLiteral("/embeddings")));
        standin.keep(AiStandIn::on(AiStandIn::pieces({"Better ", "words."}), QStringLiteral("/chat/completions")));
        walk = create("Harbour walk", "We walked along the harbour wall at dawn.");
        create("Budget", "Numbers of the month.");
        secret = create("Harbour secret", "zebrasecret code by the harbour");
        run(session->notes().setNotePassword({secret, QStringLiteral("own pw"), {}, {}}));
        // Opened in this session: its password is remembered, so only the seam's own checks keep it out.
        session->notes().rememberNotePassword(secret, QStringLiteral("own pw"));
        const QString trashed = create("Harbour trashed", "trashedword by the harbour");
        run(session->notes().trash(trashed));
        run(indexed());
    }
    void TearDown() override { AiService::instance().setModels({}, {}); }

    QCoro::Task<void> indexed() {
        Completion<void> loaded = session->embeddings().loaded();
        co_await loaded;
        QCoro::Task<int> indexing = session->embeddings().indexAll();
        co_await std::move(indexing);
    }
    QString create(const char* title, const char* body) {
        return run(session->notes().create({QString::fromUtf8(title), QString::fromUtf8(body), {}, {}})).noteId;
    }
    // The chat requests' (system, user) prompts.
    std::vector<std::pair<QString, QString>> chats() {
        std::vector<std::pair<QString, QString>> out;
        for (const AiStandIn::Request& r : standin.requests())
            if (r.path.endsWith(QLatin1String("/chat/completions"))) out.emplace_back(r.systemPrompt(), r.userPrompt());
        return out;
    }
    QString everythingSent() {
        QString all;
        for (const AiStandIn::Request& r : standin.requests()) all += QString::fromUtf8(r.body);
        return all;
    }

    EnglishScope english;
    AiStandIn standin;
    test::AiServiceScope scope{standin};
    test::TempDir dir;
    test::TestVaultSession session{dir.path(), QStringLiteral("vault password 1")};
    QString walk, secret;
};

}  // namespace

TEST_F(WritingWithNotes, ARequestWithContextCarriesTheSessionsClosestNotesAndNeverALockedOrTrashedOne) {
    const std::shared_ptr<rich::EditorAi> ai = serviceEditorAi(PaneVault(session.shared()));
    AiWritingOptions options;
    options.useRag = true;
    const AiWritingHandle h =
        ai->request(AiWritingAction::rewrite, walk, "Draft", "harbour plans for the week", options);
    int sourcesAtFirstPiece = -1;
    QObject::connect(h.stream.get(), &AiTextStream::piece, [&](const QString&) {
        if (sourcesAtFirstPiece < 0) sourcesAtFirstPiece = int(h.sources().size());
    });
    ASSERT_TRUE(AiStandIn::waitFor([&] { return h.stream->isDone(); }));
    EXPECT_EQ(h.stream->text(), QStringLiteral("Better words."));
    EXPECT_EQ(titlesOf(h.sources()), QStringList{QStringLiteral("Harbour walk")});
    EXPECT_EQ(sourcesAtFirstPiece, 1);
    EXPECT_EQ(titlesOf(AiWritingService::instance().lastRagSources()), QStringList{QStringLiteral("Harbour walk")});
    ASSERT_EQ(chats().size(), 1u);
    const QString system = chats()[0].first;
    EXPECT_TRUE(
        system.contains(QStringLiteral("\n\nRelevant notes from the user's knowledge base:\n<context "
                                       "source=\"Harbour walk\">\nWe walked along the harbour wall at dawn.")))
        << system.toStdString();
    const QString sent = everythingSent();
    EXPECT_FALSE(sent.contains(QStringLiteral("zebrasecret")));
    EXPECT_FALSE(sent.contains(QStringLiteral("Harbour secret")));
    EXPECT_FALSE(sent.contains(QStringLiteral("trashedword")));
}

TEST_F(WritingWithNotes, WithoutContextOrWithoutAnOpenVaultTheRequestGoesOnWithoutRetrieval) {
    const int embedsBefore = standin.count(QStringLiteral("/embeddings"));
    // Context not asked for.
    const AiWritingHandle plain = serviceEditorAi(PaneVault(session.shared()))
                                      ->request(AiWritingAction::rewrite, walk, "Draft", "harbour plans", {});
    // Asked for, but the pane shows no vault.
    AiWritingOptions options;
    options.useRag = true;
    const AiWritingHandle loose =
        serviceEditorAi()->request(AiWritingAction::rewrite, {}, "Draft", "harbour plans", options);
    ASSERT_TRUE(AiStandIn::waitFor([&] { return plain.stream->isDone() && loose.stream->isDone(); }));
    EXPECT_TRUE(plain.sources().empty());
    EXPECT_TRUE(loose.sources().empty());
    EXPECT_TRUE(AiWritingService::instance().lastRagSources().empty());
    ASSERT_EQ(chats().size(), 2u);
    for (const auto& [system, user] : chats())
        EXPECT_FALSE(system.contains(QStringLiteral("<context"))) << user.toStdString();
    EXPECT_EQ(standin.count(QStringLiteral("/embeddings")), embedsBefore) << "nothing searched";
}

TEST_F(WritingWithNotes, TheSessionsNotesGiveNoEntryNorTextForALockedOrTrashedNoteAndNothingOnceClosed) {
    const RagNotes notes = sessionRagNotes(session.shared());
    ASSERT_TRUE(notes.entry(walk));
    EXPECT_EQ(notes.entry(walk)->title(), QStringLiteral("Harbour walk"));
    EXPECT_FALSE(notes.entry(secret));
    EXPECT_EQ(run(notes.readText(secret)), std::nullopt) << "its password remembered or not";
    EXPECT_TRUE(run(notes.readText(walk)).value_or(QString()).contains(QStringLiteral("harbour wall")));
    const std::shared_ptr<RagSearch> search = sessionRagSearch(session.shared());
    EXPECT_TRUE(search->isAvailable());
    session.close();
    EXPECT_FALSE(search->isAvailable());
    EXPECT_FALSE(notes.entry(walk));
    EXPECT_EQ(run(notes.readText(walk)), std::nullopt);
}
