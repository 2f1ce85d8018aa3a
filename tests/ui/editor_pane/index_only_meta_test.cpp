#include "models/note_id.h"
#include "models/primary_note_document.h"
#include "pane_text.h"
#include "qstring_printer.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/pin_order_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/editor_pane/editor_pane.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestVault;

// The hidden flag and aliases set in the index alone (the list's hide and rename) survive the
// note being opened, edited and saved, and opened and saved again.
TEST(IndexOnlyMetaTest, HiddenFlagAndAliasesSurviveEditSaveReopen) {
    TestVault vault;
    auto pins = std::make_shared<PinOrderStore>();
    pins->setVaultDir(vault.path());
    const QString id = vault.add({.title = "Kept", .body = "first words"});
    EncryptedRepo::MutatorList edit;
    edit.emplace_back(id, [](IndexRecord& r) {
        r.hidden = true;
        r.aliases = {"Old name", "Other"};
    });
    run(vault.store().batchUpdateMeta(std::move(edit), true));
    auto catalog = NoteCatalog::create(vault.storeShared(), vault.path(), pins);

    for (const QString& words : {QStringLiteral(" once"), QStringLiteral(" twice")}) {
        run(catalog->scan());
        EditorPane pane(catalog->find(id), {.session = vault.sessionShared()});
        pane.resize(700, 500);
        pane.show();
        run(pane.load());
        ASSERT_TRUE(pane.isLoaded());
        ASSERT_TRUE(test::typeIntoPane(pane, words));
        ASSERT_TRUE(run(pane.flushAndWait(5000)));
        const IndexRecord record = *vault.store().findRecord(id);
        EXPECT_TRUE(record.hidden) << words.toStdString();
        EXPECT_EQ(record.aliases, (QStringList{"Old name", "Other"})) << words.toStdString();
        const std::optional<json::Object> doc = run(vault.session().notes().read({id, std::nullopt}));
        ASSERT_TRUE(doc);
        EXPECT_TRUE(noteMetaFromPrimaryDocument(*doc).hidden) << words.toStdString();
    }
}

// A note open in an editor (a note window's, which the list cannot reach) while the list hides
// it and adds an alias: the editor's next save must not put the old flag and aliases back.
TEST(IndexOnlyMetaTest, AnEditorOpenElsewhereKeepsTheListsChanges) {
    TestVault vault;
    const QString id = vault.add({.title = "Open", .body = "first words"});
    auto pins = std::make_shared<PinOrderStore>();
    pins->setVaultDir(vault.path());
    auto catalog = NoteCatalog::create(vault.storeShared(), vault.path(), pins);
    run(catalog->scan());
    // The editor's entry as a note window gets it: the open-notes model's (this window opened
    // the note first, so the model takes the window's own entry).
    const Entry listed = catalog->find(id);
    OpenNotes::Hold hold = vault.session().openNotes().hold(NoteId(id), [&] {
        return std::make_shared<NoteEntry>(listed->noteId(), listed->vaultDir(), listed->meta, listed->text, std::nullopt, true);
    });
    ASSERT_TRUE(hold);
    EditorPane pane(hold.entry(), {.session = vault.sessionShared()});
    pane.resize(700, 500);
    pane.show();
    run(pane.load());
    ASSERT_TRUE(pane.isLoaded());

    notes::SetMetadataRequest hide;
    hide.noteId = id;
    hide.hidden = true;
    run(vault.session().notes().setMetadata(std::move(hide)));
    notes::RecordsRequest alias;
    alias.changes.push_back({id, [](IndexRecord& r) { r.aliases = {"Earlier"}; }});
    alias.keepUpdatedTime = true;
    run(vault.session().notes().updateRecords(std::move(alias)));

    ASSERT_TRUE(test::typeIntoPane(pane, QStringLiteral(" more")));
    ASSERT_TRUE(run(pane.flushAndWait(5000)));
    const IndexRecord record = *vault.store().findRecord(id);
    EXPECT_TRUE(record.hidden);
    EXPECT_EQ(record.aliases, QStringList{"Earlier"});
    const std::optional<json::Object> doc = run(vault.session().notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(noteMetaFromPrimaryDocument(*doc).hidden);
    EXPECT_TRUE(pane.text().contains(QStringLiteral("more")));
}
