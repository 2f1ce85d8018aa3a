#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "models/primary_note_document.h"
#include "pane_text.h"
#include "qstring_printer.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/pin_order_store.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "test_support.h"
#include "test_vault.h"
#include "ui/editor_pane/editor_pane.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::explorer;
using skerrow::test::run;
using skerrow::test::TestVault;

namespace {
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}
}  // namespace

// The note documents keep the old tags; opening and saving a note, or changing its metadata,
// must not write them back into the index.
TEST(RetaggedNoteTest, SavingARetaggedNoteKeepsTheIndexTags) {
    TestVault vault;
    auto pins = std::make_shared<PinOrderStore>();
    pins->setVaultDir(vault.path());
    const QString id = vault.add({.title = "Tagged", .body = "hello", .tags = {"old", "keep", "drop"}});
    const QString other = vault.add({.title = "Other", .body = "there", .tags = {"old"}});
    auto c = NoteCatalog::create(vault.storeShared(), vault.path(), pins);
    run(c->scan());
    TagServiceV2& tags = vault.session().tags();
    c->installTagRewriter(vault.sessionShared());
    ASSERT_EQ(run(tags.onRenameTagInNotes("old", "new")).renamed, 2);
    ASSERT_EQ(run(tags.onRemoveTagFromNotes("drop")).removed, 1);
    run(c->scan());

    // As the home page opens a note: the list's entry in a pane, loaded, edited and saved.
    EditorPane pane(c->find(id), {.session = vault.sessionShared()});
    pane.resize(700, 500);
    pane.show();
    run(pane.load());
    ASSERT_TRUE(pane.isLoaded());
    ASSERT_TRUE(test::typeIntoPane(pane, QStringLiteral(" again")));
    ASSERT_TRUE(run(pane.flushAndWait(5000)));
    // The assignments put the new name last, as the rename does with a note's assignments.
    EXPECT_EQ(sorted(vault.store().findRecord(id)->tags), (QStringList{"keep", "new"}));
    const std::optional<json::Object> doc = run(vault.session().notes().read({id, std::nullopt}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(sorted(noteMetaFromPrimaryDocument(*doc).tags(vault.session().tagNames())), (QStringList{"keep", "new"}));

    run(vault.session().notes().setMetadata({.noteId = other, .pinned = true}));
    EXPECT_EQ(vault.store().findRecord(other)->tags, QStringList{"new"});
    EXPECT_TRUE(vault.store().findRecord(other)->pinned);
}
