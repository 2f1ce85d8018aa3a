// A note open in the editor pane written from outside (the knowledge organizer's apply and undo,
// through the note catalogue) in quick succession: the stored file and the pane end on the last
// write, and the pane writes nothing older over it afterwards.

#include "home_page_fixture.h"

#include "core/ai/knowledge/knowledge_applicator.h"
#include "main/note_actions.h"
#include "services/session/knowledge_vault_session.h"

namespace {

// The wiki link targets of a block document's spans.
QStringList wikiTargets(const json::Object& body) {
    QStringList out;
    const json::Object* blocks = json::optObject(body, "blocks");
    if (!blocks) return out;
    for (const auto& kv : *blocks) {
        if (!kv.value().is_object()) continue;
        const json::Object* content = json::optObject(kv.value().get_object(), "content");
        const json::Array* spans = content ? json::optArray(*content, "spans") : nullptr;
        for (const json::Value& s : spans ? *spans : json::Array()) {
            if (!s.is_object() || json::optString(s.get_object(), "kind").value_or(QString()) != QLatin1String("wiki")) continue;
            const json::Object* data = json::optObject(s.get_object(), "data");
            out << (data ? json::optString(*data, "target").value_or(QString()) : QString());
        }
    }
    return out;
}

class NoteOutsideWriteTest : public HomePageNoteActionsTest {
protected:
    // A vault of two notes: "Pasta night" names the other's title in its text.
    HomePage& openPasta() {
        const QString vault = folder(QStringLiteral("Outside"));
        {
            test::TestVaultSession s(vault, QStringLiteral("pw"), VaultSession::DerivedIndexStart::off);
            for (const auto& [title, body] : {std::pair{QStringLiteral("2024-05-01"), QStringLiteral("Boats came in.")},
                                             std::pair{QStringLiteral("Pasta night"),
                                                       QStringLiteral("A quick tomato pasta, as agreed on 2024-05-01.")}}) {
                notes::CreateRequest r;
                r.title = title;
                r.markdown = body;
                run(s->notes().create(std::move(r)));
            }
        }
        initializeCommands();
        HomePage& home = start();
        EXPECT_TRUE(launchIdle(home));
        EXPECT_TRUE(openTyped(home, vault));
        EXPECT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2; }));
        pasta = listed(home, QStringLiteral("Pasta night"));
        harbour = listed(home, QStringLiteral("2024-05-01"));
        EXPECT_TRUE(pasta && harbour);
        if (pasta) finish(home.windowNotes().openNote(pasta->id()));
        EXPECT_TRUE(waitUntil([&] { return pane(home) && pane(home)->isLoaded(); }));
        return home;
    }
    EditorPane* pane(HomePage& home) const {
        EditorPane* p = home.pane();
        return p && pasta && p->note().id() == pasta->id() ? p : nullptr;
    }
    // The organizer's view of the session, reloading open editors the way the note list's does.
    std::shared_ptr<SessionKnowledgeVault> organizerVault(HomePage& home) const {
        return std::make_shared<SessionKnowledgeVault>(home.windowVault().session(), [&home](const QString& id) {
            auto t = home.noteActions().reloadNote(id);
        });
    }
    knowledge::KnowledgeReport linkReport() const {
        knowledge::KnowledgeReport report;
        report.wikiLinkSuggestions.emplace_back(pasta->id(), harbour->id(), QStringLiteral("2024-05-01"),
                                                QStringLiteral("2024-05-01"),
                                                knowledge::SuggestionFields{QString(), 0.8, knowledge::SuggestionStatus::accepted});
        return report;
    }
    // The links of the pasta note's file on disk (not the read cache).
    QStringList storedLinks(HomePage& home) const {
        const std::optional<json::Object> doc = finish(home.windowVault().session()->store().readPrimaryJson(pasta->id()));
        const json::Object* body = doc ? json::optObject(*doc, "doc") : nullptr;
        return body ? wikiTargets(*body) : QStringList{QStringLiteral("<no document>")};
    }
    // The links of the document the pane's editor holds now.
    QStringList shownLinks(HomePage& home) const {
        EditorPane* p = pane(home);
        if (!p || !p->isLoaded()) return {QStringLiteral("<no pane>")};
        const std::optional<json::Object> draft = p->controller().getCurrentDraftJson();
        const json::Object* body = draft ? json::optObject(*draft, "doc") : nullptr;
        return body ? wikiTargets(*body) : QStringList{QStringLiteral("<no draft>")};
    }
    // Every reload and write the outside writes started has ended, the pane's own saves too.
    void settleWrites(HomePage& home) {
        for (int turn = 0; turn < 3; ++turn) {
            settle();
            if (EditorPane* p = pane(home)) waitUntil([&] { return p->isLoaded(); });
            NoteService& service = home.windowVault().session()->noteService();
            waitUntil([&] { return !service.isNoteBusy(pasta->id()); });
        }
    }
    // The pasta note open in the pane, and the organizer's link to the other note applied to it
    // through a view that reloads open editors.
    void openPastaAndApplyLink() {
        opened = &openPasta();
        ASSERT_TRUE(pane(*opened));
        applicator = std::make_unique<knowledge::KnowledgeApplicator>(organizerVault(*opened));
        report = linkReport();
        finish(applicator->applyReport(report, tx));
        ASSERT_EQ(tx.error(), std::nullopt);
    }
    void TearDown() override {
        // The applicator's view holds the page: it goes before the page, as the test's local did.
        applicator.reset();
        HomePageNoteActionsTest::TearDown();
    }
    std::shared_ptr<NoteEntry> pasta;
    std::shared_ptr<NoteEntry> harbour;
    HomePage* opened = nullptr;
    std::unique_ptr<knowledge::KnowledgeApplicator> applicator;
    knowledge::KnowledgeReport report;
    knowledge::KnowledgeApplyTransaction tx;
};

}  // namespace

// Apply, then Undo at once (their reloads of the open note overlap): after the apply the file and
// the pane hold the link, after the undo neither does, and the pane's flush writes no link back.
TEST_F(NoteOutsideWriteTest, ApplyThenUndoOfALinkInTheOpenNoteEndOnTheUndo) {
    ASSERT_NO_FATAL_FAILURE(openPastaAndApplyLink());
    HomePage& home = *opened;
    ASSERT_EQ(tx.changes().size(), 1u);
    EXPECT_EQ(storedLinks(home), QStringList{QStringLiteral("2024-05-01")});

    // Undo right away, the apply's reload of the pane still on its way.
    const knowledge::UndoReport undone = finish(applicator->undoTransaction(tx));
    EXPECT_EQ(undone.undone, 1);
    EXPECT_EQ(undone.changedSince, 0);
    EXPECT_TRUE(storedLinks(home).isEmpty()) << storedLinks(home).join(',').toStdString();

    settleWrites(home);
    EXPECT_TRUE(storedLinks(home).isEmpty()) << storedLinks(home).join(',').toStdString();
    EXPECT_TRUE(shownLinks(home).isEmpty()) << shownLinks(home).join(',').toStdString();
    // The pane's own flush (leaving the note, closing) keeps the stored document.
    finish(pane(home)->flushSaveChainAsync());
    settleWrites(home);
    EXPECT_TRUE(storedLinks(home).isEmpty()) << storedLinks(home).join(',').toStdString();
}

// Apply alone: once its reload has run the pane shows the link, and the pane's flushes and saves
// keep it in the file.
TEST_F(NoteOutsideWriteTest, AnApplyToTheOpenNoteIsShownAndKept) {
    ASSERT_NO_FATAL_FAILURE(openPastaAndApplyLink());
    HomePage& home = *opened;
    settleWrites(home);
    EXPECT_EQ(storedLinks(home), QStringList{QStringLiteral("2024-05-01")});
    EXPECT_EQ(shownLinks(home), QStringList{QStringLiteral("2024-05-01")});
    finish(pane(home)->flushSaveChainAsync());
    settleWrites(home);
    EXPECT_EQ(storedLinks(home), QStringList{QStringLiteral("2024-05-01")});

    // The undo, later, takes it off both.
    const knowledge::UndoReport undone = finish(applicator->undoTransaction(tx));
    EXPECT_EQ(undone.undone, 1);
    settleWrites(home);
    EXPECT_TRUE(storedLinks(home).isEmpty()) << storedLinks(home).join(',').toStdString();
    EXPECT_TRUE(shownLinks(home).isEmpty()) << shownLinks(home).join(',').toStdString();
}

// An edit typed into the pane and handed to its save, not yet written when another writer's
// document lands: the reload that write asks for does not replace it; the reload is offered
// instead, and the typed words reach the file (the edit wins).
TEST_F(NoteOutsideWriteTest, AnUnwrittenEditIsKeptAndTheReloadOffered) {
    HomePage& home = openPasta();
    ASSERT_TRUE(pane(home));
    VaultSession& session = *home.windowVault().session();
    // The other writer's whole document, made before the typing and written right after it
    // (nothing between lets the pane's save land first).
    notes::ReadRequest read{pasta->id(), std::nullopt};
    json::Object doc = *finish(session.notes().read(std::move(read)));
    doc["meta"].as_object()["subtitle"] = "from elsewhere";
    ASSERT_TRUE(test::typeIntoPane(*pane(home), QStringLiteral(" Typed words.")));
    pane(home)->controller().flushDraftNow(QStringLiteral("test"));
    ASSERT_TRUE(session.notes().isBusy(pasta->noteId()));
    finish(organizerVault(home)->writeDocument(pasta->id(), std::move(doc)));
    EXPECT_TRUE(snackShows(home, QStringLiteral("Note \"Pasta night\" was changed while you were editing it")));
    settleWrites(home);
    EXPECT_TRUE(pane(home)->plainText().contains(QStringLiteral("Typed words."))) << pane(home)->plainText().toStdString();
    const std::optional<json::Object> stored = finish(session.store().readPrimaryJson(pasta->id()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(test::docLines(*json::optObject(*stored, "doc")).join('\n').contains(QStringLiteral("Typed words.")));
}

// A pane typed into and saved, then another writer's document lands with no reload to follow
// (a writer that does not ask for one): the pane's flushes do not put its older body back; an
// edit typed after that still goes out (the edit wins, as for an unwritten one).
TEST_F(NoteOutsideWriteTest, AFlushOfAnOlderBodyDoesNotReplaceTheStoredOne) {
    HomePage& home = openPasta();
    ASSERT_TRUE(pane(home));
    ASSERT_TRUE(test::typeIntoPane(*pane(home), QStringLiteral(" First.")));
    finish(pane(home)->flushSaveChainAsync());
    settleWrites(home);
    VaultSession& session = *home.windowVault().session();
    auto lines = [&] {
        const std::optional<json::Object> stored = finish(session.store().readPrimaryJson(pasta->id()));
        return stored ? test::docLines(*json::optObject(*stored, "doc")).join('\n') : QStringLiteral("<no document>");
    };
    ASSERT_TRUE(lines().contains(QStringLiteral("First."))) << lines().toStdString();

    // The link applied through a view that reloads no editor.
    knowledge::KnowledgeApplicator applicator(std::make_shared<SessionKnowledgeVault>(home.windowVault().session()));
    knowledge::KnowledgeReport report = linkReport();
    knowledge::KnowledgeApplyTransaction tx;
    finish(applicator.applyReport(report, tx));
    ASSERT_EQ(tx.error(), std::nullopt);
    ASSERT_EQ(storedLinks(home), QStringList{QStringLiteral("2024-05-01")});
    pane(home)->controller().forceEmitDraft();
    finish(pane(home)->flushSaveChainAsync());
    pane(home)->flushSaveChain();
    settleWrites(home);
    EXPECT_EQ(storedLinks(home), QStringList{QStringLiteral("2024-05-01")});
    EXPECT_TRUE(lines().contains(QStringLiteral("First.")));

    ASSERT_TRUE(test::typeIntoPane(*pane(home), QStringLiteral(" Second.")));
    finish(pane(home)->flushSaveChainAsync());
    settleWrites(home);
    EXPECT_TRUE(lines().contains(QStringLiteral("Second."))) << lines().toStdString();
}
